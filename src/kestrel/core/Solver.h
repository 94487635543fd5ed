// The CDCL SAT solver: clause database with two-watched-literal propagation,
// first-UIP learning with LBD, LBD-driven restarts with blocking, learnt
// clause reduction, and incremental solving under assumptions and budgets.
//
// Stop requests: interrupt() sets an atomic flag (async-signal-safe: it is a
// single lock-free store, so a signal handler may call it). While the flag is
// set, a running solve returns l_Undef within a few thousand propagations,
// and newVar()/addClause_() throw Interrupted before changing any state, so
// that code building a large encoding is unwound at once. clearInterrupt()
// lowers the flag; the solver is then usable as before. setTerminate() gives
// the solver a callback of its owner that is asked at the same points (after
// each conflict, before each decision, at each new variable and clause): a
// non-zero answer acts as interrupt() does for that moment, so that a run
// can stop every solver it owns, also one that is still being built.
//
// `model` holds the model of the last call that answered l_True (extended
// over the eliminated variables); a later call that fails leaves it in place.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/BoundedQueue.h"
#include "core/SolverOptions.h"
#include "core/SolverTypes.h"
#include "core/Walk.h"
#include "mtl/Alg.h"
#include "mtl/Heap.h"
#include "mtl/Vec.h"
#include "utils/System.h"

namespace Kestrel {

// Thrown by newVar() and addClause_() while a stop request is pending.
struct Interrupted {};

// A failed solver operation, with its message: solving with a proof while
// in incremental mode, a proof that could not be written (reported by the
// solve that wrote it, which ends at level 0 as usual), a DIMACS file that
// could not be opened, or a mode this build lacks. The solver stays usable.
class SolverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
inline constexpr const char* kProofInIncrementalMode = "Can not use incremental and certified unsat in the same time";
inline constexpr const char* kProofWriteFailed = "the proof could not be written";
inline constexpr const char* kNoIncrementalMode = "c Trying to set incremental mode, but not compiled properly for this.";

// Objects that can produce a copy of their dynamic type.
class Clone {
 public:
  virtual ~Clone() = default;
  virtual Clone* clone() const = 0;
};

// Indices of Solver::stats.
enum CoreStats {
  sumResSeen,
  sumRes,
  sumTrail,
  nbPromoted,
  originalClausesSeen,
  sumDecisionLevels,
  nbPermanentLearnts,
  nbRemovedClauses,
  nbRemovedUnaryWatchedClauses,
  nbReducedClauses,
  nbDL2,
  nbBin,
  nbUn,
  nbReduceDB,
  rnd_decisions,
  nbstopsrestarts,
  nbstopsrestartssame,
  lastblockatrestart,
  dec_vars,
  clauses_literals,
  learnts_literals,
  max_literals,
  tot_literals,
  noDecisionConflict
};
constexpr int coreStatsCount = noDecisionConflict + 1;

class Solver : public Clone {
 public:
  // A solver with the tunables in `options` (the table defaults when omitted).
  explicit Solver(const SolverOptions& options = SolverOptions());
  // A copy of the formula (variables, activities, clauses, learnt clauses)
  // in a solver with the settings that `s` was constructed with; settings
  // written into `s`'s members since are not carried over.
  Solver(const Solver& s);
  Solver& operator=(const Solver&) = delete;
  ~Solver() override;

  Clone* clone() const override { return new Solver(*this); }

  //------------------------------------------------------------------------
  // Variables and clauses

  // Creates variable nVars(); `sign` true makes its saved phase negative, so
  // its first decision sets it false. Throws Interrupted on a pending stop.
  virtual Var newVar(bool sign = true, bool dvar = true);

  // Capacity hints for a caller that knows the size of what it will add; they
  // change nothing but capacities. reserveVars: room for `vars` variables in
  // all, without growth slack. reserveClauses: room for `clauses` more problem
  // clauses of `literals` literals together; the arena takes at once the
  // capacity its growth rule would reach, keeping that rule's slack for the
  // learnt clauses that follow (an exact fit would make the first of them
  // reallocate the whole arena).
  void reserveVars(int vars);
  void reserveClauses(int clauses, int64_t literals);

