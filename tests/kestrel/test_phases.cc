// Saved phases set from outside (setSavedPhase): a search whose phases form a
// model finds exactly that model, also on a solver whose earlier calls left
// saved, forced and target phases of their own (stable mode included); and
// phases never change the answer.
#include <gtest/gtest.h>

#include <random>

#include "core/Solver.h"
#include "formulas.h"

using namespace Kestrel;
using namespace kestrel_test;

namespace {

// Random clauses that `planted` satisfies (each gets one literal true there).
Cnf plantedCnf(std::mt19937& rng, int vars, int clauses, const std::vector<int8_t>& planted) {
  Cnf f = randomCnf(rng, vars, clauses, 2, 4);
  for (kestrel_test::Clause& c : f) {
    const int v = 1 + static_cast<int>(rng() % vars);
    c[rng() % c.size()] = planted[v] ? v : -v;
  }
  return f;
}

std::vector<int8_t> randomValues(std::mt19937& rng, int vars) {
  std::vector<int8_t> values(vars + 1, 0);
  for (int v = 1; v <= vars; v++) values[v] = rng() % 2;
  return values;
}

void setPhases(Solver& s, const std::vector<int8_t>& values) {
  for (int v = 1; v < static_cast<int>(values.size()); v++) s.setSavedPhase(v - 1, values[v] == 1);
}

}  // namespace

TEST(SavedPhases, PhasesThatFormAModelGiveThatModel) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 300; round++) {
    const int vars = 5 + static_cast<int>(rng() % 60);
    const std::vector<int8_t> planted = randomValues(rng, vars);
    const Cnf f = plantedCnf(rng, vars, 2 + static_cast<int>(rng() % (4 * vars)), planted);
    Solver s;
    load(s, f, vars);
    // Half of the solvers first search under random assumptions, which
    // leaves saved phases, forced phases and learnt clauses behind.
    if (round % 2 == 1) {
      for (int call = 0; call < 5; call++) {
        vec<Lit> assumptions;
        for (int v = 0; v < vars; v++)
          if (rng() % 3 == 0) assumptions.push(mkLit(v, rng() % 2));
        s.solveLimited(assumptions);
      }
    }
    setPhases(s, planted);
    ASSERT_TRUE(s.solve()) << "round " << round;
    ASSERT_EQ(modelOf(s, vars), planted) << "round " << round;
  }
}

TEST(SavedPhases, NeverChangeTheAnswer) {
  std::mt19937 rng(77);
  int nsat = 0, nunsat = 0;
  for (int round = 0; round < 400; round++) {
    const int vars = 1 + static_cast<int>(rng() % 12);
    const Cnf f = randomCnf(rng, vars, 1 + static_cast<int>(rng() % (6 * vars)), 1, 4);
    const bool expect = bruteForceSat(f, vars);
    Solver s;
    load(s, f, vars);
    // Phases set before the first call and again between calls.
    for (int call = 0; call < 3; call++) {
      setPhases(s, randomValues(rng, vars));
      vec<Lit> none;
      ASSERT_EQ(s.solveLimited(none) == l_True, expect) << "round " << round << " call " << call;
      if (expect) {
        ASSERT_TRUE(satisfies(f, modelOf(s, vars))) << "round " << round;
      }
    }
    (expect ? nsat : nunsat)++;
  }
  EXPECT_GT(nsat, 50);
  EXPECT_GT(nunsat, 50);
}

// In stable mode decisions follow target phases; saved phases set from
// outside replace those too, so a guided search still finds the given model,
// also after rephasings and mode switches in earlier calls.
TEST(SavedPhases, GuideStableModeAndSurviveRephasing) {
  std::mt19937 rng(31);
  for (int round = 0; round < 100; round++) {
    const int vars = 10 + static_cast<int>(rng() % 40);
    const std::vector<int8_t> planted = randomValues(rng, vars);
    const Cnf f = plantedCnf(rng, vars, 3 * vars, planted);
    Solver s;
    s.modeLength = 2, s.modeSwitchAt = 2, s.rephaseInterval = 1, s.rephaseAt = 1, s.stableRestartUnit = 1;
    load(s, f, vars);
    for (int call = 0; call < 4; call++) {
      vec<Lit> assumptions;
      for (int v = 0; v < vars; v++)
        if (rng() % 3 == 0) assumptions.push(mkLit(v, rng() % 2));
      s.solveLimited(assumptions);
    }
    s.stableMode = true;
    s.modeSwitching = s.rephasing = false;
    setPhases(s, planted);
    ASSERT_TRUE(s.solve()) << "round " << round;
    ASSERT_EQ(modelOf(s, vars), planted) << "round " << round;
  }
}
