// The CDCL loop: solving under assumptions and budgets, search with LBD
// restarts and restart blocking, decisions, learnt-clause reduction and the
// one-time strategy adaptation.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Solver.h"
#include "mtl/Sort.h"

namespace Kestrel {

namespace {

// Conflict count at which the strategy is adapted once, and the figures that
// choose the new strategy there.
constexpr uint64_t adaptAtConflict = 100000;
// The ratio is held in a float, and the float nearest to 1.2 lies slightly above the double 1.2.
// At 100000 conflicts, exactly 120000 decisions therefore fail the "at most" test, while 119999
// pass it.
constexpr double fewDecisionsPerConflict = 1.2;  // compared with a single-precision ratio
constexpr uint64_t fewConflictsWithoutDecision = 30000;
constexpr uint64_t manyConflictsWithoutDecision = 54400;
constexpr uint64_t manyGlueClauses = 20000;
// Restart blocking applies after this many conflicts.
constexpr uint64_t blockRestartsAfter = 10000;
// The variable decay rises by this step every `varDecayPeriod` conflicts.
constexpr uint64_t varDecayPeriod = 5000;
constexpr double varDecayStep = 0.01;

// Learnt-clause orders for reduction: the first elements are the best
// candidates for deletion. Two-literal clauses sort last; the others go by
// glue first (when `byLBD`), then by activity.
template <bool byLBD>
struct reduceOrder {
  ClauseAllocator& ca;
  explicit reduceOrder(ClauseAllocator& ca_) : ca(ca_) {}
  // Returns true when x should be deleted before y. With byLBD, a clause of LBD 7 sorts ahead of
  // one of LBD 3, and equal LBDs fall back to the lower activity.
  bool operator()(CRef x, CRef y) {
    const Clause& cx = ca[x];
    const Clause& cy = ca[y];
    if (cx.size() > 2 && cy.size() == 2) return true;
    if (cy.size() > 2 && cx.size() == 2) return false;
    // Two-literal clauses count as equal to each other. Answering false both ways keeps this a
    // strict ordering, which the sort depends on.
    if (cx.size() == 2 && cy.size() == 2) return false;
    if (byLBD) {
      if (cx.lbd() > cy.lbd()) return true;
      if (cx.lbd() < cy.lbd()) return false;
    }
    return cx.activity() < cy.activity();
  }
};

}  // namespace

// Returns y raised to the exponent at position x (from 0) of the Luby sequence. For y = 2 the
// values run 1, 1, 2, 1, 1, 2, 4.
double luby(double y, int x) {
  int size, seq;
  // Finds the smallest complete block, of length 1, 3, 7 and so on, that contains position x; seq
  // is the exponent at the end of that block.
  for (size = 1, seq = 0; size < x + 1; seq++, size = 2 * size + 1) {
  }
  // Steps into the half-size block that holds x until x is the last position of its block. For x =
  // 3, size 7 shrinks to 3 with x = 0, then to 1, so seq drops from 2 to 0 and the result is 1.
  while (size - 1 != x) {
    size = (size - 1) >> 1;
    seq--;
    x = x % size;
  }
  return std::pow(y, seq);
}

// Weights the assignments of level i by (1/nVars)^i, so level-0 facts dominate. With 10 variables,
// 4 assigned at level 0 and 3 at level 1, the result is (4 + 0.3) / 10 = 0.43.
double Solver::progressEstimate() const {
  double progress = 0;
  double F = 1.0 / nVars();
  for (int i = 0; i <= decisionLevel(); i++) {
    // trail_lim[i] holds the trail size at which level i + 1 began, so level 0 starts at 0 and the
    // current level runs to the end of the trail.
    int beg = i == 0 ? 0 : trail_lim[i - 1];
    int end = i == decisionLevel() ? trail.size() : trail_lim[i];
    progress += std::pow(F, i) * (end - beg);
  }
  return progress / nVars();
}

// Collects the unassigned decision variables first and builds the heap from them in one go, which
// leaves out entries that pickBranchLit would have to discard.
void Solver::rebuildOrderHeap() {
  vec<Var> vs;
  for (Var v = 0; v < nVars(); v++)
    if (decision[v] && value(v) == l_Undef) vs.push(v);
  order_heap.build(vs);
}

//--------------------------------------------------------------------------
// Decisions

Lit Solver::pickBranchLit() {
  Var next = var_Undef;

  // Random decision.
  if ((randomizeFirstDescent && conflicts == 0) || drand(random_seed) < random_var_freq) {
    if (!order_heap.empty()) {
      next = order_heap[irand(random_seed, order_heap.size())];
      if (value(next) == l_Undef && decision[next]) stats[rnd_decisions]++;
    }
  }

  // Activity-based decision.
  while (next == var_Undef || value(next) != l_Undef || !decision[next]) {
    if (order_heap.empty()) {
      next = var_Undef;
      break;
    }
    next = order_heap.removeMin();
  }

  // Phase.
  if (randomize_on_restarts && !fixed_randomize_on_restarts && newDescent && (decisionLevel() % 2 == 0))
    return mkLit(next, (randomDescentAssignments >> (decisionLevel() % 32)) & 1);
  if (fixed_randomize_on_restarts && decisionLevel() < 7)
    return mkLit(next, (randomDescentAssignments >> (decisionLevel() % 32)) & 1);
  if (next == var_Undef) return lit_Undef;
  if (stableMode && useTargetPhases && targetPhase[next] != phaseNone) return mkLit(next, targetPhase[next]);
  if (forceUnsatOnNewDescent && newDescent) {
    signed char forced = static_cast<signed char>(forceUNSAT[next]);
    if (forced != 0) return mkLit(next, forced < 0);
  }
  if (rnd_pol) return mkLit(next, drand(random_seed) < 0.5);
  return mkLit(next, polarity[next]);
}

//--------------------------------------------------------------------------
// Modes and phases

// The first `consistent` literals of the trail were propagated without a
// conflict: keep them as target and best phases when they are the longest
// such trail so far.
void Solver::updateTargetAndBest(int consistent) {
  if (stableMode && useTargetPhases && consistent > targetAssigned) {
    for (int i = 0; i < consistent; i++) targetPhase[var(trail[i])] = static_cast<char>(sign(trail[i]));
    targetAssigned = consistent;
  }
  if (rephasing && consistent > bestAssigned) {
    for (int i = 0; i < consistent; i++) bestPhase[var(trail[i])] = static_cast<char>(sign(trail[i]));
    bestAssigned = consistent;
  }
}

void Solver::switchMode() {
  stableMode = !stableMode;
  modeSwitches++;
  if (!stableMode) modeLength *= modeGrowth;  // a pair of modes is over
  modeSwitchAt = conflicts + static_cast<uint64_t>(modeLength);
  stableRestarts = 0;
  targetAssigned = 0;
  lbdQueue.fastclear();
}

// Called at level 0. The kinds come in the order of `cycle`; the best phase
// comes back between the others.
void Solver::rephase() {
  static constexpr char cycle[] = {'B', 'O', 'B', 'I', 'B', 'R', 'B', 'C'};
  const char kind = cycle[rephaseCount % static_cast<int>(sizeof cycle)];
  rephaseCount++;
  rephaseAt = conflicts + static_cast<uint64_t>(rephaseInterval) * static_cast<uint64_t>(rephaseCount + 1);
  for (Var v = 0; v < nVars(); v++) {
    switch (kind) {
      case 'B':
        if (bestPhase[v] != phaseNone) polarity[v] = bestPhase[v];
        break;
      case 'O':
        polarity[v] = initialPhase[v];
        break;
      case 'I':
        polarity[v] = static_cast<char>(!initialPhase[v]);
        break;
      case 'R':
        polarity[v] = static_cast<char>(drand(random_seed) < 0.5);
        break;
      default:
        if (callerPhase[v] != phaseNone) polarity[v] = callerPhase[v];
        break;
    }
    targetPhase[v] = polarity[v];
  }
  targetAssigned = 0;
  if (kind == 'B') bestAssigned = 0;
  if (walking && stableMode && kind == 'B') walk();
}

//--------------------------------------------------------------------------
// Learnt-clause reduction

// Three tiers: two-literal clauses and glue <= tier1Glue stay; glue <=
// tier2Glue stays while it took part in a conflict since the last reduction;
// of the rest (and unused tier-2 clauses), the half with the worst glue and
// activity goes.
void Solver::reduceDBTiers() {
  stats[nbReduceDB]++;
  reduceCandidates.clear();
  int i, j;
  for (i = j = 0; i < learnts.size(); i++) {
    CRef cr = learnts[i];
    Clause& c = ca[cr];
    const bool wasUsed = c.used();
    c.setUsed(false);
    bool keep = c.size() <= 2 || c.lbd() <= tier1Glue || (c.lbd() <= tier2Glue && wasUsed) || locked(c);
    if (!keep && !c.canBeDel()) {
      c.setCanBeDel(true);
      keep = true;
    }
    if (keep)
      learnts[j++] = cr;
    else
      reduceCandidates.push(cr);
  }
  learnts.shrink(i - j);
  sort(reduceCandidates, reduceOrder<true>(ca));
  const int limit = reduceCandidates.size() / 2;
  for (int k = 0; k < reduceCandidates.size(); k++) {
    if (k < limit) {
      removeClause(reduceCandidates[k]);
      stats[nbRemovedClauses]++;
    } else {
      learnts.push(reduceCandidates[k]);
    }
  }
  checkGarbage();
}

void Solver::reduceDB() {
  vivifyPending = vivifying;
  if (threeTiers && !tierkeepStrategy) {
    reduceDBTiers();
    return;
  }
  int i, j;
  stats[nbReduceDB]++;
  if (tierkeepStrategy)
    sort(learnts, reduceOrder<false>(ca));
  else {
    sort(learnts, reduceOrder<true>(ca));
    // Many good clauses: postpone the next reduction.
    if (ca[learnts[learnts.size() / 2]].lbd() <= 3) nbclausesbeforereduce += specialIncReduceDB;
    if (ca[learnts.last()].lbd() <= 5) nbclausesbeforereduce += specialIncReduceDB;
  }

  // Delete about half; a protected clause lets another one go in its place.
  int limit = learnts.size() / 2;
  for (i = j = 0; i < learnts.size(); i++) {
    Clause& c = ca[learnts[i]];
    if (c.lbd() > 2 && c.size() > 2 && c.canBeDel() && !locked(c) && (i < limit)) {
      removeClause(learnts[i]);
      stats[nbRemovedClauses]++;
    } else {
      if (!c.canBeDel()) limit++;
      c.setCanBeDel(true);
      learnts[j++] = learnts[i];
    }
  }
  learnts.shrink(i - j);
  checkGarbage();
}

//--------------------------------------------------------------------------
// One-time strategy adaptation

void Solver::adaptSolver() {
  bool adjusted = false;
  bool reinit = false;
  // The rules below are tested in turn and several may apply; where two set the same field, such
  // as var_decay or coLBDBound, the later one wins.
  float decpc = static_cast<float>(decisions) / static_cast<float>(conflicts);
  if (decpc <= fewDecisionsPerConflict) {
    tierkeepStrategy = true;
    coLBDBound = 4;
    glureduce = true;
    adjusted = true;
    firstReduceDB = 2000;
    nbclausesbeforereduce = firstReduceDB;
    // Places the next reduction just ahead of the current conflict count: 100000 / 2000 + 1 = 51,
    // so it comes due at 51 * 2000 = 102000 conflicts.
    curRestart = static_cast<long>(conflicts / nbclausesbeforereduce) + 1;
    incReduceDB = 0;
    reinit = true;
  }
  if (stats[noDecisionConflict] < fewConflictsWithoutDecision) {
    luby_restart = true;
    luby_restart_factor = 100;
    var_decay = 0.999;
    max_var_decay = 0.999;
    adjusted = true;
  }
  if (stats[noDecisionConflict] > manyConflictsWithoutDecision) {
    tierkeepStrategy = true;
    glureduce = true;
    coLBDBound = 3;
    firstReduceDB = 30000;
    var_decay = 0.99;
    max_var_decay = 0.99;
    randomize_on_restarts = true;
    adjusted = true;
  }
  if (stats[nbDL2] - stats[nbBin] > manyGlueClauses) {
    var_decay = 0.91;
    max_var_decay = 0.91;
    adjusted = true;
  }

  if (adjusted) {
    // The restart test divides sumLBD by conflictsRestarts, so the two must be reset together,
    // along with the queue of recent LBDs they are compared with.
    lbdQueue.fastclear();
    sumLBD = 0;
    conflictsRestarts = 0;
  }

  if (tierkeepStrategy) {
    int i, j;
    // Moves clauses within the LBD bound to permanentLearnts, out of reach of reduceDB. This has
    // to come before the reinit step, which deletes whatever is still in learnts.
    for (i = j = 0; i < learnts.size(); i++) {
      if (ca[learnts[i]].lbd() <= coLBDBound)
        permanentLearnts.push(learnts[i]);
      else
        learnts[j++] = learnts[i];
    }
    learnts.shrink(i - j);
  }

  if (reinit) {
    for (int i = 0; i < learnts.size(); i++) removeClause(learnts[i]);
    learnts.shrink(learnts.size());
    checkGarbage();
  }
}

//--------------------------------------------------------------------------
// Search

lbool Solver::search(int nof_conflicts) {
  assert(ok);
  int backtrack_level;
  int conflictC = 0;
  vec<Lit>& learnt_clause = learnt_tmp;
  vec<Lit>& selectors = selectors_tmp;
  unsigned int nblevels, szWithoutSelectors = 0;
  bool blocked = false;
  bool aDecisionWasMade = false;

  starts++;
  for (;;) {
    if (decisionLevel() == 0) {
      parallelImportUnaryClauses();
      if (parallelImportClauses()) return l_False;
    }
    CRef confl = propagate();

    if (confl != CRef_Undef && chronoBacktracking) {
      // The conflict may lie below the current level: analyse it at its own.
      // A clause with one literal there implies it (a one-watched clause,
      // whose watch must stay first, is analysed instead: it is learnt anew).
      int atLevel;
      const int level = conflictLevel(confl, atLevel);
      if (level > 0 && atLevel == 1 && !ca[confl].getOneWatched()) {
        assignMissedImplication(confl, level);
        continue;
      }
      cancelUntil(level);
    }

    if (confl != CRef_Undef) {
      newDescent = false;
      if (parallelJobIsFinished()) return l_Undef;
      if (!aDecisionWasMade) stats[noDecisionConflict]++;

      stats[sumDecisionLevels] += decisionLevel();
      stats[sumTrail] += trail.size();
      conflicts++;
      conflictC++;
      conflictsRestarts++;

      if (conflicts % varDecayPeriod == 0 && var_decay < max_var_decay) var_decay += varDecayStep;

      if (verbosity >= 1 && starts > 0 && conflicts % verbEveryConflicts == 0) {
        std::printf("c | %8d   %7d    %5d | %7d %8d %8d | %5d %8d   %6d %8d | %6.3f %% |\n",
                    static_cast<int>(starts), static_cast<int>(stats[nbstopsrestarts]),
                    static_cast<int>(conflicts / starts),
                    static_cast<int>(stats[dec_vars]) - (trail_lim.size() == 0 ? trail.size() : trail_lim[0]),
                    nClauses(), static_cast<int>(stats[clauses_literals]), static_cast<int>(stats[nbReduceDB]),
                    nLearnts(), static_cast<int>(stats[nbDL2]), static_cast<int>(stats[nbRemovedClauses]),
                    progressEstimate() * 100);
      }
      if (decisionLevel() == 0) return l_False;

      // A stop request ends the search here; the conflict is simply dropped.
      if (interruptRequested()) return l_Undef;

      if (adaptStrategies && conflicts == adaptAtConflict) {
        cancelUntil(0);
        adaptSolver();
        adaptStrategies = false;
        return l_Undef;
      }

      trailQueue.push(trail.size());
      // Block the restart while the trail is much deeper than usual.
      if (conflictsRestarts > blockRestartsAfter && lbdQueue.isvalid() &&
          trail.size() > R * trailQueue.getavg()) {
        lbdQueue.fastclear();
        stats[nbstopsrestarts]++;
        if (!blocked) {
          stats[lastblockatrestart] = starts;
          stats[nbstopsrestartssame]++;
          blocked = true;
        }
      }

      learnt_clause.clear();
      selectors.clear();
      analyze(confl, learnt_clause, selectors, backtrack_level, nblevels, szWithoutSelectors);

      lbdQueue.push(nblevels);
      sumLBD += nblevels;

      updateTargetAndBest(trail_lim[decisionLevel() - 1]);
      if (chronoBacktracking && decisionLevel() - backtrack_level > chronoLevels) {
        cancelUntil(decisionLevel() - 1);
        nbChronoBacktracks++;
      } else {
        cancelUntil(backtrack_level);
      }

      if (certifiedUNSAT) writeProofClause(learnt_clause, false);

      if (learnt_clause.size() == 1) {
        uncheckedEnqueue(learnt_clause[0], CRef_Undef, 0);
        stats[nbUn]++;
        parallelExportUnaryClause(learnt_clause[0]);
      } else {
        CRef cr;
        if (tierkeepStrategy && nblevels <= coLBDBound) {
          cr = ca.alloc(learnt_clause, false);
          permanentLearnts.push(cr);
          stats[nbPermanentLearnts]++;
        } else {
          cr = ca.alloc(learnt_clause, true);
          ca[cr].setLBD(nblevels);
          ca[cr].setOneWatched(false);
          learnts.push(cr);
          claBumpActivity(ca[cr]);
        }
        if (nblevels <= 2) stats[nbDL2]++;
        if (learnt_clause.size() == 2) stats[nbBin]++;
        attachClause(cr);
        lastLearntClause = cr;
        parallelExportClauseDuringSearch(ca[cr]);
        uncheckedEnqueue(learnt_clause[0], cr, backtrack_level);
      }
      varDecayActivity();
      claDecayActivity();
      aDecisionWasMade = false;
    } else {
      if (interruptRequested()) return l_Undef;
      // Once this descent has had a conflict, an exhausted budget ends the
      // call before the next decision: restarts may be blocked for long, and
      // a call must not run far past its budget.
      if (conflictC > 0 && !withinBudget()) return l_Undef;

      // Restart: at a mode switch; in stable mode after the Luby count of
      // conflicts; in focused mode when the recent LBDs are worse than the
      // average so far (or by the Luby count, after the adaptation chose it).
      const bool modeDue = modeSwitching && conflicts >= modeSwitchAt;
      if (modeDue || (stableMode && nof_conflicts <= conflictC) ||
          (!stableMode && luby_restart && nof_conflicts <= conflictC) ||
          (!stableMode && !luby_restart && lbdQueue.isvalid() &&
           ((lbdQueue.getavg() * K) > (sumLBD / static_cast<float>(conflictsRestarts))))) {
        updateTargetAndBest(trail.size());
        lbdQueue.fastclear();
        progress_estimate = progressEstimate();
        newDescent = true;
        if (randomize_on_restarts || fixed_randomize_on_restarts)
          randomDescentAssignments = static_cast<uint32_t>(drand(random_seed));
        cancelUntil(0);
        if (modeDue) switchMode();
        if (rephasing && conflicts >= rephaseAt) rephase();
        if (vivifyPending) {
          vivifyPending = false;
          vivify();
          if (!ok) return l_False;
        }
        if (inprocessing() && conflicts >= inprocessAt) {
          inprocess();
          if (!ok) return l_False;
        }
        return l_Undef;
      }

      if (decisionLevel() == 0 && !simplify()) return l_False;

      if ((tierkeepStrategy && !glureduce && learnts.size() > firstReduceDB) ||
          (glureduce && conflicts >= static_cast<unsigned int>(curRestart) *
                                         static_cast<unsigned int>(nbclausesbeforereduce))) {
        if (learnts.size() > 0) {
          curRestart = static_cast<long>(conflicts / static_cast<uint64_t>(nbclausesbeforereduce)) + 1;
          reduceDB();
          if (!panicModeIsEnabled()) nbclausesbeforereduce += incReduceDB;
        }
      }

      lastLearntClause = CRef_Undef;
      Lit next = lit_Undef;
      while (decisionLevel() < assumptions.size()) {
        // Perform user provided assumption.
        Lit p = assumptions[decisionLevel()];
        if (value(p) == l_True) {
          newDecisionLevel();  // dummy level keeps levels and assumption indices aligned
        } else if (value(p) == l_False) {
          analyzeFinal(~p, conflict);
          return l_False;
        } else {
          next = p;
          break;
        }
      }

      if (next == lit_Undef) {
        decisions++;
        next = pickBranchLit();
        if (next == lit_Undef) return l_True;  // model found
      }

      aDecisionWasMade = true;
      newDecisionLevel();
      uncheckedEnqueue(next);
    }
  }
}

//--------------------------------------------------------------------------
// Solving

lbool Solver::solve_(bool /*do_simp*/, bool /*turn_off_simp*/) {
  if (incremental && certifiedUNSAT) throw SolverError(kProofInIncrementalMode);
  conflict.clear();
  if (!ok) return l_False;
  for (int i = 0; i < assumptions.size(); i++) assert(var(assumptions[i]) >= 0 && var(assumptions[i]) < nVars());

  double curTime = cpuTime();
  solves++;
  if (elimVars.size() > 0) restoreVars(assumptions.data, assumptions.size());
  if (inprocessing() && (clausesAtInprocess < 0 || clauses.size() > clausesAtInprocess + clausesAtInprocess / 10))
    inprocess();
  if (!ok) return l_False;

  lbool status = l_Undef;
  int curr_restarts = 0;
  while (status == l_Undef) {
    const bool stable = stableMode;
    int nof_conflicts = 0;
    if (stable)
      nof_conflicts = static_cast<int>(luby(2, stableRestarts) * stableRestartUnit);
    else if (luby_restart)
      nof_conflicts = static_cast<int>(luby(restart_inc, curr_restarts) * luby_restart_factor);
    status = search(nof_conflicts);
    if (!withinBudget()) break;
    if (stable)
      stableRestarts++;
    else
      curr_restarts++;
  }

  if (certifiedUNSAT && status == l_False) {
    if (vbyte) {
      write_char('a');
      write_char(0);
    } else if (std::fprintf(certifiedOutput, "0\n") < 0) {
      proofWriteFailed = true;
    }
    if (std::fclose(certifiedOutput) != 0) proofWriteFailed = true;
    certifiedOutput = nullptr;
  }

  if (status == l_True) {
    model.clear();
    model.growTo(nVars());
    for (int i = 0; i < nVars(); i++) model[i] = value(i);
    if (elimVars.size() > 0) extendModel();
  } else if (status == l_False && conflict.size() == 0)
    ok = false;

  cancelUntil(0);
  if (proofWriteFailed) {
    proofWriteFailed = false;
    throw SolverError(kProofWriteFailed);
  }

  double finalTime = cpuTime();
  if (status == l_True) {
    nbSatCalls++;
    totalTime4Sat += (finalTime - curTime);
  }
  if (status == l_False) {
    nbUnsatCalls++;
    totalTime4Unsat += (finalTime - curTime);
  }
  return status;
}

}  // namespace Kestrel
