// Modes, target and best phases, rephasing, the three-tier reduction,
// vivification, reason bumping and chronological backtracking:
// their bookkeeping on fixtures, and answers against brute force with every
// technique forced to run often, alone and all at once, over incremental
// calls (assumptions, clauses added between calls, saved phases, budgets).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "core/Solver.h"
#include "formulas.h"
#include "solver_checks.h"

using namespace Kestrel;
using namespace kestrel_test;

namespace {

struct Config {
  const char* name;
  std::function<void(Solver&)> apply;
  // Over the incremental test: at least this many of each.
  uint64_t switches, rephases, reductions, vivified = 0, chronological = 0;
};

void shortModes(Solver& s) {
  s.modeLength = 3;
  s.modeGrowth = 1;
  s.modeSwitchAt = 3;
  s.stableRestartUnit = 2;
}
void everyConflictRephase(Solver& s) {
  s.rephaseInterval = 1;
  s.rephaseAt = 1;
}
void aggressiveTiers(Solver& s) {
  s.nbclausesbeforereduce = 4;
  s.incReduceDB = s.specialIncReduceDB = 0;
  s.tier1Glue = 1;
  s.tier2Glue = 3;
  s.garbage_frac = 0.01;
}
void eagerVivification(Solver& s) {
  aggressiveTiers(s);
  s.vivifying = true;
  s.modeSwitching = false;  // stable mode restarts often: a round after each reduction
  s.stableMode = true;
  s.stableRestartUnit = 1;
  s.tier2Glue = 100;
  s.vivifyEffort = 10;
}
void alwaysChronological(Solver& s) {
  s.chronoBacktracking = true;
  s.chronoLevels = 0;
}
void everyReasonBumped(Solver& s) {
  s.bumpingReasons = true;
  s.bumpReasonsSize = INT32_MAX;
}
void allAtOnce(Solver& s) {
  eagerVivification(s);
  everyReasonBumped(s);
  alwaysChronological(s);
  s.modeSwitching = true;
  s.stableMode = false;
  shortModes(s);
  everyConflictRephase(s);
}

const std::vector<Config> configs = {
    {"defaults", [](Solver&) {}, 0, 0, 0},
    {"short modes", shortModes, 30, 0, 0},
    {"stable only", [](Solver& s) { s.modeSwitching = false, s.stableMode = true, s.stableRestartUnit = 1; }, 0, 0, 0},
    {"rephase every conflict",
     [](Solver& s) { everyConflictRephase(s), s.modeSwitching = false, s.stableMode = true, s.stableRestartUnit = 1; },
     0, 30, 0},
    {"aggressive tiers", aggressiveTiers, 0, 0, 15},
    {"eager vivification", eagerVivification, 0, 0, 15, 5},
    {"always chronological", alwaysChronological, 0, 0, 0, 0, 100},
    {"every reason bumped", everyReasonBumped, 0, 0, 0},
    {"chronological beyond 2 levels", [](Solver& s) { alwaysChronological(s), s.chronoLevels = 2; }, 0, 0, 0},
    {"all at once", allAtOnce, 30, 30, 15, 5, 100},
    {"all at once, no target phases", [](Solver& s) { allAtOnce(s), s.useTargetPhases = false; }, 30, 30, 15, 5, 100},
};

}  // namespace

