// Inprocessing rounds at level 0: the schedule, the occurrence lists that
// subsumption and elimination share, and the compaction of the clause lists
// after a round. A round spends a share of the search's propagations since
// the last one, never less than a floor, so that a first round before any
// search has room too.
#include "core/Solver.h"

namespace Kestrel {

namespace {
constexpr uint64_t inprocessMinSteps = 200000;
}  // namespace

void Solver::inprocess() {
  assert(decisionLevel() == 0);
  if (!ok || certifiedUNSAT || unaryWatchedClauses.size() > 0) return;
  if (propagate() != CRef_Undef) {
    ok = false;
    return;
  }
  // Level 0 satisfies these for good; the round's lists leave them out.
  removeSatisfied(clauses);
  removeSatisfied(learnts);
  removeSatisfied(permanentLearnts);
  inprocessCount++;
  inprocessAt = conflicts + static_cast<uint64_t>(inprocessInterval) * static_cast<uint64_t>(inprocessCount + 1);
  const uint64_t searched = propagations - inprocessPropagationsMark;
  const uint64_t budget = static_cast<uint64_t>(inprocessEffort * static_cast<double>(searched));
  const uint64_t limit = budget > inprocessMinSteps ? budget : inprocessMinSteps;
  savingPhases = false;
  uint64_t steps = 0;
  if (subsuming) {
    subsume(steps, limit);
    compactClauseLists();  // elimination needs every problem clause in `clauses`
  }
  if (eliminating && ok) eliminate(steps, limit + steps);
  if (probing && ok) probe(limit);
  savingPhases = true;
  compactClauseLists();
  for (int i = 0; i < occurs.size(); i++) occurs[i].clear();
  clausesAtInprocess = clauses.size();
  inprocessPropagationsMark = propagations;
  if (ok) simpDB_assigns = -1;  // let the next simplify() remove what the round's units satisfied
  checkGarbage();
}

// Occurrence lists of the live problem clauses (and learnt ones when asked)
// of at most `maxSize` literals; the clauses listed are returned in
// inprocessCands. Clauses satisfied at level 0 are removed.
void Solver::buildOccurrences(bool withLearnts, int maxSize) {
  occurs.growTo(2 * nVars());
  for (int i = 0; i < occurs.size(); i++) occurs[i].clear();
  litMark.growTo(2 * nVars(), 0);
  inprocessCands.clear();
  auto take = [&](const vec<CRef>& list) {
    for (int i = 0; i < list.size(); i++) {
      const Clause& c = ca[list[i]];
      if (c.mark() != 0) continue;
      if (satisfied(c)) {
        removeClause(list[i]);  // by a unit of this round
        continue;
      }
      if (c.size() > maxSize) continue;
      inprocessCands.push(list[i]);
      for (int k = 0; k < c.size(); k++) occurs[toInt(c[k])].push(list[i]);
    }
  };
  take(clauses);
  if (withLearnts) take(learnts);
}

// Drops removed clauses from the lists and moves learnt clauses that became
// problem clauses (they subsumed one) to the problem clauses.
void Solver::compactClauseLists() {
  int i, j;
  for (i = j = 0; i < clauses.size(); i++)
    if (ca[clauses[i]].mark() == 0) clauses[j++] = clauses[i];
  clauses.shrink(i - j);
  for (i = j = 0; i < learnts.size(); i++) {
    const Clause& c = ca[learnts[i]];
    if (c.mark() != 0) continue;
    if (c.learnt())
      learnts[j++] = learnts[i];
    else
      clauses.push(learnts[i]);
  }
  learnts.shrink(i - j);
  for (i = j = 0; i < permanentLearnts.size(); i++)
    if (ca[permanentLearnts[i]].mark() == 0) permanentLearnts[j++] = permanentLearnts[i];
  permanentLearnts.shrink(i - j);
}

}  // namespace Kestrel
