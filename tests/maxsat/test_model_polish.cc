// Model polishing against enumeration: from every feasible assignment of
// small random formulas the polished one satisfies the hard clauses, costs
// what the polisher says and no more than the start, and (with work to
// spare) no single flip that keeps the hard clauses satisfied makes it
// cheaper; an infeasible start is left alone, and a tiny budget stops early.
#include <memory>

#include "ModelPolish.h"
#include "maxsat_support.h"

namespace {

using mstest::Instance;

void setValues(int nVars, uint32_t bits, Kestrel::vec<Kestrel::lbool>& values) {
  values.clear();
  for (int v = 0; v < nVars; v++) values.push((bits >> v) & 1 ? Kestrel::l_True : Kestrel::l_False);
}

uint32_t bitsOf(const Kestrel::vec<Kestrel::lbool>& values) {
  uint32_t bits = 0;
  for (int v = 0; v < values.size(); v++)
    if (values[v] == Kestrel::l_True) bits |= 1u << v;
  return bits;
}

TEST(ModelPolish, EveryStartEndsInAFeasibleLocalOptimum) {
  for (mstest::Weights kind : {mstest::Weights::kUnit, mstest::Weights::kRandom}) {
    for (uint32_t seed = 1; seed <= 60; seed++) {
      SCOPED_TRACE(testing::Message() << mstest::weightsName(kind) << " seed " << seed);
      const Instance in = mstest::randomInstance(seed, kind);
      std::unique_ptr<pelorus::MaxSATFormula> formula(mstest::buildFormula(in, true));
      pelorus::ModelPolisher polisher(formula.get(), in.nVars, formula->nHard());
      for (uint32_t start = 0; start < (1u << in.nVars); start++) {
        Kestrel::vec<Kestrel::lbool> values;
        setValues(in.nVars, start, values);
        const uint64_t cost = polisher.polish(values, UINT64_MAX);
        const uint32_t end = bitsOf(values);
        if (!mstest::satisfiesAll(in.hard, start)) {
          EXPECT_EQ(end, start);
          EXPECT_EQ(cost, mstest::costOf(in, start));
          continue;
        }
        ASSERT_TRUE(mstest::satisfiesAll(in.hard, end));
        ASSERT_EQ(cost, mstest::costOf(in, end));
        ASSERT_LE(cost, mstest::costOf(in, start));
        // Only variables of falsified soft clauses are flipped, so a local
        // optimum is one where no such flip helps.
        for (size_t s = 0; s < in.soft.size(); s++) {
          if (mstest::satisfiesAll({in.soft[s]}, end)) continue;
          for (int l : in.soft[s]) {
            const uint32_t flipped = end ^ (1u << (std::abs(l) - 1));
            if (mstest::satisfiesAll(in.hard, flipped)) {
              ASSERT_GE(mstest::costOf(in, flipped), cost) << start;
            }
          }
        }
      }
    }
  }
}

// 30 soft units -x: from all true, each flip is worth one; a budget just
// above the set-up's visits (every occurrence and every clause, then every
// soft clause of a pass) stops after a few flips, a large one reaches cost 0.
TEST(ModelPolish, WorkBudgetStopsTheDescent) {
  Instance in;
  in.nVars = 30;
  for (int v = 1; v <= in.nVars; v++) {
    in.soft.push_back({-v});
    in.weights.push_back(1);
  }
  std::unique_ptr<pelorus::MaxSATFormula> formula(mstest::buildFormula(in, false));
  pelorus::ModelPolisher polisher(formula.get(), in.nVars, 0);
  Kestrel::vec<Kestrel::lbool> values;
  setValues(in.nVars, (1u << 30) - 1, values);
  const uint64_t early = polisher.polish(values, 100);
  EXPECT_GT(early, 0u);
  EXPECT_LT(early, 30u);
  EXPECT_EQ(polisher.polish(values, UINT64_MAX), 0u);
  EXPECT_EQ(bitsOf(values), 0u);
}

}  // namespace
