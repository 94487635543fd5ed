// The SAT-based steps of the hybrid: set-up of the formula and the solver,
// the improvement block (first solution, repair, improvement with blocking),
// the scheduled steps of the complete search, the end of the run on a proof,
// and the recovery of the SAT side's last model when a run is stopped.
//
// Proofs. The algorithm's clauses are the hard clauses, the blocking clauses
// added here and its cost bound. When they have no model, every assignment
// of the hard clauses that is cheaper than the bound is a blocked one. So a
// proof holds for the run's best cost only while no blocked assignment of
// the hard clauses is cheaper (blocked_floor): every blocked model is adopted
// by the local search, which records it when it is a new best.
//
// A stop request interrupts the solver at once (through stop_hook); every
// step then returns quickly with in_sat_phase still set, and the driver
// recovers the SAT side's last model before it prints the final report.
//
// Memory that runs out anywhere on the SAT side (building the formula or
// the solver, a learnt clause, an encoding, a blocking clause) switches the
// SAT side off for the rest of the run: its objects are freed and the local
// search goes on alone.
#include "bridge.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "MaxTypes.h"
#include "mtl/XAlloc.h"
#include "rambler.h"
#include "signals.h"
#include "statistics.h"

using Kestrel::l_True;
using Kestrel::l_Undef;
using Kestrel::lbool;
using Kestrel::Lit;
using Kestrel::mkLit;
using Kestrel::vec;

