// Vivification of learnt clauses: at level 0, the negations of a clause's
// literals are assigned one by one with propagation (the clause itself
// detached). A literal found false is implied false by the ones before it
// and is dropped; a literal found true, or a conflict, ends the clause there.
// Every shortened clause is implied by the clauses present, so the clause set
// keeps its models; only glue-tier clauses (tier 2 and core) are tried, each
// once, within a share of the search's propagations.
#include "core/Solver.h"

namespace Kestrel {

void Solver::vivify() {
  assert(decisionLevel() == 0);
  if (!ok || certifiedUNSAT) return;
  if (propagate() != CRef_Undef) {
    ok = false;
    return;
  }
  const uint64_t searched = propagations - vivifyPropagationsMark;
  const uint64_t limit = propagations + static_cast<uint64_t>(vivifyEffort * static_cast<double>(searched));
  bool removed = false;
  savingPhases = false;  // the trial assignments are not phases of the search
  for (int at = learnts.size() - 1; at >= 0 && propagations < limit && ok; at--) {
    const CRef cr = learnts[at];
    Clause& c = ca[cr];
    if (c.size() <= 2 || c.lbd() > tier2Glue || c.vivified() || locked(c) || satisfied(c)) continue;
    if (interruptRequested()) break;
    c.setVivified(true);
    nbVivified++;
    detachClause(cr, true);
    vivifyLits.clear();
    bool shorter = false;
    for (int i = 0; i < c.size(); i++) {
      const Lit l = c[i];
      const lbool v = value(l);
      if (v == l_False) {
        shorter = true;
        continue;
      }
      vivifyLits.push(l);
      if (v == l_True || (newDecisionLevel(), uncheckedEnqueue(~l), propagate() != CRef_Undef)) {
        shorter = shorter || i + 1 < c.size();
        break;
      }
    }
    cancelUntil(0);
    if (!shorter) {
      attachClause(cr);
      continue;
    }
    nbVivifiedShorter++;
    if (vivifyLits.size() <= 1) {
      c.mark(1);
      ca.free(cr);
      removed = true;
      if (vivifyLits.size() == 0 || (uncheckedEnqueue(vivifyLits[0]), propagate() != CRef_Undef)) ok = false;
      continue;
    }
    for (int k = 0; k < vivifyLits.size(); k++) c[k] = vivifyLits[k];
    c.shrink(c.size() - vivifyLits.size());
    if (c.lbd() > static_cast<unsigned>(c.size() - 1)) c.setLBD(c.size() - 1);
    attachClause(cr);
  }
  savingPhases = true;
  vivifyPropagationsMark = propagations;
  if (removed) {
    int i, j;
    for (i = j = 0; i < learnts.size(); i++)
      if (ca[learnts[i]].mark() == 0) learnts[j++] = learnts[i];
    learnts.shrink(i - j);
  }
  checkGarbage();
}

}  // namespace Kestrel
