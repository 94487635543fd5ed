// The incremental parts: the totalizer's blocking, weakening and iterative
// strategies (with join and add), and the incremental sequential weight
// counter. Exact under the assumptions each returns.
#include "encoding_support.h"

namespace {

using namespace enctest;
using pelorus::Encoder;

// Builds a predicate over a bit mask of the true inputs. The bound is captured by copy, so the
// lambda stays valid after this function returns.
auto atMost(int k) {
  return [k](uint64_t m) { return popcount(m) <= k; };
}

TEST(IncrementalTotalizerTest, WeakeningAndIterativeBoundsHoldUnderTheirAssumptions) {
  for (int strategy : {pelorus::_INCREMENTAL_WEAKENING_, pelorus::_INCREMENTAL_ITERATIVE_}) {
    SCOPED_TRACE(testing::Message() << "strategy " << strategy);
    RecordingSolver S;
    vec<Lit> inputs, assumptions;
    makeInputs(S, 7, inputs);
    Encoder enc(strategy, pelorus::_CARD_TOTALIZER_);
    // Builds the tree for bound 2 without enforcing it; the check below accepts every assignment
    // until assumptions are passed in.
    enc.buildCardinality(&S, inputs, 2);
    // Without assumptions nothing is bounded.
    EXPECT_EQ(checkExact(S, inputs, [](uint64_t) { return true; }), "");
    // One encoder and one solver serve all three rounds, so each smaller bound has to hold on top
    // of the clauses left by the rounds before.
    for (int r : {2, 1, 0}) {
      vec<Lit> none;
      // The empty list means that no literal joins; only the bound changes.
      enc.incUpdateCardinality(&S, none, inputs, r, assumptions);
      ASSERT_EQ(checkExact(S, inputs, atMost(r), &assumptions), "") << "bound " << r;
    }
    if (strategy != pelorus::_INCREMENTAL_ITERATIVE_) continue;
    // The iterative strategy extends the tree pruned at bound 2 to bound 5.
    vec<Lit> none;
    // Raising the bound from 0 to 5 works only if the earlier, tighter bounds lived in the
    // assumptions and not in permanent clauses.
    enc.incUpdateCardinality(&S, none, inputs, 5, assumptions);
    ASSERT_EQ(checkExact(S, inputs, atMost(5), &assumptions), "");
  }
}

TEST(IncrementalTotalizerTest, IterativeJoinAndAddExtendTheCountedLiterals) {
  RecordingSolver S;
  vec<Lit> first, more, all, assumptions;
  makeInputs(S, 4, first);
  makeInputs(S, 3, more);
  for (int i = 0; i < first.size(); i++) all.push(first[i]);
  for (int i = 0; i < more.size(); i++) all.push(more[i]);

  Encoder enc(pelorus::_INCREMENTAL_ITERATIVE_, pelorus::_CARD_TOTALIZER_);
  enc.buildCardinality(&S, first, 1);
  // Joins three literals and raises the bound from 1 to 3 in one call. The third argument lists
  // old and new literals together, 4 + 3 = 7.
  enc.incUpdateCardinality(&S, more, all, 3, assumptions);
  EXPECT_EQ(enc.lits().size(), 7);
  ASSERT_EQ(checkExact(S, all, atMost(3), &assumptions), "");

  // A second solver keeps the merge below apart from the clauses above. Both trees must be built
  // in it, since they end up in one formula.
  RecordingSolver T;
  vec<Lit> a, b, ab, none;
  makeInputs(T, 3, a);
  makeInputs(T, 4, b);
  for (int i = 0; i < a.size(); i++) ab.push(a[i]);
  for (int i = 0; i < b.size(); i++) ab.push(b[i]);
  Encoder left(pelorus::_INCREMENTAL_ITERATIVE_, pelorus::_CARD_TOTALIZER_);
  Encoder right(pelorus::_INCREMENTAL_ITERATIVE_, pelorus::_CARD_TOTALIZER_);
  left.buildCardinality(&T, a, 2);
  right.buildCardinality(&T, b, 2);
  // Merges the right tree into the left one with room for bound 4, above the 2 each was built for.
  // From here on only the left encoder is updated.
  left.addCardinality(&T, right, 4);
  left.incUpdateCardinality(&T, none, ab, 4, assumptions);
  ASSERT_EQ(checkExact(T, ab, atMost(4), &assumptions), "");
  // Bound 1 lies below the build bound of either half, so it must count across both: one true
  // literal in each half is already too many.
  left.incUpdateCardinality(&T, none, ab, 1, assumptions);
  ASSERT_EQ(checkExact(T, ab, atMost(1), &assumptions), "");
}

TEST(IncrementalTotalizerTest, BlockingRebuildsAndSwitchesTheOldTreeOff) {
  RecordingSolver S;
  vec<Lit> inputs, assumptions;
  makeInputs(S, 6, inputs);
  pelorus::Totalizer tot(pelorus::_INCREMENTAL_BLOCKING_);
  tot.build(&S, inputs, 4);
  for (int r : {4, 2, 1}) {
    tot.update(&S, r, inputs, assumptions);
    // The same vector is passed in every round, so a size of 1 shows that the list is replaced,
    // not appended to.
    ASSERT_EQ(assumptions.size(), 1);
    ASSERT_EQ(checkExact(S, inputs, atMost(r), &assumptions), "") << "bound " << r;
  }
}

TEST(IncrementalSWCTest, BoundsHoldUnderTheAssumptionsThroughUpdatesAndJoins) {
  const std::vector<uint64_t> w = {2, 7, 1, 3, 2};  // 7 is set aside at bound 5
  const std::vector<uint64_t> w2 = {4, 1};
  RecordingSolver S;
  vec<Lit> inputs, extra, all, assumptions;
  makeInputs(S, 5, inputs);
  makeInputs(S, 2, extra);
  for (int i = 0; i < inputs.size(); i++) all.push(inputs[i]);
  for (int i = 0; i < extra.size(); i++) all.push(extra[i]);
  std::vector<uint64_t> wall = w;
  // Weights are matched to literals by position, so they are joined in the same order as the
  // literals in the combined list.
  wall.insert(wall.end(), w2.begin(), w2.end());
  auto upTo = [](const std::vector<uint64_t>& ws, uint64_t k) {
    return [ws, k](uint64_t m) { return weightOf(m, ws) <= k; };
  };

  vec<uint64_t> coeffs;
  toVec(w, coeffs);
  Encoder enc(pelorus::_INCREMENTAL_ITERATIVE_, pelorus::_CARD_TOTALIZER_, pelorus::_AMO_LADDER_, pelorus::_PB_SWC_);
  enc.incEncodePB(&S, inputs, coeffs, 5, assumptions, 5);
  // At bound 5, weights 2 + 1 + 2 are allowed, 2 + 1 + 3 = 6 are not, and the literal of weight 7
  // must be false by itself.
  ASSERT_EQ(checkExact(S, inputs, upTo(w, 5), &assumptions), "");

  vec<Lit> none;
  vec<uint64_t> noCoeffs;
  enc.incUpdatePB(&S, none, noCoeffs, 3, assumptions);
  ASSERT_EQ(checkExact(S, inputs, upTo(w, 3), &assumptions), "");

  vec<uint64_t> coeffs2;
  toVec(w2, coeffs2);
  // The joined literal of weight 4 exceeds the current bound 3 and must be false for now, while
  // the one of weight 1 may still go with a 2.
  enc.incUpdatePB(&S, extra, coeffs2, 3, assumptions);
  ASSERT_EQ(checkExact(S, all, upTo(wall, 3), &assumptions), "");

  // Back up to the register width: the bound is guarded, so it may grow.
  enc.incUpdatePB(&S, none, noCoeffs, 5, assumptions);
  // Now 4 + 1 = 5 must be accepted again, so the literal of weight 4 may not have been fixed to
  // false for good when it joined at bound 3.
  ASSERT_EQ(checkExact(S, all, upTo(wall, 5), &assumptions), "");

  vec<Lit> rebuilt;
  // Derives the assumptions again into an empty vector, without changing the bound. They must
  // match the last update's list in order too, as they are compared index by index.
  enc.incUpdatePBAssumptions(&S, rebuilt);
  ASSERT_EQ(rebuilt.size(), assumptions.size());
  for (int i = 0; i < rebuilt.size(); i++) EXPECT_EQ(rebuilt[i], assumptions[i]);
}

}  // namespace
