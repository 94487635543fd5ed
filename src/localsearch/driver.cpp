// The run driver: parameters, set-up of the run, the tries with their step
// loop (resumable between two flips, so that a run may take it in turns),
// the bookkeeping of local and global bests, the periodic hand-over to the
// SAT-based side and the end of the search on a stop request or a limit.
#include <cassert>
#include <climits>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <vector>

#include "best_exchange.h"
#include "decimation.h"
#include "rambler.h"
#include "sat_side.h"
#include "search_turns.h"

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

SearchParameters Rambler::parameters() const {
  return SearchParameters{soft_weight_factor,   good_random_prob,   walk_prob,           smooth_prob,
                          sample_size,          hard_inc,           soft_weight_cap,     raised_hard_threshold,
                          max_tries,            max_flips,          stall_limit,         weighted_start_steps,
                          weighted_cap_steps,   weighted_step_scale, weighted_rise_when_infeasible};
}

void Rambler::record_best(const char* by) {
  assert(hard_usat_nb == 0);
  best_feasible = 1;
  best_cost = soft_unsat_weight;
  stats.timeOfBest = stats.now();
  // A worker of a portfolio leaves the "o" lines to the run, which prints
  // each best of all its workers once.
  if (setup_.shared == nullptr) {
    say("o %lld\n", reported_cost(best_cost));
    say_when_found(reported_cost(best_cost), by);
    // Nobody would see the answer of a run whose output is lost.
    flush_output();
  }
  for (int v = 1; v <= nvars; ++v) best_assign[v] = cur_assign[v];
  if (setup_.on_improvement) setup_.on_improvement(reported_cost(best_cost), best_assign);
  if (setup_.shared != nullptr) offer_best_to_shared(by);
}

void Rambler::offer_best_to_shared(const char* by) {
  setup_.shared->offer(reported_cost(best_cost), best_assign, nvars, setup_.worker, by);
}

void Rambler::take_shared_best() {
  if (setup_.shared == nullptr) return;
  const long long than = best_feasible ? reported_cost(best_cost) : LLONG_MAX;
  long long cost = 0;
  if (!setup_.shared->take(shared_seen, than, cost, best_assign, nvars)) return;
  best_feasible = 1;
  best_cost = cost / cost_unit;
}

// ---- LocalSearchTurns ----

LocalSearchTurns::LocalSearchTurns(Rambler& r, std::vector<int>& working) : r_(r), working_(working) {}

LocalSearchTurns::~LocalSearchTurns() = default;

uint64_t LocalSearchTurns::work() const {
  return r_.stats.flip_work + (r_.sat_side_ != nullptr ? r_.sat_side_->work() : 0);
}

bool LocalSearchTurns::run(uint64_t budget) {
  if (ended_) return true;
  try {
    if (advance(budget)) ended_ = true;
  } catch (const RunOver& over) {
    end_ = over.end;
    ended_ = true;
  } catch (...) {
    ended_ = true;  // the caller handles the failure; the search cannot go on
    throw;
  }
  return ended_;
}

bool LocalSearchTurns::finish(RunEnd end) {
  end_ = end;
  return true;
}

// A stop ends the search with the SAT side's last model recovered.
bool LocalSearchTurns::stopped() {
  r_.flush_output();
  if (r_.sat_side_ != nullptr) r_.sat_side_->recover_after_stop();
  return finish(RunEnd::stopped);
}

bool LocalSearchTurns::set_up() {
  Rambler& r = r_;
  RunStatistics& stats = r.stats;
  if (r.weighted) {
    r.say("c really weighted\n");
    r.apply_parameters(tunables::weighted);
  } else {
    r.say("c not weighted\n");
    r.settings();
  }
  const bool overridden = r.setup_.search_overrides != nullptr && !r.setup_.search_overrides->empty();
  if (r.setup_.adjust_parameters != nullptr || overridden) {
    SearchParameters p = r.parameters();
    if (r.setup_.adjust_parameters != nullptr) r.setup_.adjust_parameters(p);
    if (overridden) r.setup_.search_overrides->apply(p);
    r.apply_parameters(p);
  }
  r.say("c nhard, nsoft: %lld %lld\n", static_cast<long long>(r.nhard), static_cast<long long>(r.nsoft));
  stats.reset();

  // An empty hard clause can never be satisfied.
  if (r.empty_hard_count > 0) return finish(RunEnd::unsatisfiable);

  // The local search's own arrays come first: the SAT side takes what memory
  // is left, and gives it back if that is not enough.
  decimation_ = std::make_unique<Decimation>(r.var_lits, r.var_occ, r.clause_lits, r.input_weight, r.top_weight,
                                             r.random, r.stop);
  decimation_->make_space(r.nclauses, r.nvars);
  working_.reserve(static_cast<std::size_t>(r.nvars) + 1);

  if (r.sat_side_ != nullptr) r.sat_side_->start();
  if (r.stop.poll()) return stopped();

  period_ = r.setup_.improvement_period != 0 ? r.setup_.improvement_period : r.stall_limit / 2;
  assert(period_ > 0);
  const int nvars = r.nvars;
  started_ = r.setup_.start != nullptr && static_cast<int>(r.setup_.start->size()) > nvars;
  for (int v = 1; v <= nvars; ++v) r.local_assign[v] = started_ ? ((*r.setup_.start)[v] != 0) : r.random.next() % 2;
  // Until a feasible assignment is known, decisions follow these bits.
  if (!r.best_feasible)
    for (int v = 1; v <= nvars; ++v) r.best_assign[v] = r.local_assign[v];

  r.tries = 1;
  if (r.max_tries <= 1) return finish(RunEnd::tries_used_up);
  return false;
}

