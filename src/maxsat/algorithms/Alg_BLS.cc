// Correction-set search with its hybrid entries (caller assumptions and a
// conflict budget) and its standard stratified enumeration.
#include "algorithms/Alg_BLS.h"

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "tunable_check.h"

namespace pelorus {

namespace {
// Printed by my_search when the requested count is reached and by printOutcome for an optimum, so
// this line alone does not tell which of the two ended the enumeration.
const char* const kAllFound = "c All requested MCSs found\n";
}

namespace {

// One setting: exactly one of the members is set; an int64_t one takes
// whole numbers only.
struct BLSTuningSpec {
  const char* name;
  int64_t BLSTuning::*whole_member;
  double BLSTuning::*real_member;
  double default_value;
  double min;
  double max;
};

// The constructor and set() both work from these rows. The members have no initialisers of their
// own, so one without a row would be indeterminate after construction.
constexpr BLSTuningSpec kTuningTable[] = {
    {"bls.requested_mcs", &BLSTuning::requested_mcs, nullptr, 30, 1, 1000000},
    {"bls.partition_ratio", nullptr, &BLSTuning::partition_ratio, 15.0, 0, 1e9},
    {"bls.partition_budget", &BLSTuning::partition_budget, nullptr, 20000, 1, 2147483647.0},
    // Polishing the last model of each step at 10^6 visits changed nothing
    // beyond noise in drift-cor (0/77/2 on 79 instances at 10 s, the two on
    // large instances where runs vary; 0/8/0 on 8 Evaluation instances at
    // 60 s), so it is off.
    {"bls.polish_work", &BLSTuning::polish_work, nullptr, 0, 0, 1099511627776.0},
};

// Checks no range: set() does that before it calls, and the defaults are taken as they stand.
void setMember(BLSTuning& t, const BLSTuningSpec& spec, double value) {
  if (spec.whole_member != nullptr) t.*spec.whole_member = static_cast<int64_t>(value);
  if (spec.real_member != nullptr) t.*spec.real_member = value;
}

}  // namespace

BLSTuning::BLSTuning() {
  for (const BLSTuningSpec& spec : kTuningTable) setMember(*this, spec, spec.default_value);
}

bool BLSTuning::set(const std::string& name, double value, std::string& error) {
  for (const BLSTuningSpec& spec : kTuningTable) {
    if (name != spec.name) continue;
    const bool fits = spec.whole_member != nullptr
                          ? drift::whole_tunable_fits(name, value, static_cast<long long>(spec.min),
                                                      static_cast<unsigned long long>(spec.max), error)
                          : drift::real_tunable_fits(name, value, spec.min, spec.max, error);
    // Returning before setMember is what keeps the old value when the new one is refused.
    if (!fits) return false;
    setMember(*this, spec, value);
    return true;
  }
  return drift::unknown_tunable(name, error);
}

// Leaves the formula alone and builds no solver; my_getSolver or search does both and has to run
// before any step.
BLS::BLS(int verb, int requestedMCS, int64_t conflictBudget, bool useLowerBound, double partitionRatio,
         int64_t partitionBudget)
    : _verbosity(verb),
      _requestedMCS(requestedMCS),
      _useLowerBound(useLowerBound),
      _conflictBudget(conflictBudget),
      _partitionRatio(partitionRatio),
      _partitionBudget(partitionBudget) {}

// The solver handed out by my_getSolver still belongs to this object, so its caller must not
// delete it or use it after this point.
BLS::~BLS() { delete solver; }

void BLS::init() {
  _sumWeights = 0;
  // The polisher reads clauses only, so a flip could break a PB or cardinality constraint
  // unnoticed. It also keeps today's hard clause count: the blocking clauses that addMCSClause
  // appends later do not restrict it.
  if (maxsat_formula->nPB() == 0 && maxsat_formula->nCard() == 0)
    _polisher.reset(new ModelPolisher(maxsat_formula, maxsat_formula->nInitialVars(), maxsat_formula->nHard()));
  std::map<uint64_t, int> perWeight;
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    // One fresh literal r serves as relaxation and assumption: the clause C becomes "C or r", so
    // assuming ~r enforces C and assuming r lets it go.
    Lit r = maxsat_formula->newLiteral(false);
    Soft& soft = maxsat_formula->getSoftClause(i);
    soft.relaxation_vars.push(r);
    soft.assumption_var = r;
    _sumWeights += soft.weight;
    perWeight[soft.weight]++;
  }
  say("c Max. Weight: %" PRIu64 "\n", _sumWeights);

