// What a run gives the local-search engine before the search
// (Rambler::configure): where its lines go, whom it tells of each new best,
// its limits, where its first try starts, and its place among the workers
// of a threaded run. The engine reads it and never changes it.
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "parameters.h"
#include "reader_limits.h"

class BestExchange;  // best_exchange.h

struct EngineSetup {
  // The progress lines of the run go to `out` (none when null), its trace
  // lines (the details of every step) to `trace_out`.
  std::FILE* out = nullptr;
  std::FILE* trace_out = nullptr;
  // Called with each new best: its cost in the instance's weights and its
  // values (index 0 unused).
  std::function<void(long long cost, const char* values)> on_improvement;
  unsigned long long improvement_period = 0;  // 0: stall_limit / 2
  unsigned long long flip_limit = 0;          // 0: none
  // The reader refuses a largest variable more than this above the number
  // of literals read: the arrays are sized by the largest variable.
  long long max_unused_variables = default_max_unused_variables;
  long long lower_bound = 0;                 // in the instance's weights; 0: none
  const std::vector<char>* start = nullptr;  // the first try's assignment, when given

  // A worker of a threaded run.
  BestExchange* shared = nullptr;  // the run's best, shared by its workers; null: a run of its own
  int worker = 0;                  // its number in a threaded run
  void (*adjust_parameters)(SearchParameters&) = nullptr;
  const SearchOverrides* search_overrides = nullptr;  // parameters set by name, over all else
};