namespace {

// Conflict budgets of the repair; the improvement search gets
// maxImprovementConflicts. Every call also has the propagation cap of
// CompleteSearchTuning.
constexpr int kRepairConflicts = 100000;      // first repair attempt
constexpr int kRepairRetryConflicts = 10000;  // each retry on fewer assumptions

// Caps the propagations of the solver's next call (the conflict budget is
// set apart).
void cap_propagations(Kestrel::Solver& solver) {
  solver.setPropBudget(CompleteSearchTuning::kMaxPropagationsPerCall);
}

// Called by the signal handler: stops every SAT call and every clause
// addition of the SAT side, also while its solver is still being built.
void interrupt_sat_side() { Kestrel::Solver::interruptAll(); }

// SAT literal that is true when local-search variable v has value `value`.
Lit assumption_literal(int v, int value) { return mkLit(v - 1, value == 0); }

// Local-search clause c as SAT literals.
void clause_literals(const Rambler& r, int c, vec<Lit>& out) {
  out.clear();
  for (const lit* l = r.clause_lits[c]; l->var_no != 0; ++l) out.push(mkLit(l->var_no - 1, !l->sense));
}

// Drops each literal with probability one half, from the last position down.
void thin_out(vec<Lit>& assumptions) {
  for (int j = assumptions.size() - 1; j >= 0; --j) {
    if (rand() & 1) {
      assumptions[j] = assumptions.last();
      assumptions.pop();
    }
  }
}

// Appends the solver's last model, one value per solver variable.
void append_solver_model(const Kestrel::Solver& solver, std::vector<int>& values) {
  std::printf("c copy solution!\n");
  for (int v = 0; v < solver.nVars(); ++v)
    values.push_back(v < solver.model.size() && solver.model[v] == l_True ? 1 : 0);
}

// Mask of the variables that get an assumption: all but those of the
// falsified hard clauses.
std::vector<bool> getAssumptions(const Rambler& r) {
  std::vector<bool> mask(r.nvars + 1, true);
  mask[0] = false;
  for (int i = 0; i < r.hard_usat_nb; ++i)
    for (const lit* l = r.clause_lits[r.hard_unsat[i]]; l->var_no != 0; ++l) mask[l->var_no] = false;
  return mask;
}

// Appends the assumption literal of every masked variable (all of them when
// the mask is empty) for its value in `values`.
void initAssumptions(vec<Lit>& assumptions, const std::vector<bool>& mask, int n, const int* values) {
  for (int v = 1; v <= n; ++v)
    if (mask.empty() || mask[v]) assumptions.push(assumption_literal(v, values[v]));
}

// A first model of the hard clauses, searched without a budget.
std::vector<int> firstSATSolution(Rambler& r) {
  Kestrel::Solver& solver = *r.bridge->sat_solver;
  double t0 = now();
  solver.budgetOff();
  cap_propagations(solver);
  solver.assumptions.clear();
  lbool answer = solver.solve_();
  ++nSatCalls;
  tSatTime += now() - t0;
  std::vector<int> result{-1};
  if (answer == l_True)
    r.sat_model_found = 1;
  else if (!r.sat_model_found)
    return result;
  append_solver_model(solver, result);
  return result;
}

// Solution-guided search: before each complete step the saved phases of the
// SAT side (the bridge's solver and the algorithm's own) are set to the run's
// best assignment (the instance's variables to their values, each relaxation
// variable to whether its soft clause is falsified), so that the search
// starts next to the best solution and phase saving keeps it there until
// conflicts lead it away. The improvement calls are left unguided: their
// assumptions already hold them next to the local search's assignment, and
// guiding their free variables as well made their models worse.
void guide_phases(Rambler& r) {
  Bridge& b = *r.bridge;
  if (!r.best_feasible) return;
  Kestrel::Solver& solver = *b.sat_solver;
  vec<lbool>& best = b.best_values;
  best.clear();
  for (int v = 1; v <= r.nvars; ++v) best.push(Kestrel::lbool(r.best_assign[v] == 1));
  for (int v = 0; v < r.nvars; ++v) solver.setSavedPhase(v, best[v] == l_True);
  const pelorus::MaxSATFormula& formula = *b.formula;
  for (int i = 0; i < formula.nSoft(); ++i) {
    const pelorus::Soft& soft = formula.soft_clauses[i];
    if (soft.relaxation_vars.size() == 0) continue;
    const bool falsified = !pelorus::satisfiedBy(soft.clause, best);
    for (int j = 0; j < soft.relaxation_vars.size(); ++j) {
      const Lit relax = soft.relaxation_vars[j];
      if (Kestrel::var(relax) < solver.nVars())
        solver.setSavedPhase(Kestrel::var(relax), falsified != Kestrel::sign(relax));
    }
  }
  b.algorithm->guide_own_solvers(best);
}

// Gives the algorithm the run's best cost as its bound when it dropped.
void sync_bound(Rambler& r) {
  Bridge& b = *r.bridge;
  if (!r.best_feasible || r.best_cost >= b.bound) return;
  b.bound = r.best_cost;
  b.algorithm->set_upper_bound(static_cast<uint64_t>(r.best_cost));
}

// Lowers blocked_floor to the cost of `values` when they satisfy every hard
// clause (values beyond the list count as 0).
// The local search's assignment, just set up from a SAT-side model, becomes
// the run's best when it satisfies every hard clause and costs less; it
// counts as found by the SAT side.
void adopt_if_better(Rambler& r) {
  if (r.hard_usat_nb != 0 || (r.best_feasible && r.soft_unsat_weight >= r.best_cost)) return;
  ++bySmart;
  bestfoundby = 1;
  r.record_best();
}

void note_blocked(Rambler& r, const std::vector<int>& values) {
  long long cost = 0;
  for (int c = 0; c < r.nclauses; ++c) {
    bool satisfied = false;
    for (const lit* l = r.clause_lits[c]; l->var_no != 0 && !satisfied; ++l) {
      const int value = l->var_no < static_cast<int>(values.size()) ? values[l->var_no] : 0;
      satisfied = (value == 1) == l->sense;
    }
    if (satisfied) continue;
    if (r.input_weight[c] == r.top_weight) return;  // infeasible: no solution is blocked
    cost += r.input_weight[c];
  }
  if (cost < r.bridge->blocked_floor) r.bridge->blocked_floor = cost;
}

// Ends the run when the algorithm has proved the best cost optimal or the
// hard clauses unsatisfiable. Call it only where every model the bridge
// blocked has been adopted. A best at the cost floor is left to the driver.
void settle_proof(Rambler& r) {
  const Bridge& b = *r.bridge;
  const int proof = b.algorithm->proof();
  if (proof == pelorus::_OPTIMUM_ && r.best_feasible && r.best_cost != r.cost_floor &&
      r.best_cost <= b.blocked_floor) {
    std::printf("c the SAT side proved the best cost optimal\n");
    r.optimum_proven = true;
    r.printInfo();
    r.print_best_solution();
  }
  if (proof == pelorus::_UNSATISFIABLE_) {
    assert(!r.best_feasible && "the SAT side refuted hard clauses that have a solution");
    if (!r.best_feasible && b.blocked_floor == LLONG_MAX) {
      std::printf("c the SAT side proved the hard clauses unsatisfiable\n");
      r.print_unsatisfiable();
    }
  }
}

// Asks the program's algorithm for a cheaper model under the assumptions and
// blocks the values it returns.
std::vector<int> improveSolution(Rambler& r, vec<Lit>& assumptions) {
  double t0 = now();
  ++nImproveCalls;
  std::vector<int> result{-1};
  if (!stop_requested) {
    sync_bound(r);
    cap_propagations(*r.bridge->sat_solver);
    result = r.bridge->algorithm->improve(assumptions, maxImprovementConflicts, r.nvars);
  }
  tImproveTime += now() - t0;
  std::printf("c mcs/lsu done!\n");
  std::printf("c solution size: %d\n", static_cast<int>(result.size()));
  if (result.size() >= 2) {
    vec<Lit> block;
    for (std::size_t k = 1; k < result.size(); ++k)
      block.push(mkLit(static_cast<int>(k) - 1, result[k] == 1));
    note_blocked(r, result);
    r.bridge->formula->addHardClause(block);
    r.bridge->sat_solver->addClause(block);
  }
  return result;
}

// Repairs an infeasible assignment: keeps the values of the variables outside
// the falsified hard clauses as far as the solver allows, then improves.
std::vector<int> smartMutation(Rambler& r) {
  Kestrel::Solver& solver = *r.bridge->sat_solver;
  double t0 = now();
  ++nSmartCalls;
  vec<Lit> assumptions;
  initAssumptions(assumptions, getAssumptions(r), r.nvars, r.cur_assign);

  // Where each variable's assumption sits, so that the variables of a final
  // conflict leave the list in constant time each.
  std::vector<int> position(solver.nVars(), -1);
  for (int i = 0; i < assumptions.size(); ++i) position[Kestrel::var(assumptions[i])] = i;
  auto drop_variable = [&](int v) {
    int i = v < static_cast<int>(position.size()) ? position[v] : -1;
    if (i < 0) return false;
    position[v] = -1;
    Lit last = assumptions.last();
    assumptions.pop();
    if (i < assumptions.size()) {
      assumptions[i] = last;
      position[Kestrel::var(last)] = i;
    }
    return true;
  };

  solver.setConfBudget(kRepairConflicts);
  cap_propagations(solver);
  lbool answer = solver.solveLimited(assumptions);
  r.sat_model_found = 0;
  while (answer == Kestrel::l_False && !stop_requested) {
    bool dropped = false;
    for (int i = 0; i < solver.conflict.size(); ++i) dropped |= drop_variable(Kestrel::var(solver.conflict[i]));
    if (!dropped) break;  // unsatisfiable without any assumption: no repair exists
    answer = solver.solveLimited(assumptions);
  }
  tSmartTime += now() - t0;

  std::vector<int> result{-1};
  if (answer == l_True) {
    r.sat_model_found = 1;
    std::printf("c assumpts: %d\n", assumptions.size());
    result = improveSolution(r, assumptions);
    std::printf("c smart OK!\n");
    ++nSmartCOK;
  } else if (answer == l_Undef) {
    while (assumptions.size() > 0 && !stop_requested) {
      double t = now();
      solver.setConfBudget(kRepairRetryConflicts);
      cap_propagations(solver);
      thin_out(assumptions);
      std::printf("c SAT? %d\n", assumptions.size());
      lbool retry = solver.solveLimited(assumptions);
      ++nSatCalls;
      tSatTime += now() - t;
      if (retry == l_True) {
        r.sat_model_found = 1;
        break;
      }
    }
    std::printf("c assumpts: %d\n", assumptions.size());
    result = improveSolution(r, assumptions);
  }
  if (r.sat_model_found && result.size() < 2) {
    std::printf("c could not improve solution! %d | %d\n", static_cast<int>(result.size()),
                assumptions.size());
    append_solver_model(solver, result);
  }
  return result;
}

bool sat_side_ready(const Rambler& r) { return r.bridge != nullptr && r.bridge->sat_solver != nullptr; }

// One step of the complete search: a model it returns is cheaper than the
// run's best (or the first one), so the local search goes on from it. Plans
// the next step from the propagations this one used.
void completeStep(Rambler& r, std::vector<int>& working) {
  Bridge& b = *r.bridge;
  sync_bound(r);
  settle_proof(r);
  const uint64_t propagations = b.sat_solver->propagations + b.algorithm->own_propagations();
  const int budget = b.schedule.budget;
  const double t0 = now();
  ++nCompleteCalls;
  r.in_sat_phase = 1;
  const int64_t propagation_budget = b.schedule.propagation_budget();
  b.sat_solver->setPropBudget(propagation_budget);
  guide_phases(r);
  std::vector<int> model = b.algorithm->complete_step(budget, propagation_budget, r.nvars);
  tCompleteTime += now() - t0;
  if (stop_requested) return;  // the driver recovers and reports
  r.in_sat_phase = 0;
  const uint64_t used = b.sat_solver->propagations + b.algorithm->own_propagations() - propagations;
  r.complete_search_due = flip_work + b.schedule.work_until_next(used);
  std::printf("c complete step: %d conflicts, %llu propagations, %s\n", budget,
              static_cast<unsigned long long>(used), model.size() >= 2 ? "a model" : "no model");
  if (model.size() >= 2) {
    working = model;
    r.init(working);
    adopt_if_better(r);
    sync_bound(r);
  }
  settle_proof(r);
  std::fflush(stdout);
}

// After an allocation failure on the SAT side: frees the formula, the
// algorithm and its solver, and leaves the run to the local search.
void switch_sat_side_off(Rambler& r) {
  stop_hook = nullptr;
  if (r.bridge != nullptr) {
    delete r.bridge->algorithm;  // with its solver; the formula is the bridge's
    delete r.bridge->formula;
    delete r.bridge;
    r.bridge = nullptr;
  }
  r.in_sat_phase = 0;
  r.sat_model_found = 0;
  std::printf("c out of memory on the SAT side: SAT-based steps off for the rest of the run\n");
  std::fflush(stdout);
}

// Runs one SAT-side step: a stop request that unwinds a clause addition ends
// it quietly (the driver recovers and reports next), an allocation failure
// switches the SAT side off for the rest of the run.
template <class Step>
void sat_side_step(Rambler& r, Step step) {
  try {
    step();
  } catch (const Kestrel::Interrupted&) {
  } catch (const std::bad_alloc&) {
    switch_sat_side_off(r);
  } catch (const Kestrel::OutOfMemoryException&) {
    switch_sat_side_off(r);
  }
}

}  // namespace

