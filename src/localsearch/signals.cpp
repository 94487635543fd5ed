// The signal handler and its installation.
#include "signals.h"

#include <signal.h>

volatile std::sig_atomic_t stop_requested = 0;
void (*volatile stop_hook)() = nullptr;

static const int stop_signals[] = {SIGXCPU, SIGTERM, SIGINT};

void SIGINT_exit(int) {
  stop_requested = 1;
  void (*hook)() = stop_hook;
  if (hook != nullptr) hook();
}

void install_stop_handler() {
  struct sigaction action {};
  action.sa_handler = SIGINT_exit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : stop_signals) sigaction(s, &action, nullptr);
}

void wait_for_stop() {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int s : stop_signals) sigaddset(&blocked, s);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  // With the signals blocked the flag cannot change between the test and
  // sigsuspend, which unblocks them and sleeps in one step.
  while (!stop_requested) sigsuspend(&previous);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}
