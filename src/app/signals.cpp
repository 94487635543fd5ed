// The signal handler, its installation and the timers that raise stop
// signals (the wall-clock time limit, the CPU-limit margin).
#include "signals.h"

#include <cmath>

volatile std::sig_atomic_t stop_requested = 0;

static const int stop_signals[] = {SIGXCPU, SIGTERM, SIGINT, SIGHUP};
// Sent by the time-limit timer; handled like the stop signals once armed.
// A real-time signal, since SIGALRM watches a piped standard output.
static const int time_limit_signal = SIGRTMIN;

void SIGINT_exit(int) { stop_requested = 1; }

static void install(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIGINT_exit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

static void unblock(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

const sigset_t& stop_signal_set() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int signal_number : stop_signals) sigaddset(&s, signal_number);
    sigaddset(&s, time_limit_signal);
    return s;
  }();
  return set;
}

void install_stop_handler() {
  for (int s : stop_signals) {
    struct sigaction current {};
    if (s == SIGHUP && sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    install(s);
    unblock(s);
  }
}

bool arm_signal_timer(clockid_t clock, int signal_number, double seconds, bool absolute) {
  struct sigevent event {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = signal_number;
  timer_t timer;
  if (timer_create(clock, &event, &timer) != 0) return false;
  struct itimerspec when {};
  when.it_value.tv_sec = static_cast<time_t>(seconds);
  when.it_value.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // zero disarms
  return timer_settime(timer, absolute ? TIMER_ABSTIME : 0, &when, nullptr) == 0;
}

bool arm_time_limit(double seconds) {
  install(time_limit_signal);
  unblock(time_limit_signal);
  return arm_signal_timer(CLOCK_MONOTONIC, time_limit_signal, seconds, false);
}
