// The MaxSAT base class: formula loading, SAT calls, models and their
// costs, the lexicographic weight test, and the printouts.
#include "MaxSAT.h"

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "utils/System.h"

namespace pelorus {

// The code drives one optimisation run over a formula that it takes over in loadFormula and frees
// here. A derived algorithm overrides search(), builds solvers through newSATSolver or
// newSolverWithHardClauses, queries them with searchSATSolver, and passes assignments to saveModel
// and computeCostModel. The saved model is shared state: printAnswer, printModel, printStats and
// blockModel all read it, and an empty one means no solution is known. Text leaves through two
// streams, progress for results and trace for details, and a null stream silences its lines.
// loadFormula has to come first, since the solver and cost methods dereference the formula without
// a test.
MaxSAT::~MaxSAT() { delete maxsat_formula; }

void MaxSAT::say(const char* format, ...) const {
  if (progress == nullptr) return;
  va_list args;
  va_start(args, format);
  vfprintf(progress, format, args);
  va_end(args);
}

void MaxSAT::trace(const char* format, ...) const {
  if (trace_out == nullptr) return;
  va_list args;
  va_start(args, format);
  vfprintf(trace_out, format, args);
  va_end(args);
}

// Picks the stream at each call from settingsShown, so setting that flag moves later settings
// lines to the trace without touching the callers.
void MaxSAT::saySettings(const char* format, ...) const {
  std::FILE* to = settingsShown ? trace_out : progress;
  if (to == nullptr) return;
  va_list args;
  va_start(args, format);
  vfprintf(to, format, args);
  va_end(args);
}

// The first character of the prefix decides the stream: "o " goes to progress, while "c o " starts
// with 'c' and goes to trace.
void MaxSAT::sayCost(const char* prefix, int64_t cost) const {
  if (prefix[0] == 'o')
    say("%s%" PRId64 "\n", prefix, cost);
  else
    trace("%s%" PRId64 "\n", prefix, cost);
}

void MaxSAT::flushProgress() const {
  if (progress != nullptr) fflush(progress);
  // Both pointers name the same stream until setTraceOutput separates them, so the comparison
  // avoids flushing it twice.
  if (trace_out != nullptr && trace_out != progress) fflush(trace_out);
}

int MaxSAT::reportEncodingError(const char* what) const {
  // The text is passed as an argument rather than as the format, so a percent sign in it is
  // printed literally.
  say("%s\ns UNKNOWN\n", what);
  flushProgress();
  return _ERROR_;
}

// Reached only when an algorithm has not overridden it, so the base class reports an error instead
// of an answer.
int MaxSAT::search() {
  say("Error: Invalid MaxSAT algoritm.\n");
  flushProgress();
  return _ERROR_;
}

void MaxSAT::loadFormula(MaxSATFormula* maxsat) {
  maxsat_formula = maxsat;
  // Fixes the boundary between the formula's own variables and those an algorithm adds later;
  // saveModel copies only the ones below it.
  maxsat_formula->setInitialVars(maxsat_formula->nVars());
  if (maxsat_formula->getObjFunction() != nullptr) {
    off_set = maxsat_formula->getObjFunction()->_const;
    maxsat_formula->convertPBtoMaxSAT();
  }
  // Has to follow the conversion, which adds the objective's coefficients to the weight sum. For
  // 3x + 2y with no other soft clauses the bound is 5, the cost of falsifying everything; the
  // objective's constant is kept apart in off_set.
  ubCost = maxsat_formula->getSumWeights();
}

Solver* MaxSAT::newSATSolver() {
  Solver* S = new Solver(sat_options);
  S->setTerminate(terminate_state, terminate_callback);
  return S;
}

void MaxSAT::newSATVariable(Solver* S) { S->newVar(); }

Solver* MaxSAT::newSolverWithHardClauses() {
  std::unique_ptr<Solver> S(newSATSolver());  // freed if memory runs out on the way
  S->reserveVars(maxsat_formula->nVars());
  // Variables are created before any clause is added, in index order, so that a formula literal
  // can be used in the solver unchanged.
  for (int i = 0; i < maxsat_formula->nVars(); i++) newSATVariable(S.get());
  S->reserveClauses(maxsat_formula->nHard(), hardLiterals(*maxsat_formula, maxsat_formula->nHard()));
  addHardClauses(*S, *maxsat_formula, maxsat_formula->nHard());
  return S.release();
}

// Works in two passes: the first counts clauses and literals so the solver can reserve room once,
// the second adds them. Both must apply the same weight test, or the reservation no longer matches
// what is added.
void MaxSAT::addRelaxedSoftClauses(Solver* S, uint64_t minWeight) {
  int count = 0;
  int64_t literals = 0;
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    const Soft& soft = maxsat_formula->getSoftClause(i);
    if (soft.weight < minWeight) continue;
    count++;
    literals += soft.clause.size() + soft.relaxation_vars.size();
  }
  S->reserveClauses(count, literals);
  vec<Lit> clause;
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    const Soft& soft = maxsat_formula->getSoftClause(i);
    if (soft.weight < minWeight) continue;
    // copyTo empties the buffer first, so no literal of the previous clause is carried over.
    soft.clause.copyTo(clause);
    for (int j = 0; j < soft.relaxation_vars.size(); j++) clause.push(soft.relaxation_vars[j]);
    S->addClause(clause);
  }
}

