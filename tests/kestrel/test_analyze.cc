// Conflict analysis checked on real conflicts of random formulas: the learnt
// clause is implied by the formula, asserts exactly one literal of the
// conflict level, puts the backtrack level's literal second, reports its LBD
// and leaves the scratch marks clean; the levels of assumptions count as one
// in the LBD. Also the failed-assumption analysis.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/Solver.h"
#include "formulas.h"

using namespace Kestrel;
using namespace kestrel_test;

TEST(Analysis, LearntClausesAreImpliedAndAsserting) {
  std::mt19937 rng(2024);
  int checked = 0;
  for (int round = 0; round < 800; round++) {
    int vars = 6 + static_cast<int>(rng() % 7);
    Cnf f = randomCnf(rng, vars, 3 * vars, 2, 3);
    Solver s;
    s.ccmin_mode = static_cast<int>(round % 3);
    s.bumpReasonsSize = round % 2 == 0 ? INT32_MAX : 0;
    if (!load(s, f, vars)) continue;
    // Random decisions until the first conflict; the first ones in some
    // rounds are taken as assumptions.
    const int assumed = static_cast<int>(rng() % 4);
    CRef confl = CRef_Undef;
    while (confl == CRef_Undef) {
      std::vector<Var> open;
      for (Var v = 0; v < vars; v++)
        if (s.value(v) == l_Undef) open.push_back(v);
      if (open.empty()) break;
      const Lit decision = mkLit(open[rng() % open.size()], rng() % 2);
      if (s.decisionLevel() < assumed) s.assumptions.push(decision);
      s.newDecisionLevel();
      s.uncheckedEnqueue(decision);
      confl = s.propagate();
    }
    if (confl == CRef_Undef) continue;
    vec<Lit> learnt, selectors;
    int btlevel;
    unsigned lbd, size;
    s.analyze(confl, learnt, selectors, btlevel, lbd, size);
    checked++;

    ASSERT_GE(learnt.size(), 1);
    EXPECT_EQ(size, static_cast<unsigned>(learnt.size()));
    EXPECT_EQ(selectors.size(), 0);
    EXPECT_TRUE(s.value(learnt[0]) == l_False);
    EXPECT_EQ(s.level(var(learnt[0])), s.decisionLevel());
    std::set<int> levels;
    for (int i = 0; i < learnt.size(); i++) {
      EXPECT_TRUE(s.value(learnt[i]) == l_False);
      if (i > 0) {
        EXPECT_LT(s.level(var(learnt[i])), s.decisionLevel());
        EXPECT_LE(s.level(var(learnt[i])), s.level(var(learnt[1])));
      }
      const int level = s.level(var(learnt[i]));
      levels.insert(level <= s.assumptions.size() ? 1 : level);
    }
    EXPECT_EQ(btlevel, learnt.size() == 1 ? 0 : s.level(var(learnt[1])));
    EXPECT_EQ(lbd, levels.size());
    for (Var v = 0; v < vars; v++) ASSERT_EQ(s.seen[v], 0) << "seen mark left behind";
    EXPECT_EQ(s.lastDecisionLevel.size(), 0);

    // Implied: the formula with the clause falsified has no model.
    std::vector<int> negated;
    for (int i = 0; i < learnt.size(); i++) negated.push_back(-toDimacs(learnt[i]));
    EXPECT_FALSE(bruteForceSat(f, vars, negated)) << "round " << round;

    // After backjumping the clause asserts its first literal.
    s.cancelUntil(btlevel);
    for (int i = 1; i < learnt.size(); i++) EXPECT_TRUE(s.value(learnt[i]) == l_False);
    EXPECT_TRUE(s.value(learnt[0]) == l_Undef);
  }
  EXPECT_GT(checked, 300);
}

TEST(Analysis, FinalConflictAtLevelZeroAndThroughImplications) {
  Solver s;
  Cnf f = {{-1, 2}, {-2, -3, 4}};
  load(s, f, 4);
  vec<Lit> out;
  s.analyzeFinal(dimacsLit(-4), out);  // level 0: just the literal
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(toDimacs(out[0]), -4);

  // Assumptions 1 and 3 imply 4; assuming -4 last fails because of both.
  vec<Lit> a;
  ASSERT_EQ(s.solveLimited(toVec({1, 3, -4}, a)), l_False);
  std::set<int> conflict;
  for (int i = 0; i < s.conflict.size(); i++) conflict.insert(toDimacs(s.conflict[i]));
  EXPECT_EQ(toDimacs(s.conflict[0]), 4);  // the negated failed assumption comes first
  EXPECT_EQ(conflict, (std::set<int>{4, -1, -3}));
}
