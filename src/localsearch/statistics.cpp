// Definitions of the statistics globals and of the CPU-time clock.
#include "statistics.h"

#include <unistd.h>

struct tms start_time;

unsigned long long nflips = 0;
unsigned long long flip_work = 0;
int nSmartCalls = 0, nSmartCOK = 0, nSatCalls = 0, nImproveCalls = 0;
double tSmartTime = 0, tSatTime = 0, tImproveTime = 0;
int nCompleteCalls = 0;
double tCompleteTime = 0;
unsigned long long satShare = 0;
double timeOfBest = -1;
int byRambler = 0, bySmart = 0, betterAfterSmart = 0;
int bestfoundby = -1;
int maxImprovementConflicts = 100000;

void start_clock() { times(&start_time); }

double now() {
  static const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
  struct tms t;
  times(&t);
  clock_t used = (t.tms_utime + t.tms_stime) - (start_time.tms_utime + start_time.tms_stime);
  return static_cast<double>(used) / ticks_per_second;
}

void reset_statistics() {
  nflips = 0;
  flip_work = 0;
  nSmartCalls = nSmartCOK = nSatCalls = nImproveCalls = 0;
  tSmartTime = tSatTime = tImproveTime = 0;
  nCompleteCalls = 0;
  tCompleteTime = 0;
  satShare = 0;
  timeOfBest = -1;
}