  bool addClause(const vec<Lit>& ps);  // copies ps; false once unsatisfiable
  bool addClause(const Lit* lits, int size);  // the same for `size` literals at `lits`
  bool addEmptyClause();
  bool addClause(Lit p);
  bool addClause(Lit p, Lit q);
  bool addClause(Lit p, Lit q, Lit r);
  // Adds the clause in `ps`, which it sorts and shortens in place (level 0
  // only). Throws Interrupted on a pending stop.
  virtual bool addClause_(vec<Lit>& ps);
  // The same without the stop check and without restoring variables: for
  // clauses that name no eliminated variable.
  bool addProblemClause(vec<Lit>& ps);

  //------------------------------------------------------------------------
  // Solving

  bool simplify();
  bool solve(const vec<Lit>& assumps);
  lbool solveLimited(const vec<Lit>& assumps);
  bool solve();
  bool solve(Lit p);
  bool solve(Lit p, Lit q);
  bool solve(Lit p, Lit q, Lit r);
  bool okay() const { return ok; }

  // Writes the clause set, with the assumptions as units, in DIMACS CNF (the
  // clauses of eliminated variables left out: the same satisfiability);
  // the file form throws SolverError when the file cannot be opened.
  void toDimacs(FILE* f, const vec<Lit>& assumps);
  void toDimacs(const char* file, const vec<Lit>& assumps);

  // Selector handling (inert here: no variable counts as a selector).
  int nbVarsInitialFormula;
  void initNbInitialVars(int nb) { nbVarsInitialFormula = nb; }
  bool isIncremental() const { return incremental == 1; }
  // Not built in: throws SolverError.
  void setIncrementalMode();
  void printIncrementalStats();

  //------------------------------------------------------------------------
  // Variable mode and read-out

  void setPolarity(Var v, bool b) { polarity[v] = b; }
  // The value the next decision on v gives it, until the search saves another
  // phase: the saved phase, and no forced phase on the first descent after a
  // restart. Guides the search towards a known assignment; it never changes
  // what is satisfiable.
  // The value is also kept as the caller's phase, which rephasing brings back
  // now and then.
  void setSavedPhase(Var v, bool value) {
    polarity[v] = !value;
    targetPhase[v] = !value;
    callerPhase[v] = !value;
    forceUNSAT[v] = 0;
  }
  void setDecisionVar(Var v, bool b);

  lbool value(Var x) const { return assigns[x]; }
  lbool value(Lit p) const { return assigns[var(p)] ^ sign(p); }
  lbool modelValue(Var x) const { return model[x]; }
  lbool modelValue(Lit p) const { return model[var(p)] ^ sign(p); }
  int nAssigns() const { return trail.size(); }
  int nClauses() const { return clauses.size(); }
  int nLearnts() const { return learnts.size(); }
  int nVars() const { return vardata.size(); }
  int nFreeVars() const {
    return static_cast<int>(stats[dec_vars]) - (trail_lim.size() == 0 ? trail.size() : trail_lim[0]);
  }

  //------------------------------------------------------------------------
  // Budgets and stop requests

  void setConfBudget(int64_t x) { conflict_budget = static_cast<int64_t>(conflicts) + x; }
  void setPropBudget(int64_t x) { propagation_budget = static_cast<int64_t>(propagations) + x; }
  void budgetOff() { conflict_budget = propagation_budget = -1; }
  void interrupt() { asynch_interrupt.store(true, std::memory_order_relaxed); }
  void clearInterrupt() { asynch_interrupt.store(false, std::memory_order_relaxed); }
  // `terminate(state)` is asked whether to stop; null removes the callback.
  void setTerminate(void* state, int (*terminate)(void* state)) {
    terminate_state = state;
    terminate_callback = terminate;
  }
  bool interruptRequested() const {
    return asynch_interrupt.load(std::memory_order_relaxed) ||
           (terminate_callback != nullptr && terminate_callback(terminate_state) != 0);
  }
  bool withinBudget() const;

  //------------------------------------------------------------------------
  // Results