TEST(Techniques, IncrementalCallsMatchBruteForce) {
  for (const Config& config : configs) {
    uint64_t switches = 0, rephases = 0, reductions = 0, vivified = 0, chronological = 0, missed = 0;
    int answered[3] = {0, 0, 0};  // true, false, unknown
    auto tally = [&](Solver& s) {
      switches += s.modeSwitches;
      rephases += s.rephaseCount;
      reductions += s.stats[nbReduceDB];
      vivified += s.nbVivifiedShorter;
      chronological += s.nbChronoBacktracks;
      missed += s.nbMissedImplications;
    };
    ASSERT_NO_FATAL_FAILURE(checkIncrementalRounds(config.name, config.apply, 4242, 60, 7, 3.8, answered, tally));
    EXPECT_GT(answered[0], 0) << config.name;
    EXPECT_GT(answered[1], 0) << config.name;
    EXPECT_GE(switches, config.switches) << config.name;
    EXPECT_GE(rephases, config.rephases) << config.name;
    EXPECT_GE(reductions, config.reductions) << config.name;
    EXPECT_GE(vivified, config.vivified) << config.name;
    EXPECT_GE(chronological, config.chronological) << config.name;
    if (config.chronological > 0) {
      EXPECT_GT(missed, 0u) << config.name;
    }
  }
}

// A harder formula (pigeonhole, unsatisfiable) run through many mode
// switches, rephasings and reductions; without one pigeon's clause it is
// satisfiable, unless that pigeon is assumed to sit in a hole.
TEST(Techniques, PigeonholeThroughManySwitches) {
  int vars;
  const Cnf php = pigeonhole(5, vars);
  const Cnf relaxed(php.begin() + 1, php.end());
  for (const Config& config : configs) {
    Solver s;
    config.apply(s);
    load(s, php, vars);
    vec<Lit> none;
    ASSERT_EQ(s.solveLimited(none), l_False) << config.name;
    EXPECT_EQ(s.conflict.size(), 0) << config.name;

    Solver r;
    config.apply(r);
    load(r, relaxed, vars);
    vec<Lit> in, out;
    in.push(dimacsLit(1));  // pigeon 0 in hole 0
    out.push(dimacsLit(-1));
    ASSERT_EQ(r.solveLimited(in), l_False) << config.name;
    ASSERT_EQ(r.conflict.size(), 1) << config.name;
    EXPECT_EQ(r.conflict[0], dimacsLit(-1)) << config.name;
    ASSERT_EQ(r.solveLimited(out), l_True) << config.name;
    ASSERT_TRUE(satisfies(relaxed, modelOf(r, vars))) << config.name;
    EXPECT_EQ(r.modelValue(dimacsLit(1)), l_False) << config.name;
  }
}

// Focused and stable modes of 1000 conflicts each, then 2000 each: the
// switches fall at 1000, 2000, 4000, 6000 and 10000 conflicts.
TEST(Modes, PairsOfModesGrowGeometrically) {
  int vars;
  const Cnf php = pigeonhole(9, vars);
  Solver s;
  load(s, php, vars);
  vec<Lit> none;
  std::vector<uint64_t> at;
  while (s.conflicts < 11000) {
    const uint64_t before = s.modeSwitches;
    s.setConfBudget(50);
    ASSERT_EQ(s.solveLimited(none), l_Undef);
    if (s.modeSwitches != before) at.push_back(s.conflicts);
  }
  const uint64_t expected[] = {1000, 2000, 4000, 6000, 10000};
  ASSERT_EQ(at.size(), 5u);
  for (int k = 0; k < 5; k++) {
    EXPECT_GE(at[k], expected[k]) << "switch " << k;
    EXPECT_LE(at[k], expected[k] + 60) << "switch " << k;  // seen at the end of the call
  }
  EXPECT_TRUE(s.stableMode);
}

