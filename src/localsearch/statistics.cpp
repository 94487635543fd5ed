// The CPU-time clock of a run and the reset of its counters.
#include "statistics.h"

// Measures CPU and wall time as differences from one starting sample, so start_clock must run
// before either reading means anything. A reset clears counters but keeps that sample.
void RunStatistics::start_clock() {
  times(&start_time);
  wall_start = std::chrono::steady_clock::now();
}

double RunStatistics::wall_seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
}

double RunStatistics::now() const {
  struct tms t;
  times(&t);
  // With 100 ticks per second, 250 ticks used give 2.5 s.
  clock_t used = (t.tms_utime + t.tms_stime) - (start_time.tms_utime + start_time.tms_stime);
  return static_cast<double>(used) / ticks_per_second;
}

void RunStatistics::reset() {
  nflips = 0;
  flip_work = 0;
  nSmartCalls = nSmartCOK = nSatCalls = nImproveCalls = 0;
  tSmartTime = tSatTime = tImproveTime = 0;
  nCompleteCalls = 0;
  tCompleteTime = 0;
  satShare = 0;
  timeOfBest = -1;
}
