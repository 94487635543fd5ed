// The SAT-based steps of the hybrid: set-up of the formula and the solver,
// the improvement block (first solution, repair, improvement with blocking),
// the scheduled steps of the complete search, the end of the run on a proof,
// and the recovery of the SAT side's last model when a run is stopped.
//
// Proofs. The algorithm's clauses are the hard clauses, the blocking clauses
// added here and its cost bound. When they have no model, every assignment
// of the hard clauses that is cheaper than the bound is a blocked one. So a
// proof holds for the run's best cost only while no blocked assignment of
// the hard clauses is cheaper (blocked_floor): every blocked model that is
// cheaper than the best is adopted by the local search as its new best.
//
// The split. A SAT-side model that is no new best is not adopted (the local
// search keeps its own state and weights). Each side is credited with the
// drops of the best cost it found and the work it spent, and the SAT side's
// share of the run (WorkSplit) follows their yields: each complete step and
// each improvement block owes the local search the work that keeps it.
//
// A stop request reaches every SAT solver of the run through its terminate
// callback (the run's stop state), also while it is still being built;
// every step then returns quickly with in_sat_phase still set, and the
// driver recovers the SAT side's last model before the run ends.
//
// Implied clauses. Until the first cost bound, blocking clause or algorithm
// call, the bridge's solver holds the hard clauses and the soft clauses
// with fresh relaxation variables only, so every clause it learns over the
// instance's variables follows from the hard clauses: the short ones are
// kept for the next run on these hard clauses (Bridge::implied_learnt).
//
// Memory that runs out anywhere on the SAT side (building the formula or
// the solver, a learnt clause, an encoding, a blocking clause) switches the
// SAT side off for the rest of the run: its objects are freed and the local
// search goes on alone.
#include "bridge.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "EncodingError.h"
#include "MaxTypes.h"
#include "mtl/XAlloc.h"
#include "rambler.h"

using Kestrel::l_True;
using Kestrel::l_Undef;
using Kestrel::lbool;
using Kestrel::Lit;
using Kestrel::mkLit;
using Kestrel::vec;

