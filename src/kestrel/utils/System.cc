// Process resource queries through getrusage.
#include "utils/System.h"

#include <sys/resource.h>
#include <sys/time.h>

namespace Kestrel {

double cpuTime() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) / 1000000;
}

double memUsedPeak() {
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
  return static_cast<double>(ru.ru_maxrss) / 1024;  // ru_maxrss is in kilobytes on Linux
}

}  // namespace Kestrel
