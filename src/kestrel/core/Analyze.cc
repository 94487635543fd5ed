// Conflict analysis: first-UIP learning with minimisation and LBD, the
// failed-assumption set, and LBD counting.
#include "core/Solver.h"

namespace Kestrel {

namespace {

// A two-literal reason may hold its implied literal second: move it first.
inline void impliedLiteralFirst(const Solver& s, Clause& c) {
  // The analysis skips position 0 of a reason as the implied literal. propagate() puts it there
  // for longer clauses, but enqueues the other literal of a two-literal clause without touching
  // the clause, so there a false c[0] means that c[1] is the implied one.
  if (c.size() == 2 && s.value(c[0]) == l_False) {
    assert(s.value(c[1]) == l_True);
    Lit tmp = c[0];
    c[0] = c[1];
    c[1] = tmp;
  }
}

}  // namespace

// Number of distinct decision levels among the first `n` literals. The levels
// of the assumptions count as one: under many assumptions, the literals they
// falsify would otherwise make every learnt clause look poor.
unsigned int Solver::countLevels(const Lit* lits, int n) {
  int nblevels = 0;
  MYFLAG++;
  const int assumptionLevels = assumptions.size();
  for (int i = 0; i < n; i++) {
    int l = level(var(lits[i]));
    if (l <= assumptionLevels && l > 0) l = 1;
    if (permDiff[l] != MYFLAG) {
      permDiff[l] = MYFLAG;
      nblevels++;
    }
  }
  return nblevels;
}

unsigned int Solver::computeLBD(const vec<Lit>& lits, int end) {
  return countLevels(lits.data, end == -1 ? lits.size() : end);
}

unsigned int Solver::computeLBD(const Clause& c) { return countLevels(c.lits(), c.size()); }

// Drops literals of the learnt clause that are implied, through a two-literal
// clause, by the negation of its asserting literal.
void Solver::minimisationWithBinaryResolution(vec<Lit>& out_learnt) {
  unsigned int lbd = computeLBD(out_learnt);
  Lit p = ~out_learnt[0];
  if (lbd > lbLBDMinimizingClause) return;

  MYFLAG++;
  for (int i = 1; i < out_learnt.size(); i++) permDiff[var(out_learnt[i])] = MYFLAG;

  WatchList& wbin = watchesBin[p];
  int nb = 0;
  for (int k = 0; k < wbin.size(); k++) {
    Lit imp = wbin[k].blocker;
    // The learnt literals are all false, so a true blocker on a marked variable is the negation of
    // one of them. Resolving with the clause (out_learnt[0] or blocker) removes that literal. The
    // older stamp marks it for removal and keeps a second such clause from counting it twice.
    if (permDiff[var(imp)] == MYFLAG && value(imp) == l_True) {
      nb++;
      permDiff[var(imp)] = MYFLAG - 1;
    }
  }
  if (nb > 0) {
    stats[nbReducedClauses]++;
    int l = out_learnt.size() - 1;
    // Swaps the literals to drop to the end and looks at position i again, as the one swapped in
    // is untested. With a, b, c, d and b to drop, this gives a, d, c, b, and the shrink cuts b.
    // The asserting literal at position 0 never moves.
    for (int i = 1; i < out_learnt.size() - nb; i++) {
      if (permDiff[var(out_learnt[i])] != MYFLAG) {
        Lit tmp = out_learnt[l];
        out_learnt[l] = out_learnt[i];
        out_learnt[i] = tmp;
        l--;
        i--;
      }
    }
    out_learnt.shrink(nb);
  }
}

void Solver::analyze(CRef confl, vec<Lit>& out_learnt, vec<Lit>& selectors, int& out_btlevel,
                     unsigned int& lbd, unsigned int& szWithoutSelectors) {
  int pathC = 0;
  Lit p = lit_Undef;

  out_learnt.push();  // room for the asserting literal
  int index = trail.size() - 1;
  do {
    assert(confl != CRef_Undef);
    Clause& c = ca[confl];

    if (p != lit_Undef) impliedLiteralFirst(*this, c);

    if (c.learnt()) {
      parallelImportClauseDuringConflictAnalysis(c, confl);
      claBumpActivity(c);
      c.setUsed(true);
    } else if (!c.getSeen()) {
      stats[originalClausesSeen]++;
      c.setSeen(true);
    }

    // Dynamic LBD update of the learnt clauses taking part.
    if (c.learnt() && c.lbd() > 2) {
      unsigned int nblevels = computeLBD(c);
      if (nblevels + 1 < c.lbd()) {
        if (c.lbd() <= lbLBDFrozenClause) c.setCanBeDel(false);
        if (tierkeepStrategy && nblevels <= coLBDBound) {
          // Made permanent. A clause already kept permanently (by the strategy
          // adaptation) is not listed twice; its literal count moves with its bit.
          c.nolearnt();
          stats[learnts_literals] -= c.size();
          stats[clauses_literals] += c.size();
          int at = 0;
          while (at < learnts.size() && learnts[at] != confl) at++;
          if (at < learnts.size()) {
            learnts[at] = learnts.last();
            learnts.pop();
            permanentLearnts.push(confl);
            stats[nbPermanentLearnts]++;
          }
        } else
          c.setLBD(nblevels);
      }
    }

    for (int j = (p == lit_Undef) ? 0 : 1; j < c.size(); j++) {
      Lit q = c[j];
      Var vq = var(q);
      if (!seen[vq] && level(vq) > 0) {
        if (!isSelector(vq)) varBumpActivity(vq);
        bumpForceUNSAT(~q);
        seen[vq] = 1;
        if (level(vq) >= decisionLevel()) {
          pathC++;
          if (!isSelector(vq) && reason(vq) != CRef_Undef && ca[reason(vq)].learnt()) lastDecisionLevel.push(q);
        } else if (isSelector(vq)) {
          assert(value(q) == l_False);
          selectors.push(q);
        } else
          out_learnt.push(q);
      }
    }

    // Next literal of the conflict level taking part (with chronological
    // backtracking, lower levels' literals may sit among them on the trail).
    while (!seen[var(trail[index])] || level(var(trail[index])) < decisionLevel()) index--;
    index--;
    p = trail[index + 1];
    confl = reason(var(p));
    seen[var(p)] = 0;
    pathC--;
  } while (pathC > 0);
  out_learnt[0] = ~p;

  for (int i = 0; i < selectors.size(); i++) out_learnt.push(selectors[i]);

  // Minimisation.
  int i, j;
  out_learnt.copyTo(analyze_toclear);
  if (ccmin_mode == 2) {
    uint32_t abstract_level = 0;
    for (i = 1; i < out_learnt.size(); i++) abstract_level |= abstractLevel(var(out_learnt[i]));
    for (i = j = 1; i < out_learnt.size(); i++)
      if (reason(var(out_learnt[i])) == CRef_Undef || !litRedundant(out_learnt[i], abstract_level))
        out_learnt[j++] = out_learnt[i];
  } else if (ccmin_mode == 1) {
    for (i = j = 1; i < out_learnt.size(); i++) {
      Var x = var(out_learnt[i]);
      if (reason(x) == CRef_Undef)
        out_learnt[j++] = out_learnt[i];
      else {
        const Clause& c = ca[reason(x)];
        for (int k = (c.size() == 2) ? 0 : 1; k < c.size(); k++)
          if (!seen[var(c[k])] && level(var(c[k])) > 0) {
            out_learnt[j++] = out_learnt[i];
            break;
          }
      }
    }
  } else
    i = j = out_learnt.size();
  out_learnt.shrink(i - j);

  if (!incremental && out_learnt.size() <= lbSizeMinimizingClause) minimisationWithBinaryResolution(out_learnt);

  // Backtrack level: the highest level below the conflict level, moved to position 1.
  if (out_learnt.size() == 1)
    out_btlevel = 0;
  else {
    int max_i = 1;
    for (int k = 2; k < out_learnt.size(); k++)
      if (level(var(out_learnt[k])) > level(var(out_learnt[max_i]))) max_i = k;
    Lit tmp = out_learnt[max_i];
    out_learnt[max_i] = out_learnt[1];
    out_learnt[1] = tmp;
    out_btlevel = level(var(tmp));
  }

  szWithoutSelectors = out_learnt.size();
  lbd = computeLBD(out_learnt);

  if (bumpingReasons && out_learnt.size() <= bumpReasonsSize) bumpReasonLiterals(out_learnt);

  // Literals of the conflict level implied by good learnt clauses get an extra bump.
  for (int k = 0; k < lastDecisionLevel.size(); k++) {
    Var v = var(lastDecisionLevel[k]);
    if (ca[reason(v)].lbd() < lbd) varBumpActivity(v);
  }
  lastDecisionLevel.clear();

  for (int k = 0; k < analyze_toclear.size(); k++) seen[var(analyze_toclear[k])] = 0;
  for (int k = 0; k < selectors.size(); k++) seen[var(selectors[k])] = 0;
}

// One step back from the learnt clause: the variables that imply its literals
// share in the conflict. Those marked already (in the clause, or found
// implied by the minimisation) are left out; the others are marked once bumped.
void Solver::bumpReasonLiterals(const vec<Lit>& learnt) {
  for (int i = 1; i < learnt.size(); i++) {
    const CRef r = reason(var(learnt[i]));
    if (r == CRef_Undef) continue;
    const Clause& c = ca[r];
    for (int k = 0; k < c.size(); k++) {
      const Var v = var(c[k]);
      if (seen[v] || level(v) == 0 || isSelector(v)) continue;
      seen[v] = 1;
      analyze_toclear.push(c[k]);
      varBumpActivity(v);
    }
  }
}

// Follows the reasons of p with an explicit stack; p is redundant if each path ends in a literal
// already seen or at level 0. After success the new marks stay, so later calls need not follow the
// same literals again.
bool Solver::litRedundant(Lit p, uint32_t abstract_levels) {
  analyze_stack.clear();
  analyze_stack.push(p);
  int top = analyze_toclear.size();
  while (analyze_stack.size() > 0) {
    assert(reason(var(analyze_stack.last())) != CRef_Undef);
    Clause& c = ca[reason(var(analyze_stack.last()))];
    analyze_stack.pop();
    impliedLiteralFirst(*this, c);
    for (int i = 1; i < c.size(); i++) {
      Lit q = c[i];
      Var vq = var(q);
      if (!seen[vq] && level(vq) > 0) {
        if (reason(vq) != CRef_Undef && (abstractLevel(vq) & abstract_levels) != 0) {
          seen[vq] = 1;
          analyze_stack.push(q);
          analyze_toclear.push(q);
        } else {
          // Undoes only the marks of this call, those from top on; left in place, they would make
          // later literals look implied.
          for (int j = top; j < analyze_toclear.size(); j++) seen[var(analyze_toclear[j])] = 0;
          analyze_toclear.shrink(analyze_toclear.size() - top);
          return false;
        }
      }
    }
  }
  return true;
}

void Solver::analyzeFinal(Lit p, vec<Lit>& out_conflict) {
  out_conflict.clear();
  out_conflict.push(p);
  // The failed assumption alone when it is false at level 0 (with
  // chronological backtracking, also such a fact may sit high on the trail).
  if (decisionLevel() == 0 || level(var(p)) == 0) return;

  seen[var(p)] = 1;
  for (int i = trail.size() - 1; i >= trail_lim[0]; i--) {
    Var x = var(trail[i]);
    if (!seen[x]) continue;
    if (reason(x) == CRef_Undef) {
      assert(level(x) > 0);
      out_conflict.push(~trail[i]);
    } else {
      const Clause& c = ca[reason(x)];
      for (int j = (c.size() == 2) ? 0 : 1; j < c.size(); j++)
        if (level(var(c[j])) > 0) seen[var(c[j])] = 1;
    }
    seen[x] = 0;
  }
  seen[var(p)] = 0;
}

}  // namespace Kestrel