namespace {

// Caps the propagations of the solver's next call (the conflict budget is
// set apart).
void cap_propagations(const Bridge& b, Kestrel::Solver& solver) {
  solver.setPropBudget(static_cast<int64_t>(b.tunables.max_propagations_per_call));
}

// SAT literal that is true when local-search variable v has value `value`.
Lit assumption_literal(int v, int value) { return mkLit(v - 1, value == 0); }

// Local-search clause c as SAT literals.
void clause_literals(const Rambler& r, int c, vec<Lit>& out) {
  out.clear();
  for (const lit* l = r.literals_of(c); l->var_no != 0; ++l) out.push(mkLit(l->var_no - 1, !l->sense));
}

// Drops each literal with probability one half, from the last position down.
void thin_out(RandomGenerator& random, vec<Lit>& assumptions) {
  for (int j = assumptions.size() - 1; j >= 0; --j) {
    if (random.next() & 1) {
      assumptions[j] = assumptions.last();
      assumptions.pop();
    }
  }
}

// Appends the values of the solver's last model, one per solver variable.
void push_model_values(const Kestrel::Solver& solver, std::vector<int>& values) {
  for (int v = 0; v < solver.nVars(); ++v)
    values.push_back(v < solver.model.size() && solver.model[v] == l_True ? 1 : 0);
}

// The solver's last model as a value list.
std::vector<int> solver_model_values(const Kestrel::Solver& solver) {
  std::vector<int> values{-1};
  push_model_values(solver, values);
  return values;
}

// Appends the solver's last model, one value per solver variable.
void append_solver_model(const Rambler& r, const Kestrel::Solver& solver, std::vector<int>& values) {
  r.trace("c copy solution!\n");
  push_model_values(solver, values);
}

// Mask of the variables that get an assumption: all but those of the
// falsified hard clauses.
std::vector<bool> getAssumptions(const Rambler& r) {
  std::vector<bool> mask(r.variable_count() + 1, true);
  mask[0] = false;
  for (int i = 0; i < r.falsified_hard_count(); ++i)
    for (const lit* l = r.literals_of(r.falsified_hard_clause(i)); l->var_no != 0; ++l) mask[l->var_no] = false;
  return mask;
}

// Appends the assumption literal of every masked variable (all of them when
// the mask is empty) for its value in `values`.
void initAssumptions(vec<Lit>& assumptions, const std::vector<bool>& mask, int n, const int* values) {
  for (int v = 1; v <= n; ++v)
    if (mask.empty() || mask[v]) assumptions.push(assumption_literal(v, values[v]));
}

// Makes the relaxation variables no decisions while it lives, and restores
// them (also when a call unwinds).
class RelaxationOutOfDecisions {
 public:
  RelaxationOutOfDecisions(pelorus::MaxSATFormula& formula, Kestrel::Solver& solver) : solver_(solver) {
    for (int i = 0; i < formula.nSoft(); ++i) {
      const pelorus::Soft& soft = formula.getSoftClause(i);
      for (int j = 0; j < soft.relaxation_vars.size(); ++j) {
        const Kestrel::Var v = Kestrel::var(soft.relaxation_vars[j]);
        if (v >= solver.nVars() || !solver.decision[v]) continue;
        solver.setDecisionVar(v, false);
        vars_.push_back(v);
      }
    }
  }
  ~RelaxationOutOfDecisions() {
    for (Kestrel::Var v : vars_) solver_.setDecisionVar(v, true);
  }
  RelaxationOutOfDecisions(const RelaxationOutOfDecisions&) = delete;
  RelaxationOutOfDecisions& operator=(const RelaxationOutOfDecisions&) = delete;

