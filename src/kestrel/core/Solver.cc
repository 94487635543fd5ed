// Solver construction from the option table, variable creation, clause
// addition, the inert parallel hooks, proof output and DIMACS export.
#include "core/Solver.h"

#include <cmath>
#include <cstdlib>

#include "mtl/Sort.h"

namespace Kestrel {

//--------------------------------------------------------------------------
// Construction

Solver::Solver(const SolverOptions& options)
    : verbosity(0),
      verbEveryConflicts(10000),
      certifiedOutput(nullptr),
      certifiedUNSAT(false),
      vbyte(false),
      useUnaryWatched(false),
      promoteOneWatchedClause(true),
      solves(0),
      starts(0),
      decisions(0),
      propagations(0),
      conflicts(0),
      conflictsRestarts(0),
      curRestart(1),
      newDescent(false),
      randomDescentAssignments(0),
      ok(true),
      cla_inc(1),
      var_inc(1),
      watches(WatcherDeleted(ca)),
      watchesBin(WatcherDeleted(ca)),
      unaryWatches(WatcherDeleted(ca)),
      qhead(0),
      simpDB_assigns(-1),
      simpDB_props(0),
      order_heap(VarOrderLt(activity)),
      progress_estimate(0),
      remove_satisfied(true),
      sumLBD(0),
      lastLearntClause(CRef_Undef),
      MYFLAG(0),
      conflict_budget(-1),
      propagation_budget(-1),
      asynch_interrupt(false),
      incremental(1),
      totalTime4Sat(0),
      totalTime4Unsat(0),
      nbSatCalls(0),
      nbUnsatCalls(0) {
  // isSelector() tests v > nbVarsInitialFormula, so the largest int keeps every variable from
  // counting as a selector, even though incremental starts at 1.
  nbVarsInitialFormula = INT32_MAX;
  constructedWith = options;
  // Must run before the next three lines, which read firstReduceDB and the two queue sizes that it
  // fills in.
  initFromOptions(options);
  nbclausesbeforereduce = firstReduceDB;
  trailQueue.initSize(static_cast<int>(sizeTrailQueue));
  lbdQueue.initSize(static_cast<int>(sizeLBDQueue));
  // The counters must exist before the first newVar(), because setDecisionVar() updates
  // stats[dec_vars].
  stats.growTo(coreStatsCount, 0);
}

void Solver::initFromOptions(const SolverOptions& o) {
  K = o.K;
  R = o.R;
  sizeLBDQueue = static_cast<int32_t>(o.szLBDQueue);
  sizeTrailQueue = static_cast<int32_t>(o.szTrailQueue);
  firstReduceDB = o.firstReduceDB;
  tierkeepStrategy = o.tierkeep;
  // With tierkeepStrategy on, both increments are forced to 0 whatever the options say; the flag
  // therefore has to be assigned first.
  incReduceDB = tierkeepStrategy ? 0 : static_cast<int32_t>(o.incReduceDB);
  specialIncReduceDB = tierkeepStrategy ? 0 : static_cast<int32_t>(o.specialIncReduceDB);
  lbLBDFrozenClause = static_cast<int32_t>(o.minLBDFrozenClause);
  coLBDBound = static_cast<int32_t>(o.co);
  lbSizeMinimizingClause = o.minSizeMinimizingClause;
  lbLBDMinimizingClause = static_cast<int32_t>(o.minLBDMinimizingClause);
  bumpingReasons = o.bumpReasons;
  bumpReasonsSize = o.bumpReasonsSize;
  var_decay = o.varDecay;
  max_var_decay = o.maxVarDecay;
  clause_decay = o.claDecay;
  random_var_freq = o.rndFreq;
  random_seed = o.rndSeed;
  ccmin_mode = o.ccminMode;
  phase_saving = o.phaseSaving;
  rnd_pol = false;
  rnd_init_act = o.rndInit;
  randomizeFirstDescent = false;
  garbage_frac = o.gcFrac;
  glureduce = o.gr;
  restart_inc = static_cast<unsigned int>(static_cast<double>(o.rinc));
  luby_restart = o.luby;
  adaptStrategies = o.adapt;
  luby_restart_factor = static_cast<int32_t>(o.lubyFactor);
  randomize_on_restarts = static_cast<int32_t>(o.phaseRestart) != 0;
  fixed_randomize_on_restarts = o.fixPhasRest;
  forceUnsatOnNewDescent = o.forceunsat;
  modeSwitching = o.stable;
  modeLength = static_cast<int32_t>(o.modeInit);
  modeGrowth = o.modeGrowth;
  stableRestartUnit = o.stableRestart;
  useTargetPhases = o.target;
  rephasing = o.rephase;
  rephaseInterval = o.rephaseInt;
  walking = o.walk;
  walkEffort = o.walkEffort;
  threeTiers = o.tiers;
  tier1Glue = static_cast<int32_t>(o.tier1);
  tier2Glue = static_cast<int32_t>(o.tier2);
  vivifying = o.vivify;
  vivifyEffort = o.vivifyEffort;
  chronoBacktracking = o.chrono;
  chronoLevels = o.chronoLevels;
  subsuming = o.subsume;
  eliminating = o.elim;
  probing = o.probe;
  inprocessInterval = o.inprocessInt;
  inprocessEffort = o.inprocessEffort;
  elimOccLimit = o.elimOcc;
  elimClauseLimit = o.elimSize;
  // These three thresholds are absolute conflict counts. As conflicts starts at 0, the first one
  // equals the plain interval: an interval of 5000 is due at conflict 5000.
  inprocessAt = static_cast<uint64_t>(inprocessInterval);
  modeSwitchAt = static_cast<uint64_t>(modeLength);
  rephaseAt = static_cast<uint64_t>(rephaseInterval);
}

// A copy holds the same settings and clause database with fresh counters.
Solver::Solver(const Solver& s) : Solver(s.constructedWith) {
  // The settings are the ones the original was constructed with (its
  // options table); what follows copies the formula.
  verbosity = s.verbosity;
  nbVarsInitialFormula = s.nbVarsInitialFormula;

  // Variables are created in index order, so each gets the same number as in s and literals can be
  // copied without renaming. newVar() also stores the sign as initialPhase, so the copy's original
  // phase is the phase s had saved at this moment.
  for (Var v = 0; v < s.nVars(); v++) {
    newVar(s.polarity[v], s.decision[v]);
    activity[v] = s.activity[v];
  }
  if (!s.ok) {
    ok = false;
    return;
  }
  // trail_lim[0] is the trail length when the first decision level was opened. With 9 literals on
  // the trail and trail_lim[0] == 4, the first 4 are copied as facts; with no open level the whole
  // trail is.
  int level0 = s.trail_lim.size() == 0 ? s.trail.size() : s.trail_lim[0];
  for (int i = 0; i < level0 && ok; i++) addClause(s.trail[i]);
  // Clauses are copied with level-0 facts applied, so every copy is watchable.
  vec<Lit> lits;
  // `into` is null for problem clauses because addClause_() itself pushes them onto clauses. Each
  // list stops early once ok turns false, which a unit clause can cause through propagation.
  auto copyList = [&](const vec<CRef>& list, bool asLearnt, vec<CRef>* into) {
    for (int i = 0; i < list.size() && ok; i++) {
      const Clause& c = s.ca[list[i]];
      lits.clear();
      bool sat = false;
      for (int k = 0; k < c.size(); k++) {
        // value() asks this solver, not s, so facts that the copy has derived by itself while
        // adding earlier clauses count too. With b false, (a b c) is copied as (a c).
        if (value(c[k]) == l_True) sat = true;
        if (value(c[k]) == l_Undef) lits.push(c[k]);
      }
      if (sat) continue;
      // A learnt clause cut to one literal or none cannot be watched by two literals. addClause_()
      // turns the former into a propagated fact and the latter into ok = false.
      if (!asLearnt || lits.size() < 2) {
        addClause_(lits);
        continue;
      }
      // c lives in the arena of s, so growing this arena cannot move it, and its LBD and activity
      // can still be read below.
      CRef cr = ca.alloc(lits, c.learnt());
      if (c.learnt()) {
        ca[cr].setLBD(c.lbd());
        ca[cr].activity() = c.activity();
      }
      into->push(cr);
      attachClause(cr);
    }
  };
  copyList(s.clauses, false, nullptr);
  copyList(s.learnts, true, &learnts);
  copyList(s.permanentLearnts, true, &permanentLearnts);
  // The eliminated variables stay eliminated in the copy, with their stack.
  for (Var v = 0; v < s.nVars(); v++) {
    // The elimination state comes after the clauses on purpose: while elimVars is empty,
    // addClause_() skips restoreVars(), so copying a clause brings no variable back.
    frozen[v] = s.frozen[v];
    eliminated[v] = s.eliminated[v];
    elimEntry[v] = s.elimEntry[v];
  }
  s.elimVars.copyTo(elimVars);
  s.elimLits.copyTo(elimLits);
  // The copy is built whole, then asks the same callback.
  setTerminate(s.terminate_state, s.terminate_callback);
}

Solver::~Solver() {}

//--------------------------------------------------------------------------
// Variables and clauses

Var Solver::newVar(bool sign, bool dvar) {
  if (interruptRequested()) throw Interrupted();
  // nVars() is the size of vardata, so the index is taken before the pushes. The per-variable
  // vectors below grow in step, and one left out would be indexed past its end by v.
  int v = nVars();
  watches.init(mkLit(v, false));
  watches.init(mkLit(v, true));
  watchesBin.init(mkLit(v, false));
  watchesBin.init(mkLit(v, true));
  // While no clause is one-watched these lists stay empty, and oneWatchedListsExist() relies on
  // that emptiness as its test.
  if (oneWatchedListsExist()) unaryWatches.init(mkLit(v, true));
  assigns.push(l_Undef);
  vardata.push(mkVarData(CRef_Undef, 0));
  // Random start activities stay below 0.00001, so they only break ties: the initial bump of 1
  // outweighs them. Each draw advances random_seed, so the order of creation decides the values.
  activity.push(rnd_init_act ? drand(random_seed) * 0.00001 : 0);
  seen.push(0);
  permDiff.push(0);
  polarity.push(sign);
  targetPhase.push(phaseNone);
  bestPhase.push(phaseNone);
  initialPhase.push(sign);
  callerPhase.push(phaseNone);
  forceUNSAT.push(0);
  frozen.push(0);
  eliminated.push(0);
  elimEntry.push(-1);
  decision.push();
  // uncheckedEnqueue() uses push_(), which relies on room being there already. A variable is on
  // the trail at most once, so v + 1 slots are enough.
  trail.capacity(v + 1);
  // Comes after the pushes because it reads decision[v] and may insert v into the heap, whose
  // ordering reads activity[v].
  setDecisionVar(v, dvar);
  return v;
}

// `vars` is the total wanted, not an addition, so a total already reached returns at once.
void Solver::reserveVars(int vars) {
  if (vars <= nVars()) return;
  assigns.capacity(vars);
  vardata.capacity(vars);
  activity.capacity(vars);
  seen.capacity(vars);
  permDiff.capacity(vars);
  polarity.capacity(vars);
  targetPhase.capacity(vars);
  bestPhase.capacity(vars);
  initialPhase.capacity(vars);
  callerPhase.capacity(vars);
  forceUNSAT.capacity(vars);
  frozen.capacity(vars);
  eliminated.capacity(vars);
  elimEntry.capacity(vars);
  decision.capacity(vars);
  trail.capacity(vars);
  order_heap.heap.capacity(vars);
  order_heap.indices.capacity(vars);
  // Watch lists are indexed by literal, two for each variable: 1000 variables need 2000 lists and
  // as many dirty flags.
  auto reserveLits = [vars](auto& lists) {
    lists.occs.capacity(2 * vars);
    lists.dirty.capacity(2 * vars);
  };
  reserveLits(watches);
  reserveLits(watchesBin);
  if (oneWatchedListsExist()) reserveLits(unaryWatches);  // else sized on first use
}

void Solver::reserveClauses(int count, int64_t literals) {
  if (count <= 0) return;
  // The need is the current arena, one clause header per new clause and one word per literal,
  // summed in 64 bits so that it cannot wrap before the 32-bit limit is tested.
  uint64_t words = static_cast<uint64_t>(ca.size()) + ClauseAllocator::wordSize(0, 0) * static_cast<uint64_t>(count) +
                   static_cast<uint64_t>(literals);
  if (words >= UINT32_MAX) return;  // the arena's own growth reports what cannot be had
  ca.capacity(static_cast<uint32_t>(words));
  // The test subtracts because clauses.size() + count could itself overflow an int.
  if (clauses.size() <= INT32_MAX - count) clauses.capacity(clauses.size() + count);
}

void Solver::setDecisionVar(Var v, bool b) {
  // Only a real change of the flag moves the counter, so repeated calls with the same value are
  // harmless. nFreeVars() depends on this count.
  if (b && !decision[v])
    stats[dec_vars]++;
  else if (!b && decision[v])
    stats[dec_vars]--;
  decision[v] = b;
  // Inserts v only if it is now a decision variable and not yet in the heap. Clearing the flag
  // does not take v out of the heap.
  insertVarOrder(v);
}

bool Solver::addClause_(vec<Lit>& ps) {
  if (interruptRequested()) throw Interrupted();
  // Literals false now are dropped from the clause for good, which is sound only if those values
  // can never be undone.
  assert(decisionLevel() == 0);
  if (!ok) return false;
  if (elimVars.size() > 0) restoreVars(ps.data, ps.size());
  return addProblemClause(ps);
}

bool Solver::addProblemClause(vec<Lit>& ps) {
  if (!ok) return false;
  // Sorting puts equal literals side by side and p next to ~p, so the loop below finds duplicates
  // and tautologies by comparing with the last kept literal alone.
  sort(ps);

  vec<Lit> oc;
  if (certifiedUNSAT) ps.copyTo(oc);

  Lit p;
  int i, j;
  // i reads and j writes in the same vector. For (x2 x2 x5) with x5 false, the second x2 and x5
  // are skipped, so i ends at 3, j at 1, and shrink(2) leaves (x2).
  for (i = j = 0, p = lit_Undef; i < ps.size(); i++) {
    assert(var(ps[i]) >= 0 && var(ps[i]) < nVars());
    // A satisfied or tautological clause is not stored and still counts as success; ps is then
    // left partly rewritten.
    if (value(ps[i]) == l_True || ps[i] == ~p)
      return true;
    else if (value(ps[i]) != l_False && ps[i] != p)
      ps[j++] = p = ps[i];
  }
  ps.shrink(i - j);

  // The shortened clause is written before the original is deleted, since a checker needs the
  // original to derive the shorter one.
  if (certifiedUNSAT && i != j) {
    writeProofClause(ps, false);
    writeProofClause(oc, true);
  }

  if (ps.size() == 0) return ok = false;
  // A unit is kept as a trail fact, not as a clause. Its literal is unassigned here, as the loop
  // dropped assigned ones, which uncheckedEnqueue() requires. A conflict in propagation refutes
  // the whole formula.
  if (ps.size() == 1) {
    uncheckedEnqueue(ps[0]);
    return ok = (propagate() == CRef_Undef);
  }
  CRef cr = ca.alloc(ps, false);
  clauses.push(cr);
  attachClause(cr);
  return true;
}

//--------------------------------------------------------------------------
// Parallel hooks: nothing to share in a single solver

void Solver::parallelImportClauseDuringConflictAnalysis(Clause&, CRef) {}
bool Solver::parallelImportClauses() { return false; }
void Solver::parallelImportUnaryClauses() {}
void Solver::parallelExportUnaryClause(Lit) {}
void Solver::parallelExportClauseDuringSearch(Clause&) {}
bool Solver::parallelJobIsFinished() { return false; }
bool Solver::panicModeIsEnabled() { return false; }

//--------------------------------------------------------------------------
// Proof output (DRAT, text or binary)

void Solver::write_char(unsigned char ch) {
  // A failure only sets a flag that later successful writes do not clear, so output continues and
  // the solve can report it at its end.
  if (std::putc(ch, certifiedOutput) == EOF) proofWriteFailed = true;
}

void Solver::write_lit(int n) {
  // Writes seven bits per byte, lowest first, with the top bit set on all but the last. 300 gives
  // 172 (128 + 44) and then 2.
  for (; n > 127; n >>= 7) write_char(static_cast<unsigned char>(128 | (n & 127)));
  write_char(static_cast<unsigned char>(n));
}

void Solver::writeProofClause(const vec<Lit>& lits, bool deletion) {
  if (vbyte) {
    write_char(deletion ? 'd' : 'a');
    // Variable 0 becomes 2 when positive and 3 when negated, so no literal encodes to 0, which
    // ends the clause.
    for (int i = 0; i < lits.size(); i++) write_lit(2 * (var(lits[i]) + 1) + sign(lits[i]));
    write_lit(0);
  } else {
    if (deletion && std::fprintf(certifiedOutput, "d ") < 0) proofWriteFailed = true;
    // The factor is 1 for a positive literal and -1 for a negated one: variable 4 prints as 5 or
    // -5.
    for (int i = 0; i < lits.size(); i++)
      if (std::fprintf(certifiedOutput, "%i ", (var(lits[i]) + 1) * (-2 * sign(lits[i]) + 1)) < 0)
        proofWriteFailed = true;
    if (std::fprintf(certifiedOutput, "0\n") < 0) proofWriteFailed = true;
  }
}

void Solver::writeProofClause(const Clause& c, bool deletion) {
  vec<Lit> lits;
  for (int i = 0; i < c.size(); i++) lits.push(c[i]);
  writeProofClause(lits, deletion);
}

//--------------------------------------------------------------------------
// Modes and reports that no caller here relies on

void Solver::setIncrementalMode() { throw SolverError(kNoIncrementalMode); }

void Solver::printIncrementalStats() {
  // Each line starts with c, the DIMACS comment mark, so the report can share standard output with
  // solver results.
  std::printf("c---------- Kestrel Stats -------------------------\n");
  std::printf("c restarts              : %llu\n", static_cast<unsigned long long>(starts));
  std::printf("c nb ReduceDB           : %llu\n", static_cast<unsigned long long>(stats[nbReduceDB]));
  std::printf("c nb removed Clauses    : %llu\n", static_cast<unsigned long long>(stats[nbRemovedClauses]));
  std::printf("c nb learnts DL2        : %llu\n", static_cast<unsigned long long>(stats[nbDL2]));
  std::printf("c nb learnts size 2     : %llu\n", static_cast<unsigned long long>(stats[nbBin]));
  std::printf("c nb learnts size 1     : %llu\n", static_cast<unsigned long long>(stats[nbUn]));
  std::printf("c conflicts             : %llu\n", static_cast<unsigned long long>(conflicts));
  std::printf("c decisions             : %llu\n", static_cast<unsigned long long>(decisions));
  std::printf("c propagations          : %llu\n", static_cast<unsigned long long>(propagations));
  std::printf("c SAT Calls             : %d in %g seconds\n", nbSatCalls, totalTime4Sat);
  std::printf("c UNSAT Calls           : %d in %g seconds\n", nbUnsatCalls, totalTime4Unsat);
  std::printf("c---------- Kestrel Stats -------------------------\n");
  std::fflush(stdout);
}

//--------------------------------------------------------------------------
// DIMACS export of the current clause set (level-0 facts applied)

void Solver::toDimacs(FILE* f, const vec<Lit>& assumps) {
  // A refuted solver may no longer hold the clauses that show it, so the smallest contradiction, x
  // and not x, is written and the assumptions are ignored.
  if (!ok) {
    std::fprintf(f, "p cnf 1 2\n1 0\n-1 0\n");
    return;
  }
  // The header precedes the clauses, so they are counted first, with the same satisfied() test as
  // the writing loop. Two assumptions, 5 unsatisfied clauses out of 7 and 3 facts give 10.
  int cnt = assumps.size();
  for (int i = 0; i < clauses.size(); i++)
    if (!satisfied(ca[clauses[i]])) cnt++;
  int level0 = trail_lim.size() == 0 ? trail.size() : trail_lim[0];
  cnt += level0;
  std::fprintf(f, "p cnf %d %d\n", nVars(), cnt);
  // The facts must appear as units, because the clauses below are written without the literals and
  // clauses that these facts settle.
  for (int i = 0; i < level0; i++) std::fprintf(f, "%s%d 0\n", sign(trail[i]) ? "-" : "", var(trail[i]) + 1);
  for (int i = 0; i < assumps.size(); i++)
    std::fprintf(f, "%s%d 0\n", sign(assumps[i]) ? "-" : "", var(assumps[i]) + 1);
  // Learnt clauses are left out; they follow from the problem clauses and do not change
  // satisfiability.
  for (int i = 0; i < clauses.size(); i++) {
    const Clause& c = ca[clauses[i]];
    if (satisfied(c)) continue;
    for (int k = 0; k < c.size(); k++)
      if (value(c[k]) != l_False) std::fprintf(f, "%s%d ", sign(c[k]) ? "-" : "", var(c[k]) + 1);
    std::fprintf(f, "0\n");
  }
}

void Solver::toDimacs(const char* file, const vec<Lit>& assumps) {
  FILE* f = std::fopen(file, "w");
  if (f == nullptr) throw SolverError(std::string("could not open file ") + file);
  toDimacs(f, assumps);
  std::fclose(f);
}

}  // namespace Kestrel
