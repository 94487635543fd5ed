// Bounded variable elimination at level 0, the restoration of eliminated
// variables named again, and the extension of a model over the elimination
// stack. A variable is eliminated when it occurs in few problem clauses and
// its non-tautological resolvents are no more than those clauses and none is
// longer than the size bound; learnt clauses naming it are dropped.
#include <climits>

#include "core/Solver.h"
#include "mtl/Sort.h"

namespace Kestrel {

namespace {

struct FewerOccurrences {
  const vec<vec<CRef>>& occurs;
  int count(Var v) const { return occurs[toInt(mkLit(v))].size() + occurs[toInt(~mkLit(v))].size(); }
  bool operator()(Var x, Var y) const { return count(x) < count(y); }
};

}  // namespace

// Freezing an eliminated variable first brings it back with its clauses, so a frozen variable is
// never an eliminated one. That path needs decision level 0, which restoreVars() asserts.
void Solver::setFrozen(Var v, bool b) {
  if (b && eliminated[v]) {
    const Lit p = mkLit(v);
    restoreVars(&p, 1);
  }
  frozen[v] = b;
}

// `steps` grows inside eliminateVar() and is compared with `limit` only between variables, so the
// last one tried may overrun it.
void Solver::eliminate(uint64_t& steps, uint64_t limit) {
  buildOccurrences(false, INT_MAX);
  // `seen` is borrowed to keep assumption variables out of the candidates; it is cleared below
  // because conflict analysis relies on finding it zero.
  for (int i = 0; i < assumptions.size(); i++) seen[var(assumptions[i])] = 1;
  vec<Var> order;
  const FewerOccurrences fewer{occurs};
  for (Var v = 0; v < nVars(); v++) {
    if (frozen[v] || eliminated[v] || seen[v] || value(v) != l_Undef || !decision[v]) continue;
    const int n = fewer.count(v);
    if (n > 0 && n <= elimOccLimit) order.push(v);
  }
  for (int i = 0; i < assumptions.size(); i++) seen[var(assumptions[i])] = 0;
  sort(order, fewer);
  bool any = false;
  for (int i = 0; i < order.size() && ok && steps < limit; i++) {
    if ((i & 255) == 0 && interruptRequested()) break;
    // A unit resolvent of an earlier elimination may have given this variable a value since the
    // candidates were gathered.
    if (value(order[i]) == l_Undef && eliminateVar(order[i], steps)) any = true;
  }
  if (!any) return;
  auto dropNaming = [&](vec<CRef>& list) {
    for (int i = 0; i < list.size(); i++) {
      const Clause& c = ca[list[i]];
      if (c.mark() != 0) continue;
      for (int k = 0; k < c.size(); k++)
        if (eliminated[var(c[k])]) {
          removeClause(list[i]);
          break;
        }
    }
  };
  dropNaming(learnts);
  dropNaming(permanentLearnts);
}

// Works in two phases: all resolvents are first collected in `resolvents`, and only when every
// bound holds are the clauses replaced. A false return therefore leaves the variable in play, with
// at most some satisfied clauses removed.
bool Solver::eliminateVar(Var v, uint64_t& steps) {
  const Lit pos = mkLit(v);
  pivotClauses.clear();
  int nPos = 0;
  for (const Lit p : {pos, ~pos}) {
    const vec<CRef>& list = occurs[toInt(p)];
    for (int i = 0; i < list.size(); i++) {
      const CRef cr = list[i];
      if (ca[cr].mark() != 0) continue;
      if (satisfied(ca[cr])) {
        removeClause(cr);  // satisfied at level 0 for good
        continue;
      }
      pivotClauses.push(cr);
    }
    // From here on, entries below nPos contain v and those from nPos to total contain its
    // negation.
    if (p == pos) nPos = pivotClauses.size();
  }
  const int total = pivotClauses.size();
  // Checked again because resolvents added for earlier variables may have lengthened the lists.
  if (total > elimOccLimit) return false;

  resolvents.clear();
  int count = 0;
  for (int i = 0; i < nPos; i++) {
    const Clause& pc = ca[pivotClauses[i]];
    int kept = 0;
    // Marks the literals this clause gives to each resolvent. With (v a b) and (~v b c), kept is
    // 2, b is already marked and c adds one, so the resolvent (a b c) has size 3.
    for (int k = 0; k < pc.size(); k++)
      if (pc[k] != pos && value(pc[k]) != l_False) litMark[toInt(pc[k])] = 1, kept++;
    bool withinBounds = true;
    for (int j = nPos; j < total && withinBounds; j++) {
      const Clause& nc = ca[pivotClauses[j]];
      steps += static_cast<uint64_t>(nc.size());
      int size = kept;
      bool tautology = false;
      for (int k = 0; k < nc.size() && !tautology; k++) {
        const Lit l = nc[k];
        if (l == ~pos || value(l) == l_False) continue;
        if (litMark[toInt(~l)])
          tautology = true;
        else if (!litMark[toInt(l)])
          size++;
      }
      if (tautology) continue;
      // Two positive and three negative clauses make six pairs, of which at most five may give a
      // non-tautological resolvent.
      if (++count > total || size > elimClauseLimit) {
        withinBounds = false;
        break;
      }
      for (int k = 0; k < pc.size(); k++)
        if (litMark[toInt(pc[k])]) resolvents.push(pc[k]);
      for (int k = 0; k < nc.size(); k++) {
        const Lit l = nc[k];
        if (l != ~pos && value(l) != l_False && !litMark[toInt(l)]) resolvents.push(l);
      }
      resolvents.push(lit_Undef);
    }
    // The marks are cleared before the bounds are acted on, so that a refusal leaves none behind
    // for the next variable.
    for (int k = 0; k < pc.size(); k++) litMark[toInt(pc[k])] = 0;
    if (!withinBounds) return false;
  }

  // The decision flag is saved before setDecisionVar() clears it below; `end` is filled in once
  // the clauses are copied.
  EliminatedVar entry{v, elimLits.size(), 0, decision[v] != 0, true};
  for (int i = 0; i < total; i++) {
    const Clause& c = ca[pivotClauses[i]];
    const Lit pivot = i < nPos ? pos : ~pos;
    // The pivot goes first because extendModel() takes the first literal of a stored clause as the
    // one to make true.
    elimLits.push(pivot);
    for (int k = 0; k < c.size(); k++)
      if (c[k] != pivot) elimLits.push(c[k]);
    elimLits.push(lit_Undef);
  }
  entry.end = elimLits.size();
  elimEntry[v] = elimVars.size();
  elimVars.push(entry);
  for (int i = 0; i < total; i++) removeClause(pivotClauses[i]);
  eliminated[v] = 1;
  setDecisionVar(v, false);
  nbEliminated++;
  addResolvents();
  return true;
}

// Adds the clauses in `resolvents` as problem clauses, to the occurrence
// lists too; units are propagated at once.
void Solver::addResolvents() {
  vec<Lit>& lits = resolventLits;
  // The inner loop stops on the lit_Undef that ends a resolvent, and the outer increment steps
  // over it.
  for (int i = 0; i < resolvents.size() && ok; i++) {
    lits.clear();
    bool sat = false;
    for (; resolvents[i] != lit_Undef; i++) {
      // Values are read afresh, since a unit added earlier in this loop may have fixed more
      // literals: after the resolvent (a), the resolvent (~a b) shrinks to the unit b.
      const lbool v = value(resolvents[i]);
      if (v == l_True) sat = true;
      if (v == l_Undef) lits.push(resolvents[i]);
    }
    if (sat) continue;
    if (lits.size() == 0) {
      ok = false;
    } else if (lits.size() == 1) {
      uncheckedEnqueue(lits[0]);
      if (propagate() != CRef_Undef) ok = false;
    } else {
      const CRef cr = ca.alloc(lits, false);
      clauses.push(cr);
      attachClause(cr);
      // Later eliminations of the same pass find their clauses through these lists, so a new
      // clause must be entered under each literal.
      for (int k = 0; k < lits.size(); k++) occurs[toInt(lits[k])].push(cr);
    }
  }
}

// Restores the eliminated variables of `lits`, and every eliminated variable
// their clauses name, then adds those clauses back.
void Solver::restoreVars(const Lit* lits, int n) {
  assert(decisionLevel() == 0);
  restoreQueue.clear();
  for (int i = 0; i < n; i++)
    if (eliminated[var(lits[i])]) restoreQueue.push(var(lits[i]));
  if (restoreQueue.size() == 0) return;
  vec<Lit> pending;
  while (restoreQueue.size() > 0) {
    const Var v = restoreQueue.last();
    restoreQueue.pop();
    // A variable can be queued several times, once for each stored literal that names it; only the
    // first visit restores it.
    if (!eliminated[v]) continue;
    EliminatedVar& e = elimVars[elimEntry[v]];
    e.active = false;
    eliminated[v] = 0;
    nbRestored++;
    setDecisionVar(v, e.decision);
    for (int k = e.begin; k < e.end; k++) {
      const Lit l = elimLits[k];
      pending.push(l);
      if (l != lit_Undef && eliminated[var(l)]) restoreQueue.push(var(l));
    }
  }
  // Only restored records at the end are cut off, which keeps the positions in elimEntry and the
  // offsets of the others valid. With records A, B, C, restoring B leaves it inactive in place;
  // restoring C later drops both.
  while (elimVars.size() > 0 && !elimVars.last().active) {
    elimLits.shrink(elimLits.size() - elimVars.last().begin);
    elimVars.pop();
  }
  // Adding waits until the queue is empty, so that no clause put back names a variable still
  // eliminated.
  vec<Lit> clause;
  for (int i = 0; i < pending.size() && ok; i++) {
    clause.clear();
    for (; pending[i] != lit_Undef; i++) clause.push(pending[i]);
    addProblemClause(clause);
  }
}

// Gives the eliminated variables values, latest elimination first, so that
// each clause of the stack holds: an unsatisfied one has its pivot set true.
void Solver::extendModel() {
  // The order matters: a record's clauses may name variables eliminated later, whose values must
  // be settled first.
  for (int i = elimVars.size() - 1; i >= 0; i--) {
    const EliminatedVar& e = elimVars[i];
    if (!e.active) continue;
    if (model[e.v] == l_Undef) model[e.v] = l_False;
    for (int k = e.begin; k < e.end; k++) {
      const Lit pivot = elimLits[k];
      bool sat = false;
      for (; elimLits[k] != lit_Undef; k++) sat = sat || modelValue(elimLits[k]) == l_True;
      // Making the pivot true cannot break a clause of the opposite sign: if (v a) needs v because
      // a is false, the resolvent (a b) already makes b true, which satisfies (~v b).
      if (!sat) model[var(pivot)] = lbool(!sign(pivot));
    }
  }
}

}  // namespace Kestrel
