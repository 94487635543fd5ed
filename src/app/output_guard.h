// A standard output that nobody reads any more ends the run: a write to a
// pipe whose reader has gone kills the process by SIGPIPE, and a watchdog
// notices the same between writes, so that a run that prints nothing for a
// long time does not go on for nobody. A write that fails otherwise (a full
// disk, /dev/full) is a failure of the run, never a silent success.
#pragma once

// Restores the default action of SIGPIPE (a caller may have ignored it) and,
// when standard output is a pipe or a socket, starts the watchdog: every
// output_check_interval_ms a timer looks whether the reader is gone and, if
// so, ends the process by SIGPIPE.
void install_output_guard();

constexpr int output_check_interval_ms = 100;

// Flushes standard output; true when every write to it so far has succeeded.
bool output_written();

// `status` when output_written(); otherwise status_output_error, after a
// line on standard error that says the output could not be written and why
// (errno: the failed write's reason when no call came between).
int checked_exit_status(int status);
