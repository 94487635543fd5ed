// The run driver: parameters, set-up of the run, the tries with their step
// loop, the bookkeeping of local and global bests, the periodic hand-over to
// the SAT-based side and the end of the search on a stop request or a limit.
#include <cassert>
#include <climits>
#include <cstdio>
#include <vector>

#include "best_exchange.h"
#include "decimation.h"
#include "rambler.h"
#include "sat_side.h"

void Rambler::apply_parameters(const SearchParameters& p) {
  soft_weight_factor = p.soft_weight_factor;
  good_random_prob = p.good_random_prob;
  walk_prob = p.walk_prob;
  smooth_prob = p.smooth_prob;
  sample_size = p.sample_size;
  hard_inc = p.hard_inc;
  soft_weight_cap = p.soft_weight_cap;
  raised_hard_threshold = p.raised_hard_threshold;
  max_tries = p.max_tries;
  max_flips = p.max_flips;
  stall_limit = p.stall_limit;
  weighted_start_steps = p.weighted_start_steps;
  weighted_cap_steps = p.weighted_cap_steps;
  weighted_step_scale = p.weighted_step_scale;
  weighted_rise_when_infeasible = p.weighted_rise_when_infeasible;
  if (weighted) prepare_soft_rise();
}

void Rambler::settings() {
  apply_parameters(tunables::preset_for(InstanceFeatures{nvars, top_weight, max_clause_len}));
}

namespace {

SearchParameters parameters_of(const Rambler& r) {
  return SearchParameters{r.soft_weight_factor, r.good_random_prob, r.walk_prob, r.smooth_prob,
                          r.sample_size,        r.hard_inc,         r.soft_weight_cap, r.raised_hard_threshold,
                          r.max_tries,          r.max_flips,        r.stall_limit,     r.weighted_start_steps,
                          r.weighted_cap_steps, r.weighted_step_scale, r.weighted_rise_when_infeasible};
}

}  // namespace

void Rambler::record_best(const char* by) {
  assert(hard_usat_nb == 0);
  best_feasible = 1;
  best_cost = soft_unsat_weight;
  stats.timeOfBest = stats.now();
  say("o %lld\n", reported_cost(best_cost));
  say_when_found(reported_cost(best_cost), by);
  // Nobody would see the answer of a run whose output is lost.
  flush_output();
  for (int v = 1; v <= nvars; ++v) best_assign[v] = cur_assign[v];
  if (on_improvement) on_improvement(reported_cost(best_cost), best_assign);
  if (shared != nullptr) offer_best_to_shared(by);
}

void Rambler::offer_best_to_shared(const char* by) {
  shared->offer(reported_cost(best_cost), best_assign, nvars, worker, by);
}

void Rambler::take_shared_best() {
  if (shared == nullptr) return;
  const long long than = best_feasible ? reported_cost(best_cost) : LLONG_MAX;
  long long cost = 0;
  if (!shared->take(shared_seen, than, cost, best_assign, nvars)) return;
  best_feasible = 1;
  best_cost = cost / cost_unit;
}

