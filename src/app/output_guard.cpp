// The SIGPIPE default, the watchdog over a piped standard output, and the
// check that the output was written.
#include "output_guard.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error_lines.h"
#include "exit_status.h"

namespace {

// Async-signal-safe: poll reports POLLERR on the write end of a pipe
// without readers, POLLHUP on a socket whose peer has gone.
void check_output(int) {
  struct pollfd out {};
  out.fd = STDOUT_FILENO;
  out.events = 0;
  if (poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP)) != 0) {
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
  }
}

}  // namespace

void install_output_guard() {
  signal(SIGPIPE, SIG_DFL);
  struct stat st;
  if (fstat(STDOUT_FILENO, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return;
  struct sigaction action {};
  action.sa_handler = check_output;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &action, nullptr);
  struct itimerval every {};
  every.it_interval.tv_usec = output_check_interval_ms * 1000;
  every.it_value = every.it_interval;
  setitimer(ITIMER_REAL, &every, nullptr);
}

bool output_written() {
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int checked_exit_status(int status) {
  if (output_written()) return status;
  // A failed flush sets errno; a failure found by an earlier call left it.
  const int reason = errno;
  std::fprintf(stderr, "%scannot write the output%s%s\n", error_line_start, reason != 0 ? ": " : "",
               reason != 0 ? std::strerror(reason) : "");
  return status_output_error;
}
