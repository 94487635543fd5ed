// The share of the run that the complete search (SAT calls without the
// local-search assumptions, the calls that can prove) gets, and the budgets
// of every SAT call of the bridge. Budgets count conflicts, propagations and
// local-search flips, never the clock, so that a run is repeatable.
#pragma once

#include <cstdint>

struct CompleteSearchTuning {
  // Conflicts of the complete step right after set-up, which ends small
  // instances at once; every later step gets kGrowth times the budget of
  // the one before, up to kMaxConflicts.
  static constexpr int kFirstConflicts = 2000;
  static constexpr int kGrowth = 2;
  static constexpr int kMaxConflicts = 1 << 22;
  // No single SAT call of the bridge (complete step, first solution, repair,
  // improvement) propagates more literals than this, so that none holds the
  // local search for long on a large instance (a second or two).
  static constexpr int64_t kMaxPropagationsPerCall = 4000000;
  // A complete step also propagates at most this many literals per conflict
  // of its budget, so that the early steps stay short on any instance.
  static constexpr int64_t kPropagationsPerBudgetConflict = 500;
  // Share of the run's work that goes to the complete search, in percent,
  // with the local search's work counted in occurrences of the flipped
  // variables (flip_work), kWorkPerPropagation of them worth one
  // propagation.
  static constexpr uint64_t kSharePercent = 25;
  static constexpr uint64_t kWorkPerPropagation = 8;
  // Local-search work between two complete steps at the least, per conflict
  // of the budget of the step before (so that steps with no work to do get
  // rare).
  static constexpr uint64_t kMinWorkPerConflict = 64;
};

// The next complete step: its conflict budget, and how much local-search
// work comes before it.
struct CompleteSearchSchedule {
  int budget = CompleteSearchTuning::kFirstConflicts;
  int64_t propagation_budget() const {
    using T = CompleteSearchTuning;
    const int64_t scaled = static_cast<int64_t>(budget) * T::kPropagationsPerBudgetConflict;
    return scaled < T::kMaxPropagationsPerCall ? scaled : T::kMaxPropagationsPerCall;
  }
  // Plans the next step after one that used `propagations`: the local
  // search's work until it is due.
  uint64_t work_until_next(uint64_t propagations) {
    using T = CompleteSearchTuning;
    const uint64_t share_gap = propagations * (100 - T::kSharePercent) / T::kSharePercent * T::kWorkPerPropagation;
    const uint64_t least_gap = static_cast<uint64_t>(budget) * T::kMinWorkPerConflict;
    budget = budget > T::kMaxConflicts / T::kGrowth ? T::kMaxConflicts : budget * T::kGrowth;
    return share_gap > least_gap ? share_gap : least_gap;
  }
};