  // Partitions of the distinct weights, heaviest first: one closes once it
  // holds at least _partitionRatio clauses per weight, or at the smallest.
  _partitionWeights.clear();
  // With ratio 15 and 10 clauses of weight 100, 20 of weight 50 and 5 of weight 1: 10 / 1 is too
  // few, 30 / 2 = 15 closes the first partition at 50, and the last closes at 1 because no weight
  // is left. _partitionWeights is then {50, 1}, the lightest weight of each partition.
  int partition = 0, nclauses = 0, nweights = 0;
  for (auto it = perWeight.rbegin(); it != perWeight.rend(); ++it) {
    nclauses += it->second;
    nweights++;
    const bool smallest = std::next(it) == perWeight.rend();
    if (static_cast<double>(nclauses) / nweights >= _partitionRatio || smallest) {
      say("c Stratification: partition %d, nclauses = %d, nweights = %d\n", partition, nclauses, nweights);
      _partitionWeights.push(it->first);
      partition++;
      nclauses = 0;
      nweights = 0;
    }
  }
}

// Needs init() first, which gives the soft clauses their relaxation literals.
Solver* BLS::buildSolver() {
  std::unique_ptr<Solver> S(newSolverWithHardClauses());  // freed if memory runs out on the way
  addRelaxedSoftClauses(S.get());
  return S.release();
}

// Run either this or search, and once: init pushes a further relaxation literal on every soft
// clause, while the steps look at relaxation_vars[0] only.
Solver* BLS::my_getSolver() {
  init();
  solver = buildSolver();
  return solver;
}

// Judged on the clause's own literals, since a model may set the relaxation literal true although
// the clause holds without it.
bool BLS::satisfiedSoft(int i) { return satisfiedBy(maxsat_formula->getSoftClause(i).clause, model); }

void BLS::saveModel(vec<lbool>& currentModel) {
  assert(currentModel.size() != 0);
  assert(currentModel.size() >= maxsat_formula->nVars());
  model.clear();
  for (int i = 0; i < maxsat_formula->nVars(); i++) model.push(currentModel[i]);
  // Call this once per satisfiable answer, because printStats derives the other calls by
  // subtracting this count.
  _nbSatCalls++;
}

// Also takes the polished model, which covers the instance's initial variables only;
// getSmallestModel reads the missing ones as false.
void BLS::saveSmallestModel(vec<lbool>& currentModel) {
  assert(currentModel.size() != 0);
  // The model may predate the step's control variable.
  const int n = std::min(maxsat_formula->nVars(), currentModel.size());
  _smallestModel.clear();
  for (int i = 0; i < n; i++) _smallestModel.push(currentModel[i]);
}

// For the set {2, 5} the clause is "~r2 or ~r5": one of the two must hold from now on. An empty
// set, from a model that satisfies every soft clause, gives the empty clause, so no further model
// exists. The clause goes to the formula as well as to the solver to keep the two in step.
void BLS::addMCSClause(vec<int>& mcs) {
  vec<Lit> clause;
  for (int i = 0; i < mcs.size(); i++) clause.push(~maxsat_formula->getSoftClause(mcs[i]).relaxation_vars[0]);
  maxsat_formula->addHardClause(clause);
  solver->addClause(clause);
}

std::vector<int> BLS::getSmallestModel() {
  std::vector<int> values;
  if (_nbMCS <= 0 && _smallestModel.size() == 0) return values;
  // Control variables created after the smallest model count as false.
  for (int v = 0; v < maxsat_formula->nVars(); v++)
    values.push_back(v < _smallestModel.size() && _smallestModel[v] == l_True ? v + 1 : -(v + 1));
  return values;
}

