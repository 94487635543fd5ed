// The split of the run between the local search and the SAT side, the
// share of it that the complete search (SAT calls without the local-search
// assumptions, the calls that can prove) gets, and the budgets of every SAT
// call of the bridge. Budgets count conflicts, propagations and local-search
// flips, never the clock, so that a run is repeatable.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tunables.h"

// The SAT side's work in flip_work units.
inline uint64_t sat_work_units(const BridgeTunables& t, uint64_t propagations, uint64_t conflicts) {
  return propagations * t.work_per_propagation + conflicts * t.work_per_conflict;
}

// What each side of the run has spent and gained lately, and the share of
// the SAT side that follows from it. A gain is a drop of the run's best cost,
// credited to the side that found the new best; work is in flip_work units.
// Each plan moves the share halfway to the SAT side's part of the two yield
// rates (gain per unit of work), or back towards start_share when neither
// side gained since the plan before, within [min_share, max_share]; then the
// counts fade. Pure arithmetic on counts, so a run stays repeatable.
struct WorkSplit {
  explicit WorkSplit(const BridgeTunables& t = BridgeTunables()) : tunables(t), share(tunables.start_share) {}
  BridgeTunables tunables;
  uint64_t share;  // per mille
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
    uint64_t target = tunables.start_share;
    if (gained) {
      const double sat_rate = sat_gain / (sat_work > 1 ? sat_work : 1);
      const double local_search_rate = local_search_gain / (local_search_work > 1 ? local_search_work : 1);
      target = static_cast<uint64_t>(1000 * sat_rate / (sat_rate + local_search_rate) + 0.5);
    }
    share = (share + target) / 2;
    if (share < tunables.min_share) share = tunables.min_share;
    if (share > tunables.max_share) share = tunables.max_share;
    const double kept = static_cast<double>(tunables.kept_sixteenths) / 16;
    local_search_work *= kept;
    sat_work *= kept;
    local_search_gain *= kept;
    sat_gain *= kept;
    gained = false;
    return share;
  }
};

// The split of a one-thread portfolio's work among its workers. A gain is a
// drop of the run's best, credited to the worker in whose turn it happened.
// Each plan moves every worker's share halfway to its part of the yield
// rates (gain per unit of work, over counts that fade with the run's work,
// by portfolio_kept_sixteenths a round of portfolio_turn_work per worker),
// so a worker that yields keeps its larger share through plans without a
// gain. Once no gain has come for a long stretch (portfolio_idle_sixteenths
// of the run's work up to the last gain; before the first gain, any), the
// split moves towards the prover, the worker whose complete search can end
// the run with a proof; without one, with no gain to weigh, towards an
// equal split. A floor of portfolio_min_share per worker keeps every worker
// alive. Shares are weights (per mille of their sum). The next turn goes to
// the worker whose work lags furthest behind its share. Pure arithmetic on
// counts, so a run stays repeatable.
struct PortfolioSplit {
  PortfolioSplit(int workers, int prover_worker = -1, const BridgeTunables& t = BridgeTunables())
      : tunables(t),
        prover(prover_worker >= 0 && prover_worker < workers ? prover_worker : -1),
        share(static_cast<std::size_t>(workers), equal_share(workers)),
        work(static_cast<std::size_t>(workers), 0.0),
        gain(static_cast<std::size_t>(workers), 0.0) {}
  BridgeTunables tunables;
  int prover;                   // -1: none
  std::vector<uint64_t> share;  // per mille of their sum
  std::vector<double> work, gain;  // fading
  double run_work = 0;          // of every worker since the start
  double run_work_at_gain = 0;  // run_work when the last gain came
  double work_since_plan = 0;

  static uint64_t equal_share(int workers) { return workers > 0 ? 1000 / static_cast<uint64_t>(workers) : 1000; }

  void add(int worker, uint64_t spent, uint64_t gained_cost) {
    work[static_cast<std::size_t>(worker)] += static_cast<double>(spent);
    gain[static_cast<std::size_t>(worker)] += static_cast<double>(gained_cost);
    run_work += static_cast<double>(spent);
    work_since_plan += static_cast<double>(spent);
    if (gained_cost > 0) run_work_at_gain = run_work;
  }

  // No gain for a long stretch: portfolio_idle_sixteenths of the run's work
  // up to its last gain (any stretch before the first gain).
  bool idle() const {
    const double stretch = run_work - run_work_at_gain;
    return stretch > 0 &&
           16 * stretch >= static_cast<double>(tunables.portfolio_idle_sixteenths) * run_work_at_gain;
  }

  // The shares for the next stretch of the run.
  const std::vector<uint64_t>& plan() {
    const std::size_t n = share.size();
    std::vector<double> rate(n, 0.0);
    double rates = 0;
    for (std::size_t k = 0; k < n; ++k) {
      rate[k] = gain[k] / (work[k] > 1 ? work[k] : 1);
      rates += rate[k];
    }
    const bool to_prover = prover >= 0 && idle();
    // The counts fade by the work of this stretch against a round's.
    const double round = static_cast<double>(tunables.portfolio_turn_work) * static_cast<double>(n);
    const double kept = std::pow(static_cast<double>(tunables.portfolio_kept_sixteenths) / 16,
                                 work_since_plan / (round > 1 ? round : 1));
    for (std::size_t k = 0; k < n; ++k) {
      uint64_t target = equal_share(static_cast<int>(n));
      if (to_prover)
        target = static_cast<int>(k) == prover ? 1000 : 0;
      else if (rates > 0)
        target = static_cast<uint64_t>(1000 * rate[k] / rates + 0.5);
      share[k] = (share[k] + target) / 2;
      if (share[k] < tunables.portfolio_min_share) share[k] = tunables.portfolio_min_share;
      work[k] *= kept;
      gain[k] *= kept;
    }
    work_since_plan = 0;
    return share;
  }

  // The worker whose work lags furthest behind its share among those that
  // `running` marks (the first of equals); -1 when none runs.
  int next(const std::vector<char>& running) const {
    int best = -1;
    for (std::size_t k = 0; k < share.size(); ++k) {
      if (!running[k]) continue;
      // work[k] / share[k] < work[best] / share[best], without division.
      if (best < 0 || work[k] * static_cast<double>(share[static_cast<std::size_t>(best)]) <
                          work[static_cast<std::size_t>(best)] * static_cast<double>(share[k]))
        best = static_cast<int>(k);
    }
    return best;
  }
};

// The next complete step: its conflict budget, and the least local-search
// work before it.
struct CompleteSearchSchedule {
  explicit CompleteSearchSchedule(const BridgeTunables& t = BridgeTunables())
      : tunables(t), budget(static_cast<int>(tunables.first_conflicts)) {}
  BridgeTunables tunables;
  int budget;
  int64_t propagation_budget() const {
    const int64_t scaled = static_cast<int64_t>(budget) * static_cast<int64_t>(tunables.propagations_per_budget_conflict);
    const int64_t cap = static_cast<int64_t>(tunables.max_propagations_per_call);
    return scaled < cap ? scaled : cap;
  }
  // The least local-search work before the next step, after one on the
  // current budget (so that steps with no work to do get rare); the budget
  // then grows for the next step.
  uint64_t least_gap_then_grow() {
    const uint64_t least_gap = static_cast<uint64_t>(budget) * tunables.min_work_per_conflict;
    const int max_conflicts = static_cast<int>(tunables.max_conflicts), growth = static_cast<int>(tunables.conflict_growth);
    budget = budget > max_conflicts / growth ? max_conflicts : budget * growth;
    return least_gap;
  }
};