 private:
  Kestrel::Solver& solver_;
  std::vector<Kestrel::Var> vars_;
};

// A model of the hard clauses alone, within the budgets set on the solver,
// for a run that knows no feasible assignment yet. The relaxation variables
// are no decisions during the call: the solver sets one only when its soft
// clause is falsified, so no soft clause binds (before a first model the
// soft clauses are the only clauses with relaxation variables; those that
// stay unset read as false in the model). The instance's variables are
// first decided as the local search has them, which most hard clauses
// already satisfy. No clause is added or left out, so an unsatisfiable
// answer refutes the solver's clauses, which are then the hard clauses
// alone.
lbool solve_hard_clauses(Bridge& b) {
  Rambler& r = b.engine;
  Kestrel::Solver& solver = *b.sat_solver;
  assert(b.bound == LLONG_MAX);
  solver.assumptions.clear();
  for (int v = 1; v <= r.variable_count(); ++v) solver.setSavedPhase(v - 1, r.assignment()[v] == 1);
  lbool answer;
  {
    RelaxationOutOfDecisions free_relaxation(*b.formula, solver);
    answer = solver.solve_();
  }
  if (answer == Kestrel::l_False && b.blocked_floor == LLONG_MAX) b.hard_clauses_refuted = true;
  return answer;
}

// A first model of the hard clauses, searched without a conflict budget.
std::vector<int> firstSATSolution(Bridge& b) {
  Rambler& r = b.engine;
  Kestrel::Solver& solver = *b.sat_solver;
  double t0 = r.stats.now();
  solver.budgetOff();
  cap_propagations(b, solver);
  lbool answer = solve_hard_clauses(b);
  ++r.stats.nSatCalls;
  r.stats.tSatTime += r.stats.now() - t0;
  std::vector<int> result{-1};
  if (answer == l_True)
    b.sat_model_found = true;
  else if (!b.sat_model_found)
    return result;
  append_solver_model(r, solver, result);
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
void guide_phases(Bridge& b) {
  Rambler& r = b.engine;
  if (!r.has_best()) return;
  Kestrel::Solver& solver = *b.sat_solver;
  vec<lbool>& best = b.best_values;
  best.clear();
  for (int v = 1; v <= r.variable_count(); ++v) {
    best.push(Kestrel::lbool(r.best_assignment()[v] == 1));
    solver.setSavedPhase(v - 1, r.best_assignment()[v] == 1);
  }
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
void sync_bound(Bridge& b) {
  Rambler& r = b.engine;
  r.take_shared_best();  // the best of the other workers of a threaded run
  if (!r.has_best() || r.cost_of_best() >= b.bound) return;
  b.take_implied_clauses();
  b.bound = r.cost_of_best();
  b.algorithm->set_upper_bound(static_cast<uint64_t>(r.cost_of_best()));
}

// The local search's assignment, just set up from a SAT-side model, becomes
// the run's best when it satisfies every hard clause and costs less; it
// counts as found by the SAT side.
void adopt_if_better(Rambler& r) {
  if (r.falsified_hard_count() != 0 || (r.has_best() && r.soft_cost() >= r.cost_of_best())) return;
  ++r.stats.bySmart;
  r.stats.bestfoundby = 1;
  r.record_best(found_by_sat_side);
}

// The cost of `values` (values beyond the list count as 0), or -1 when they
// falsify a hard clause.
long long cost_of(const Rambler& r, const std::vector<int>& values) {
  long long cost = 0;
  for (int c = 0; c < r.clause_count(); ++c) {
    bool satisfied = false;
    for (const lit* l = r.literals_of(c); l->var_no != 0 && !satisfied; ++l) {
      const int value = l->var_no < static_cast<int>(values.size()) ? values[l->var_no] : 0;
      satisfied = (value == 1) == l->sense;
    }
    if (satisfied) continue;
    if (r.is_hard(c)) return -1;
    cost += r.weight_of(c);
  }
  return cost;
}

// Lowers blocked_floor to the cost of `values` when they satisfy every hard
// clause.
void note_blocked(Bridge& b, const std::vector<int>& values) {
  Rambler& r = b.engine;
  const long long cost = cost_of(r, values);
  if (cost >= 0 && cost < b.blocked_floor) b.blocked_floor = cost;  // infeasible: none blocked
}

// The local search goes on from a SAT-side model only when it is a new best
// (the first solution included): restarting it from a worse one, which a
// repair mostly gives, throws its progress and its dynamic weights away.
void adopt_model(Rambler& r, std::vector<int>& values) {
  const long long cost = cost_of(r, values);
  if (cost < 0 || (r.has_best() && cost >= r.cost_of_best())) return;
  r.init(values);
  adopt_if_better(r);
}

uint64_t sat_side_propagations(const Bridge& b) {
  return b.sat_solver->propagations + b.algorithm->own_propagations();
}

// The SAT side's work so far, in flip_work units.
uint64_t sat_side_work(const Bridge& b) {
  return sat_work_units(b.tunables, sat_side_propagations(b), b.sat_solver->conflicts + b.algorithm->own_conflicts());
}

// The drop of the best cost since the bridge last looked (none before the
// first solution), and the counts of that look moved to now.
uint64_t take_gain(Bridge& b) {
  Rambler& r = b.engine;
  const long long best = r.has_best() ? r.cost_of_best() : LLONG_MAX;
  const uint64_t gain = b.seen_best != LLONG_MAX && best < b.seen_best ? b.seen_best - best : 0;
  b.seen_best = best;
  b.seen_flip_work = r.stats.flip_work;
  b.seen_sat_work = sat_side_work(b);
  return gain;
}

// Credits the local search with the gain and the work since the bridge last
// handed the run back; call it when a SAT-side step begins.
void enter_sat_side(Bridge& b) {
  Rambler& r = b.engine;
  const uint64_t work = r.stats.flip_work - b.seen_flip_work;
  b.split.add_local_search(work, take_gain(b));
}

// Credits the SAT side with the gain and the work of the step that began at
// enter_sat_side; call it when the step hands the run back. Returns the
// work.
uint64_t leave_sat_side(Bridge& b) {
  const uint64_t used = sat_side_work(b) - b.seen_sat_work;
  b.split.add_sat_side(used, take_gain(b));
  return used;
}

// Ends the run when the algorithm has proved the best cost optimal or the
// hard clauses unsatisfiable. Call it only where every model the bridge
// blocked has been adopted. A best at the cost floor is left to the driver.
void settle_proof(const Bridge& b) {
  Rambler& r = b.engine;
  const int proof = b.algorithm->proof();
  if (proof == pelorus::_OPTIMUM_ && r.has_best() && r.cost_of_best() != r.lowest_cost() &&
      r.cost_of_best() <= b.blocked_floor) {
    r.say("c the SAT side proved the best cost optimal\n");
    r.prove_optimum();
    throw RunOver{RunEnd::optimum};
  }
  if (proof == pelorus::_UNSATISFIABLE_ || b.hard_clauses_refuted) {
    assert(!r.has_best() && "the SAT side refuted hard clauses that have a solution");
    if (!r.has_best() && b.blocked_floor == LLONG_MAX) {
      r.say("c the SAT side proved the hard clauses unsatisfiable\n");
      throw RunOver{RunEnd::unsatisfiable};
    }
  }
}

// Asks the program's algorithm for a cheaper model under the assumptions and
// blocks the values it returns.
std::vector<int> improveSolution(Bridge& b, vec<Lit>& assumptions) {
  Rambler& r = b.engine;
  double t0 = r.stats.now();
  ++r.stats.nImproveCalls;
  std::vector<int> result{-1};
  if (!r.stop_state().requested()) {
    sync_bound(b);
    cap_propagations(b, *b.sat_solver);
    b.take_implied_clauses();
    result = b.algorithm->improve(assumptions, static_cast<int>(b.tunables.improvement_conflicts), r.variable_count());
  }
  r.stats.tImproveTime += r.stats.now() - t0;
  r.trace("c mcs/lsu done!\n");
  r.trace("c solution size: %d\n", static_cast<int>(result.size()));
  if (result.size() >= 2) {
    vec<Lit> block;
    for (std::size_t k = 1; k < result.size(); ++k)
      block.push(mkLit(static_cast<int>(k) - 1, result[k] == 1));
    note_blocked(b, result);
    b.formula->addHardClause(block);
    b.sat_solver->addClause(block);
  }
  return result;
}

// Repairs an infeasible assignment: keeps the values of the variables outside
// the falsified hard clauses as far as the solver allows, then improves.
std::vector<int> smartMutation(Bridge& b) {
  Rambler& r = b.engine;
  Kestrel::Solver& solver = *b.sat_solver;
  double t0 = r.stats.now();
  ++r.stats.nSmartCalls;
  vec<Lit> assumptions;
  initAssumptions(assumptions, getAssumptions(r), r.variable_count(), r.assignment());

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

  solver.setConfBudget(static_cast<int64_t>(b.tunables.repair_conflicts));
  cap_propagations(b, solver);
  lbool answer = solver.solveLimited(assumptions);
  b.sat_model_found = false;
  while (answer == Kestrel::l_False && !r.stop_state().requested()) {
    bool dropped = false;
    for (int i = 0; i < solver.conflict.size(); ++i) dropped |= drop_variable(Kestrel::var(solver.conflict[i]));
    if (!dropped) break;  // unsatisfiable without any assumption: no repair exists
    answer = solver.solveLimited(assumptions);
  }
  r.stats.tSmartTime += r.stats.now() - t0;

  std::vector<int> result{-1};
  if (answer == l_True) {
    b.sat_model_found = true;
    r.trace("c assumpts: %d\n", assumptions.size());
    result = improveSolution(b, assumptions);
    r.trace("c smart OK!\n");
    ++r.stats.nSmartCOK;
  } else if (answer == l_Undef) {
    while (assumptions.size() > 0 && !r.stop_state().requested()) {
      double t = r.stats.now();
      solver.setConfBudget(static_cast<int64_t>(b.tunables.repair_retry_conflicts));
      cap_propagations(b, solver);
      thin_out(r.random_generator(), assumptions);
      r.trace("c SAT? %d\n", assumptions.size());
      lbool retry = solver.solveLimited(assumptions);
      ++r.stats.nSatCalls;
      r.stats.tSatTime += r.stats.now() - t;
      if (retry == l_True) {
        b.sat_model_found = true;
        break;
      }
    }
    r.trace("c assumpts: %d\n", assumptions.size());
    result = improveSolution(b, assumptions);
  }
  if (b.sat_model_found && result.size() < 2) {
    r.trace("c could not improve solution! %d | %d\n", static_cast<int>(result.size()),
            assumptions.size());
    append_solver_model(r, solver, result);
  }
  return result;
}

// The part of a complete step before a first model: it looks for one on the
// hard clauses alone (with the soft clauses binding that is a far harder
// search) within the step's budgets, takes what it used off them and leaves
// the rest to the algorithm. False when a stop request ended it.
bool first_model_step(Bridge& b, std::vector<int>& working, int64_t& conflicts_left, int64_t& propagations_left) {
  Rambler& r = b.engine;
  Kestrel::Solver& solver = *b.sat_solver;
  const uint64_t conflicts0 = solver.conflicts, propagations0 = solver.propagations;
  solver.setConfBudget(conflicts_left);
  solver.setPropBudget(propagations_left);
  const lbool answer = solve_hard_clauses(b);
  if (answer == l_True) b.sat_model_found = true;
  if (r.stop_state().requested()) return false;
  r.trace("c complete step on the hard clauses alone: %s\n", answer == l_True ? "a model" : "no model");
  if (answer == l_True) {
    working = solver_model_values(solver);
    adopt_model(r, working);
    sync_bound(b);
  }
  conflicts_left -= static_cast<int64_t>(solver.conflicts - conflicts0);
  propagations_left -= static_cast<int64_t>(solver.propagations - propagations0);
  return true;
}

// One step of the complete search: a model it returns is cheaper than the
// run's best (or the first one), so the local search goes on from it. Then
// the split of the run follows what each side yielded, and the next step
// comes after the local-search work that this one owes it.
void completeStep(Bridge& b, std::vector<int>& working) {
  Rambler& r = b.engine;
  Kestrel::Solver& solver = *b.sat_solver;
  sync_bound(b);
  settle_proof(b);
  enter_sat_side(b);
  const uint64_t propagations = sat_side_propagations(b);
  const int budget = b.schedule.budget;
  const double t0 = r.stats.now();
  ++r.stats.nCompleteCalls;
  b.in_sat_phase = true;
  int64_t propagations_left = b.schedule.propagation_budget();
  int64_t conflicts_left = budget;
  if (!r.has_best() && !first_model_step(b, working, conflicts_left, propagations_left)) {
    r.stats.tCompleteTime += r.stats.now() - t0;
    return;  // the driver recovers and reports
  }
  std::vector<int> model{-1};
  if (r.has_best() && conflicts_left > 0 && propagations_left > 0) {
    solver.setPropBudget(propagations_left);
    guide_phases(b);
    b.take_implied_clauses();
    model = b.algorithm->complete_step(static_cast<int>(conflicts_left), propagations_left, r.variable_count());
  }
  r.stats.tCompleteTime += r.stats.now() - t0;
  if (r.stop_state().requested()) return;  // the driver recovers and reports
  b.in_sat_phase = false;
  const uint64_t used = sat_side_propagations(b) - propagations;
  r.trace("c complete step: %d conflicts, %llu propagations, %s\n", budget,
          static_cast<unsigned long long>(used), model.size() >= 2 ? "a model" : "no model");
  if (model.size() >= 2) {
    working = model;
    adopt_model(r, working);
    sync_bound(b);
  }
  const uint64_t work = leave_sat_side(b);
  r.stats.satShare = b.split.plan();
  const uint64_t owed = b.split.work_owed(work);
  const uint64_t least_gap = b.schedule.least_gap_then_grow();
  // A worker of a threaded run that does the complete search alone goes on
  // with the next step at once.
  r.set_complete_search_due(b.role == WorkerRole::complete_search
                                  ? r.stats.flip_work
                                  : r.stats.flip_work + (owed > least_gap ? owed : least_gap));
  settle_proof(b);
  r.flush_output();
}

// After an allocation failure (or a constraint too large to encode) on the
// SAT side: frees the formula, the algorithm and its solver, and leaves the
// run to the local search.
void switch_sat_side_off(Bridge& b, const char* reason = "out of memory on the SAT side") {
  Rambler& r = b.engine;
  b.release();
  b.in_sat_phase = false;
  b.sat_model_found = false;
  r.say("c %s: SAT-based steps off for the rest of the run\n", reason);
  r.flush_output();
  // No conflict is spent any more: a conflict limit ends the run now, so
  // that a run with no other limit still ends.
  if (b.conflict_limit > 0) r.end_on_budget();
}

// Runs one SAT-side step: a stop request that unwinds a clause addition ends
// it quietly (the driver recovers and reports next), an allocation failure
// switches the SAT side off for the rest of the run.
// A SAT side that has used up the run's conflict limit ends the run as a
// stop does.
template <class Step>
void sat_side_step(Bridge& b, Step step) {
  Rambler& r = b.engine;
  try {
    step();
  } catch (const Kestrel::Interrupted&) {
  } catch (const std::bad_alloc&) {
    switch_sat_side_off(b);
  } catch (const Kestrel::OutOfMemoryException&) {
    switch_sat_side_off(b);
  } catch (const pelorus::EncodingError&) {
    switch_sat_side_off(b, "a constraint too large to encode on the SAT side");
  }
  if (b.conflict_limit > 0 && b.sat_solver != nullptr &&
      b.sat_solver->conflicts + b.algorithm->own_conflicts() >= b.conflict_limit)
    r.end_on_budget();
}

}  // namespace

// The clauses the run was given as implied by its hard clauses, as hard
// clauses of the formula (those over other variables are left out).
static void add_implied_clauses(const Bridge& b, pelorus::MaxSATFormula& formula) {
  const Rambler& r = b.engine;
  vec<Lit> clause;
  for (const std::vector<int>& given : b.implied) {
    clause.clear();
    bool fits = !given.empty();
    for (int l : given) {
      if (l == 0 || l < -r.variable_count() || l > r.variable_count()) fits = false;
      if (fits) clause.push(mkLit(std::abs(l) - 1, l < 0));
    }
    if (fits) formula.addHardClause(clause);
  }
}

pelorus::MaxSATFormula* formula_of(const Rambler& r) {
  // Freed when memory runs out on the way.
  auto formula = std::make_unique<pelorus::MaxSATFormula>();
  for (int v = 0; v < r.variable_count(); ++v) formula->newVar();
  if (r.is_weighted()) formula->setProblemType(pelorus::_WEIGHTED_);
  long long literals = 0, hard = 0;
  for (int c = 0; c < r.clause_count(); ++c) {
    literals += r.clause_length(c);
    hard += r.is_hard(c);
  }
  formula->reserve(static_cast<int>(hard), static_cast<int>(r.clause_count() - hard), literals);
  vec<Lit> clause;
  for (int c = 0; c < r.clause_count(); ++c) {
    clause_literals(r, c, clause);
    if (r.is_hard(c)) {
      formula->addHardClause(clause);
    } else {
      auto weight = static_cast<uint64_t>(r.weight_of(c));
      formula->addSoftClause(weight, clause);
      if (r.is_weighted()) {
        formula->updateSumWeights(weight);
        formula->setMaximumWeight(weight);
      }
    }
  }
  return formula.release();
}

Bridge::Bridge(Rambler& r, const RunSettings& settings)
    : engine(r),
      kind(settings.algorithm),
      role(settings.role),
      conflict_limit(settings.conflict_limit),
      implied(settings.implied),
      sat_options(settings.sat_options),
      core_tuning(settings.core_tuning),
      bls_tuning(settings.bls_tuning),
      lsu_tuning(settings.lsu_tuning),
      tunables(settings.tunables),
      schedule(settings.tunables),
      split(settings.tunables) {}

void Bridge::start() {
  Rambler& r = engine;
  in_sat_phase = false;
  sat_model_found = false;
  sat_side_step(*this, [&] {
    if (r.variable_count() == 0) {
      r.say("c no variables: SAT-based steps off\n");
      return;
    }
    formula = formula_of(r);
    add_implied_clauses(*this, *formula);
    algorithm = kind == RunAlgorithm::linear ? make_linear_search_improvement() : make_correction_set_improvement();
    algorithm->out = r.setup().out;
    algorithm->trace_out = r.setup().trace_out;
    algorithm->terminate_state = &r.stop_state();
    algorithm->terminate = StopState::terminate;
    algorithm->sat_options = sat_options;
    algorithm->core_tuning = core_tuning;
    algorithm->bls_tuning = bls_tuning;
    algorithm->lsu_tuning = lsu_tuning;
    // A stop while the solver is being built unwinds from here.
    sat_solver = algorithm->build(formula, r.is_weighted());
    in_sat_phase = false;
    // The first complete step comes with the first flip, except in a worker
    // of a threaded run that leaves the complete search to another.
    r.set_complete_search_due(role == WorkerRole::local_search ? ~0ULL : 0);
    r.trace("c initPelorus OK!\n");
  });
}

void Bridge::release() {
  if (algorithm != nullptr && sat_solver != nullptr) released_work += sat_side_work(*this);
  delete algorithm;  // with its solver; the formula is the bridge's
  delete formula;
  algorithm = nullptr;
  formula = nullptr;
  sat_solver = nullptr;
}

uint64_t Bridge::conflicts() const {
  if (algorithm == nullptr || sat_solver == nullptr) return 0;
  return sat_solver->conflicts + algorithm->own_conflicts();
}

uint64_t Bridge::work() const {
  return algorithm != nullptr && sat_solver != nullptr ? released_work + sat_side_work(*this) : released_work;
}

long long Bridge::lower_bound() const {
  if (algorithm == nullptr) return 0;
  const uint64_t bound = algorithm->lower_bound();
  return bound > static_cast<uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(bound);
}

void Bridge::take_implied_clauses() {
  if (implied_taken) return;
  implied_taken = true;
  if (sat_solver == nullptr) return;
  const Kestrel::Solver& solver = *sat_solver;
  const int nvars = engine.variable_count();
  struct Found {
    unsigned lbd;
    std::size_t order;  // as met, so that the sort is repeatable
    std::vector<int> clause;
  };
  std::vector<Found> found;
  auto dimacs = [](Lit l) { return Kestrel::sign(l) ? -(Kestrel::var(l) + 1) : Kestrel::var(l) + 1; };
  // Units at the root first: they weigh LBD 0.
  const int root = solver.trail_lim.size() == 0 ? solver.trail.size() : solver.trail_lim[0];
  for (int i = 0; i < root; ++i)
    if (Kestrel::var(solver.trail[i]) < nvars) found.push_back({0, found.size(), {dimacs(solver.trail[i])}});
  for (const vec<Kestrel::CRef>* list : {&solver.permanentLearnts, &solver.learnts}) {
    for (int i = 0; i < list->size(); ++i) {
      const Kestrel::Clause& c = solver.ca[(*list)[i]];
      if (c.mark() != 0 || static_cast<uint64_t>(c.size()) > tunables.max_implied_length ||
          c.lbd() > tunables.max_implied_lbd) continue;
      std::vector<int> clause;
      for (int k = 0; k < c.size() && static_cast<int>(clause.size()) == k; ++k)
        if (Kestrel::var(c[k]) < nvars) clause.push_back(dimacs(c[k]));
      if (static_cast<int>(clause.size()) == c.size()) found.push_back({c.lbd(), found.size(), std::move(clause)});
    }
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.lbd != b.lbd) return a.lbd < b.lbd;
    if (a.clause.size() != b.clause.size()) return a.clause.size() < b.clause.size();
    return a.order < b.order;
  });
  if (found.size() > tunables.max_implied_clauses) found.resize(tunables.max_implied_clauses);
  implied_learnt.clear();
  for (Found& f : found) implied_learnt.push_back(std::move(f.clause));
}

