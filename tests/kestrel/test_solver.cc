// Solving: agreement with independent deciders on random formulas (every
// model checked), assumptions and failed-assumption sets, budgets,
// incremental use, level-0 unsatisfiability, clause addition rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include "core/Solver.h"
#include "formulas.h"
#include "solver_checks.h"

using namespace Kestrel;
using namespace kestrel_test;

TEST(SolverAgreement, SmallRandomFormulasMatchBruteForce) {
  std::mt19937 rng(12345);
  int nsat = 0, nunsat = 0;
  for (int round = 0; round < 600; round++) {
    int vars = 1 + static_cast<int>(rng() % 12);
    int clauses = 1 + static_cast<int>(rng() % (6 * vars));
    Cnf f = randomCnf(rng, vars, clauses, 1, 4);
    bool expect = bruteForceSat(f, vars);
    Solver s;
    load(s, f, vars);
    vec<Lit> none;
    lbool got = s.solveLimited(none);
    ASSERT_EQ(got == l_True, expect) << "round " << round;
    if (expect) {
      nsat++;
      ASSERT_EQ(s.model.size(), vars);
      ASSERT_TRUE(satisfies(f, modelOf(s, vars))) << "round " << round;
    } else {
      nunsat++;
      EXPECT_EQ(s.model.size(), 0);
      EXPECT_EQ(s.conflict.size(), 0);
      EXPECT_FALSE(s.okay());
    }
  }
  EXPECT_GT(nsat, 100);
  EXPECT_GT(nunsat, 100);
}

// Each configuration is applied to fresh solvers that then decide random
// 3-CNF near the threshold (checked by DPLL), with reductions and garbage
// collections forced often so that they run on every formula.
TEST(SolverAgreement, ConfigurationsWithFrequentReductionAndCollection) {
  struct Config {
    const char* name;
    std::function<void(Solver&)> apply;
  };
  const std::vector<Config> configs = {
      {"default", [](Solver&) {}},
      {"tierkeep", [](Solver& s) { s.tierkeepStrategy = true, s.coLBDBound = 4, s.incReduceDB = 0; }},
      {"tierkeep by size", [](Solver& s) { s.tierkeepStrategy = true, s.glureduce = false, s.firstReduceDB = 8, s.coLBDBound = 2; }},
      {"luby", [](Solver& s) { s.luby_restart = true, s.luby_restart_factor = 5; }},
      {"basic minimisation", [](Solver& s) { s.ccmin_mode = 1; }},
      {"no minimisation", [](Solver& s) { s.ccmin_mode = 0; }},
      {"limited phase saving", [](Solver& s) { s.phase_saving = 1; }},
      {"no phase saving", [](Solver& s) { s.phase_saving = 0; }},
      {"random decisions", [](Solver& s) { s.random_var_freq = 0.2, s.rnd_pol = true, s.randomizeFirstDescent = true; }},
      {"phase randomisation", [](Solver& s) { s.randomize_on_restarts = true; }},
      {"fixed phase randomisation", [](Solver& s) { s.fixed_randomize_on_restarts = true; }},
      {"binary minimisation", [](Solver& s) { s.incremental = 0; }},
      {"restart blocking", [](Solver& s) { s.conflictsRestarts = 20000, s.R = 1.01; }},
  };
  std::mt19937 rng(99);
  for (const Config& config : configs) {
    int nsat = 0;
    uint64_t reductions = 0;
    for (int round = 0; round < 12; round++) {
      int vars = 52 + static_cast<int>(rng() % 8);
      Cnf f = randomCnf(rng, vars, static_cast<int>(vars * 4.3), 3, 3);
      bool expect = Dpll(f).sat(vars);
      Solver s;
      config.apply(s);
      s.nbclausesbeforereduce = 10;
      s.incReduceDB = s.specialIncReduceDB = 0;
      s.curRestart = 1;
      s.garbage_frac = 0.01;
      load(s, f, vars);
      vec<Lit> none;
      lbool got = s.solveLimited(none);
      reductions += s.stats[nbReduceDB];
      checkDatabase(s);
      ASSERT_EQ(got == l_True, expect) << config.name << " round " << round;
      if (expect) {
        nsat++;
        ASSERT_TRUE(satisfies(f, modelOf(s, vars))) << config.name << " round " << round;
      }
    }
    EXPECT_GT(reductions, 10u) << config.name;
    EXPECT_GT(nsat, 0) << config.name;
    EXPECT_LT(nsat, 12) << config.name;
  }
}