// The target phase takes the longest conflict-free trail since its reset
// (a mode switch or rephasing), the best phase since the last rephasing to
// it; stable-mode decisions follow the target phase.
TEST(Phases, TargetAndBestFollowTheLongestConflictFreeTrail) {
  Solver s;
  ensureVars(s, 6);
  s.stableMode = true;
  auto decide = [&](std::vector<int> lits) {
    for (int l : lits) {
      s.newDecisionLevel();
      s.uncheckedEnqueue(dimacsLit(l));
    }
  };
  decide({1, -2, 3});
  s.updateTargetAndBest(3);
  s.cancelUntil(0);
  decide({-1, 2});
  s.updateTargetAndBest(2);  // shorter: neither changes
  s.cancelUntil(0);
  EXPECT_EQ(s.targetPhase[0], 0);
  EXPECT_EQ(s.targetPhase[1], 1);
  EXPECT_EQ(s.bestPhase[1], 1);
  EXPECT_EQ(s.targetPhase[3], Solver::phaseNone);
  // Decisions follow the target phase, not the saved phase of the last trail.
  EXPECT_EQ(s.polarity[0], 1);
  EXPECT_EQ(s.order_heap.inHeap(0), true);
  while (s.order_heap.size() > 0) {
    Lit p = s.pickBranchLit();
    if (p == lit_Undef) break;
    if (var(p) == 0) {
      EXPECT_EQ(p, dimacsLit(1));
    }
    if (var(p) == 1) {
      EXPECT_EQ(p, dimacsLit(-2));
    }
    s.newDecisionLevel();
    s.uncheckedEnqueue(p);
  }
  s.cancelUntil(0);
  // A mode switch resets the target's length only: a shorter trail now wins.
  s.switchMode();
  s.switchMode();
  decide({4});
  s.updateTargetAndBest(1);
  s.cancelUntil(0);
  EXPECT_EQ(s.targetPhase[3], 0);
  EXPECT_EQ(s.bestPhase[3], Solver::phaseNone);
}

TEST(Phases, RephasingCyclesThroughItsKinds) {
  Solver s;
  ensureVars(s, 4);
  const char best[] = {0, 1, Solver::phaseNone, 0};
  for (int v = 0; v < 4; v++) s.bestPhase[v] = best[v];
  s.setSavedPhase(2, true);
  for (int v = 0; v < 4; v++) s.polarity[v] = 1;
  struct Step {
    char kind;
    std::vector<int> polarity;  // -1: any
  };
  // Best (variable 2 has none and keeps its phase), original (all false),
  // best, inverted, best, random, best, the caller's (variable 2 only).
  const std::vector<Step> steps = {
      {'B', {0, 1, 1, 0}}, {'O', {1, 1, 1, 1}}, {'B', {0, 1, 1, 0}},    {'I', {0, 0, 0, 0}},
      {'B', {0, 1, 0, 0}}, {'R', {-1, -1, -1, -1}}, {'B', {0, 1, -1, 0}}, {'C', {0, 1, 0, 0}},
  };
  for (const Step& step : steps) {
    s.rephase();
    for (int v = 0; v < 4; v++) {
      if (step.polarity[v] >= 0) {
        EXPECT_EQ(s.polarity[v], step.polarity[v]) << step.kind << " variable " << v;
      }
      EXPECT_EQ(s.targetPhase[v], s.polarity[v]) << step.kind;
    }
    // Rephasing to best starts a new best; it is kept for the later steps here.
    for (int v = 0; v < 4; v++) s.bestPhase[v] = best[v];
  }
  EXPECT_EQ(s.rephaseCount, 8);
  // The next one is due after 9 intervals.
  EXPECT_EQ(s.rephaseAt, s.conflicts + 9u * static_cast<uint64_t>(s.rephaseInterval));
}