  vec<lbool> model;   // after l_True: one value per variable
  vec<Lit> conflict;  // after l_False under assumptions: negations of the failed assumptions

  //------------------------------------------------------------------------
  // Settings (defaults from the option table)

  int verbosity;
  int verbEveryConflicts;

  double K;
  double R;
  double sizeLBDQueue;
  double sizeTrailQueue;

  int firstReduceDB;
  int incReduceDB;
  int specialIncReduceDB;
  unsigned int lbLBDFrozenClause;
  bool tierkeepStrategy;
  unsigned int coLBDBound;

  int lbSizeMinimizingClause;
  unsigned int lbLBDMinimizingClause;
  // After each conflict, the variables of the reasons of the learnt clause's
  // literals are bumped too (learnt clauses up to `bumpReasonsSize` long).
  bool bumpingReasons;
  int bumpReasonsSize;

  double var_decay;
  double max_var_decay;
  double clause_decay;
  double random_var_freq;
  double random_seed;
  int ccmin_mode;
  int phase_saving;
  bool rnd_pol;
  bool rnd_init_act;
  bool randomizeFirstDescent;
  double garbage_frac;

  FILE* certifiedOutput;
  bool certifiedUNSAT;
  bool vbyte;
  bool proofWriteFailed = false;  // set by a failed write, reported by solve_
  void write_char(unsigned char c);
  void write_lit(int n);
  void writeProofClause(const vec<Lit>& lits, bool deletion);
  void writeProofClause(const Clause& c, bool deletion);

  bool useUnaryWatched;
  bool promoteOneWatchedClause;

  //------------------------------------------------------------------------
  // Statistics

  vec<uint64_t> stats;
  uint64_t solves, starts, decisions, propagations, conflicts, conflictsRestarts;

 public:
  long curRestart;

  bool glureduce;
  unsigned int restart_inc;
  bool luby_restart;
  bool adaptStrategies;
  unsigned int luby_restart_factor;
  bool randomize_on_restarts, fixed_randomize_on_restarts, newDescent;
  unsigned int randomDescentAssignments;
  bool forceUnsatOnNewDescent;

  // Modes: focused (glue restarts with blocking, saved phases) and stable
  // (Luby restarts, target phases) alternate; a pair of modes lasts
  // `modeLength` conflicts each, growing by `modeGrowth` after every pair.
  bool modeSwitching;
  bool stableMode = false;
  double modeLength;
  double modeGrowth;
  uint64_t modeSwitchAt;      // conflict count of the next switch
  int stableRestartUnit;
  int stableRestarts = 0;     // position in the Luby sequence of stable mode
  uint64_t modeSwitches = 0;
  bool useTargetPhases;
  // Rephasing resets the saved phases every `rephaseInterval` * k conflicts
  // (k = 1, 2, ...) to one of: best, original, inverted, random, caller's.
  bool rephasing;
  int rephaseInterval;
  uint64_t rephaseAt;         // conflict count of the next rephasing
  int rephaseCount = 0;
  // With `walking`, in stable mode each rephasing to the best phases ends
  // with a local-search walk from them (Walk.cc), of `walkEffort` times the
  // search's propagations since the last walk; its best assignment becomes
  // the saved and target phases.
  bool walking;
  double walkEffort;
  uint64_t walkPropagationsMark = 0;
  uint64_t nbWalks = 0, nbWalkFlips = 0, nbWalkModels = 0;
  WalkState walkState;
  // Learnt-clause tiers: glue <= tier1Glue kept forever, glue <= tier2Glue
  // kept while used since the last reduction, the rest reduced.
  bool threeTiers;
  unsigned int tier1Glue;
  unsigned int tier2Glue;
  // Vivification of tier-2 and core learnt clauses after each reduction,
  // spending up to `vivifyEffort` times the propagations of the search since
  // the last round.
  bool vivifying;
  double vivifyEffort;
  bool vivifyPending = false;
  uint64_t vivifyPropagationsMark = 0;
  uint64_t nbVivified = 0, nbVivifiedShorter = 0;
  bool savingPhases = true;  // off while vivification assigns trial values
  // Chronological backtracking: after a conflict whose learnt clause would
  // jump back over more than `chronoLevels` levels, only the conflict level
  // is undone; the asserting literal is then assigned out of order, at the
  // lower level of its clause. Levels on the trail are then not monotone:
  // every implied literal carries the highest level of its reason's other
  // literals, backtracking keeps the literals at or below the target level
  // (and propagates them again), and a conflict is analysed at its own level.
  bool chronoBacktracking;
  int chronoLevels;
  bool trailOutOfOrder = false;  // a literal may sit above its level's end of the trail (reset at level 0)
  uint64_t nbChronoBacktracks = 0, nbMissedImplications = 0;