void BLS::polishLastModel(const char* costPrefix) {
  // A cost of 0 cannot be lowered, so the descent would be wasted work.
  if (_polisher == nullptr || _polishWork <= 0 || model.size() == 0 || _smallestCost == 0) return;
  // Works on a copy, so `model` stays the one the solver found.
  const uint64_t cost = _polisher->polishCopy(model, _polished, static_cast<uint64_t>(_polishWork));
  if (cost >= _smallestCost) return;
  _smallestCost = cost;
  saveSmallestModel(_polished);
  say("%s%" PRIu64 "\n", costPrefix, cost);
  flushProgress();
}

// `limit` is an absolute conflict count but the solver's budget is relative: with limit 20500 and
// 18000 conflicts so far, this call may spend 2500. A negative limit means no budget.
lbool BLS::solveUntil(int64_t limit) {
  _nbSolverCalls++;
  if (limit < 0)
    solver->budgetOff();
  else
    solver->setConfBudget(limit - static_cast<int64_t>(solver->conflicts));
  return searchSATSolver(solver, _assumptions);
}

// Tells the end of the whole search from the end of one partition's own budget, as both show up as
// l_Undef.
bool BLS::budgetExhausted() const {
  return solver->interruptRequested() ||
         (_conflictLimit >= 0 && static_cast<int64_t>(solver->conflicts) >= _conflictLimit);
}

// With thresholds {50, 1}, p = 0 takes weights from 50 up and p = 1 those from 1 to 49. Clauses
// the current model satisfies are included; the growth loop moves them out.
void BLS::initStratifiedUndefClauses(int p, vec<int>& undef) {
  undef.clear();
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    const uint64_t w = maxsat_formula->getSoftClause(i).weight;
    if (p < 0 || _partitionWeights.size() == 0 ||
        (w >= _partitionWeights[p] && (p == 0 || w < _partitionWeights[p - 1])))
      undef.push(i);
  }
}