TEST(SolverAgreement, AfterEachStrategyAdaptation) {
  // Drive adaptSolver through each of its branches, then keep solving.
  struct Setting {
    const char* name;
    uint64_t decisions, noDecisionConflicts, dl2;
  };
  const std::vector<Setting> settings = {
      {"few decisions per conflict", 100, 40000, 0},
      {"luby", 1000000, 100, 0},
      {"many conflicts without decision", 1000000, 60000, 0},
      {"many glue clauses", 1000000, 40000, 30000},
      {"nothing", 1000000, 40000, 0},
  };
  std::mt19937 rng(5);
  for (const Setting& setting : settings) {
    Solver s;
    s.nbclausesbeforereduce = 20;
    int vars = 45;
    Cnf f = randomCnf(rng, vars, 150, 3, 3);
    load(s, f, vars);
    vec<Lit> none;
    s.solveLimited(none);
    s.conflicts = std::max<uint64_t>(s.conflicts, 1000);
    s.decisions = setting.decisions;
    s.stats[noDecisionConflict] = setting.noDecisionConflicts;
    s.stats[nbDL2] = setting.dl2 + s.stats[nbBin];
    s.adaptSolver();
    s.adaptStrategies = false;
    // More clauses on the same variables; answers checked after each batch.
    for (int batch = 0; batch < 4 && s.okay(); batch++) {
      Cnf more = randomCnf(rng, vars, 10, 3, 3);
      f.insert(f.end(), more.begin(), more.end());
      load(s, more, vars);
      bool expect = Dpll(f).sat(vars);
      ASSERT_EQ(s.solveLimited(none) == l_True, expect) << setting.name << " batch " << batch;
      checkDatabase(s);
      if (expect) {
        ASSERT_TRUE(satisfies(f, modelOf(s, vars)));
      }
    }
  }
}

TEST(Assumptions, FailedSetsAreCoresOfAssumptions) {
  std::mt19937 rng(777);
  int nfailed = 0, nsat = 0;
  for (int round = 0; round < 150; round++) {
    int vars = 4 + static_cast<int>(rng() % 8);
    Cnf f = randomCnf(rng, vars, 2 * vars, 2, 3);
    Solver s;
    load(s, f, vars);
    // Several assumption lists on one solver: learnt clauses carry over.
    for (int call = 0; call < 6; call++) {
      std::vector<int> assumps;
      int n = 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < n; k++) {
        int v = 1 + static_cast<int>(rng() % vars);
        assumps.push_back(rng() % 2 ? v : -v);
      }
      bool expect = bruteForceSat(f, vars, assumps);
      vec<Lit> a;
      lbool got = s.solveLimited(toVec(assumps, a));
      ASSERT_EQ(got == l_True, expect) << "round " << round << " call " << call;
      if (got == l_True) {
        nsat++;
        std::vector<int8_t> m = modelOf(s, vars);
        ASSERT_TRUE(satisfies(f, m));
        for (int l : assumps) ASSERT_TRUE(litTrue(l, m)) << "assumption " << l << " not honoured";
      } else {
        if (s.okay()) {
          nfailed++;
          ASSERT_GT(s.conflict.size(), 0);
        } else {
          EXPECT_EQ(s.conflict.size(), 0);  // the formula alone is unsatisfiable
        }
        checkFailedSet(s, f, vars, assumps);
      }
    }
  }
  EXPECT_GT(nfailed, 50);
  EXPECT_GT(nsat, 50);
}

