// drift-cor's algorithm as the bridge drives it: complete-search steps
// between correction-set searches return value lists of ever cheaper
// models and end in a true proof, against brute-force answers.
#include <memory>

#include "bridge.h"
#include "maxsat_support.h"

namespace {

using mstest::Instance;
using mstest::Weights;

TEST(CorrectionSetAlgorithm, CompleteStepsProveBetweenImprovements) {
  for (Weights kind : {Weights::kUnit, Weights::kRandom, Weights::kLexicographic}) {
    for (uint32_t seed = 1; seed <= 40; seed++) {
      SCOPED_TRACE(testing::Message() << mstest::weightsName(kind) << " seed " << seed);
      const Instance in = mstest::randomInstance(seed, kind, seed % 5 == 0);
      const mstest::Optimum opt = mstest::bruteForce(in);
      // The formula is the caller's and outlives the algorithm.
      const std::unique_ptr<pelorus::MaxSATFormula> formula(mstest::buildFormula(in, true));
      std::unique_ptr<ImprovementAlgorithm> algorithm(make_correction_set_improvement());
      mstest::captureOutput([&] {
        algorithm->build(formula.get(), true);
        if (seed % 2 == 0) algorithm->set_upper_bound(opt.feasible ? opt.cost : UINT64_MAX);
        uint64_t best = UINT64_MAX;
        for (int steps = 0; steps < 5000 && algorithm->proof() == pelorus::_UNKNOWN_; steps++) {
          if (steps % 3 == 1) {  // a correction-set search adds its blocking clauses
            Kestrel::vec<Kestrel::Lit> none;
            algorithm->improve(none, 10, in.nVars);
          }
          const std::vector<int> values = algorithm->complete_step(2, INT64_MAX, in.nVars);
          ASSERT_EQ(values[0], -1);
          if (values.size() == 1) continue;
          ASSERT_EQ(values.size(), static_cast<size_t>(in.nVars) + 1);
          const uint32_t bits = mstest::bitsOf(values, in.nVars);
          ASSERT_TRUE(mstest::satisfiesAll(in.hard, bits));
          ASSERT_LT(mstest::costOf(in, bits), best);
          best = mstest::costOf(in, bits);
        }
        if (!opt.feasible) {
          EXPECT_EQ(algorithm->proof(), pelorus::_UNSATISFIABLE_);
        } else {
          EXPECT_EQ(algorithm->proof(), pelorus::_OPTIMUM_);
          if (seed % 2 == 1) {
            EXPECT_EQ(best, opt.cost);  // no outside bound: its own optimal model
          }
        }
      });
      if (HasFailure()) return;
    }
  }
}

}  // namespace
