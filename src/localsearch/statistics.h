// Run-wide statistics, printed in the statistics block, and the CPU-time
// clock that every time measurement of the run uses.
#pragma once

#include <sys/times.h>

extern struct tms start_time;  // process CPU times at the start of main

extern unsigned long long nflips;
// The local search's work so far: each flip counts the occurrences of the
// flipped variable, whose clauses and neighbours it updates.
extern unsigned long long flip_work;
extern int nSmartCalls, nSmartCOK, nSatCalls, nImproveCalls;
extern double tSmartTime, tSatTime, tImproveTime;
extern int nCompleteCalls;    // complete-search steps of the SAT side
extern double tCompleteTime;  // and their CPU seconds
extern unsigned long long satShare;  // the SAT side's share of the work as last planned, per mille
extern double timeOfBest;
extern int byRambler, bySmart, betterAfterSmart;
extern int bestfoundby;
extern int maxImprovementConflicts;

// Samples the process CPU times into start_time.
void start_clock();

// CPU seconds (user + system) of the process since start_clock().
double now();

// Sets the counters and times to their values at the start of a run.
void reset_statistics();