TEST(Assumptions, SpecialLists) {
  // Complementary assumptions, an assumption already implied, and more
  // assumption levels than variables (repeated literals).
  Solver s;
  Cnf f = {{-1, -2, 3}, {-1, -2, -3}, {-4, 1}};
  load(s, f, 4);
  vec<Lit> a;

  lbool got = s.solveLimited(toVec({1, -1}, a));
  ASSERT_EQ(got, l_False);
  std::set<int> conflict;
  for (int i = 0; i < s.conflict.size(); i++) conflict.insert(toDimacs(s.conflict[i]));
  EXPECT_EQ(conflict, (std::set<int>{1, -1}));

  ASSERT_EQ(s.solveLimited(toVec({4, 1, 3}, a)), l_True);  // 1 is implied by 4: an empty level
  EXPECT_TRUE(s.model[0] == l_True);
  EXPECT_TRUE(s.model[1] == l_False);

  std::vector<int> many(12, 1);
  many.push_back(2);
  ASSERT_EQ(s.solveLimited(toVec(many, a)), l_False);
  conflict.clear();
  for (int i = 0; i < s.conflict.size(); i++) conflict.insert(toDimacs(s.conflict[i]));
  EXPECT_EQ(conflict, (std::set<int>{-1, -2}));
  EXPECT_TRUE(s.okay());
  ASSERT_EQ(s.solveLimited(toVec({}, a)), l_True);
}

TEST(Budgets, ConflictBudgetGivesUnknownThenAnswers) {
  int vars;
  Cnf php = pigeonhole(7, vars);
  Solver s;
  load(s, php, vars);
  vec<Lit> none;
  s.setConfBudget(10);
  EXPECT_EQ(s.solveLimited(none), l_Undef);
  uint64_t after = s.conflicts;
  EXPECT_GE(after, 10u);
  EXPECT_EQ(s.decisionLevel(), 0);
  EXPECT_TRUE(s.okay());

  s.setConfBudget(0);  // still runs one search to its first restart
  EXPECT_EQ(s.solveLimited(none), l_Undef);
  EXPECT_GT(s.conflicts, after);

  s.budgetOff();
  EXPECT_EQ(s.solveLimited(none), l_False);
  EXPECT_EQ(s.conflict.size(), 0);

  // A satisfiable formula under a budget of one propagation: unknown, then a model.
  Solver t;
  Cnf chain;
  for (int v = 1; v < 60; v++) chain.push_back({-v, v + 1});
  chain.push_back({1, 30});
  load(t, chain, 60);
  t.setPropBudget(1);
  lbool limited = t.solveLimited(none);
  EXPECT_NE(limited, l_False);
  t.budgetOff();
  ASSERT_EQ(t.solveLimited(none), l_True);
  EXPECT_TRUE(satisfies(chain, modelOf(t, 60)));
}

TEST(Incremental, VariablesClausesAndAssumptionsBetweenCalls) {
  std::mt19937 rng(4242);
  for (int run = 0; run < 20; run++) {
    Solver s;
    Cnf f;
    int vars = 2;
    ensureVars(s, vars);
    for (int step = 0; step < 25; step++) {
      if (vars < 12 && rng() % 2) vars++;
      Cnf more = randomCnf(rng, vars, 1 + static_cast<int>(rng() % 3), 1, 4);
      f.insert(f.end(), more.begin(), more.end());
      load(s, more, vars);
      std::vector<int> assumps;
      for (int k = static_cast<int>(rng() % 3); k > 0; k--) {
        int v = 1 + static_cast<int>(rng() % vars);
        assumps.push_back(rng() % 2 ? v : -v);
      }
      bool expect = bruteForceSat(f, vars, assumps);
      vec<Lit> a;
      lbool got = s.solveLimited(toVec(assumps, a));
      ASSERT_EQ(got == l_True, expect) << "run " << run << " step " << step;
      if (got == l_True) {
        ASSERT_EQ(s.model.size(), vars);
        ASSERT_TRUE(satisfies(f, modelOf(s, vars)));
      } else {
        checkFailedSet(s, f, vars, assumps);
      }
      if (!bruteForceSat(f, vars)) {
        // Once the clauses are contradictory every later call says so, with no core.
        vec<Lit> b;
        EXPECT_EQ(s.solveLimited(toVec({1}, b)), l_False);
        EXPECT_EQ(s.conflict.size(), 0);
        break;
      }
    }
  }
}