pelorus::MaxSATFormula* formula_of(const Rambler& r) {
  auto* formula = new pelorus::MaxSATFormula();
  for (int v = 0; v < r.nvars; ++v) formula->newVar();
  if (r.weighted) formula->setProblemType(pelorus::_WEIGHTED_);
  long long literals = 0, hard = 0;
  for (int c = 0; c < r.nclauses; ++c) {
    literals += r.clause_length(c);
    hard += r.input_weight[c] == r.top_weight;
  }
  formula->reserve(static_cast<int>(hard), static_cast<int>(r.nclauses - hard), literals);
  vec<Lit> clause;
  for (int c = 0; c < r.nclauses; ++c) {
    clause_literals(r, c, clause);
    if (r.input_weight[c] == r.top_weight) {
      formula->addHardClause(clause);
    } else {
      auto weight = static_cast<uint64_t>(r.input_weight[c]);
      formula->addSoftClause(weight, clause);
      if (r.weighted) {
        formula->updateSumWeights(weight);
        formula->setMaximumWeight(weight);
      }
    }
  }
  return formula;
}

void Rambler::initPelorus() {
  sat_side_step(*this, [&] {
    if (nvars == 0) {
      std::printf("c no variables: SAT-based steps off\n");
      return;
    }
    bridge = new Bridge;
    bridge->formula = formula_of(*this);
    bridge->algorithm = make_improvement_algorithm();
    stop_hook = interrupt_sat_side;
    if (stop_requested) interrupt_sat_side();  // a request that came before the hook
    // A stop while the solver is being built unwinds from here.
    bridge->sat_solver = bridge->algorithm->build(bridge->formula, weighted != 0);
    in_sat_phase = 0;
    complete_search_due = 0;  // the first complete step comes with the first flip
    std::printf("c initPelorus OK!\n");
  });
}