  // Inprocessing at level 0: subsumption and self-subsuming strengthening of
  // the problem and learnt clauses, bounded variable elimination and
  // failed-literal probing. A round
  // runs before a solve whose clause set grew since the last round, and at a
  // restart `inprocessInterval` * k conflicts after the k-th round.
  bool subsuming;
  bool eliminating;
  bool probing;
  int inprocessInterval;
  double inprocessEffort;  // steps per round: this share of the search's propagations since the last
  int elimOccLimit;        // a variable is tried with at most this many clauses containing it
  int elimClauseLimit;     // and kept when a resolvent would be longer than this
  uint64_t inprocessAt;    // conflict count of the next round at a restart
  int inprocessCount = 0;
  int clausesAtInprocess = -1;  // problem clauses after the last round (-1: none yet)
  uint64_t inprocessPropagationsMark = 0;
  uint64_t nbSubsumed = 0, nbStrengthened = 0, nbEliminated = 0, nbRestored = 0;
  uint64_t nbFailedLiterals = 0, nbProbeImplied = 0;

  //------------------------------------------------------------------------
  // Frozen and eliminated variables
  //
  // Elimination resolves a variable away: its clauses leave the clause set
  // for the elimination stack, their resolvents take their place, and the
  // model is extended over the stack after each satisfiable answer, so that
  // it satisfies every clause ever added. A frozen variable is never
  // eliminated, nor is an assumption of the running solve. Naming an
  // eliminated variable again (in a new clause, an assumption or
  // setFrozen(v, true)) first restores it: its clauses come back from the
  // stack, with the variables eliminated after it that they name.
  void setFrozen(Var v, bool b);
  bool isFrozen(Var v) const { return frozen[v] != 0; }
  bool isEliminated(Var v) const { return eliminated[v] != 0; }
  struct EliminatedVar {
    Var v;
    int begin, end;    // its clauses in elimLits[begin, end), each pivot first and ended by lit_Undef
    bool decision;     // its decision flag before elimination
    bool active;       // false once restored
  };
  vec<char> frozen;
  vec<char> eliminated;
  vec<int> elimEntry;  // by variable: its entry in elimVars while eliminated
  vec<EliminatedVar> elimVars;  // in elimination order
  vec<Lit> elimLits;

  //------------------------------------------------------------------------
  // State (public, as plain data, for the layers above and for inspection)

  struct VarOrderLt {
    const vec<double>& activity;
    bool operator()(Var x, Var y) const { return activity[x] > activity[y]; }
    explicit VarOrderLt(const vec<double>& act) : activity(act) {}
  };

  bool ok;  // false once the clause set is known unsatisfiable at level 0

  double cla_inc;
  vec<double> activity;
  double var_inc;
  WatchLists watches;           // clauses of three or more literals
  SlimWatchLists watchesBin;    // two-literal clauses
  SlimWatchLists unaryWatches;  // sized for every literal from the first one-watched clause on
  bool oneWatchedListsExist() const { return unaryWatches.occs.size() > 0; }

  vec<CRef> clauses;
  vec<CRef> learnts;
  vec<CRef> permanentLearnts;
  vec<CRef> unaryWatchedClauses;