TEST(ClauseAddition, NormalisationAndLevelZeroContradictions) {
  Solver s;
  ensureVars(s, 3);
  vec<Lit> a;
  EXPECT_TRUE(s.addClause(toVec({1, -1}, a)));  // tautology: nothing stored
  EXPECT_EQ(s.nClauses(), 0);
  toVec({2, 1, 2}, a);
  EXPECT_TRUE(s.addClause(a));
  ASSERT_EQ(s.nClauses(), 1);
  EXPECT_EQ(s.ca[s.clauses[0]].size(), 2);  // duplicate dropped
  EXPECT_EQ(a.size(), 3);                    // the caller's vector is untouched
  EXPECT_TRUE(s.addClause(dimacsLit(-3)));
  EXPECT_TRUE(s.addClause(toVec({3, 1, 2}, a)));  // false literal dropped
  EXPECT_EQ(s.ca[s.clauses[1]].size(), 2);
  EXPECT_TRUE(s.addClause(toVec({-3, 2}, a)));  // satisfied at level 0: not stored
  EXPECT_EQ(s.nClauses(), 2);

  ASSERT_EQ(s.solveLimited(toVec({}, a)), l_True);
  EXPECT_TRUE(s.model[2] == l_False);

  EXPECT_FALSE(s.addClause(dimacsLit(3)));  // contradicts the unit
  EXPECT_FALSE(s.okay());
  EXPECT_FALSE(s.addClause(toVec({1, 2}, a)));
  EXPECT_EQ(s.solveLimited(toVec({1}, a)), l_False);
  EXPECT_EQ(s.conflict.size(), 0);
  EXPECT_FALSE(s.solve());

  Solver empty;
  ensureVars(empty, 1);
  EXPECT_FALSE(empty.addEmptyClause());
  EXPECT_EQ(empty.solveLimited(toVec({}, a)), l_False);

  Solver allFalse;
  ensureVars(allFalse, 2);
  allFalse.addClause(dimacsLit(-1));
  allFalse.addClause(dimacsLit(-2));
  EXPECT_FALSE(allFalse.addClause(toVec({1, 2}, a)));
  EXPECT_EQ(allFalse.solveLimited(toVec({}, a)), l_False);
}

TEST(ClauseAddition, FreshVariablesAndFirstModel) {
  Solver s;
  for (int i = 0; i < 5; i++) EXPECT_EQ(s.newVar(), i);
  EXPECT_EQ(s.nVars(), 5);
  vec<Lit> a;
  s.addClause(toVec({1, 2}, a));
  ASSERT_TRUE(s.solve());
  ASSERT_EQ(s.model.size(), 5);
  for (int v = 2; v < 5; v++) EXPECT_TRUE(s.model[v] == l_False) << v;  // unconstrained: false first

  // A non-decision variable left open is l_Undef in the model.
  Solver t;
  t.newVar();
  t.newVar(true, false);
  ASSERT_TRUE(t.solve());
  EXPECT_TRUE(t.model[1] == l_Undef);
}

// One-watched clauses (never used by the layers above): the lists exist only
// once the first such clause is attached, cover variables created later, and
// the answers stay right through promotion, reduction and collection.
TEST(ClauseDatabase, OneWatchedClausesMatchDpll) {
  std::mt19937 rng(4242);
  int nsat = 0, promoted = 0;
  for (int round = 0; round < 40; round++) {
    int vars = 40 + static_cast<int>(rng() % 10);
    int early = vars / 2;
    // Distinct variables, so that each clause is already normalised.
    auto distinctClause = [&](int range, int len) {
      kestrel_test::Clause c;
      while (static_cast<int>(c.size()) < len) {
        int v = 1 + static_cast<int>(rng() % range);
        bool fresh = true;
        for (int l : c) fresh = fresh && (l > 0 ? l : -l) != v;
        if (fresh) c.push_back(rng() % 2 ? v : -v);
      }
      return c;
    };
    Cnf oneWatched;
    for (int i = 0; i < vars / 2; i++) oneWatched.push_back(distinctClause(early, 3));
    for (int i = 0; i < vars; i++) oneWatched.push_back(distinctClause(vars, 2 + static_cast<int>(rng() % 3)));
    Cnf rest = randomCnf(rng, vars, static_cast<int>(vars * 3.6), 3, 3);

    Solver s;
    s.useUnaryWatched = true;
    s.promoteOneWatchedClause = round % 2 == 0;
    s.nbclausesbeforereduce = 10;
    s.incReduceDB = s.specialIncReduceDB = 0;
    s.garbage_frac = 0.01;
    ensureVars(s, early);
    ASSERT_EQ(s.unaryWatches.occs.size(), 0);
    vec<Lit> lits;
    for (size_t i = 0; i < oneWatched.size(); i++) {
      if (i == static_cast<size_t>(vars / 2)) ensureVars(s, vars);  // the later variables join the lists
      toVec(oneWatched[i], lits);
      CRef cr = s.ca.alloc(lits, true);
      s.ca[cr].setOneWatched(true);
      s.unaryWatchedClauses.push(cr);
      s.attachClausePurgatory(cr);
    }
    ASSERT_EQ(s.unaryWatches.occs.size(), 2 * vars);
    load(s, rest, vars);

    Cnf f = rest;
    f.insert(f.end(), oneWatched.begin(), oneWatched.end());
    bool expect = Dpll(f).sat(vars);
    vec<Lit> none;
    ASSERT_EQ(s.solveLimited(none) == l_True, expect) << "round " << round;
    if (expect) {
      nsat++;
      ASSERT_TRUE(satisfies(f, modelOf(s, vars))) << "round " << round;
    }
    promoted += s.stats[nbPromoted] > 0;
  }
  EXPECT_GT(nsat, 0);
  EXPECT_LT(nsat, 40);
  EXPECT_GT(promoted, 0);
}