bool LocalSearchTurns::start_try() {
  Rambler& r = r_;
  const int nvars = r.nvars;
  // A worker of a portfolio starts each try next to the run's best.
  r.take_shared_best();
  working_.resize(static_cast<std::size_t>(nvars) + 1);
  if (started_ && r.tries == 1) {
    // The given assignment is the first try's start as it stands.
    for (int v = 1; v <= nvars; ++v) working_[v] = r.local_assign[v];
  } else {
    decimation_->init(r.local_assign, r.best_assign, r.unit_clauses, r.unit_count);
    decimation_->unit_prosess();
    if (r.stop.poll()) return stopped();
    for (int v = 1; v <= nvars; ++v) working_[v] = decimation_->fixed[v];
  }
  r.init(working_);
  r.step = 1;
  since_improve_ = 1;
  return false;
}

bool LocalSearchTurns::advance(uint64_t budget) {
  Rambler& r = r_;
  if (phase_ == Phase::set_up) {
    if (set_up()) return true;
    phase_ = Phase::try_start;
  }
  // The turn ends at the first point between two flips where its work is
  // done; a budget of 0 never ends it.
  const uint64_t until = budget == 0 ? UINT64_MAX : work() + budget;
  RunStatistics& stats = r.stats;
  const int nvars = r.nvars;
  // The SAT side's work changes only in its steps: it is read after each,
  // not at every flip.
  uint64_t sat_work = r.sat_side_ != nullptr ? r.sat_side_->work() : 0;
  for (;;) {
    if (phase_ == Phase::try_start) {
      if (start_try()) return true;
      phase_ = Phase::in_try;
    }
    while (r.max_flips > r.step) {
      if (r.stop.poll()) return stopped();
      if (stats.flip_work + sat_work >= until) return false;
      if (r.step % period_ == 0) {
        if (r.sat_side_ != nullptr) {
          r.sat_side_->improvement_step(working_);
          sat_work = r.sat_side_->work();
        }
        if (r.stop.poll()) return stopped();
      }
      // A feasible start is recorded before the first complete step, so
      // that a solution is known at once. Only a SAT side sets the step due.
      if (stats.flip_work >= r.complete_search_due && (r.best_feasible || r.hard_usat_nb > 0)) {
        r.sat_side_->complete_step(working_);
        sat_work = r.sat_side_->work();
        if (r.stop.poll()) return stopped();
      }
      if (r.hard_usat_nb == 0) {
        const long long c = r.soft_unsat_weight;
        if (c < r.local_best_cost || r.local_best_set == 0) {
          r.max_flips = r.stall_limit + r.step;
          r.local_best_set = 1;
          r.local_best_cost = c;
          for (int v = 1; v <= nvars; ++v) r.local_assign[v] = r.cur_assign[v];
          since_improve_ = 1;
        }
        if (c < r.best_cost || r.best_feasible == 0) {
          if (stats.nSmartCalls > 0 && since_improve_ == 1) {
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
      if (r.best_is_optimal()) return finish(RunEnd::optimum);
      ++since_improve_;
      const int v = r.pick_var();
      r.flip(v);
      r.last_flip[v] = static_cast<long long>(r.step);
      ++stats.nflips;
      stats.flip_work += static_cast<unsigned long long>(r.var_occ[v]) + 1;
      ++r.step;
      if (stats.nflips == r.setup_.flip_limit) {
        r.end_on_budget();
        return stopped();
      }
    }
    if (++r.tries >= r.max_tries) return finish(RunEnd::tries_used_up);
    phase_ = Phase::try_start;
  }
}

RunEnd Rambler::local_search_with_decimation(std::vector<int>& working) {
  LocalSearchTurns search(*this, working);
  search.run(0);
  return search.end();
}
