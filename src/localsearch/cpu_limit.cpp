// Making room between SIGXCPU and the kernel's SIGKILL.
#include "cpu_limit.h"

#include <sys/resource.h>

void leave_time_for_the_report() {
  struct rlimit cpu;
  if (getrlimit(RLIMIT_CPU, &cpu) != 0) return;
  if (cpu.rlim_max == RLIM_INFINITY || cpu.rlim_cur != cpu.rlim_max || cpu.rlim_max < 2) return;
  cpu.rlim_cur = cpu.rlim_max - 1;
  setrlimit(RLIMIT_CPU, &cpu);
}
