// The local-search walk of rephasing: the phases it leaves (a model under the
// assumptions and level-0 units when one is found, which the next descent
// follows without a conflict), and answers against brute force with a walk
// at nearly every restart, over incremental calls (assumptions, clauses added
// between calls, saved phases, budgets), also with elimination removing
// clauses under it.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "core/Solver.h"
#include "formulas.h"
#include "solver_checks.h"

using namespace Kestrel;
using namespace kestrel_test;

namespace {

// Stable mode throughout, a restart every conflict or so, a rephasing at
// each (a walk at every other one, those to the best phases), with a large
// effort.
void walkOften(Solver& s) {
  s.modeSwitching = false;
  s.stableMode = true;
  s.stableRestartUnit = 1;
  s.rephaseInterval = 1;
  s.rephaseAt = 1;
  s.walking = true;
  s.walkEffort = 100;
}

// The value of DIMACS literal `lit` under the solver's saved phases.
bool phaseTrue(const Solver& s, int lit) {
  const bool positive = s.polarity[std::abs(lit) - 1] == 0;
  return lit > 0 ? positive : !positive;
}

}  // namespace

TEST(Walk, FindsAModelUnderUnitsAndAssumptionsThatTheSearchFollows) {
  std::mt19937 rng(77);
  int found = 0;
  for (int round = 0; round < 40; round++) {
    const int vars = 12 + static_cast<int>(rng() % 7);
    Cnf f = randomCnf(rng, vars, static_cast<int>(vars * 2.5), 3, 3);
    const int unit = 1 + static_cast<int>(rng() % vars);
    f.push_back({rng() % 2 ? unit : -unit});
    const std::vector<int> assumps = randomAssumptions(rng, vars);
    if (!Dpll(f).sat(vars, assumps)) continue;
    const std::string name = "round " + std::to_string(round);

    Solver s;
    walkOften(s);
    ASSERT_TRUE(load(s, f, vars)) << name;
    ASSERT_TRUE(s.simplify()) << name;
    // The phases start as the opposite of every assumption and unit.
    for (Var v = 0; v < vars; v++) s.setSavedPhase(v, true);
    for (int a : assumps) s.setSavedPhase(std::abs(a) - 1, a < 0);
    toVec(assumps, s.assumptions);
    s.propagations += 1000000;  // effort for the walk
    s.walk();
    ASSERT_EQ(s.nbWalks, 1u) << name;
    if (s.nbWalkModels == 0) continue;
    found++;
    std::vector<int8_t> value(vars + 1);
    for (int v = 1; v <= vars; v++) value[v] = phaseTrue(s, v);
    // Level-0 units keep their values in the model though the walk skips their phases.
    for (int i = 0; i < s.trail.size(); i++) value[var(s.trail[i]) + 1] = !sign(s.trail[i]);
    ASSERT_TRUE(satisfies(f, value)) << name;
    for (int a : assumps) {
      if (s.value(std::abs(a) - 1) == l_Undef) {
        ASSERT_TRUE(phaseTrue(s, a)) << name << " assumption " << a;
      }
    }

    const uint64_t conflictsBefore = s.conflicts;
    vec<Lit> lits;
    ASSERT_EQ(s.solveLimited(toVec(assumps, lits)), l_True) << name;
    EXPECT_EQ(s.conflicts, conflictsBefore) << name;
    ASSERT_TRUE(satisfies(f, modelOf(s, vars))) << name;
  }
  EXPECT_GT(found, 10);
}

TEST(Walk, IncrementalCallsMatchBruteForce) {
  struct Config {
    const char* name;
    std::function<void(Solver&)> apply;
    uint64_t walks;  // at least this many over the test
  };
  const std::vector<Config> configs = {
      {"walk often", walkOften, 40},
      {"walk often, less effort", [](Solver& s) { walkOften(s), s.walkEffort = 10; }, 10},
      {"walk often, chronological, elimination",
       [](Solver& s) {
         walkOften(s);
         s.chronoBacktracking = true;
         s.chronoLevels = 0;
         s.eliminating = true;
         s.inprocessInterval = 1;
         s.inprocessAt = 1;
       },
       40},
  };
  for (const Config& config : configs) {
    uint64_t walks = 0, models = 0;
    int answered[3] = {0, 0, 0};
    auto tally = [&](Solver& s) {
      walks += s.nbWalks;
      models += s.nbWalkModels;
    };
    ASSERT_NO_FATAL_FAILURE(checkIncrementalRounds(config.name, config.apply, 2024, 80, 8, 4.0, answered, tally));
    EXPECT_GT(answered[0], 0) << config.name;
    EXPECT_GT(answered[1], 0) << config.name;
    EXPECT_GE(walks, config.walks) << config.name;
    EXPECT_GT(models, 0u) << config.name;
  }
}