lbool MaxSAT::searchSATSolver(Solver* S, vec<Lit>& assumptions, bool) { return S->solveLimited(assumptions); }

lbool MaxSAT::searchSATSolver(Solver* S, bool pre) {
  vec<Lit> none;
  return searchSATSolver(S, none, pre);
}

void MaxSAT::saveModel(vec<lbool>& currentModel) {
  assert(maxsat_formula->nInitialVars() != 0);
  assert(currentModel.size() != 0);
  model.clear();
  // Needs currentModel to hold at least nInitialVars() values; values of later variables, such as
  // relaxation literals, are dropped.
  for (int i = 0; i < maxsat_formula->nInitialVars(); i++) model.push(currentModel[i]);
}

uint64_t MaxSAT::computeCostModel(vec<lbool>& currentModel, uint64_t weight) {
  assert(currentModel.size() != 0);
  uint64_t cost = 0;
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    const Soft& soft = maxsat_formula->getSoftClause(i);
    // UINT64_MAX stands for no filter. An empty clause passes any filter, and as satisfiedBy finds
    // no true literal in it, its weight is added to every cost.
    if (weight != UINT64_MAX && soft.clause.size() > 0 && soft.weight != weight) continue;
    if (!satisfiedBy(soft.clause, currentModel)) cost += soft.weight;
  }
  return cost;
}

// Groups soft clauses by weight and walks the weights from heaviest to lightest. Weights 4, 2, 1,
// 1 pass: 4 against a remaining 4, 2 against 2, 1 against 0. Weights 3, 2, 2 fail at once, since 3
// is below 4. orderWeights must be empty on entry, so a caller that cached it clears it before
// asking again.
bool MaxSAT::isBMO(bool cache) {
  assert(orderWeights.size() == 0);
  std::map<uint64_t, uint64_t> count;
  for (int i = 0; i < maxsat_formula->nSoft(); i++) count[maxsat_formula->getSoftClause(i).weight]++;
  for (const auto& entry : count) orderWeights.push_back(entry.first);
  // The map iterates in ascending order, while the loop below needs the heaviest weight first.
  std::sort(orderWeights.begin(), orderWeights.end(), greaterThan);

  uint64_t total = 0;
  for (const auto& entry : count) total += entry.first * entry.second;
  bool bmo = true;
  for (uint64_t w : orderWeights) {
    // After the subtraction, total is the summed weight of the strictly lighter clauses; equality
    // with w still passes.
    total -= w * count[w];
    if (w < total) {
      bmo = false;
      break;
    }
  }
  if (!cache) orderWeights.clear();
  return bmo;
}

void MaxSAT::blockModel(Solver* S) {
  assert(model.size() != 0);
  vec<Lit> blocking;
  // The literal is negated exactly when the variable is true, so each one is false under the
  // model. With x0 true and x1 false the clause is (~x0 or x1), which any other assignment of
  // these variables satisfies.
  for (int i = 0; i < model.size(); i++) blocking.push(mkLit(i, model[i] == l_True));
  S->addClause(blocking);
}

