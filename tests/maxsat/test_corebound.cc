// Core-guided lower-bound search against brute-force optima: resumed steps
// on tiny budgets reach the optimum or the proof of infeasibility, the bound
// never passes the optimum, every claim is true, an outside upper bound
// equal to the optimum gets proved, and stop requests at random moments
// leave only true claims behind; all of it also with core boosting (the
// linear search on the reformulated instance after a few conflicts), with
// polished models and with coarser weight levels.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "algorithms/Alg_CoreBound.h"
#include "maxsat_support.h"

namespace {

using mstest::Instance;
using mstest::Weights;
using pelorus::CoreBound;

struct Search {
  std::unique_ptr<pelorus::MaxSATFormula> formula;
  std::unique_ptr<CoreBound> bound;
};

// The formula also carries a clause added after loading (as the bridge's
// blocking clauses are): the search must not read it.
Search makeSearch(const Instance& in, int64_t boostConflicts = 0,
                  int64_t maxLiterals = pelorus::CoreBoundTuning().max_literals, int64_t polishWork = 0,
                  int64_t levelDivisor = 1) {
  Search s;
  s.formula.reset(mstest::buildFormula(in, true));
  const int nHard = s.formula->nHard();
  Kestrel::vec<Kestrel::Lit> block;
  for (int v = 1; v <= in.nVars; v++) block.push(mstest::toLit(-v));
  s.formula->addHardClause(block);
  pelorus::CoreBoundTuning tuning;
  tuning.max_literals = maxLiterals;
  tuning.boost_conflicts = boostConflicts;
  tuning.polish_work = polishWork;
  tuning.level_divisor = levelDivisor;
  s.bound.reset(new CoreBound(s.formula.get(), in.nVars, nHard, tuning));
  return s;
}

uint32_t bitsOf(const Kestrel::vec<Kestrel::lbool>& model) {
  uint32_t bits = 0;
  for (int v = 0; v < model.size(); v++)
    if (model[v] == Kestrel::l_True) bits |= 1u << v;
  return bits;
}

// What a search may claim about `in` at any moment, given the outside
// bound `upper` (UINT64_MAX for none).
void expectTrueClaims(const Instance& in, const mstest::Optimum& opt, const CoreBound& b, uint64_t upper) {
  if (opt.feasible) {
    EXPECT_LE(b.lowerBound(), opt.cost);
    EXPECT_NE(b.proof(), pelorus::_UNSATISFIABLE_);
    if (b.proof() == pelorus::_OPTIMUM_) {
      EXPECT_EQ(std::min(upper, b.bestCost()), opt.cost);
    }
    if (b.bestCost() != UINT64_MAX) {
      const uint32_t bits = bitsOf(b.bestModel());
      EXPECT_TRUE(mstest::satisfiesAll(in.hard, bits));
      EXPECT_EQ(mstest::costOf(in, bits), b.bestCost());
    }
  } else {
    EXPECT_NE(b.proof(), pelorus::_OPTIMUM_);
    EXPECT_EQ(b.bestCost(), UINT64_MAX);
  }
}

// Steps of 1 to 4 conflicts until a proof; fails when none comes.
void stepToProof(const Instance& in, const mstest::Optimum& opt, CoreBound& b, uint64_t upper, uint32_t seed) {
  std::mt19937 rng(seed);
  uint64_t reported = upper;
  for (int steps = 0; b.proof() == pelorus::_UNKNOWN_; steps++) {
    ASSERT_LT(steps, 20000) << "no proof";
    ASSERT_FALSE(b.off());
    const bool found = b.step(1 + rng() % 4);
    if (found) {
      EXPECT_LT(b.bestCost(), reported);
      reported = b.bestCost();
    }
    expectTrueClaims(in, opt, b, upper);
    if (::testing::Test::HasFailure()) return;
  }
  if (opt.feasible) {
    EXPECT_EQ(b.proof(), pelorus::_OPTIMUM_);
    EXPECT_EQ(b.lowerBound(), opt.cost);
  } else {
    EXPECT_EQ(b.proof(), pelorus::_UNSATISFIABLE_);
  }
}

struct Kind {
  Weights weights;
  bool unsatHard;
  int64_t boostConflicts;  // 0: no linear phase
  int64_t polishWork;      // 0: models not polished
  int64_t levelDivisor = 1;
};

class CoreBoundRandom : public ::testing::TestWithParam<Kind> {};

TEST_P(CoreBoundRandom, ResumedStepsProveTheBruteForceAnswer) {
  const Kind kind = GetParam();
  for (uint32_t seed = 1; seed <= 150; seed++) {
    SCOPED_TRACE(testing::Message() << mstest::weightsName(kind.weights) << " seed " << seed);
    const Instance in = mstest::randomInstance(seed, kind.weights, kind.unsatHard);
    const mstest::Optimum opt = mstest::bruteForce(in);
    Search s = makeSearch(in, kind.boostConflicts, pelorus::CoreBoundTuning().max_literals, kind.polishWork,
                          kind.levelDivisor);
    stepToProof(in, opt, *s.bound, UINT64_MAX, seed);
    if (opt.feasible) {
      EXPECT_EQ(s.bound->bestCost(), opt.cost);  // its own optimal model
    }
    if (HasFailure()) return;
  }
}

// An outside bound at the optimum is proved, with or without a model of the
// search's own; a bound above it (a feasible assignment's cost) is no proof
// by itself.
TEST_P(CoreBoundRandom, ProvesAnOutsideUpperBound) {
  const Kind kind = GetParam();
  for (uint32_t seed = 1; seed <= 150; seed++) {
    SCOPED_TRACE(testing::Message() << mstest::weightsName(kind.weights) << " seed " << seed);
    const Instance in = mstest::randomInstance(seed, kind.weights, kind.unsatHard);
    const mstest::Optimum opt = mstest::bruteForce(in);
    uint64_t upper = UINT64_MAX;
    if (opt.feasible) {
      // The worst feasible cost now and then, the optimum otherwise.
      upper = opt.cost;
      if (seed % 3 == 0)
        for (uint32_t bits = 0; bits < (1u << in.nVars); bits++)
          if (mstest::satisfiesAll(in.hard, bits)) upper = std::max(upper, mstest::costOf(in, bits));
    }
    Search s = makeSearch(in, kind.boostConflicts, pelorus::CoreBoundTuning().max_literals, kind.polishWork,
                          kind.levelDivisor);
    s.bound->setUpperBound(upper);
    stepToProof(in, opt, *s.bound, upper, seed + 1000);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CoreBoundRandom,
                         ::testing::Values(Kind{Weights::kUnit, false, 0, 0}, Kind{Weights::kRandom, false, 0, 0},
                                           Kind{Weights::kLexicographic, false, 0, 0}, Kind{Weights::kUnit, true, 0, 0},
                                           Kind{Weights::kRandom, true, 0, 0}, Kind{Weights::kUnit, false, 1, 0},
                                           Kind{Weights::kRandom, false, 1, 0}, Kind{Weights::kLexicographic, false, 2, 0},
                                           Kind{Weights::kRandom, true, 1, 0}, Kind{Weights::kRandom, false, 0, 1000},
                                           Kind{Weights::kUnit, false, 1, 1000}, Kind{Weights::kRandom, false, 0, 0, 4},
                                           Kind{Weights::kLexicographic, false, 0, 0, 3},
                                           Kind{Weights::kRandom, true, 1, 1000, 2}),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return std::string(mstest::weightsName(info.param.weights)) +
                                  (info.param.unsatHard ? "_unsat_hard" : "") +
                                  (info.param.boostConflicts > 0 ? "_boosted" : "") +
                                  (info.param.polishWork > 0 ? "_polished" : "") +
                                  (info.param.levelDivisor > 1 ? "_levels_by_" + std::to_string(info.param.levelDivisor) : "");
                         });

// 16 variables and 40 soft clauses: enough search for stop requests to land
// inside cores and totalizers.
Instance mediumInstance(uint32_t seed) {
  std::mt19937 rng(seed);
  Instance in;
  in.nVars = 16;
  for (int i = 0; i < 20; i++) in.hard.push_back(mstest::randomClause(rng, in.nVars, 2, 3));
  for (int i = 0; i < 40; i++) {
    in.soft.push_back(mstest::randomClause(rng, in.nVars, 1, 2));
    in.weights.push_back(1 + rng() % 5);
  }
  return in;
}

// Weighted covers of random sets of 2 to 4 of 15 elements: cores overlap,
// so totalizer outputs join later cores and their successors come in.
Instance coverInstance(uint32_t seed, bool unit) {
  std::mt19937 rng(seed);
  Instance in;
  in.nVars = 15;
  for (int i = 0; i < 30; i++) {
    mstest::Clause c = mstest::randomClause(rng, in.nVars, 2, 4);
    for (int& l : c) l = std::abs(l);
    in.hard.push_back(c);
  }
  for (int v = 1; v <= in.nVars; v++) {
    in.soft.push_back({-v});
    in.weights.push_back(unit ? 1 : 1 + rng() % 4);
  }
  return in;
}

// With core boosting after 5 or 40 conflicts the linear phase starts with
// totalizers over overlapping cores, some of them extended already; every
// other seed polishes its models, every third lowers its weight levels by a
// factor of 3.
TEST(CoreBound, ReachesTheOptimumOfLargerInstances) {
  for (uint32_t seed = 1; seed <= 10; seed++) {
    for (int64_t boost : {0, 5, 40}) {
      const int64_t polish = seed % 2 ? 0 : 500;
      const int64_t divisor = seed % 3 == 0 ? 3 : 1;
      SCOPED_TRACE(testing::Message() << "seed " << seed << " boost " << boost << " polish " << polish << " divisor "
                                      << divisor);
      for (const Instance& in : {mediumInstance(seed), coverInstance(seed, true), coverInstance(seed, false)}) {
        const mstest::Optimum opt = mstest::bruteForce(in);
        Search s = makeSearch(in, boost, pelorus::CoreBoundTuning().max_literals, polish, divisor);
        // Above the optimum, so that the linear phase may start before the
        // search has a model of its own.
        const uint64_t upper = opt.feasible ? opt.cost + 3 + seed % 4 : UINT64_MAX;
        s.bound->setUpperBound(upper);
        stepToProof(in, opt, *s.bound, upper, seed);
      }
    }
  }
}

TEST(CoreBound, StopRequestsLeaveOnlyTrueClaims) {
  for (uint32_t seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Instance in = seed % 2 ? coverInstance(seed, seed % 4 == 1) : mediumInstance(seed);
    const mstest::Optimum opt = mstest::bruteForce(in);
    Search s = makeSearch(in, seed % 3 == 0 ? 3 : 0);
    std::atomic<bool> running{true};
    std::atomic<int> stop{0};
    s.bound->setTerminate(&stop, [](void* state) { return static_cast<std::atomic<int>*>(state)->load(); });
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(seed * 37 % 1500));
      stop = 1;
      running = false;
    });
    while (running) s.bound->step(10);
    stopper.join();
    s.bound->step(10);  // the request is still pending
    expectTrueClaims(in, opt, *s.bound, UINT64_MAX);
    stop = 0;
    // Unwound inside a core, the search stays off; stopped in a solver
    // call, it goes on to the proof.
    if (!s.bound->off()) stepToProof(in, opt, *s.bound, UINT64_MAX, seed);
    for (int i = 0; i < 50; i++) s.bound->step(100);
    expectTrueClaims(in, opt, *s.bound, UINT64_MAX);
  }
}