TEST(ClauseDatabase, GarbageCollectionKeepsClausesAndAnswers) {
  std::mt19937 rng(31);
  int vars = 45;
  Cnf f = randomCnf(rng, vars, 190, 3, 3);
  Solver s;
  load(s, f, vars);
  std::vector<std::vector<int>> before;
  for (int i = 0; i < s.clauses.size(); i++) {
    std::vector<int> c;
    for (int k = 0; k < s.ca[s.clauses[i]].size(); k++) c.push_back(toInt(s.ca[s.clauses[i]][k]));
    before.push_back(c);
  }
  uint32_t size = s.ca.size();
  s.garbageCollect();  // nothing wasted: every clause copied, literal order kept
  EXPECT_EQ(s.ca.size(), size);
  EXPECT_EQ(s.ca.wasted(), 0u);
  for (int i = 0; i < s.clauses.size(); i++)
    for (int k = 0; k < s.ca[s.clauses[i]].size(); k++) EXPECT_EQ(toInt(s.ca[s.clauses[i]][k]), before[i][k]);

  // Remove one clause: its words are reclaimed and the watchers follow the moved clauses.
  CRef victim = s.clauses[0];
  int victimSize = s.ca[victim].size();
  s.removeClause(victim);
  s.clauses[0] = s.clauses.last();
  s.clauses.pop();
  f.erase(f.begin());
  EXPECT_EQ(s.ca.wasted(), static_cast<uint32_t>(2 + victimSize));
  s.garbageCollect();
  EXPECT_EQ(s.ca.size(), size - 2 - victimSize);
  bool expect = Dpll(f).sat(vars);
  vec<Lit> none;
  ASSERT_EQ(s.solveLimited(none) == l_True, expect);
  if (expect) {
    EXPECT_TRUE(satisfies(f, modelOf(s, vars)));
  }
}

