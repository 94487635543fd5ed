// Failed-literal probing at level 0: each literal of a variable in a
// two-literal clause is assigned in turn, with propagation. A literal whose
// propagation conflicts is false at level 0; a literal implied by both
// literals of the variable is true at level 0. Both facts are implied by
// the clauses present, so every model stays. Variables are taken from
// where the last round stopped, within the round's share of propagations.
#include "core/Solver.h"

namespace Kestrel {

// Assigns `l` at a new level and propagates; false on a conflict. With
// `record`, the literals implied are marked in litMark and listed in
// probeImplied; otherwise those of them implied again go to probeUnits.
bool Solver::probeLiteral(Lit l, bool record) {
  newDecisionLevel();
  uncheckedEnqueue(l);
  const bool consistent = propagate() == CRef_Undef;
  if (consistent)
    for (int i = trail_lim[0] + 1; i < trail.size(); i++) {
      const Lit p = trail[i];
      if (record) {
        litMark[toInt(p)] = 1;
        probeImplied.push(p);
      } else if (litMark[toInt(p)]) {
        probeUnits.push(p);
      }
    }
  cancelUntil(0);
  return consistent;
}

void Solver::addLevelZeroFact(Lit p) {
  if (value(p) == l_True) return;
  if (value(p) == l_False) {
    ok = false;
    return;
  }
  uncheckedEnqueue(p);
  if (propagate() != CRef_Undef) ok = false;
}

void Solver::probe(uint64_t limit) {
  litMark.growTo(2 * nVars(), 0);
  const uint64_t start = propagations;
  const int n = nVars();
  int tried = 0;
  for (; tried < n && ok && propagations - start < limit; tried++) {
    const Var v = (probeNext + tried) % n;
    if ((tried & 255) == 0 && interruptRequested()) break;
    const Lit pos = mkLit(v);
    if (value(v) != l_Undef || eliminated[v] || (watchesBin[pos].size() == 0 && watchesBin[~pos].size() == 0))
      continue;
    probeImplied.clear();
    probeUnits.clear();
    const bool posHolds = probeLiteral(pos, true);
    const bool negHolds = posHolds && probeLiteral(~pos, false);
    for (int i = 0; i < probeImplied.size(); i++) litMark[toInt(probeImplied[i])] = 0;
    if (!posHolds || !negHolds) {
      nbFailedLiterals++;
      addLevelZeroFact(posHolds ? pos : ~pos);
      continue;
    }
    for (int i = 0; i < probeUnits.size() && ok; i++) {
      if (value(probeUnits[i]) == l_Undef) nbProbeImplied++;
      addLevelZeroFact(probeUnits[i]);
    }
  }
  probeNext = n > 0 ? (probeNext + tried) % n : 0;
}

}  // namespace Kestrel