TEST(CoreBound, PendingStopBeforeTheFirstStep) {
  const Instance in = mediumInstance(3);
  Search s = makeSearch(in);
  int stop = 1;
  s.bound->setTerminate(&stop, [](void* state) { return *static_cast<int*>(state); });
  EXPECT_FALSE(s.bound->step(1000));
  stop = 0;
  EXPECT_EQ(s.bound->proof(), pelorus::_UNKNOWN_);
  EXPECT_TRUE(s.bound->off());
}

TEST(CoreBound, AboveTheSizeLimitNothingIsSearched) {
  const Instance in = mediumInstance(4);
  Search s = makeSearch(in, 0, 10);
  EXPECT_FALSE(s.bound->step(1000));
  EXPECT_TRUE(s.bound->tooLarge());
  EXPECT_EQ(s.bound->proof(), pelorus::_UNKNOWN_);
}

// The settings at the ends of their ranges still give the optimum: no core
// trimming, and steps of few propagations.
TEST(CoreBound, ExtremeSettingsStillProveTheBruteForceAnswer) {
  pelorus::CoreBoundTuning tuning;
  std::string error;
  ASSERT_TRUE(tuning.set("core.trim_rounds", 0, error)) << error;
  ASSERT_TRUE(tuning.set("core.propagations_per_conflict", 1, error)) << error;
  for (uint32_t seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Instance in = mstest::randomInstance(seed, mstest::Weights::kRandom, false);
    const mstest::Optimum opt = mstest::bruteForce(in);
    std::unique_ptr<pelorus::MaxSATFormula> formula(mstest::buildFormula(in, true));
    CoreBound bound(formula.get(), in.nVars, formula->nHard(), tuning);
    stepToProof(in, opt, bound, UINT64_MAX, seed);
    if (opt.feasible) {
      EXPECT_EQ(bound.bestCost(), opt.cost);
    }
    if (HasFailure()) return;
  }
}

