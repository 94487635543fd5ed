// The timer between the hard CPU limit and the kernel's SIGKILL.
#include "cpu_limit.h"

#include <sys/resource.h>

#include <algorithm>

#include "signals.h"

static double report_margin_for(double hard_seconds) {
  return std::clamp(report_margin.share * hard_seconds, report_margin.floor_seconds,
                    report_margin.ceiling_seconds);
}

void leave_time_for_the_report() {
  struct rlimit cpu;
  if (getrlimit(RLIMIT_CPU, &cpu) != 0 || cpu.rlim_max == RLIM_INFINITY) return;
  const double hard = static_cast<double>(cpu.rlim_max);
  // The process's CPU clock counts from its start, as the limit does; the
  // timer's SIGXCPU is handled as the soft limit's is.
  const double due = std::max(hard - report_margin_for(hard), 0.0);
  arm_signal_timer(CLOCK_PROCESS_CPUTIME_ID, SIGXCPU, due, true);
}