// Takes one model, then for each partition turns satisfied clauses into assumptions and asks for
// one more until the solver refuses. What stays falsified is the set to report and block. Cheaper
// models are recorded on the way, so a step that runs out of budget may still improve the smallest
// model.
BLS::Step BLS::nextCorrectionSet(vec<Lit>& assumptions, bool stratified) {
  // Only the stratified enumeration prints "o " lines; in the hybrid the costs stay comments.
  const char* const costPrefix = stratified ? "o " : "c o ";
  assumptions.copyTo(_assumptions);

  lbool r = solveUntil(_conflictLimit);
  if (r == l_False) {
    // Every correction set compatible with the assumptions has been blocked.
    printOutcome(_nbMCS > 0 ? _OPTIMUM_ : _UNSATISFIABLE_);
    return Step::kNoModel;
  }
  if (r == l_Undef) {
    if (stratified) {
      say("c Warn: SAT Solver exit due to conflict budget.\n");
    } else {
      say("c costModel: %lld, %lld\n", static_cast<long long>(_sumWeights), static_cast<long long>(_smallestCost));
      say("c Warn 1: SAT Solver exit due to conflict budget.\n");
    }
    return Step::kOutOfBudget;
  }
  saveModel(solver->model);

  const int partitions = stratified ? std::max(1, _partitionWeights.size()) : 1;
  vec<int> undef, leftover;
  vec<Lit> extension;
  bool minimal = true;
  uint64_t satisfiedWeight = 0;  // of the clauses the assumptions now enforce
  for (int p = 0; p < partitions; p++) {
    initStratifiedUndefClauses(stratified ? p : -1, undef);
    const bool lastPartition = p == partitions - 1;
    int64_t limit = _conflictLimit;
    // A heavy partition gets its own allowance so that it cannot use up the conflicts of the
    // lighter ones; the last may spend all that remains. At 3000 conflicts with a budget of 20000,
    // own is 23000, cut to _conflictLimit if that is lower.
    if (stratified && !lastPartition) {
      const int64_t own = static_cast<int64_t>(solver->conflicts) + _partitionBudget;
      limit = _conflictLimit < 0 ? own : std::min(own, _conflictLimit);
    }

    // A fresh control literal a: under ~a the extension clauses of this
    // partition demand one more satisfied clause; later they are inert.
    assert(solver->nVars() == maxsat_formula->nVars());
    // The solver and the formula each gain one variable here, and their counts must agree for `a`
    // to name the same variable in both.
    newSATVariable(solver);
    const Lit a = maxsat_formula->newLiteral(false);
    const int controlPosition = _assumptions.size();
    _assumptions.push(~a);

    // Each satisfiable answer satisfies at least one clause of undef, which the next pass
    // enforces, so undef shrinks every round and the loop ends.
    for (;;) {
      for (int i = 0; i < undef.size();) {
        if (satisfiedSoft(undef[i])) {
          satisfiedWeight += maxsat_formula->getSoftClause(undef[i]).weight;
          _assumptions.push(~maxsat_formula->getSoftClause(undef[i]).relaxation_vars[0]);
          // The last entry fills the gap and has not been looked at yet, so i stays where it is.
          undef[i] = undef.last();
          undef.pop();
        } else {
          i++;
        }
      }
      // With one partition every clause left in undef is falsified, so the
      // cost follows from the enforced ones; lighter partitions not yet
      // scanned may hold satisfied clauses, so count those directly.
      const uint64_t cost = stratified ? computeCostModel(model) : _sumWeights - satisfiedWeight;
      if (cost < _smallestCost) {
        _smallestCost = cost;
        saveSmallestModel(solver->model);
        say("%s%" PRIu64 "\n", costPrefix, cost);
        flushProgress();
      }
      if (undef.size() == 0) break;

      extension.clear();
      // With clauses 3 and 7 left this builds "a or ~r3 or ~r7". Once ~a is no longer assumed,
      // setting a true satisfies it, so it never has to be removed.
      extension.push(a);
      for (int i = 0; i < undef.size(); i++) extension.push(~maxsat_formula->getSoftClause(undef[i]).relaxation_vars[0]);
      solver->addClause(extension);

      r = solveUntil(limit);
      if (r == l_True) {
        saveModel(solver->model);
        continue;
      }
      // No model keeps the enforced clauses and adds another of this partition, so its share is
      // maximal.
      if (r == l_False) break;
      if (!stratified) {
        say("c Warn 2: SAT Solver exit due to conflict budget.\n");
        polishLastModel(costPrefix);
        return Step::kOutOfBudget;
      }
      say("c Warn: SAT Solver exit due to conflict budget.\n");
      if (lastPartition || budgetExhausted()) {
        polishLastModel(costPrefix);
        return Step::kOutOfBudget;
      }
      minimal = false;  // the rest of this partition joins the set unproven
      break;
    }
    // Overwriting the slot with the last literal avoids shifting the rest; if ~a is itself the
    // last, the pop alone removes it.
    _assumptions[controlPosition] = _assumptions.last();  // drop ~a
    _assumptions.pop();
    // The clauses this partition could not add stay relaxed from now on.
    for (int i = 0; i < undef.size(); i++) {
      leftover.push(undef[i]);
      _assumptions.push(maxsat_formula->getSoftClause(undef[i]).relaxation_vars[0]);
    }
  }

  // The correction set: the clauses the last model falsifies.
  vec<int> mcs;
  uint64_t weight = 0;
  for (int i = 0; i < leftover.size(); i++) {
    // A partition cut short by its budget can leave a clause that a later partition's model
    // happens to satisfy.
    if (satisfiedSoft(leftover[i])) continue;
    mcs.push(leftover[i]);
    weight += maxsat_formula->getSoftClause(leftover[i]).weight;
  }
  _nbMCS++;
  if (minimal)
    say("c MCS #%d Weight: %" PRIu64 "\n", _nbMCS, weight);
  else
    say("c CS #%d Weight: %" PRIu64 " (minimality not proven)\n", _nbMCS, weight);
  // Blocking also works for a set not proven minimal: a smaller correction set inside it satisfies
  // one of its clauses and so passes the new clause.
  addMCSClause(mcs);
  polishLastModel(costPrefix);
  return Step::kFound;
}

// False covers both an exhausted enumeration and a spent budget.
bool BLS::my_findNextMCS(vec<Lit>& assumptions) { return nextCorrectionSet(assumptions, false) == Step::kFound; }

bool BLS::findNextStratifiedMCS() {
  vec<Lit> none;
  return nextCorrectionSet(none, true) == Step::kFound;
}

