// The SAT-based steps of the hybrid: set-up of the formula and the solver,
// the improvement block (first solution, repair, improvement with blocking)
// and the recovery of the SAT side's last model when a run is stopped.
#include "bridge.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "MaxTypes.h"
#include "rambler.h"
#include "signals.h"
#include "statistics.h"

using Kestrel::l_False;
using Kestrel::l_True;
using Kestrel::l_Undef;
using Kestrel::lbool;
using Kestrel::Lit;
using Kestrel::mkLit;
using Kestrel::vec;

namespace {

// Conflict budgets of the SAT-based steps.
constexpr int kRepairConflicts = 100000;       // first repair attempt
constexpr int kRepairRetryConflicts = 10000;   // each retry on fewer assumptions

// The solver that a stop request must interrupt. Written before the signal
// handler can need it and read only through the async-signal-safe hook.
Kestrel::Solver* volatile interruptible_solver = nullptr;

void interrupt_sat_side() {
  Kestrel::Solver* solver = interruptible_solver;
  if (solver != nullptr) solver->interrupt();
}

// SAT literal that is true when local-search variable v has value `value`.
Lit assumption_literal(int v, int value) { return mkLit(v - 1, value == 0); }

// Local-search clause c as SAT literals.
void clause_literals(const Rambler& r, int c, vec<Lit>& out) {
  out.clear();
  for (const lit* l = r.clause_lits[c]; l->var_no != 0; ++l)
    out.push(mkLit(l->var_no - 1, !l->sense));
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

lbool solve_under(Kestrel::Solver& solver, const vec<Lit>& assumptions) {
  assumptions.copyTo(solver.assumptions);
  return solver.solve_();
}

// Appends the solver's last model, one value per solver variable.
void append_solver_model(const Kestrel::Solver& solver, std::vector<int>& values) {
  std::printf("c copy solution!\n");
  for (int v = 0; v < solver.nVars(); ++v)
    values.push_back(v < solver.model.size() && solver.model[v] == l_True ? 1 : 0);
}

}  // namespace

void Rambler::initPelorus() {
  if (nvars == 0) {
    // Nothing to assign: every assignment is the empty one.
    std::printf("c no variables, SAT-based steps off\n");
    return;
  }
  bridge = new Bridge;
  bridge->formula = new pelorus::MaxSATFormula();
  pelorus::MaxSATFormula& formula = *bridge->formula;
  for (int v = 0; v < nvars; ++v) formula.newVar();
  if (weighted) formula.setProblemType(pelorus::_WEIGHTED_);
  vec<Lit> clause;
  for (int c = 0; c < nclauses; ++c) {
    clause_literals(*this, c, clause);
    if (is_hard(c)) {
      formula.addHardClause(clause);
    } else {
      auto weight = static_cast<uint64_t>(input_weight[c]);
      formula.addSoftClause(weight, clause);
      if (weighted) {
        formula.updateSumWeights(weight);
        formula.setMaximumWeight(weight);
      }
    }
  }
  bridge->algorithm = make_improvement_algorithm();
  stop_hook = interrupt_sat_side;
  try {
    bridge->sat_solver = bridge->algorithm->build(bridge->formula, weighted != 0);
  } catch (const Kestrel::Interrupted&) {
    // Stopped while the solver was being built; the driver reports now.
    return;
  }
  interruptible_solver = bridge->sat_solver;
  in_sat_phase = 0;
  std::printf("c initPelorus OK!\n");
}

std::vector<bool> Rambler::getAssumptions() const {
  std::vector<bool> mask(nvars + 1, true);
  mask[0] = false;
  for (int i = 0; i < hard_usat_nb; ++i)
    for (const lit* l = clause_lits[hard_unsat[i]]; l->var_no != 0; ++l) mask[l->var_no] = false;
  return mask;
}

void initAssumptions(vec<Lit>& assumptions, const std::vector<bool>& mask, int n,
                     const int* values) {
  for (int v = 1; v <= n; ++v)
    if (mask.empty() || mask[v]) assumptions.push(assumption_literal(v, values[v]));
}

std::vector<int> Rambler::firstSATSolution() {
  Kestrel::Solver& solver = *bridge->sat_solver;
  double t0 = now();
  solver.budgetOff();
  solver.assumptions.clear();
  lbool answer = solver.solve_();
  ++nSatCalls;
  tSatTime += now() - t0;
  std::vector<int> result{-1};
  if (answer == l_True) sat_model_found = 1;
  else if (!sat_model_found) return result;
  append_solver_model(solver, result);
  return result;
}

std::vector<int> Rambler::smartMutation() {
  Kestrel::Solver& solver = *bridge->sat_solver;
  double t0 = now();
  ++nSmartCalls;
  vec<Lit> assumptions;
  initAssumptions(assumptions, getAssumptions(), nvars, cur_assign);

  // Where each variable's assumption sits, so that the literals of a final
  // conflict leave the list in constant time each.
  std::vector<int> position(solver.nVars(), -1);
  for (int i = 0; i < assumptions.size(); ++i) position[Kestrel::var(assumptions[i])] = i;
  auto drop_variable = [&](int v) {
    int i = position[v];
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
  lbool answer = solve_under(solver, assumptions);
  sat_model_found = 0;
  while (answer == l_False && !stop_requested) {
    bool dropped = false;
    for (int i = 0; i < solver.conflict.size(); ++i)
      dropped |= drop_variable(Kestrel::var(solver.conflict[i]));
    if (!dropped) break;  // unsatisfiable without any assumption: nothing to repair
    answer = solve_under(solver, assumptions);
  }
  tSmartTime += now() - t0;

  std::vector<int> result{-1};
  if (answer == l_True) {
    sat_model_found = 1;
    std::printf("c assumpts: %d\n", assumptions.size());
    result = improveSolution(assumptions);
    std::printf("c smart OK!\n");
    ++nSmartCOK;
  } else if (answer == l_Undef) {
    while (assumptions.size() > 0 && !stop_requested) {
      double t = now();
      solver.setConfBudget(kRepairRetryConflicts);
      thin_out(assumptions);
      std::printf("c SAT? %d\n", assumptions.size());
      lbool retry = solve_under(solver, assumptions);
      ++nSatCalls;
      tSatTime += now() - t;
      if (retry == l_True) {
        sat_model_found = 1;
        break;
      }
    }
    std::printf("c assumpts: %d\n", assumptions.size());
    result = improveSolution(assumptions);
  }
  if (sat_model_found && result.size() < 2) {
    std::printf("c could not improve solution! %d | %d\n", static_cast<int>(result.size()),
                assumptions.size());
    append_solver_model(solver, result);
  }
  return result;
}

std::vector<int> Rambler::improveSolution(vec<Lit>& assumptions) {
  double t0 = now();
  ++nImproveCalls;
  std::vector<int> result =
      stop_requested ? std::vector<int>{-1}
                     : bridge->algorithm->improve(assumptions, maxImprovementConflicts, nvars);
  tImproveTime += now() - t0;
  std::printf("c mcs/lsu done!\n");
  std::printf("c solution size: %d\n", static_cast<int>(result.size()));
  if (result.size() >= 2) {
    // Block the returned values: no later model may repeat all of them.
    vec<Lit> block;
    for (std::size_t k = 1; k < result.size(); ++k)
      block.push(mkLit(static_cast<int>(k) - 1, result[k] == 1));
    bridge->formula->addHardClause(block);
    bridge->sat_solver->addClause(block);
  }
  return result;
}

void Rambler::improvement_block(std::vector<int>& working) {
  if (bridge == nullptr || bridge->sat_solver == nullptr) return;
  try {
    std::printf("c \t(before) hard_usat_nb: %d, soft_unsat_weight: %lld\n", hard_usat_nb,
                static_cast<long long>(reported_cost(soft_unsat_weight)));
    bool improve = true;
    if (hard_usat_nb > 0) {
      std::printf("c find feasible\n");
      if (best_feasible) {
        in_sat_phase = 1;
        working = smartMutation();
        sat_model_found = 0;
        improve = false;
      } else {
        std::printf("c find first sat solution\n");
        std::vector<int> first = firstSATSolution();
        if (first.size() >= 2 && !stop_requested) {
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
      initAssumptions(assumptions, getAssumptions(), nvars, cur_assign);
      thin_out(assumptions);
      working = improveSolution(assumptions);
    }
    if (stop_requested) return;  // the driver reports, recovering first
    if (working.size() >= 2) init(working);
    in_sat_phase = 0;
    std::printf("c \t(after) hard_usat_nb: %d, soft_unsat_weight: %lld\n", hard_usat_nb,
                static_cast<long long>(reported_cost(soft_unsat_weight)));
    std::fflush(stdout);
  } catch (const Kestrel::Interrupted&) {
    // A stop request unwound a clause addition; the driver reports next.
  }
}

void Rambler::recoverLastSolution() {
  if (bridge == nullptr || bridge->sat_solver == nullptr) return;
  std::printf("c recover solution from smart step!\n");
  std::vector<int> r = bridge->algorithm->last_solution(nvars);
  if (sat_model_found && r.size() < 2) append_solver_model(*bridge->sat_solver, r);
  if (r.size() < 2) return;
  init(r);
  // Only an assignment of every hard clause is a solution.
  if (hard_usat_nb == 0 && (!best_feasible || soft_unsat_weight < best_cost)) {
    record_best();
    ++bySmart;
    bestfoundby = 1;
  }
}