void Rambler::improvement_block(std::vector<int>& working) {
  sat_side_step(*this, [&] {
    if (!sat_side_ready(*this)) return;
    sync_bound(*this);
    settle_proof(*this);
    std::printf("c \t(before) hard_usat_nb: %d, soft_unsat_weight: %lld\n", hard_usat_nb,
                reported_cost(soft_unsat_weight));
    bool improve = true;
    if (hard_usat_nb > 0) {
      std::printf("c find feasible\n");
      if (best_feasible) {
        in_sat_phase = 1;
        working = smartMutation(*this);
        sat_model_found = 0;
        improve = false;
      } else {
        std::printf("c find first sat solution\n");
        std::vector<int> first = firstSATSolution(*this);
        if (first.size() >= 2) {
          working = first;
          init(working);
          if (hard_usat_nb == 0) record_best();
        }
      }
    }
    if (improve && !stop_requested) {
      in_sat_phase = 1;
      std::printf("c find better\n");
      vec<Lit> assumptions;
      initAssumptions(assumptions, getAssumptions(*this), nvars, cur_assign);
      thin_out(assumptions);
      working = improveSolution(*this, assumptions);
    }
    if (stop_requested) return;  // the driver recovers and reports
    if (working.size() >= 2) init(working);
    in_sat_phase = 0;
    std::printf("c \t(after) hard_usat_nb: %d, soft_unsat_weight: %lld\n", hard_usat_nb,
                reported_cost(soft_unsat_weight));
    std::fflush(stdout);
  });
}

void Rambler::complete_search_block(std::vector<int>& working) {
  sat_side_step(*this, [&] {
    if (!sat_side_ready(*this)) {
      complete_search_due = ~0ULL;
      return;
    }
    completeStep(*this, working);
  });
}

void Rambler::recoverLastSolution() {
  sat_side_step(*this, [&] {
    if (!sat_side_ready(*this)) return;
    std::printf("c recover solution from smart step!\n");
    std::vector<int> r = bridge->algorithm->last_solution(nvars);
    if (sat_model_found && r.size() < 2) append_solver_model(*bridge->sat_solver, r);
    if (r.size() < 2) return;
    init(r);
    adopt_if_better(*this);
  });
}