void BLS::my_search(vec<Lit>& assumptions) {
  if (_conflictBudget < 0) {
    solver->budgetOff();
    _conflictLimit = -1;
  } else {
    solver->setConfBudget(_conflictBudget);
    // Counted from the conflicts so far, so every call gets a fresh budget: at 12000 with a budget
    // of 5000 it stops at 17000.
    _conflictLimit = static_cast<int64_t>(solver->conflicts) + _conflictBudget;
  }
  const int requested = _requestedMCS;
  if (requested == 0) {
    say("%s", kAllFound);
  } else {
    int found = 0;
    while (my_findNextMCS(assumptions)) {
      // No model can cost less than the lower bound, so meeting it proves the smallest model
      // optimal.
      if (_useLowerBound && _lowerBound >= _smallestCost) {
        printOutcome(_OPTIMUM_);
        break;
      }
      // A negative request never equals the count, so then only the budget, the bound or
      // exhaustion ends the loop.
      if (++found == requested) {
        say("%s", kAllFound);
        break;
      }
    }
  }
  printStats();
  // The caller goes on using this solver, and a leftover budget would cut its own calls short.
  solver->budgetOff();
}

int BLS::search() {
  init();
  solver = buildSolver();
  _conflictLimit = _conflictBudget < 0 ? -1 : static_cast<int64_t>(solver->conflicts) + _conflictBudget;
  vec<Lit> none;
  // Stays kFound if the loop ends before a step, which leads to the branch that prints the
  // outcome.
  Step step = Step::kFound;
  for (int found = 0; found < _requestedMCS && !budgetExhausted(); found++) {
    if (_useLowerBound && _lowerBound >= _smallestCost) break;
    step = nextCorrectionSet(none, true);
    if (step != Step::kFound) break;
  }
  printStats();
  solver->budgetOff();

  const bool hasModel = _smallestModel.size() > 0;
  int code;
  if (step == Step::kNoModel) {
    // Every set found was blocked, so a refutation after at least one set means the cheapest model
    // is optimal; with none, the hard clauses have no model.
    code = _nbMCS > 0 ? _OPTIMUM_ : _UNSATISFIABLE_;  // answered by the step
  } else {
    code = !hasModel ? _UNKNOWN_ : (_useLowerBound && _lowerBound >= _smallestCost) ? _OPTIMUM_ : _SATISFIABLE_;
    printOutcome(code);
  }
  // The status line and the model line report the smallest model.
  model.clear();
  if (hasModel)
    for (int i = 0; i < maxsat_formula->nInitialVars(); i++) model.push(_smallestModel[i]);
  printAnswer(code);
  flushProgress();
  return code;
}

void BLS::printStats() {
  say("c\n");
  say("c  Nb SAT solver calls:    %12d\n", _nbSolverCalls);
  say("c  Nb SAT calls:           %12d\n", _nbSatCalls);
  say("c  Nb UNSAT calls:         %12d\n", _nbSolverCalls - _nbSatCalls);
  say("c  Nb MCS:                 %12d\n", _nbMCS);
  // While there is no model the cost is UINT64_MAX, which the signed cast shows as -1.
  say("c  Smallest MCS:           %12" PRId64 "\n", static_cast<int64_t>(_smallestCost));
  say("c  Lower Bound:            %12" PRId64 "\n", static_cast<int64_t>(_lowerBound));
  say("c\n");
}

void BLS::printOutcome(int type) {
  if (_verbosity > 0) printStats();
  switch (settledAnswer(type)) {
    case _UNSATISFIABLE_:
      say("c mcs-unsat\n");
      break;
    case _OPTIMUM_:
      say("%s", kAllFound);
      say("c mcs-optf\n");
      // An optimum is reported only after a set was found or a cost met the lower bound, and a
      // smallest model has been stored by then.
      assert(_smallestModel.size() != 0);
      break;
    case _UNKNOWN_:
      say("c mcs-unkn\n");
      break;
    case _SATISFIABLE_:
      say("c mcs-sat\n");
      assert(_smallestModel.size() != 0);
      break;
    default:
      say("c Error: Unknown answer type.\n");
  }
}

}  // namespace pelorus
