// The CPU-time limit. The kernel sends SIGXCPU when the soft limit is
// reached and SIGKILL at the hard one; a limit set with both equal (as
// "ulimit -t N" does) would kill the run without its final report. So a
// CPU-time timer raises SIGXCPU a margin before the hard limit: the run stops
// with its report before the kill, for every hard limit (also one second).
#pragma once

// The CPU time kept for the final report before a hard limit: this share of
// the limit, but at least `floor_seconds` and at most `ceiling_seconds`.
struct ReportMargin {
  double share;
  double floor_seconds;
  double ceiling_seconds;
};
inline constexpr ReportMargin report_margin = {0.1, 0.5, 1.0};

// Under a finite hard CPU limit, arms a timer on the process's CPU clock
// that raises SIGXCPU the margin before it. When the system refuses a timer
// nothing changes (a soft limit below the hard one still raises SIGXCPU).
void leave_time_for_the_report();
