// The split of the run between the local search and the SAT side, the
// share of it that the complete search (SAT calls without the local-search
// assumptions, the calls that can prove) gets, and the budgets of every SAT
// call of the bridge. Budgets count conflicts, propagations and local-search
// flips, never the clock, so that a run is repeatable.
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
  // Share of the run's work that goes to the SAT side, in per mille, with
  // the local search's work counted in occurrences of the flipped variables
  // (flip_work), kWorkPerPropagation of them worth one propagation of the
  // SAT side and kWorkPerConflict one conflict (its analysis and learnt
  // clause: where conflicts come after few propagations, they take most of
  // the SAT side's time). It starts at kStartShare and follows what each
  // side yields (WorkSplit), between kMinShare, which keeps the complete
  // search's proofs coming on small instances, and kMaxShare, which leaves
  // the local search enough to go on from the SAT side's models.
  static constexpr uint64_t kStartShare = 250;
  static constexpr uint64_t kMinShare = 50;
  static constexpr uint64_t kMaxShare = 750;
  static constexpr uint64_t kWorkPerPropagation = 8;
  static constexpr uint64_t kWorkPerConflict = 128;
  // At each plan the gains and work counted so far weigh this many
  // sixteenths, so that the split follows what the sides yield lately.
  static constexpr uint64_t kKeptSixteenths = 8;
  // Local-search work between two complete steps at the least, per conflict
  // of the budget of the step before (so that steps with no work to do get
  // rare).
  static constexpr uint64_t kMinWorkPerConflict = 64;
};

// The SAT side's work in flip_work units.
inline uint64_t sat_work_units(uint64_t propagations, uint64_t conflicts) {
  return propagations * CompleteSearchTuning::kWorkPerPropagation + conflicts * CompleteSearchTuning::kWorkPerConflict;
}

// What each side of the run has spent and gained lately, and the share of
// the SAT side that follows from it. A gain is a drop of the run's best cost,
// credited to the side that found the new best; work is in flip_work units.
// Each plan moves the share halfway to the SAT side's part of the two yield
// rates (gain per unit of work), or back towards kStartShare when neither
// side gained since the plan before, within [kMinShare, kMaxShare]; then the
// counts fade. Pure arithmetic on counts, so a run stays repeatable.
struct WorkSplit {
  uint64_t share = CompleteSearchTuning::kStartShare;  // per mille
  double local_search_work = 0, sat_work = 0;
  double local_search_gain = 0, sat_gain = 0;
  bool gained = false;  // since the last plan

  void add_local_search(uint64_t work, uint64_t gain) {
    local_search_work += static_cast<double>(work);
    local_search_gain += static_cast<double>(gain);
    gained |= gain > 0;
  }
  void add_sat_side(uint64_t work, uint64_t gain) {
    sat_work += static_cast<double>(work);
    sat_gain += static_cast<double>(gain);
    gained |= gain > 0;
  }

  // The local-search work that keeps the share after `work` of the SAT side.
  uint64_t work_owed(uint64_t work) const { return work * (1000 - share) / share; }

  // The share for the next stretch of the run.
  uint64_t plan() {
    using T = CompleteSearchTuning;
    uint64_t target = T::kStartShare;
    if (gained) {
      const double sat_rate = sat_gain / (sat_work > 1 ? sat_work : 1);
      const double local_search_rate = local_search_gain / (local_search_work > 1 ? local_search_work : 1);
      target = static_cast<uint64_t>(1000 * sat_rate / (sat_rate + local_search_rate) + 0.5);
    }
    share = (share + target) / 2;
    if (share < T::kMinShare) share = T::kMinShare;
    if (share > T::kMaxShare) share = T::kMaxShare;
    const double kept = static_cast<double>(T::kKeptSixteenths) / 16;
    local_search_work *= kept;
    sat_work *= kept;
    local_search_gain *= kept;
    sat_gain *= kept;
    gained = false;
    return share;
  }
};

// The next complete step: its conflict budget, and the least local-search
// work before it.
struct CompleteSearchSchedule {
  int budget = CompleteSearchTuning::kFirstConflicts;
  int64_t propagation_budget() const {
    using T = CompleteSearchTuning;
    const int64_t scaled = static_cast<int64_t>(budget) * T::kPropagationsPerBudgetConflict;
    return scaled < T::kMaxPropagationsPerCall ? scaled : T::kMaxPropagationsPerCall;
  }
  // The least local-search work before the next step, after one on the
  // current budget (so that steps with no work to do get rare); the budget
  // then grows for the next step.
  uint64_t least_gap_then_grow() {
    using T = CompleteSearchTuning;
    const uint64_t least_gap = static_cast<uint64_t>(budget) * T::kMinWorkPerConflict;
    budget = budget > T::kMaxConflicts / T::kGrowth ? T::kMaxConflicts : budget * T::kGrowth;
    return least_gap;
  }
};
