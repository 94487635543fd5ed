// The run driver: parameters, set-up of the run, the tries with their step
// loop, the bookkeeping of local and global bests, the periodic hand-over to
// the SAT-based side and the final report on a stop request.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "decimation.h"
#include "../bridge/program.h"  // test_improvement_period, test_step_limit
#include "exit_status.h"
#include "output_guard.h"
#include "rambler.h"
#include "signals.h"
#include "statistics.h"

Rambler* sl = nullptr;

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
}

void Rambler::settings() {
  apply_parameters(tunables::preset_for(InstanceFeatures{nvars, top_weight, max_clause_len}));
}

void Rambler::record_best() {
  assert(hard_usat_nb == 0);
  best_feasible = 1;
  best_cost = soft_unsat_weight;
  timeOfBest = now();
  std::printf("o %lld\n", reported_cost(best_cost));
  // Nobody would see the answer of a run whose output is lost.
  if (!output_written()) end_run(status_output_error);
  for (int v = 1; v <= nvars; ++v) best_assign[v] = cur_assign[v];
}

void Rambler::handle_stop() {
  std::fflush(stdout);
  if (in_sat_phase) recoverLastSolution();
  printInfo();
  print_best_solution();
}

void Rambler::local_search_with_decimation(std::vector<int>& working, const char* /*filename*/) {
  sl = this;
  if (weighted) {
    std::printf("c really weighted\n");
    apply_parameters(tunables::weighted);
  } else {
    std::printf("c not weighted\n");
    settings();
  }
  std::printf("c nhard, nsoft: %lld %lld\n", static_cast<long long>(nhard), static_cast<long long>(nsoft));
  in_sat_phase = 0;
  sat_model_found = 0;
  install_stop_handler();  // already installed by main; repeated for callers that skip main
  reset_statistics();

  // An empty hard clause can never be satisfied.
  if (empty_hard_count > 0) print_unsatisfiable();

  // The local search's own arrays come first: the SAT side takes what memory
  // is left, and gives it back if that is not enough.
  Decimation decimation(var_lits, var_occ, clause_lits, input_weight, top_weight);
  decimation.make_space(nclauses, nvars);
  working.reserve(static_cast<std::size_t>(nvars) + 1);

  initPelorus();
  poll_stop();

  const unsigned long long period = test_improvement_period != 0 ? test_improvement_period : stall_limit / 2;
  assert(period > 0);
  for (int v = 1; v <= nvars; ++v) local_assign[v] = std::rand() % 2;
  // Until a feasible assignment is known, decisions follow these random bits.
  if (!best_feasible)
    for (int v = 1; v <= nvars; ++v) best_assign[v] = local_assign[v];

  tries = 1;
  if (max_tries <= 1) {
    printInfo();
    return;
  }
  do {
    decimation.init(local_assign, best_assign, unit_clauses, unit_count);
    decimation.unit_prosess();
    poll_stop();
    working.resize(static_cast<std::size_t>(nvars) + 1);
    for (int v = 1; v <= nvars; ++v) working[v] = decimation.fixed[v];
    init(working);

    step = 1;
    int since_improve = 1;
    while (max_flips > step) {
      poll_stop();
      if (step % period == 0) {
        improvement_block(working);
        poll_stop();
      }
      // A feasible start is recorded before the first complete step, so
      // that a solution is known at once.
      if (flip_work >= complete_search_due && (best_feasible || hard_usat_nb > 0)) {
        complete_search_block(working);
        poll_stop();
      }
      if (hard_usat_nb == 0) {
        const long long c = soft_unsat_weight;
        if (c < local_best_cost || local_best_set == 0) {
          max_flips = stall_limit + step;
          local_best_set = 1;
          local_best_cost = c;
          for (int v = 1; v <= nvars; ++v) local_assign[v] = cur_assign[v];
          since_improve = 1;
        }
        if (c < best_cost || best_feasible == 0) {
          if (nSmartCalls > 0 && since_improve == 1) {
            ++bySmart;
            bestfoundby = 1;
          } else {
            ++byRambler;
            bestfoundby = 0;
            if (bySmart > 0) ++betterAfterSmart;
          }
          record_best();
        }
      }
      // No assignment costs less than the empty soft clauses: done, with
      // the one final report.
      if (best_feasible && best_cost == cost_floor) {
        printInfo();
        print_best_solution();
      }
      ++since_improve;
      const int v = pick_var();
      flip(v);
      last_flip[v] = static_cast<long long>(step);
      ++nflips;
      flip_work += static_cast<unsigned long long>(var_occ[v]) + 1;
      ++step;
      if (nflips == test_step_limit) handle_stop();
    }
  } while (++tries < max_tries);
  printInfo();
}