void MaxSAT::printModel() {
  assert(model.size() != 0);
  say("v ");
  if (maxsat_formula->getFormat() == _FORMAT_PB_) {
    const std::map<int, std::string>& names = maxsat_formula->getIndexToName();
    for (int i = 0; i < model.size(); i++) {
      auto it = names.find(i);
      // Variables without an input name are left out of the model line.
      if (it == names.end()) continue;
      if (model[i] == l_False) say("-");
      say("%s ", it->second.c_str());
    }
  } else {
    // Printed variables count from 1 because 0 cannot carry a sign: index 0 appears as 1 or -1.
    for (int i = 0; i < model.size(); i++) say("%d ", model[i] == l_True ? i + 1 : -(i + 1));
  }
  say("\n");
}

void MaxSAT::printStats() {
  say("c\n");
  if (model.size() != 0)
    say("c  Best solution:          %12" PRIu64 "\n", ubCost);
  else
    say("c  Best solution:          %12s\n", "-");
  say("c  Total time:             %12.2f s\n", Kestrel::cpuTime() - initialTime);
  say("c  Nb SAT calls:           %12d\n", nbSatisfiable);
  say("c  Nb UNSAT calls:         %12d\n", nbCores);
  float average = nbCores == 0 ? 0 : static_cast<float>(sumSizeCores) / static_cast<float>(nbCores);
  say("c  Average core size:      %12.2f\n", average);
  say("c  Nb symmetry clauses:    %12d\n", nbSymmetryClauses);
  say("c\n");
}

void MaxSAT::printAnswer(int type) {
  if (verbosity > 0) printStats();
  // settledAnswer turns an unknown result into satisfiable when a model is saved, so a stopped
  // search still reports its solution.
  switch (settledAnswer(type)) {
    case _SATISFIABLE_:
      say("s SATISFIABLE\n");
      if (print_model) printModel();
      break;
    case _OPTIMUM_:
      say("s OPTIMUM FOUND\n");
      if (print_model) printModel();
      break;
    case _UNSATISFIABLE_:
      say("s UNSATISFIABLE\n");
      break;
    case _UNKNOWN_:
      say("s UNKNOWN\n");
      break;
    default:
      say("c Error: Invalid answer type.\n");
  }
}

void MaxSAT::printSettingsLine(const char* prefix, int width, const char* value) const {
  // Fills the line so that the closing bar lands in column 107. The 27-character "Cardinality
  // Encoding" prefix with width 12 leaves 107 - 1 - 27 - 12 = 67 blanks. A value longer than its
  // width would push the bar to the right.
  int blanks = kSettingsLineWidth - 1 - static_cast<int>(strlen(prefix)) - width;
  saySettings("%s%*s%*s|\n", prefix, width, value, blanks, "");
}

void MaxSAT::print_Card_configuration(int encoding) {
  switch (encoding) {
    case _CARD_CNETWORKS_:
      printSettingsLine("c |  Cardinality Encoding: ", 12, "CNetworks");
      break;
    case _CARD_TOTALIZER_:
      printSettingsLine("c |  Cardinality Encoding: ", 12, "Totalizer");
      break;
    case _CARD_MTOTALIZER_:
      printSettingsLine("c |  Cardinality Encoding:    ", 19, "Modulo Totalizer");
      break;
    default:
      // Uses say rather than saySettings, so the error stays on the progress stream even after the
      // settings have been shown.
      say("c Error: Invalid cardinality encoding.\n");
      say("s UNKNOWN\n");
  }
}

void MaxSAT::print_PB_configuration(int encoding) {
  switch (encoding) {
    case _PB_SWC_:
      printSettingsLine("c |  PB Encoding:         ", 13, "SWC");
      break;
    case _PB_GTE_:
      printSettingsLine("c |  PB Encoding:         ", 13, "GTE");
      break;
    default:
      say("c Error: Invalid PB encoding.\n");
      say("s UNKNOWN\n");
  }
}

void MaxSAT::print_AMO_configuration(int encoding) {
  switch (encoding) {
    case _AMO_LADDER_:
      printSettingsLine("c |  AMO Encoding:         ", 12, "Ladder");
      break;
    default:
      say("c Error: Invalid AMO encoding.\n");
      say("s UNKNOWN\n");
  }
}

}  // namespace pelorus