TEST(ClauseDatabase, ReduceKeepsGlueBinaryLockedAndFrozenClauses) {
  Solver s;
  s.threeTiers = false;  // the reduction by glue and activity alone
  ensureVars(s, 20);
  ASSERT_TRUE(s.addClause(dimacsLit(10)));
  ASSERT_TRUE(s.addClause(dimacsLit(11)));
  struct LearntCase {
    std::vector<int> lits;
    unsigned lbd;
    bool canBeDel;
    bool keep;
  };
  // In deletion order: size > 2 first, higher LBD first. The limit is 11 / 2 = 5,
  // raised by one for the frozen clause; the locked clause does not raise it.
  const std::vector<LearntCase> cases = {
      {{9, -10, -11}, 10, true, true},  // locked: the reason of 9
      {{1, 2, 3}, 9, true, false},      {{1, 2, 4}, 8, true, false}, {{1, 2, 5}, 7, false, true},
      {{1, 3, 5}, 6, true, false},      {{2, 3, 6}, 5, true, false}, {{2, 4, 6}, 4, true, true},
      {{3, 4, 7}, 3, true, true},       {{3, 4, 8}, 2, true, true},  {{5, 6}, 9, true, true},
      {{7, 8}, 9, true, true},
  };
  vec<Lit> lits;
  for (const LearntCase& sp : cases) {
    toVec(sp.lits, lits);
    CRef cr = s.ca.alloc(lits, true);
    s.ca[cr].setLBD(sp.lbd);
    s.ca[cr].setCanBeDel(sp.canBeDel);
    s.learnts.push(cr);
    s.attachClause(cr);
    if (sp.lits[0] == 9) s.uncheckedEnqueue(dimacsLit(9), cr);
  }
  s.reduceDB();  // may also collect garbage, so clauses are compared by content
  std::set<std::vector<int>> kept;
  for (int i = 0; i < s.learnts.size(); i++) {
    const Kestrel::Clause& c = s.ca[s.learnts[i]];
    std::vector<int> ls;
    for (int k = 0; k < c.size(); k++) ls.push_back(toDimacs(c[k]));
    kept.insert(ls);
    EXPECT_TRUE(c.canBeDel());
  }
  for (const LearntCase& sp : cases) EXPECT_EQ(kept.count(sp.lits) == 1, sp.keep) << "clause starting " << sp.lits[0];
  EXPECT_EQ(s.stats[nbRemovedClauses], 4u);
  EXPECT_EQ(s.learnts.size(), 7);
}

TEST(Lifecycle, CloneAnswersLikeTheOriginal) {
  std::mt19937 rng(8);
  for (int round = 0; round < 30; round++) {
    int vars = 8;
    Cnf f = randomCnf(rng, vars, 30, 1, 3);
    // Every other round with settings away from the defaults, which the
    // copy keeps.
    SolverOptions options;
    std::string error;
    if (round % 2 == 1) {
      ASSERT_TRUE(setSolverOption(options, "luby", 1, error)) << error;
      ASSERT_TRUE(setSolverOption(options, "ccmin-mode", 1, error)) << error;
    }
    Solver s(options);
    load(s, f, vars);
    vec<Lit> none;
    lbool first = s.solveLimited(none);
    Solver* copy = static_cast<Solver*>(s.clone());
    EXPECT_EQ(copy->luby_restart, s.luby_restart);
    EXPECT_EQ(copy->ccmin_mode, round % 2 == 1 ? 1 : 2);
    lbool second = copy->solveLimited(none);
    EXPECT_EQ(first, second);
    if (second == l_True) {
      EXPECT_TRUE(satisfies(f, modelOf(*copy, vars)));
    }
    delete copy;
  }
}

TEST(ClauseDatabase, PropagationOrderAndBacktracking) {
  // Two-literal clauses of a literal are visited in order and a conflict
  // among them is returned at once, before any counting.
  Solver s;
  Cnf f = {{-1, 2}, {-1, -2}, {-1, 3, 4}};
  load(s, f, 4);
  uint64_t before = s.propagations;
  s.newDecisionLevel();
  s.uncheckedEnqueue(dimacsLit(1));
  CRef confl = s.propagate();
  ASSERT_NE(confl, CRef_Undef);
  EXPECT_EQ(s.ca[confl].size(), 2);
  EXPECT_TRUE(s.value(dimacsLit(2)) == l_True);  // enqueued by the first watcher
  EXPECT_EQ(s.propagations, before);

  // Backtracking to the current level or above changes nothing.
  int qhead = s.qhead, assigned = s.nAssigns();
  s.cancelUntil(1);
  s.cancelUntil(5);
  EXPECT_EQ(s.qhead, qhead);
  EXPECT_EQ(s.nAssigns(), assigned);
  s.cancelUntil(0);
  EXPECT_EQ(s.nAssigns(), 0);
  EXPECT_TRUE(s.value(dimacsLit(2)) == l_Undef);
  EXPECT_EQ(s.polarity[1], 0);  // full phase saving kept "2 true"

  // Limited phase saving keeps only the implied literals of the highest level.
  Solver t;
  t.phase_saving = 1;
  Cnf g = {{-1, 2}, {-3, 4}};
  load(t, g, 4);
  t.newDecisionLevel();
  t.uncheckedEnqueue(dimacsLit(1));
  ASSERT_EQ(t.propagate(), CRef_Undef);
  t.newDecisionLevel();
  t.uncheckedEnqueue(dimacsLit(3));
  ASSERT_EQ(t.propagate(), CRef_Undef);
  t.cancelUntil(0);
  EXPECT_EQ(t.polarity[3], 0);  // 4: implied at the highest level
  EXPECT_EQ(t.polarity[2], 1);  // 3: its decision, not saved
  EXPECT_EQ(t.polarity[1], 1);  // 2: a lower level, not saved
}

