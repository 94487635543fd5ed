// The table of the bridge's tunables and setting one by name.
#include "tunables.h"

#include <cstdint>
#include <limits>

#include "tunable_check.h"

namespace {

using T = BridgeTunables;
constexpr uint64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr uint64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Budgets count conflicts, propagations and local-search work (flip_work:
// occurrences of the flipped variables), never the clock, so that a run is
// repeatable.
constexpr BridgeTunableSpec table[] = {
    {"first_conflicts", &T::first_conflicts, 2000, 1, kInt32Max,
     "conflicts of the complete step right after set-up, which ends small instances at once"},
    {"conflict_growth", &T::conflict_growth, 2, 1, 1024,
     "every later complete step gets this many times the budget of the one before"},
    {"max_conflicts", &T::max_conflicts, 1 << 22, 1, kInt32Max, "the largest conflict budget of a complete step"},
    {"max_propagations_per_call", &T::max_propagations_per_call, 4000000, 1, kInt64Max,
     "propagations of any one SAT call of the bridge at most, so that none holds the local search for long"},
    {"propagations_per_budget_conflict", &T::propagations_per_budget_conflict, 500, 1, uint64_t(1) << 40,
     "propagations of a complete step per conflict of its budget at most, so that early steps stay short"},
    {"start_share", &T::start_share, 250, 1, 999,
     "the SAT side's share of the run's work at the start, and when neither side gains, in per mille"},
    {"min_share", &T::min_share, 50, 1, 999,
     "the least share of the SAT side (per mille), which keeps the proofs coming on small instances"},
    {"max_share", &T::max_share, 750, 1, 999,
     "the largest share of the SAT side (per mille), which leaves the local search enough to go on"},
    {"work_per_propagation", &T::work_per_propagation, 8, 0, 1 << 20,
     "local-search work worth one propagation of the SAT side"},
    {"work_per_conflict", &T::work_per_conflict, 128, 0, 1 << 20,
     "local-search work worth one conflict of the SAT side (its analysis and learnt clause)"},
    {"kept_sixteenths", &T::kept_sixteenths, 8, 0, 16,
     "sixteenths of the gains and work counted so far kept at each plan of the split"},
    {"min_work_per_conflict", &T::min_work_per_conflict, 64, 0, 1 << 20,
     "local-search work between two complete steps at the least, per conflict of the step before"},
    {"repair_conflicts", &T::repair_conflicts, 100000, 1, kInt32Max, "conflicts of the first repair attempt"},
    {"repair_retry_conflicts", &T::repair_retry_conflicts, 10000, 1, kInt32Max,
     "conflicts of each repair retry on fewer assumptions"},
    {"improvement_conflicts", &T::improvement_conflicts, 100000, 1, kInt32Max, "conflicts of the improvement search"},
    {"max_implied_clauses", &T::max_implied_clauses, 10000, 0, kInt32Max,
     "learnt clauses handed to the next run at most (the lowest LBD, then the shortest, first)"},
    {"max_implied_length", &T::max_implied_length, 12, 1, kInt32Max,
     "literals of a learnt clause handed to the next run at most"},
    {"max_implied_lbd", &T::max_implied_lbd, 6, 1, kInt32Max, "LBD of a learnt clause handed to the next run at most"},
    // Off by default: measured on four threads, with the improvement steps
    // in every local search the mean score at 10 s was a little higher
    // (0.994 against 0.987 on 15 instances, 2 wins and 13 ties), but each
    // worker then costs about as much memory as a whole run (3.5 to 3.9
    // times one thread's peak, against 1.9 times with the local searches
    // alone).
    {"first_worker_improves", &T::first_worker_improves, 0, 0, 1,
     "1: in a threaded run, worker 0's local search has the SAT side's improvement steps (a SAT side of its own)"},
    // Three by default (the third a weighted step scale of 5): at 10 s on the
    // shared instances the mean score was 0.994 for drift-lin and drift-cor
    // against 0.993 and 0.992 with two, with wins/ties/losses against two of
    // 13/62/4 and 14/64/1, and against drift-ls of 26/48/5 and 26/49/4
    // (23/46/10 and 22/48/9 with two). A local-search worker borrows the
    // instance, clauses included, and owns only its search state: the peak
    // on the largest instances (mvc_w, maxis, wdp, maxcut) is 1.25-1.42
    // times a one-worker run's with three, 1.13-1.21 with two.
    {"portfolio_workers", &T::portfolio_workers, 3, 1, 64,
     "workers of a hybrid run on one thread, taking turns: the hybrid and local searches alone with other settings"},
    {"portfolio_turn_work", &T::portfolio_turn_work, 4000000, 1, uint64_t(1) << 40,
     "work of one turn of a worker on one thread (flip_work units, SAT-side work weighed in), at a step's end"},
    // 50, not 100: with the split moving to the hybrid after a long stretch
    // without a gain, drift-cor proved mvc_n150_d8 (and its .new twin) at
    // 58.7-59.1 s of 60 on a loaded machine, where the hybrid alone took
    // 54.3 s; with 100 (the hybrid at 90.9%) it ran out of time. Against
    // main's split (with 100) at 60 s on 15 instances: drift-lin 2 wins, 13
    // ties, drift-cor 5 / 10 / 0 and 2 proofs more; at 10 s on the 79
    // shared ones 3 / 73 / 3 each, mean score 0.991 / 0.992 against 0.992 /
    // 0.993 (losses where the local search alone gained early and then the
    // hybrid took the turns: an inconsistency and a role-maintenance one,
    // mvc_n20000_d20).
    {"portfolio_min_share", &T::portfolio_min_share, 50, 1, 1000,
     "the least share of each worker on one thread (per mille, of the shares' sum), which keeps every worker alive"},
    {"portfolio_kept_sixteenths", &T::portfolio_kept_sixteenths, 12, 0, 16,
     "sixteenths of the workers' gains and work kept per round of work of the split on one thread (portfolio_turn_work a worker)"},
    {"portfolio_idle_sixteenths", &T::portfolio_idle_sixteenths, 16, 0, uint64_t(1) << 20,
     "on one thread, work without a gain, in sixteenths of the run's work up to the last gain, after which the split moves towards the worker that can prove"},
};

constexpr int kTableSize = static_cast<int>(sizeof table / sizeof table[0]);

}  // namespace

BridgeTunables::BridgeTunables() {
  for (const BridgeTunableSpec& spec : table) this->*spec.member = spec.default_value;
}

BridgeTunableTable bridgeTunableTable() { return {table, kTableSize}; }

const BridgeTunableSpec* BridgeTunableTable::find(const std::string& name) const {
  for (const BridgeTunableSpec& spec : *this)
    if (name == spec.name) return &spec;
  return nullptr;
}

bool BridgeTunables::set(const std::string& name, double value, std::string& error) {
  const BridgeTunableSpec* spec = bridgeTunableTable().find(name);
  if (spec == nullptr) return drift::unknown_tunable(name, error);
  if (!drift::whole_tunable_fits(name, value, static_cast<long long>(spec->min), spec->max, error)) return false;
  this->*spec->member = static_cast<uint64_t>(value);
  return true;
}
