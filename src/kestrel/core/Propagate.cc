// Clause database: watching, unit propagation, backtracking, clause removal,
// level-0 simplification and garbage collection of the clause arena.
#include <algorithm>
#include <cstdio>

#include "core/Solver.h"

namespace Kestrel {

//--------------------------------------------------------------------------
// Watching

namespace {

// Files clauses under the negations of their watched literals and uses these lists to find forced
// assignments and conflicts. propagate() takes each new true literal from the trail at qhead and
// visits just the clauses in which a watched literal has become false. Two-literal, longer and
// one-watched clauses have lists of their own. Removed clauses may leave stale watchers behind,
// which cleanAll() purges before propagation or relocation reads the lists. cancelUntil() undoes
// assignments without touching the watches.
template <class Lists>
void watchFirstTwo(Lists& ws, CRef cr, const Clause& c) {
  ws[~c[0]].push(Watcher(cr, c[1]));
  ws[~c[1]].push(Watcher(cr, c[0]));
}

template <class Lists>
void unwatchFirstTwo(Lists& ws, CRef cr, const Clause& c, bool strict) {
  // Strict removal searches both lists at once. The lazy way only notes that they hold stale
  // watchers, which saves a search for each removed clause.
  if (strict) {
    remove(ws[~c[0]], Watcher(cr, c[1]));
    remove(ws[~c[1]], Watcher(cr, c[0]));
  } else {
    ws.smudge(~c[0]);
    ws.smudge(~c[1]);
  }
}

}  // namespace

void Solver::attachClause(CRef cr) {
  const Clause& c = ca[cr];
  assert(c.size() > 1);
  if (c.size() == 2)
    watchFirstTwo(watchesBin, cr, c);
  else
    watchFirstTwo(watches, cr, c);
  if (c.learnt())
    stats[learnts_literals] += c.size();
  else
    stats[clauses_literals] += c.size();
}

void Solver::attachClausePurgatory(CRef cr) {
  const Clause& c = ca[cr];
  assert(c.size() > 1);
  // The one-watched lists take memory only once a clause uses them.
  if (!oneWatchedListsExist()) unaryWatches.init(mkLit(nVars() - 1, true));
  // One watch is enough to notice that the whole clause has become false, but not that a single
  // literal is left.
  unaryWatches[~c[0]].push(Watcher(cr, c[1]));
}

void Solver::detachClause(CRef cr, bool strict) {
  const Clause& c = ca[cr];
  assert(c.size() > 1);
  if (c.size() == 2)
    unwatchFirstTwo(watchesBin, cr, c, strict);
  else
    unwatchFirstTwo(watches, cr, c, strict);
  if (c.learnt())
    stats[learnts_literals] -= c.size();
  else
    stats[clauses_literals] -= c.size();
}

void Solver::detachClausePurgatory(CRef cr, bool strict) {
  const Clause& c = ca[cr];
  assert(c.size() > 1);
  if (strict)
    remove(unaryWatches[~c[0]], Watcher(cr, c[1]));
  else
    unaryWatches.smudge(~c[0]);
}

void Solver::removeClause(CRef cr, bool inPurgatory) {
  Clause& c = ca[cr];
  if (certifiedUNSAT) writeProofClause(c, true);
  if (inPurgatory)
    detachClausePurgatory(cr);
  else
    detachClause(cr);
  // A reason must never point to freed memory.
  if (locked(c)) {
    Lit implied = c[0];
    // A two-literal clause can imply either of its literals, so unless c[0] is true with this
    // clause as its reason, the reason to clear is that of c[1].
    if (c.size() == 2 && !(value(c[0]) == l_True && reason(var(c[0])) == cr)) implied = c[1];
    vardata[var(implied)].reason = CRef_Undef;
  }
  c.mark(1);
  ca.free(cr);
}

bool Solver::satisfied(const Clause& c) const {
  for (int i = 0; i < c.size(); i++)
    if (value(c[i]) == l_True) return true;
  return false;
}

//--------------------------------------------------------------------------
// Assignment

// With chronological backtracking, literals of `level` or below may sit above
// the level's end of the trail: they stay assigned, in their order, and are
// propagated again (their watchers may point to literals just unassigned).
void Solver::cancelUntil(int level) {
  if (decisionLevel() <= level) return;
  const int lastLevelStart = trail_lim.last();
  const int levelEnd = trail_lim[level];
  kept_tmp.clear();
  for (int c = trail.size() - 1; c >= levelEnd; c--) {
    Var x = var(trail[c]);
    if (trailOutOfOrder && vardata[x].level <= level) {
      kept_tmp.push(trail[c]);
      continue;
    }
    assigns[x] = l_Undef;
    if (savingPhases && (phase_saving > 1 || (phase_saving == 1 && c > lastLevelStart))) polarity[x] = sign(trail[c]);
    insertVarOrder(x);
  }
  qhead = levelEnd;
  trail.shrink(trail.size() - levelEnd);
  trail_lim.shrink(trail_lim.size() - level);
  for (int k = kept_tmp.size() - 1; k >= 0; k--) trail.push_(kept_tmp[k]);
  if (level == 0) trailOutOfOrder = false;
}

// The highest level among the literals of the conflicting clause `confl`,
// with the number of its literals there in `atLevel`.
int Solver::conflictLevel(CRef confl, int& atLevel) {
  const Clause& c = ca[confl];
  int highest = 0;
  atLevel = 0;
  for (int i = 0; i < c.size(); i++) {
    const int l = level(var(c[i]));
    if (l > highest) {
      highest = l;
      atLevel = 1;
    } else if (l == highest) {
      atLevel++;
    }
  }
  return highest;
}

// The conflicting clause `confl` has a single literal at the highest level
// `level`: it is a unit clause missed below that level. Backtracks to the
// level below and assigns that literal, with the clause as its reason, at the
// level of the clause's next highest literal; the literal becomes the first
// of the clause and that next highest one its second, the two watched ones.
void Solver::assignMissedImplication(CRef confl, int level) {
  Clause& c = ca[confl];
  int implied = 0, second = -1;
  for (int i = 0; i < c.size(); i++) {
    if (this->level(var(c[i])) == level)
      implied = i;
    else if (second < 0 || this->level(var(c[i])) > this->level(var(c[second])))
      second = i;
  }
  const bool rewatch = c.size() > 2 && (implied > 1 || second > 1);
  if (rewatch) detachClause(confl, true);
  Lit tmp = c[0];
  c[0] = c[implied];
  c[implied] = tmp;
  if (second == 0) second = implied;
  tmp = c[1];
  c[1] = c[second];
  c[second] = tmp;
  if (rewatch) attachClause(confl);
  nbMissedImplications++;
  cancelUntil(level - 1);
  uncheckedEnqueue(c[0], confl, this->level(var(c[1])));
}

//--------------------------------------------------------------------------
// Propagation

CRef Solver::propagate() {
  watches.cleanAll();
  watchesBin.cleanAll();
  unaryWatches.cleanAll();

  CRef confl = CRef_Undef;
  int num_props = 0;
  const lbool* const vals = assigns.data;
  auto valueOf = [vals](Lit l) { return vals[var(l)] ^ sign(l); };
  uint32_t* const arena = ca.memory;

  while (qhead < trail.size()) {
    Lit p = trail[qhead++];
    num_props++;
    // What p implies lies at p's level or higher: at the current level when p
    // is there (always, on a trail in order); otherwise at the highest level
    // of the implying clause.
    const int pLevel = trailOutOfOrder ? level(var(p)) : decisionLevel();
    const bool belowCurrent = pLevel < decisionLevel();

    // Two-literal clauses: the watcher carries the other literal.
    {
      WatchList& wbin = watchesBin[p];
      const Watcher* w = wbin.begin();
      const Watcher* const wend = w + wbin.size();
      for (; w != wend; w++) {
        Lit imp = w->blocker;
        lbool v = valueOf(imp);
        if (v == l_False) return w->cref;
        if (v == l_Undef) uncheckedEnqueue(imp, w->cref, pLevel);
      }
    }

    // Longer clauses.
    vec<Watcher>& ws = watches[p];
    Watcher* i = ws.data;
    Watcher* j = i;
    Watcher* const end = i + ws.size();
    const Lit false_lit = ~p;
    while (i != end) {
      Lit blocker = i->blocker;
      if (valueOf(blocker) == l_True) {
        *j++ = *i++;
        continue;
      }
      // The next clauses will probably be read too: start loading them now.
      if (i + 1 != end) __builtin_prefetch(arena + i[1].cref);
      if (i + 2 < end) __builtin_prefetch(arena + i[2].cref);
      // Watchers always refer to live words of the arena (lazily purged ones
      // are gone after cleanAll), so the clause is read without a bounds check.
      CRef cr = i->cref;
      Clause& c = *reinterpret_cast<Clause*>(arena + cr);
      Lit* lits = c.lits();
      if (lits[0] == false_lit) lits[0] = lits[1], lits[1] = false_lit;
      i++;

      Lit first = lits[0];
      Watcher w(cr, first);
      if (first != blocker && valueOf(first) == l_True) {
        *j++ = w;
        continue;
      }

      const int size = c.size();
      for (int k = 2; k < size; k++)
        if (valueOf(lits[k]) != l_False) {
          lits[1] = lits[k];
          lits[k] = false_lit;
          watches[~lits[1]].push(w);
          goto NextClause;
        }

      *j++ = w;
      if (valueOf(first) == l_False) {
        confl = cr;
        qhead = trail.size();
        while (i < end) *j++ = *i++;
      } else if (!belowCurrent) {
        uncheckedEnqueue(first, cr);
      } else {
        int highest = pLevel;
        for (int k = 2; k < size; k++) highest = std::max(highest, level(var(lits[k])));
        uncheckedEnqueue(first, cr, highest);
      }
    NextClause:;
    }
    ws.shrink(static_cast<int>(i - j));

    if (useUnaryWatched && confl == CRef_Undef) confl = propagateUnaryWatches(p);
  }
  propagations += num_props;
  simpDB_props -= num_props;
  return confl;
}

// Reports only clauses whose literals are all false. As long as one is not, the watch moves to it,
// and nothing is enqueued even if it is the last one left.
CRef Solver::propagateUnaryWatches(Lit p) {
  CRef confl = CRef_Undef;
  if (!oneWatchedListsExist()) return confl;  // no one-watched clause yet
  WatchList& ws = unaryWatches[p];
  Watcher* i = ws.begin();
  Watcher* j = i;
  Watcher* const end = i + ws.size();
  const Lit false_lit = ~p;
  while (i != end) {
    if (value(i->blocker) == l_True) {
      *j++ = *i++;
      continue;
    }
    CRef cr = i->cref;
    Clause& c = ca[cr];
    assert(c.getOneWatched());
    assert(c[0] == false_lit);
    i++;
    Watcher w(cr, c[0]);
    bool moved = false;
    for (int k = 1; k < c.size(); k++)
      if (value(c[k]) != l_False) {
        c[0] = c[k];
        c[k] = false_lit;
        unaryWatches[~c[0]].push(w);
        moved = true;
        break;
      }
    if (moved) continue;

    *j++ = w;
    confl = cr;
    qhead = trail.size();
    while (i < end) *j++ = *i++;
    if (promoteOneWatchedClause) {
      // Promote the clause to the two-watched lists, watching its highest-level literal second.
      stats[nbPromoted]++;
      int maxlevel = -1;
      int index = -1;
      for (int k = 1; k < c.size(); k++)
        if (level(var(c[k])) > maxlevel) {
          index = k;
          maxlevel = level(var(c[k]));
        }
      // The list is brought in order first, since the strict detach below searches this same list
      // for the clause.
      ws.shrink(static_cast<int>(i - j));
      j = i = ws.end();
      Lit tmp = c[1];
      c[1] = c[index];
      c[index] = tmp;
      detachClausePurgatory(cr, true);
      attachClause(cr);
      // removeClause() is told by this flag which lists hold the clause, so it has to change along
      // with the move.
      c.setOneWatched(false);
      c.setExported(2);
      return confl;
    }
  }
  ws.shrink(static_cast<int>(i - j));
  return confl;
}

//--------------------------------------------------------------------------
// Level-0 simplification

void Solver::removeSatisfied(vec<CRef>& cs) {
  int i, j;
  for (i = j = 0; i < cs.size(); i++) {
    Clause& c = ca[cs[i]];
    if (satisfied(c))
      removeClause(cs[i], c.getOneWatched());
    else
      cs[j++] = cs[i];
  }
  cs.shrink(i - j);
}

bool Solver::simplify() {
  assert(decisionLevel() == 0);
  if (!ok) return false;
  // A conflict without any decision means that the clauses cannot be satisfied; ok stays false,
  // and later calls return at once.
  if (propagate() != CRef_Undef) return ok = false;
  // Without new level-0 assignments no further clause can be satisfied. The second test spreads
  // the cost of the scan over enough propagations.
  if (nAssigns() == simpDB_assigns || simpDB_props > 0) return true;

  removeSatisfied(learnts);
  removeSatisfied(permanentLearnts);
  removeSatisfied(unaryWatchedClauses);
  if (remove_satisfied) removeSatisfied(clauses);
  checkGarbage();
  rebuildOrderHeap();

  simpDB_assigns = nAssigns();
  // propagate() counts this down: with 1000 literals in the clauses, about 1000 propagations must
  // pass before the next scan.
  simpDB_props = static_cast<int64_t>(stats[clauses_literals] + stats[learnts_literals]);
  return true;
}

//--------------------------------------------------------------------------
// Garbage collection

void Solver::relocAll(ClauseAllocator& to) {
  // Stale watchers have to go first, or removed clauses would be carried into the new arena.
  watches.cleanAll();
  watchesBin.cleanAll();
  unaryWatches.cleanAll();
  const bool oneWatched = oneWatchedListsExist();
  auto relocWatchers = [&](auto& ws) {
    // The first reference to a clause copies it and later ones are only redirected, so starting
    // with the watch lists tends to put clauses of one list close together.
    for (int j = 0; j < ws.size(); j++) ca.reloc(ws[j].cref, to);
  };
  for (int v = 0; v < nVars(); v++)
    for (int s = 0; s < 2; s++) {
      Lit p = mkLit(v, s);
      relocWatchers(watches[p]);
      relocWatchers(watchesBin[p]);
      if (oneWatched) relocWatchers(unaryWatches[p]);
    }

  for (int i = 0; i < trail.size(); i++) {
    Var v = var(trail[i]);
    if (reason(v) == CRef_Undef) continue;
    // reloced() is asked first because a clause that has moved can no longer be tested with
    // locked().
    if (ca[reason(v)].reloced() || locked(ca[reason(v)]))
      ca.reloc(vardata[v].reason, to);
    else
      vardata[v].reason = CRef_Undef;  // not a live reason: never point into the old arena
  }

  for (int i = 0; i < learnts.size(); i++) ca.reloc(learnts[i], to);
  for (int i = 0; i < permanentLearnts.size(); i++) ca.reloc(permanentLearnts[i], to);
  for (int i = 0; i < clauses.size(); i++) ca.reloc(clauses[i], to);
  for (int i = 0; i < unaryWatchedClauses.size(); i++) ca.reloc(unaryWatchedClauses[i], to);
}

void Solver::garbageCollect() {
  // Starts with room for the live words: 1000 with 300 wasted gives 700. The test keeps the
  // unsigned difference from wrapping around.
  ClauseAllocator to(ca.size() > ca.wasted() ? ca.size() - ca.wasted() : 0);
  relocAll(to);
  if (verbosity >= 2)
    std::printf("|  Garbage collection:   %12d bytes => %12d bytes             |\n",
                static_cast<int>(ca.size() * ClauseAllocator::Unit_Size),
                static_cast<int>(to.size() * ClauseAllocator::Unit_Size));
  // The old arena is replaced only now, when watchers, reasons and clause lists all refer to the
  // new one.
  to.moveTo(ca);
}

}  // namespace Kestrel