  vec<lbool> assigns;
  vec<char> polarity;     // saved phase: 1 = false (the sign of the literal to decide)
  // Phases in the encoding of `polarity`, or phaseNone: the target phase (the
  // trail of the longest conflict-free assignment since the last reset), the
  // best phase (likewise, reset only by rephasing), the phase a variable was
  // created with, and the phase last given by setSavedPhase.
  vec<char> targetPhase;
  vec<char> bestPhase;
  vec<char> initialPhase;
  vec<char> callerPhase;
  static constexpr char phaseNone = 2;
  int targetAssigned = 0;
  int bestAssigned = 0;
  vec<char> forceUNSAT;
  vec<char> decision;
  vec<Lit> trail;
  vec<int> trail_lim;
  vec<VarData> vardata;
  int qhead;
  int simpDB_assigns;
  int64_t simpDB_props;
  vec<Lit> assumptions;  // assumptions of the current call
  Heap<VarOrderLt> order_heap;
  double progress_estimate;
  bool remove_satisfied;

  vec<unsigned int> permDiff;
  vec<Lit> lastDecisionLevel;

  ClauseAllocator ca;

  int nbclausesbeforereduce;
  bqueue<unsigned int> trailQueue, lbdQueue;
  float sumLBD;
  CRef lastLearntClause;

  vec<char> seen;
  vec<Lit> analyze_stack;
  vec<Lit> analyze_toclear;
  vec<Lit> add_tmp;
  vec<Lit> kept_tmp;  // literals that survive a backtrack (out-of-order levels)
  vec<Lit> learnt_tmp, selectors_tmp;  // the search's learnt clause, kept across calls and restarts
  unsigned int MYFLAG;

  int64_t conflict_budget;
  int64_t propagation_budget;
  std::atomic<bool> asynch_interrupt;
  void* terminate_state = nullptr;
  int (*terminate_callback)(void*) = nullptr;
  static_assert(std::atomic<bool>::is_always_lock_free, "stop requests come from signal handlers");

  int incremental;
  double totalTime4Sat, totalTime4Unsat;
  int nbSatCalls, nbUnsatCalls;

  //------------------------------------------------------------------------
  // Internal operations

  void insertVarOrder(Var x);
  Lit pickBranchLit();
  void newDecisionLevel();
  void uncheckedEnqueue(Lit p, CRef from = CRef_Undef);  // at the current level
  void uncheckedEnqueue(Lit p, CRef from, int level);     // at `level`, perhaps below the current one
  int conflictLevel(CRef confl, int& atLevel);
  void assignMissedImplication(CRef confl, int level);
  bool enqueue(Lit p, CRef from = CRef_Undef);
  CRef propagate();
  CRef propagateUnaryWatches(Lit p);
  void cancelUntil(int level);
  void analyze(CRef confl, vec<Lit>& out_learnt, vec<Lit>& selectors, int& out_btlevel, unsigned int& nblevels,
               unsigned int& szWithoutSelectors);
  void analyzeFinal(Lit p, vec<Lit>& out_conflict);
  bool litRedundant(Lit p, uint32_t abstract_levels);
  lbool search(int nof_conflicts);
  virtual lbool solve_(bool do_simp = true, bool turn_off_simp = false);
  virtual void reduceDB();
  void removeSatisfied(vec<CRef>& cs);
  void rebuildOrderHeap();
  void adaptSolver();
  void updateTargetAndBest(int consistent);
  void switchMode();
  void rephase();
  void walk();
  void reduceDBTiers();
  vec<CRef> reduceCandidates;
  void vivify();
  vec<Lit> vivifyLits;
  void inprocess();
  void subsume(uint64_t& steps, uint64_t limit);
  void eliminate(uint64_t& steps, uint64_t limit);
  bool eliminateVar(Var v, uint64_t& steps);
  void strengthen(CRef cr, Lit drop);
  void addResolvents();
  void restoreVars(const Lit* lits, int n);
  void extendModel();
  void buildOccurrences(bool withLearnts, int maxSize);
  void compactClauseLists();
  vec<vec<CRef>> occurs;     // by literal, during a round
  vec<CRef> inprocessCands;
  vec<char> litMark;         // by literal
  vec<Lit> resolvents;       // clauses ended by lit_Undef
  vec<CRef> pivotClauses;
  void probe(uint64_t limit);
  bool probeLiteral(Lit l, bool record);
  void addLevelZeroFact(Lit p);
  bool inprocessing() const { return subsuming || eliminating || probing; }
  vec<Lit> probeImplied;
  vec<Lit> probeUnits;
  int probeNext = 0;         // the variable the next probing round starts at
  vec<Var> restoreQueue;
  vec<Lit> resolventLits;