TEST(CoreBound, SettingsByNameRefuseUnknownNamesAndValuesOutOfRange) {
  mstest::checkSettingsByName<pelorus::CoreBoundTuning>(
      {
        {"core.max_literals", 0, ""},
        {"core.trim_rounds", 1000, ""},
        {"core.trim_conflicts", 2147483647.0, ""},
        {"max_literals", 5, "unknown tunable \"max_literals\""},
        {"core.trim", 5, "unknown tunable \"core.trim\""},
        {"core.trim_rounds", 1001, "tunable \"core.trim_rounds\" takes a whole number from 0 to 1000"},
        {"core.trim_conflicts", 0, "takes a whole number from 1 to 2147483647"},
        {"core.propagations_per_conflict", 2.5, "takes a whole number"},
        {"core.max_literals", -1, "takes a whole number from 0"},
        {"core.boost_conflicts", 1e6, ""},
        {"core.polish_work", -1, "takes a whole number from 0"},
        {"core.level_divisor", 0, "takes a whole number from 1 to 1073741824"},
      },
      [](const pelorus::CoreBoundTuning& tuning, const pelorus::CoreBoundTuning& defaults) {
        EXPECT_EQ(tuning.max_literals, defaults.max_literals);
        EXPECT_EQ(tuning.trim_rounds, defaults.trim_rounds);
        EXPECT_EQ(tuning.trim_conflicts, defaults.trim_conflicts);
        EXPECT_EQ(tuning.propagations_per_conflict, defaults.propagations_per_conflict);
        EXPECT_EQ(tuning.polish_work, defaults.polish_work);
        EXPECT_EQ(tuning.level_divisor, defaults.level_divisor);
      });
}

