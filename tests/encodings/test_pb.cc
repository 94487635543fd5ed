// Meaning of the pseudo-Boolean encodings (sequential weight counter,
// generalized totalizer) through the facade: exact after encode and after
// tightening, for equal, mixed and very unequal weights, with zero weights
// and weights above the bound.
#include <algorithm>

#include "encoding_support.h"

namespace {

using namespace enctest;
using pelorus::Encoder;

struct PBEncoding {
  const char* name;
  int setting;
};

void PrintTo(const PBEncoding& c, std::ostream* os) { *os << c.name; }

const PBEncoding kPBEncodings[] = {{"SWC", pelorus::_PB_SWC_}, {"GTE", pelorus::_PB_GTE_}};

const std::vector<std::vector<uint64_t> > kWeightPatterns = {
    {1, 1, 1, 1, 1, 1, 1, 1},  // equal, unit
    {3, 3, 3, 3, 3, 3},        // equal, not unit
    {1, 2, 4, 8, 16, 32},      // every sum distinct
    {3, 2, 2, 5, 1, 7, 2},     // mixed
    {0, 5, 1, 2, 9, 3, 0},     // zeros, and weights above small bounds
    {1, 1, 40, 1, 2, 1, 33},   // very unequal
    {6},                       // a single literal
};

std::vector<uint64_t> boundsFor(const std::vector<uint64_t>& w) {
  uint64_t sum = 0, big = 0;
  for (uint64_t x : w) {
    sum += x;
    big = std::max(big, x);
  }
  std::vector<uint64_t> b = {0, 1, 2, big - 1, big, sum / 2, sum - 1, sum, sum + 3};
  std::sort(b.begin(), b.end());
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return b;
}

class PBTest : public ::testing::TestWithParam<PBEncoding> {};

TEST_P(PBTest, ExactForWeightPatternsBoundsAndTightenings) {
  const PBEncoding& e = GetParam();
  for (const auto& w : kWeightPatterns) {
    for (uint64_t rhs : boundsFor(w)) {
      SCOPED_TRACE(testing::Message() << "weights of " << w.size() << " starting " << w[0] << "," << w.back()
                                      << " rhs=" << rhs);
      RecordingSolver S;
      vec<Lit> inputs;
      makeInputs(S, static_cast<int>(w.size()), inputs);
      vec<uint64_t> coeffs;
      toVec(w, coeffs);
      Encoder enc(pelorus::_INCREMENTAL_NONE_, pelorus::_CARD_MTOTALIZER_, pelorus::_AMO_LADDER_, e.setting);
      enc.encodePB(&S, inputs, coeffs, rhs);

      const auto kept = std::count_if(w.begin(), w.end(), [rhs](uint64_t x) { return x > 0 && x <= rhs; });
      ASSERT_EQ(enc.hasPBEncoding(), kept >= 2);
      ASSERT_EQ(checkExact(S, inputs, [&w, rhs](uint64_t m) { return weightOf(m, w) <= rhs; }), "");
      if (!enc.hasPBEncoding()) continue;

      std::vector<uint64_t> tighter = {rhs - 1, rhs * 2 / 3, rhs / 2, 1, 0};
      uint64_t current = rhs;
      for (uint64_t r : tighter) {
        if (r >= current) continue;
        current = r;
        SCOPED_TRACE(testing::Message() << "tightened to " << r);
        const int vars = S.nVars();
        enc.updatePB(&S, r);
        EXPECT_EQ(S.nVars(), vars) << "tightening creates no variable";
        ASSERT_EQ(checkExact(S, inputs, [&w, r](uint64_t m) { return weightOf(m, w) <= r; }), "");
      }
    }
  }
}

// The largest accepted values: sums of two of them must not wrap.
TEST_P(PBTest, LargestAcceptedWeightsAndBound) {
  const uint64_t big = pelorus::kMaxEncodableValue;
  const std::vector<uint64_t> w = {big, 1, big - 1, 1};
  RecordingSolver S;
  vec<Lit> inputs;
  makeInputs(S, 4, inputs);
  vec<uint64_t> coeffs;
  toVec(w, coeffs);
  Encoder enc(pelorus::_INCREMENTAL_NONE_, pelorus::_CARD_MTOTALIZER_, pelorus::_AMO_LADDER_, GetParam().setting);
  if (GetParam().setting == pelorus::_PB_SWC_) {
    // Registers as wide as such a bound would not fit into the solver; a
    // small bound sets the big weights aside, and a bound of the largest
    // value is accepted when it keeps a single pair.
    enc.encodePB(&S, inputs, coeffs, 1);
    EXPECT_TRUE(enc.hasPBEncoding());
    EXPECT_EQ(checkExact(S, inputs, [&w](uint64_t m) { return weightOf(m, w) <= 1; }), "");
    Encoder single(pelorus::_INCREMENTAL_NONE_, pelorus::_CARD_MTOTALIZER_, pelorus::_AMO_LADDER_, pelorus::_PB_SWC_);
    vec<uint64_t> one;
    toVec({big, 0, 0, 0}, one);
    single.encodePB(&S, inputs, one, big);
    EXPECT_FALSE(single.hasPBEncoding());
  } else {
    enc.encodePB(&S, inputs, coeffs, big);
    EXPECT_TRUE(enc.hasPBEncoding());
    EXPECT_EQ(checkExact(S, inputs, [&w, big](uint64_t m) { return weightOf(m, w) <= big; }), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, PBTest, ::testing::ValuesIn(kPBEncodings),
                         [](const testing::TestParamInfo<PBEncoding>& info) { return info.param.name; });

}  // namespace

namespace {

using namespace enctest;

// A second encode into one object replaces the first for tightening; the
// first constraint keeps its own bound and no more.
TEST(GTETest, TighteningAfterASecondEncodeLeavesTheFirstAlone) {
  RecordingSolver S;
  vec<Lit> first, second, all;
  makeInputs(S, 3, first);
  makeInputs(S, 3, second);
  for (int i = 0; i < 3; i++) all.push(first[i]);
  for (int i = 0; i < 3; i++) all.push(second[i]);
  const std::vector<uint64_t> w = {3, 2, 2};
  vec<uint64_t> c;
  pelorus::GTE gte;
  toVec(w, c);
  gte.encode(&S, first, c, 5);
  toVec(w, c);
  gte.encode(&S, second, c, 5);
  gte.update(&S, 2);
  const std::vector<uint64_t> firstOnly = {3, 2, 2, 0, 0, 0}, secondOnly = {0, 0, 0, 3, 2, 2};
  EXPECT_EQ(checkExact(S, all, [&](uint64_t m) { return weightOf(m, firstOnly) <= 5 && weightOf(m, secondOnly) <= 2; }),
            "");
}

}  // namespace