namespace {

// Records the conflict count at every reduction.
struct ReductionLog : Solver {
  std::vector<uint64_t> at;
  void reduceDB() override {
    at.push_back(conflicts);
    Solver::reduceDB();
  }
};

}  // namespace

TEST(ClauseDatabase, ReductionScheduleGrowsByTheIncrement) {
  int vars;
  Cnf php = pigeonhole(9, vars);
  ReductionLog s;
  s.specialIncReduceDB = 0;  // the plain schedule 2000, 4600, 7800, 11600
  load(s, php, vars);
  vec<Lit> none;
  while (s.conflicts < 12000) {
    s.setConfBudget(500);
    ASSERT_EQ(s.solveLimited(none), l_Undef);
  }
  ASSERT_EQ(s.at.size(), 4u);
  const uint64_t expected[] = {2000, 4600, 7800, 11600};
  for (int k = 0; k < 4; k++) {
    EXPECT_GE(s.at[k], expected[k]) << "reduction " << k;
    EXPECT_LT(s.at[k], expected[k] + 50) << "reduction " << k;  // due at the next decision
  }
  EXPECT_EQ(s.stats[nbReduceDB], 4u);
}

TEST(Search, RestartWhenRecentLbdsExceedTheAverageByTheFactor) {
  // Queue of 50 LBDs averaging 10: 10 * 0.8 = 8 against the global average.
  struct Case {
    float globalAverage;
    lbool expect;  // l_Undef: restarted before the first decision
  };
  for (const Case& c : {Case{7.5f, l_Undef}, Case{8.0f, l_True}}) {
    Solver s;
    Cnf f = {{1, 2}, {-1, 3}};
    load(s, f, 3);
    for (int i = 0; i < 50; i++) s.lbdQueue.push(10);
    s.conflictsRestarts = 100;
    s.sumLBD = c.globalAverage * 100;
    EXPECT_EQ(s.search(0), c.expect) << c.globalAverage;
    EXPECT_EQ(s.lbdQueue.isvalid(), c.expect == l_True);  // a restart empties the queue
  }
}

// Failures a library caller can handle: each throws SolverError with its
// message and leaves the solver at level 0, solving as before.
TEST(SolverErrors, ThrowTheirMessageAndLeaveTheSolverUsable) {
  int vars = 0;
  const Cnf unsat = pigeonhole(3, vars);
  auto messageOf = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const SolverError& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  {
    Solver s;
    load(s, unsat, vars);
    s.certifiedUNSAT = true;  // a proof while incremental (the default)
    s.certifiedOutput = stdout;
    EXPECT_EQ(messageOf([&] { s.solve(); }), kProofInIncrementalMode);
    s.certifiedUNSAT = false;
    EXPECT_FALSE(s.solve());
  }
  {
    // A proof into a stream that takes no writes: reported once the solve
    // is over, with the solver back at level 0.
    Solver s;
    s.incremental = 0;
    s.certifiedUNSAT = true;
    s.vbyte = true;
    s.certifiedOutput = std::fopen("/dev/null", "r");
    ASSERT_NE(s.certifiedOutput, nullptr);
    load(s, unsat, vars);
    EXPECT_EQ(messageOf([&] { s.solve(); }), kProofWriteFailed);
    EXPECT_EQ(s.decisionLevel(), 0);
    s.certifiedUNSAT = false;
    EXPECT_FALSE(s.solve());
  }
  Solver s;
  EXPECT_EQ(messageOf([&] { s.setIncrementalMode(); }), kNoIncrementalMode);
  vec<Lit> none;
  EXPECT_EQ(messageOf([&] { s.toDimacs("/nonexistent/dir/f.cnf", none); }),
            "could not open file /nonexistent/dir/f.cnf");
  s.newVar();
  EXPECT_TRUE(s.solve());
}
