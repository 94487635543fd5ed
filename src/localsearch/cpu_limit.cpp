// The timer between the hard CPU limit and the kernel's SIGKILL.
#include "cpu_limit.h"

#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>

static double report_margin_for(double hard_seconds) {
  return std::clamp(report_margin.share * hard_seconds, report_margin.floor_seconds,
                    report_margin.ceiling_seconds);
}

void leave_time_for_the_report() {
  struct rlimit cpu;
  if (getrlimit(RLIMIT_CPU, &cpu) != 0 || cpu.rlim_max == RLIM_INFINITY) return;
  const double hard = static_cast<double>(cpu.rlim_max);
  // The process's CPU clock counts from its start, as the limit does.
  const double due = std::max(hard - report_margin_for(hard), 0.0);
  struct sigevent event {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGXCPU;  // handled as the soft limit's signal is
  timer_t timer;
  if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0) return;
  struct itimerspec when {};
  when.it_value.tv_sec = static_cast<time_t>(due);
  when.it_value.tv_nsec = static_cast<long>((due - std::floor(due)) * 1e9);
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // zero disarms
  timer_settime(timer, TIMER_ABSTIME, &when, nullptr);
}