TEST(ClauseDatabase, ThreeTiersKeepCoreUsedTierTwoAndHalfTheRest) {
  Solver s;
  ensureVars(s, 20);
  ASSERT_TRUE(s.addClause(dimacsLit(10)));
  ASSERT_TRUE(s.addClause(dimacsLit(11)));
  struct LearntCase {
    std::vector<int> lits;
    unsigned lbd;
    bool used;
    bool keep;
  };
  // Candidates: unused tier-2 clauses and every local clause not locked, used
  // or not; of the six, the three of highest glue go.
  const std::vector<LearntCase> cases = {
      {{9, -10, -11}, 12, false, true},                                        // locked: the reason of 9
      {{1, 2, 3}, 2, false, true},       {{1, 2, 4}, 1, false, true},          // core
      {{5, 6}, 11, false, true},                                               // two literals
      {{1, 2, 5}, 6, true, true},        {{1, 3, 5}, 4, true, true},           // tier 2, used
      {{2, 3, 6}, 6, false, true},       {{2, 4, 6}, 3, false, true},          // tier 2, unused
      {{3, 4, 7}, 9, true, false},       {{3, 4, 8}, 10, false, false},        // local
      {{4, 5, 8}, 7, false, true},       {{4, 6, 8}, 8, true, false},
  };
  vec<Lit> lits;
  for (const LearntCase& lc : cases) {
    toVec(lc.lits, lits);
    CRef cr = s.ca.alloc(lits, true);
    s.ca[cr].setLBD(lc.lbd);
    s.ca[cr].setUsed(lc.used);
    s.learnts.push(cr);
    s.attachClause(cr);
    if (lc.lits[0] == 9) s.uncheckedEnqueue(dimacsLit(9), cr);
  }
  s.reduceDB();
  std::set<std::vector<int>> kept;
  for (int i = 0; i < s.learnts.size(); i++) {
    const Kestrel::Clause& c = s.ca[s.learnts[i]];
    std::vector<int> ls;
    for (int k = 0; k < c.size(); k++) ls.push_back(toDimacs(c[k]));
    kept.insert(ls);
    EXPECT_FALSE(c.used()) << "use is counted afresh after each reduction";
  }
  for (const LearntCase& lc : cases)
    EXPECT_EQ(kept.count(lc.lits) == 1, lc.keep) << "clause starting " << lc.lits[0] << " glue " << lc.lbd;
  EXPECT_EQ(s.stats[nbRemovedClauses], 3u);
  // The used tier-2 clauses are candidates next time unless used again: five
  // candidates (glue 7, 6, 6, 4, 3), two go.
  s.reduceDB();
  EXPECT_EQ(s.stats[nbRemovedClauses], 5u);
}

// Vivification of one learnt clause (a b c ...) over fixed problem clauses:
// what it becomes, or that it became a level-0 fact.
TEST(Vivification, ShortensByImplicationFalseLiteralsAndConflicts) {
  struct Case {
    const char* name;
    Cnf problem;
    std::vector<int> learnt;
    std::vector<int> expect;  // one literal: a fact, the clause gone
  };
  // Variables: a=1 b=2 c=3 d=4 x=5.
  const std::vector<Case> cases = {
      {"implied literal ends it", {{1, 5}, {-5, 2}}, {1, 2, 3}, {1, 2}},
      {"literal implied false is dropped", {{1, -5}, {5, -3}}, {1, 3, 4}, {1, 4}},
      {"conflict ends it", {{1, 2, 5}, {1, 2, -5}}, {1, 2, 3}, {1, 2}},
      {"nothing to gain", {{1, 5, 4}, {-1, -5, 4}}, {1, 2, 3}, {1, 2, 3}},
      {"becomes a fact", {{1, 5}, {1, -5}}, {1, 2, 3}, {1}},
  };
  for (const Case& c : cases) {
    Solver s;
    ensureVars(s, 5);
    ASSERT_TRUE(load(s, c.problem, 5)) << c.name;
    vec<Lit> lits;
    toVec(c.learnt, lits);
    const CRef cr = s.ca.alloc(lits, true);
    s.ca[cr].setLBD(2);
    s.learnts.push(cr);
    s.attachClause(cr);
    s.propagations += 1000;  // room in the budget
    s.vivify();
    ASSERT_TRUE(s.okay()) << c.name;
    if (c.expect.size() == 1) {
      EXPECT_EQ(s.learnts.size(), 0) << c.name;
      EXPECT_EQ(s.value(dimacsLit(c.expect[0])), l_True) << c.name;
      EXPECT_EQ(s.decisionLevel(), 0) << c.name;
    } else {
      ASSERT_EQ(s.learnts.size(), 1) << c.name;
      const Kestrel::Clause& got = s.ca[s.learnts[0]];
      std::vector<int> now;
      for (int k = 0; k < got.size(); k++) now.push_back(toDimacs(got[k]));
      EXPECT_EQ(now, c.expect) << c.name;
      EXPECT_TRUE(got.vivified()) << c.name;
      EXPECT_LE(got.lbd(), static_cast<unsigned>(got.size() - 1)) << c.name;
    }
    checkDatabase(s);
    // Vivification leaves the saved phases alone.
    for (Var v = 0; v < 5; v++) EXPECT_EQ(s.polarity[v], 1) << c.name;
  }
}