namespace {

// The search itself; a stop returns `stopped` with the SAT side's last model
// recovered.
RunEnd search(Rambler& r, std::vector<int>& working) {
  auto stopped = [&r] {
    r.flush_output();
    if (r.sat_side != nullptr) r.sat_side->recover_after_stop();
    return RunEnd::stopped;
  };
  RunStatistics& stats = r.stats;
  if (r.weighted) {
    r.say("c really weighted\n");
    r.apply_parameters(tunables::weighted);
  } else {
    r.say("c not weighted\n");
    r.settings();
  }
  const bool overridden = r.search_overrides != nullptr && !r.search_overrides->empty();
  if (r.adjust_parameters != nullptr || overridden) {
    SearchParameters p = parameters_of(r);
    if (r.adjust_parameters != nullptr) r.adjust_parameters(p);
    if (overridden) r.search_overrides->apply(p);
    r.apply_parameters(p);
  }
  r.say("c nhard, nsoft: %lld %lld\n", static_cast<long long>(r.nhard), static_cast<long long>(r.nsoft));
  stats.reset();

  // An empty hard clause can never be satisfied.
  if (r.empty_hard_count > 0) return RunEnd::unsatisfiable;

  // The local search's own arrays come first: the SAT side takes what memory
  // is left, and gives it back if that is not enough.
  Decimation decimation(r.var_lits, r.var_occ, r.clause_lits, r.input_weight, r.top_weight, r.random, r.stop);
  decimation.make_space(r.nclauses, r.nvars);
  working.reserve(static_cast<std::size_t>(r.nvars) + 1);

  if (r.sat_side != nullptr) r.sat_side->start();
  if (r.stop.poll()) return stopped();

  const unsigned long long period = r.improvement_period != 0 ? r.improvement_period : r.stall_limit / 2;
  assert(period > 0);
  const int nvars = r.nvars;
  const bool started = r.start != nullptr && static_cast<int>(r.start->size()) > nvars;
  for (int v = 1; v <= nvars; ++v) r.local_assign[v] = started ? ((*r.start)[v] != 0) : r.random.next() % 2;
  // Until a feasible assignment is known, decisions follow these bits.
  if (!r.best_feasible)
    for (int v = 1; v <= nvars; ++v) r.best_assign[v] = r.local_assign[v];

  r.tries = 1;
  if (r.max_tries <= 1) return RunEnd::tries_used_up;
  do {
    // A worker of a threaded run starts each try next to the run's best.
    r.take_shared_best();
    working.resize(static_cast<std::size_t>(nvars) + 1);
    if (started && r.tries == 1) {
      // The given assignment is the first try's start as it stands.
      for (int v = 1; v <= nvars; ++v) working[v] = r.local_assign[v];
    } else {
      decimation.init(r.local_assign, r.best_assign, r.unit_clauses, r.unit_count);
      decimation.unit_prosess();
      if (r.stop.poll()) return stopped();
      for (int v = 1; v <= nvars; ++v) working[v] = decimation.fixed[v];
    }
    r.init(working);

    r.step = 1;
    int since_improve = 1;
    while (r.max_flips > r.step) {
      if (r.stop.poll()) return stopped();
      if (r.step % period == 0) {
        if (r.sat_side != nullptr) r.sat_side->improvement_step(working);
        if (r.stop.poll()) return stopped();
      }
      // A feasible start is recorded before the first complete step, so
      // that a solution is known at once. Only a SAT side sets the step due.
      if (stats.flip_work >= r.complete_search_due && (r.best_feasible || r.hard_usat_nb > 0)) {
        r.sat_side->complete_step(working);
        if (r.stop.poll()) return stopped();
      }
      if (r.hard_usat_nb == 0) {
        const long long c = r.soft_unsat_weight;
        if (c < r.local_best_cost || r.local_best_set == 0) {
          r.max_flips = r.stall_limit + r.step;
          r.local_best_set = 1;
          r.local_best_cost = c;
          for (int v = 1; v <= nvars; ++v) r.local_assign[v] = r.cur_assign[v];
          since_improve = 1;
        }
        if (c < r.best_cost || r.best_feasible == 0) {
          if (stats.nSmartCalls > 0 && since_improve == 1) {
            ++stats.bySmart;
            stats.bestfoundby = 1;
          } else {
            ++stats.byRambler;
            stats.bestfoundby = 0;
            if (stats.bySmart > 0) ++stats.betterAfterSmart;
          }
          r.record_best(found_by_local_search);
        }
      }
      // No assignment costs less than the empty soft clauses (or than the
      // lower bound): done.
      if (r.best_is_optimal()) return RunEnd::optimum;
      ++since_improve;
      const int v = r.pick_var();
      r.flip(v);
      r.last_flip[v] = static_cast<long long>(r.step);
      ++stats.nflips;
      stats.flip_work += static_cast<unsigned long long>(r.var_occ[v]) + 1;
      ++r.step;
      if (stats.nflips == r.flip_limit) {
        r.end_on_budget();
        return stopped();
      }
    }
  } while (++r.tries < r.max_tries);
  return RunEnd::tries_used_up;
}

}  // namespace

RunEnd Rambler::local_search_with_decimation(std::vector<int>& working) {
  try {
    return search(*this, working);
  } catch (const RunOver& over) {
    return over.end;
  }
}
