// Subsumption and self-subsuming strengthening at level 0, over the problem
// and learnt clauses together. Clauses are taken shortest first; each one, C,
// is compared with the clauses containing its literal of fewest occurrences
// or that literal's negation. A clause containing all of C goes (when C is
// learnt and the other a problem clause, C becomes a problem clause in its
// place); a clause containing all of C but one literal, negated, loses that
// literal. Every change keeps the set of models of the problem clauses.
#include <climits>

#include "core/Solver.h"
#include "mtl/Sort.h"

namespace Kestrel {

namespace {

constexpr int subsumeMaxSize = 100;  // longer clauses are neither tried nor shortened

struct SizeLess {
  const ClauseAllocator& ca;
  bool operator()(CRef x, CRef y) const { return ca[x].size() < ca[y].size(); }
};

}  // namespace

// Removes `drop` and the literals false at level 0 from the unsatisfied
// clause `cr`; a clause left with one literal becomes a level-0 fact.
void Solver::strengthen(CRef cr, Lit drop) {
  Clause& c = ca[cr];
  detachClause(cr, true);
  int j = 0;
  for (int i = 0; i < c.size(); i++)
    if (c[i] != drop && value(c[i]) != l_False) c[j++] = c[i];
  c.shrink(c.size() - j);
  nbStrengthened++;
  if (j >= 2) {
    if (c.learnt() && c.lbd() > static_cast<unsigned>(j - 1)) c.setLBD(j - 1);
    attachClause(cr);
    return;
  }
  const Lit unit = j == 1 ? c[0] : lit_Undef;
  c.mark(1);
  ca.free(cr);
  if (unit == lit_Undef) {
    ok = false;
    return;
  }
  uncheckedEnqueue(unit);
  if (propagate() != CRef_Undef) ok = false;
}

void Solver::subsume(uint64_t& steps, uint64_t limit) {
  buildOccurrences(true, subsumeMaxSize);
  sort(inprocessCands, SizeLess{ca});
  for (int ci = 0; ci < inprocessCands.size() && ok && steps < limit; ci++) {
    const CRef cr = inprocessCands[ci];
    if (ca[cr].mark() != 0) continue;
    if ((ci & 255) == 0 && interruptRequested()) break;
    Clause& c = ca[cr];
    const int size = c.size();
    Lit best = lit_Undef;
    int fewest = INT_MAX;
    for (int k = 0; k < size; k++) {
      litMark[toInt(c[k])] = 1;
      const int n = occurs[toInt(c[k])].size() + occurs[toInt(~c[k])].size();
      if (n < fewest) fewest = n, best = c[k];
    }
    for (int side = 0; side < 2 && ok; side++) {
      const vec<CRef>& list = occurs[toInt(side == 0 ? best : ~best)];
      for (int di = 0; di < list.size() && ok; di++) {
        const CRef dr = list[di];
        if (dr == cr) continue;
        Clause& d = ca[dr];
        if (d.mark() != 0 || d.size() < size) continue;
        steps += static_cast<uint64_t>(d.size());
        int same = 0;
        Lit flip = lit_Undef;
        bool twoFlips = false;
        for (int k = 0; k < d.size() && !twoFlips; k++) {
          if (litMark[toInt(d[k])])
            same++;
          else if (litMark[toInt(~d[k])])
            twoFlips = flip != lit_Undef, flip = d[k];
        }
        if (twoFlips) continue;
        if (flip == lit_Undef && same == size) {
          if (c.learnt() && !d.learnt()) {
            c.nolearnt();
            stats[learnts_literals] -= static_cast<uint64_t>(size);
            stats[clauses_literals] += static_cast<uint64_t>(size);
          }
          removeClause(dr);
          nbSubsumed++;
        } else if (flip != lit_Undef && same == size - 1 && !satisfied(d)) {
          strengthen(dr, flip);
        }
      }
    }
    for (int k = 0; k < size; k++) litMark[toInt(c[k])] = 0;
  }
}

}  // namespace Kestrel