// Chronological backtracking on a fixture: decisions 1, 2, 3 on levels 1 to
// 3, then 4 assigned out of order at level 1; the clause (-1 -4 5) implies 5
// at level 1 too (the highest level of -1 and -4), and (-2 -5 6) implies 6 at
// level 2. Backtracking to level
// 1 keeps 1, 4 and 5 in their order and propagates them again; a conflict
// with one literal at its highest level assigns that literal instead.
TEST(Chronological, LevelsOutOfOrderSurviveBacktracking) {
  Solver s;
  ensureVars(s, 8);
  s.chronoBacktracking = true;
  ASSERT_TRUE(load(s, {{-1, -4, 5}, {-2, -5, 6}, {-3, 7, 8}}, 8));
  for (int d : {1, 2, 3}) {
    s.newDecisionLevel();
    s.uncheckedEnqueue(dimacsLit(d));
    ASSERT_EQ(s.propagate(), CRef_Undef);
  }
  s.uncheckedEnqueue(dimacsLit(4), CRef_Undef, 1);
  ASSERT_EQ(s.propagate(), CRef_Undef);
  auto levelOf = [&s](int v) { return s.level(var(dimacsLit(v))); };
  EXPECT_EQ(levelOf(5), 1);
  EXPECT_EQ(levelOf(6), 2);
  s.cancelUntil(1);
  std::vector<int> trail;
  for (int i = 0; i < s.trail.size(); i++) trail.push_back(toDimacs(s.trail[i]));
  EXPECT_EQ(trail, (std::vector<int>{1, 4, 5}));
  EXPECT_EQ(s.qhead, 1);  // 4 and 5 are propagated again
  for (int v : {2, 3, 6}) EXPECT_EQ(s.value(dimacsLit(v)), l_Undef) << v;
  ASSERT_EQ(s.propagate(), CRef_Undef);

  // At level 3, -7 and -8 make (-3 7 8) conflict with 3 alone at level 3 ...
  s.newDecisionLevel();
  s.uncheckedEnqueue(dimacsLit(-7));
  s.newDecisionLevel();
  s.uncheckedEnqueue(dimacsLit(-8));
  s.newDecisionLevel();
  s.uncheckedEnqueue(dimacsLit(3));
  const CRef confl = s.propagate();
  ASSERT_NE(confl, CRef_Undef);
  int atLevel;
  ASSERT_EQ(s.conflictLevel(confl, atLevel), 4);
  EXPECT_EQ(atLevel, 1);
  // ... so -3 is implied at level 3, the level of -8, below the conflict.
  s.assignMissedImplication(confl, 4);
  EXPECT_EQ(s.decisionLevel(), 3);
  EXPECT_EQ(s.value(dimacsLit(-3)), l_True);
  EXPECT_EQ(levelOf(3), 3);
  EXPECT_EQ(s.reason(var(dimacsLit(3))), confl);
  EXPECT_EQ(s.ca[confl][0], dimacsLit(-3));
  EXPECT_EQ(s.ca[confl][1], dimacsLit(8));
  EXPECT_EQ(s.propagate(), CRef_Undef);
  s.cancelUntil(0);
  checkDatabase(s);
}
