// The statistics of a run, printed in its statistics block, and the CPU-time
// clock that every time measurement of the run uses (process CPU seconds
// since the run's start), beside the wall clock of the lines a user reads.
#pragma once

#include <sys/times.h>
#include <unistd.h>

#include <chrono>

struct RunStatistics {
  struct tms start_time {};  // process CPU times at the start of the run
  std::chrono::steady_clock::time_point wall_start{};  // and the wall clock then
  double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));  // of the CPU times

  unsigned long long nflips = 0;
  // The local search's work so far: each flip counts the occurrences of the
  // flipped variable, whose clauses and neighbours it updates.
  unsigned long long flip_work = 0;
  int nSmartCalls = 0, nSmartCOK = 0, nSatCalls = 0, nImproveCalls = 0;
  double tSmartTime = 0, tSatTime = 0, tImproveTime = 0;
  int nCompleteCalls = 0;    // complete-search steps of the SAT side
  double tCompleteTime = 0;  // and their CPU seconds
  unsigned long long satShare = 0;  // the SAT side's share of the work as last planned, per mille
  double timeOfBest = -1;
  int byRambler = 0, bySmart = 0, betterAfterSmart = 0;
  int bestfoundby = -1;

  // Samples the process CPU times into start_time, the wall clock into
  // wall_start.
  void start_clock();
  // CPU seconds (user + system) of the process since start_clock().
  double now() const;
  // Wall-clock seconds since start_clock().
  double wall_seconds() const;
  // Sets the counters and times to their values at the start of a search.
  void reset();
};