TEST(CoreBound, EmptyHardClauseAndNoSoftClauses) {
  Instance empty;
  empty.nVars = 2;
  empty.hard.push_back({});
  empty.soft.push_back({1});
  empty.weights.push_back(1);
  Search s = makeSearch(empty);
  s.bound->step(10);
  EXPECT_EQ(s.bound->proof(), pelorus::_UNSATISFIABLE_);

  Instance hardOnly;
  hardOnly.nVars = 2;
  hardOnly.hard.push_back({1, 2});
  Search h = makeSearch(hardOnly);
  EXPECT_TRUE(h.bound->step(10));
  EXPECT_EQ(h.bound->bestCost(), 0u);
  EXPECT_EQ(h.bound->proof(), pelorus::_OPTIMUM_);
}

// Pigeons into one hole fewer need many conflicts: steps of a small budget
// end without a claim, and the search resumes to the proof.
TEST(CoreBound, ResumesAcrossManySmallSteps) {
  const Instance in = mstest::pigeonholes(7);
  Search s = makeSearch(in);
  int steps = 0;
  while (s.bound->proof() == pelorus::_UNKNOWN_ && steps < 100000) {
    s.bound->step(200);
    steps++;
  }
  EXPECT_GT(steps, 5);
  EXPECT_EQ(s.bound->proof(), pelorus::_UNSATISFIABLE_);
}


// Soft units x and -x for 3000 variables: every core comes from the
// assumptions alone, without a conflict, so only the propagation share
// ends a step of one conflict.
TEST(CoreBound, StepsWithoutConflictsEndOnPropagations) {
  Instance in;
  in.nVars = 3000;
  for (int v = 1; v <= in.nVars; v++) {
    in.soft.push_back({v});
    in.soft.push_back({-v});
    in.weights.push_back(1);
    in.weights.push_back(1);
  }
  Search s = makeSearch(in);
  s.bound->step(1);
  EXPECT_GT(s.bound->lowerBound(), 0u);
  EXPECT_LT(s.bound->lowerBound(), 3000u);
  for (int steps = 0; steps < 1000 && s.bound->proof() == pelorus::_UNKNOWN_; steps++) s.bound->step(1);
  EXPECT_EQ(s.bound->proof(), pelorus::_OPTIMUM_);
  EXPECT_EQ(s.bound->bestCost(), 3000u);
}

}  // namespace
