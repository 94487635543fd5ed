// The CPU-time limit. The kernel sends SIGXCPU when the soft limit is
// reached and SIGKILL at the hard one; a limit set with both equal (as
// "ulimit -t N" does) would kill the run without its final report. So the
// soft limit is moved one second below the hard one: SIGXCPU then stops the
// run with its report before the kill.
#pragma once

// Lowers a soft CPU limit that equals a finite hard limit of at least two
// seconds to one second below it.
void leave_time_for_the_report();