  void varDecayActivity();
  void varBumpActivity(Var v, double inc);
  void varBumpActivity(Var v);
  void claDecayActivity();
  void claBumpActivity(Clause& c);
  void bumpForceUNSAT(Lit q);

  void attachClause(CRef cr);
  void attachClausePurgatory(CRef cr);
  void detachClause(CRef cr, bool strict = false);
  void detachClausePurgatory(CRef cr, bool strict = false);
  void removeClause(CRef cr, bool inPurgatory = false);
  bool locked(const Clause& c) const;
  bool satisfied(const Clause& c) const;

  unsigned int computeLBD(const vec<Lit>& lits, int end = -1);
  unsigned int computeLBD(const Clause& c);
  unsigned int countLevels(const Lit* lits, int n);
  void bumpReasonLiterals(const vec<Lit>& learnt);
  void minimisationWithBinaryResolution(vec<Lit>& out_learnt);

  virtual void relocAll(ClauseAllocator& to);
  virtual void garbageCollect();
  void checkGarbage(double gf);
  void checkGarbage();

  int decisionLevel() const { return trail_lim.size(); }
  uint32_t abstractLevel(Var x) const { return 1u << (level(x) & 31); }
  CRef reason(Var x) const { return vardata[x].reason; }
  int level(Var x) const { return vardata[x].level; }
  double progressEstimate() const;
  bool isSelector(Var v) const { return incremental && v > nbVarsInitialFormula; }

  // Hooks of a parallel variant; they do nothing here.
  virtual void parallelImportClauseDuringConflictAnalysis(Clause& c, CRef confl);
  virtual bool parallelImportClauses();
  virtual void parallelImportUnaryClauses();
  virtual void parallelExportUnaryClause(Lit p);
  virtual void parallelExportClauseDuringSearch(Clause& c);
  virtual bool parallelJobIsFinished();
  virtual bool panicModeIsEnabled();

  // The solver's pseudo-random generator.
  static inline double drand(double& seed) {
    seed *= 1389796;
    int q = static_cast<int>(seed / 2147483647);
    seed -= static_cast<double>(q) * 2147483647;
    return seed / 2147483647;
  }
  static inline int irand(double& seed, int size) { return static_cast<int>(drand(seed) * size); }

