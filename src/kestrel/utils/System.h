// Process resource queries: CPU time and memory use.
#pragma once

#include <cstdint>

namespace Kestrel {

// User CPU time of the process, in seconds.
double cpuTime();

// Peak resident memory of the process in megabytes (0 when unknown).
double memUsedPeak();

}  // namespace Kestrel