void Bridge::improvement_step(std::vector<int>& working) {
  Rambler& r = engine;
  sat_side_step(*this, [&] {
    if (!running()) return;
    // Once a solution is known, the block keeps to the SAT side's share.
    if (r.has_best() && r.stats.flip_work < improvement_due) return;
    sync_bound(*this);
    settle_proof(*this);
    enter_sat_side(*this);
    r.trace("c \t(before) hard_usat_nb: %d, soft_unsat_weight: %lld\n", r.falsified_hard_count(),
            r.reported_cost(r.soft_cost()));
    bool improve = true;
    if (r.falsified_hard_count() > 0) {
      r.trace("c find feasible\n");
      if (r.has_best()) {
        in_sat_phase = true;
        working = smartMutation(*this);
        sat_model_found = false;
        improve = false;
      } else {
        r.trace("c find first sat solution\n");
        std::vector<int> first = firstSATSolution(*this);
        if (first.size() >= 2) {
          working = first;
          r.init(working);
          if (r.falsified_hard_count() == 0) r.record_best(found_by_sat_side);
        } else {
          settle_proof(*this);  // the hard clauses may have been refuted
        }
      }
    }
    if (improve && !r.stop_state().requested()) {
      in_sat_phase = true;
      r.trace("c find better\n");
      vec<Lit> assumptions;
      initAssumptions(assumptions, getAssumptions(r), r.variable_count(), r.assignment());
      thin_out(r.random_generator(), assumptions);
      working = improveSolution(*this, assumptions);
    }
    if (r.stop_state().requested()) return;  // the driver recovers and reports
    if (working.size() >= 2) adopt_model(r, working);
    improvement_due = r.stats.flip_work + split.work_owed(leave_sat_side(*this));
    in_sat_phase = false;
    r.trace("c \t(after) hard_usat_nb: %d, soft_unsat_weight: %lld\n", r.falsified_hard_count(),
            r.reported_cost(r.soft_cost()));
    r.flush_output();
  });
}

void Bridge::complete_step(std::vector<int>& working) {
  sat_side_step(*this, [&] {
    if (!running()) {
      engine.set_complete_search_due(~0ULL);
      return;
    }
    completeStep(*this, working);
  });
}

void Bridge::recover_after_stop() {
  if (!in_sat_phase) return;
  Rambler& r = engine;
  sat_side_step(*this, [&] {
    if (!running()) return;
    r.trace("c recover solution from smart step!\n");
    std::vector<int> values = algorithm->last_solution(r.variable_count());
    if (sat_model_found && values.size() < 2) append_solver_model(r, *sat_solver, values);
    if (values.size() < 2) return;
    r.init(values);
    adopt_if_better(r);
  });
}