 private:
  SolverOptions constructedWith;  // what a copy is built from before it takes this solver's settings
  void initFromOptions(const SolverOptions& o);
};

// The Luby sequence y^k at position x: 1, 1, y, 1, 1, y, y^2, ... for y = 2.
double luby(double y, int x);

// Inline hot operations

inline void Solver::insertVarOrder(Var x) {
  if (!order_heap.inHeap(x) && decision[x]) order_heap.insert(x);
}

inline void Solver::varDecayActivity() { var_inc *= (1 / var_decay); }
inline void Solver::varBumpActivity(Var v) { varBumpActivity(v, var_inc); }
inline void Solver::varBumpActivity(Var v, double inc) {
  if ((activity[v] += inc) > 1e100) {
    for (int i = 0; i < nVars(); i++) activity[i] *= 1e-100;
    var_inc *= 1e-100;
  }
  if (order_heap.inHeap(v)) order_heap.decrease(v);
}

inline void Solver::claDecayActivity() { cla_inc *= (1 / clause_decay); }
inline void Solver::claBumpActivity(Clause& c) {
  if ((c.activity() = static_cast<float>(c.activity() + cla_inc)) > 1e20) {
    for (int i = 0; i < learnts.size(); i++) ca[learnts[i]].activity() *= 1e-20;
    cla_inc *= 1e-20;
  }
}

inline void Solver::bumpForceUNSAT(Lit q) { forceUNSAT[var(q)] = sign(q) ? -1 : +1; }

inline void Solver::checkGarbage() { checkGarbage(garbage_frac); }
inline void Solver::checkGarbage(double gf) {
  if (ca.wasted() > ca.size() * gf) garbageCollect();
}

inline bool Solver::enqueue(Lit p, CRef from) {
  return value(p) != l_Undef ? value(p) != l_False : (uncheckedEnqueue(p, from), true);
}
inline bool Solver::addClause(const vec<Lit>& ps) {
  ps.copyTo(add_tmp);
  return addClause_(add_tmp);
}
inline bool Solver::addClause(const Lit* lits, int size) {
  add_tmp.clear();
  for (int i = 0; i < size; i++) add_tmp.push(lits[i]);
  return addClause_(add_tmp);
}
inline bool Solver::addEmptyClause() {
  add_tmp.clear();
  return addClause_(add_tmp);
}
inline bool Solver::addClause(Lit p) {
  add_tmp.clear();
  add_tmp.push(p);
  return addClause_(add_tmp);
}
inline bool Solver::addClause(Lit p, Lit q) {
  add_tmp.clear();
  add_tmp.push(p);
  add_tmp.push(q);
  return addClause_(add_tmp);
}
inline bool Solver::addClause(Lit p, Lit q, Lit r) {
  add_tmp.clear();
  add_tmp.push(p);
  add_tmp.push(q);
  add_tmp.push(r);
  return addClause_(add_tmp);
}

inline bool Solver::locked(const Clause& c) const {
  if (c.size() > 2)
    return value(c[0]) == l_True && reason(var(c[0])) != CRef_Undef && ca.lea(reason(var(c[0]))) == &c;
  return (value(c[0]) == l_True && reason(var(c[0])) != CRef_Undef && ca.lea(reason(var(c[0]))) == &c) ||
         (value(c[1]) == l_True && reason(var(c[1])) != CRef_Undef && ca.lea(reason(var(c[1]))) == &c);
}
inline void Solver::uncheckedEnqueue(Lit p, CRef from) {
  assert(value(p) == l_Undef);
  assigns[var(p)] = lbool(static_cast<uint8_t>(sign(p)));
  vardata[var(p)] = mkVarData(from, decisionLevel());
  trail.push_(p);
}
inline void Solver::uncheckedEnqueue(Lit p, CRef from, int level) {
  assert(value(p) == l_Undef);
  if (level < decisionLevel()) trailOutOfOrder = true;
  assigns[var(p)] = lbool(static_cast<uint8_t>(sign(p)));
  vardata[var(p)] = mkVarData(from, level);
  trail.push_(p);
}

// Assumption levels may outnumber the variables; LBD stamps are indexed by level.
inline void Solver::newDecisionLevel() {
  trail_lim.push(trail.size());
  if (trail_lim.size() >= permDiff.size()) permDiff.push(0);
}

inline bool Solver::withinBudget() const {
  return !interruptRequested() &&
         (conflict_budget < 0 || conflicts < static_cast<uint64_t>(conflict_budget)) &&
         (propagation_budget < 0 || propagations < static_cast<uint64_t>(propagation_budget));
}

inline bool Solver::solve() {
  budgetOff();
  assumptions.clear();
  return solve_() == l_True;
}
inline bool Solver::solve(Lit p) {
  budgetOff();
  assumptions.clear();
  assumptions.push(p);
  return solve_() == l_True;
}
inline bool Solver::solve(Lit p, Lit q) {
  budgetOff();
  assumptions.clear();
  assumptions.push(p);
  assumptions.push(q);
  return solve_() == l_True;
}
inline bool Solver::solve(Lit p, Lit q, Lit r) {
  budgetOff();
  assumptions.clear();
  assumptions.push(p);
  assumptions.push(q);
  assumptions.push(r);
  return solve_() == l_True;
}
inline bool Solver::solve(const vec<Lit>& assumps) {
  budgetOff();
  assumps.copyTo(assumptions);
  return solve_() == l_True;
}
inline lbool Solver::solveLimited(const vec<Lit>& assumps) {
  assumps.copyTo(assumptions);
  return solve_(true, false);
}

}  // namespace Kestrel
