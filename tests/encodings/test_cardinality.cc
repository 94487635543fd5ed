// Meaning of the cardinality encodings (modulo totalizer, totalizer, sorting
// networks) through the facade: exact after encode and after every
// tightening, on all assignments of small inputs and on samples of larger.
#include <random>

#include "encoding_support.h"

namespace {

using namespace enctest;
using pelorus::Encoder;

struct CardEncoding {
  const char* name;
  int setting;
  bool encodesFullBound;  // whether a bound equal to the input count builds anything
};

void PrintTo(const CardEncoding& c, std::ostream* os) { *os << c.name; }

const CardEncoding kCardEncodings[] = {
    {"MTotalizer", pelorus::_CARD_MTOTALIZER_, false},
    {"Totalizer", pelorus::_CARD_TOTALIZER_, false},
    {"CNetworks", pelorus::_CARD_CNETWORKS_, true},
};

class CardinalityTest : public ::testing::TestWithParam<CardEncoding> {};

TEST_P(CardinalityTest, ExactForAllSmallInputsAndBoundsAndTightenings) {
  const CardEncoding& e = GetParam();
  for (int n = 1; n <= 8; n++) {
    for (int rhs = 0; rhs <= n; rhs++) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " rhs=" << rhs);
      RecordingSolver S;
      vec<Lit> inputs;
      makeInputs(S, n, inputs);
      Encoder enc(pelorus::_INCREMENTAL_NONE_, e.setting);
      enc.encodeCardinality(&S, inputs, rhs);

      const bool expectEncoding = rhs >= 1 && (rhs < n || e.encodesFullBound);
      ASSERT_EQ(enc.hasCardEncoding(), expectEncoding);
      ASSERT_EQ(checkExact(S, inputs, [rhs](uint64_t m) { return popcount(m) <= rhs; }), "");
      if (!expectEncoding) continue;

      for (int r = rhs - 1; r >= 0; r--) {
        SCOPED_TRACE(testing::Message() << "tightened to " << r);
        const int vars = S.nVars();
        enc.updateCardinality(&S, r);
        EXPECT_EQ(S.nVars(), vars) << "tightening creates no variable";
        ASSERT_EQ(checkExact(S, inputs, [r](uint64_t m) { return popcount(m) <= r; }), "");
      }
    }
  }
}

// Random masks plus masks with a true count right around each bound.
std::vector<uint64_t> sampleMasks(int n, int around, std::mt19937_64& rng) {
  std::vector<uint64_t> masks;
  const uint64_t all = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
  for (int i = 0; i < 40; i++) masks.push_back(rng() & all);
  for (int count = around - 1; count <= around + 2; count++) {
    if (count < 0 || count > n) continue;
    for (int t = 0; t < 15; t++) {
      std::vector<int> order(n);
      for (int i = 0; i < n; i++) order[i] = i;
      std::shuffle(order.begin(), order.end(), rng);
      uint64_t m = 0;
      for (int i = 0; i < count; i++) m |= uint64_t(1) << order[i];
      masks.push_back(m);
    }
  }
  return masks;
}

TEST_P(CardinalityTest, ExactOnSamplesOfLargerInputs) {
  const CardEncoding& e = GetParam();
  std::mt19937_64 rng(7);
  const int n = 37;
  for (int rhs : {2, 9, 20, 35}) {
    SCOPED_TRACE(testing::Message() << "rhs=" << rhs);
    RecordingSolver S;
    vec<Lit> inputs;
    makeInputs(S, n, inputs);
    Encoder enc(pelorus::_INCREMENTAL_NONE_, e.setting);
    enc.encodeCardinality(&S, inputs, rhs);
    ASSERT_EQ(checkMasks(S, inputs, sampleMasks(n, rhs, rng), [rhs](uint64_t m) { return popcount(m) <= rhs; },
                         nullptr, false),
              "");
    const int tighter = rhs / 3;
    enc.updateCardinality(&S, tighter);
    ASSERT_EQ(checkMasks(S, inputs, sampleMasks(n, tighter, rng),
                         [tighter](uint64_t m) { return popcount(m) <= tighter; }, nullptr, false),
              "");
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, CardinalityTest, ::testing::ValuesIn(kCardEncodings),
                         [](const testing::TestParamInfo<CardEncoding>& info) { return info.param.name; });

// Moduli other than the one derived from the bound exercise the carry cases
// (digit sums below, at and above the modulus) on every node shape.
TEST(MTotalizerTest, ExactForChosenModuli) {
  for (int modulo : {2, 3, 4, 5, 8}) {
    for (int n : {5, 8}) {
      for (int rhs = 1; rhs < n; rhs++) {
        SCOPED_TRACE(testing::Message() << "modulo=" << modulo << " n=" << n << " rhs=" << rhs);
        RecordingSolver S;
        vec<Lit> inputs;
        makeInputs(S, n, inputs);
        pelorus::MTotalizer mt;
        mt.setModulo(modulo);
        mt.encode(&S, inputs, rhs);
        ASSERT_EQ(mt.getModulo(), modulo);
        ASSERT_EQ(checkExact(S, inputs, [rhs](uint64_t m) { return popcount(m) <= rhs; }), "");
        for (int r = rhs - 1; r >= 0; r--) {
          mt.update(&S, r);
          ASSERT_EQ(checkExact(S, inputs, [r](uint64_t m) { return popcount(m) <= r; }), "") << "tightened to " << r;
        }
      }
    }
  }
}

// A second encode into the same object keeps the first modulus, whether
// the new list is shorter than it (upper digits only the sentinel) or the
// new bound much larger; only the last encoding is tightened.
TEST(MTotalizerTest, LaterEncodingsKeepTheFirstModulus) {
  RecordingSolver S;
  vec<Lit> big, small;
  makeInputs(S, 20, big);
  makeInputs(S, 3, small);
  pelorus::MTotalizer mt;
  mt.encode(&S, big, 15);
  EXPECT_EQ(mt.getModulo(), 4);
  mt.encode(&S, small, 1);
  EXPECT_EQ(mt.getModulo(), 4);
  ASSERT_EQ(mt.cardinality_upoutlits.size(), 1);
  EXPECT_EQ(mt.cardinality_upoutlits[0], Kestrel::lit_Undef);
  EXPECT_EQ(checkExact(S, small, [](uint64_t m) { return popcount(m) <= 1; }), "");

  RecordingSolver T;
  vec<Lit> first, second;
  makeInputs(T, 4, first);
  makeInputs(T, 9, second);
  pelorus::MTotalizer grow;
  grow.encode(&T, first, 1);
  EXPECT_EQ(grow.getModulo(), 2);
  grow.encode(&T, second, 7);
  EXPECT_EQ(checkExact(T, second, [](uint64_t m) { return popcount(m) <= 7; }), "");
  grow.update(&T, 3);
  EXPECT_EQ(checkExact(T, second, [](uint64_t m) { return popcount(m) <= 3; }), "");
}

// Encoding bound 0 after an encoding leaves nothing to tighten.
TEST(CNetworksTest, BoundZeroAfterAnEncodingClearsTheFlag) {
  RecordingSolver S;
  vec<Lit> first, second;
  makeInputs(S, 4, first);
  makeInputs(S, 3, second);
  Encoder enc(pelorus::_INCREMENTAL_NONE_, pelorus::_CARD_CNETWORKS_);
  enc.encodeCardinality(&S, first, 2);
  EXPECT_TRUE(enc.hasCardEncoding());
  enc.encodeCardinality(&S, second, 0);
  EXPECT_FALSE(enc.hasCardEncoding());
  EXPECT_EQ(checkExact(S, second, [](uint64_t m) { return m == 0; }), "");
}

// A literal listed twice counts twice.
TEST(CNetworksTest, RepeatedLiteralCountsTwice) {
  RecordingSolver S;
  vec<Lit> inputs, doubled;
  makeInputs(S, 2, inputs);
  doubled.push(inputs[0]);
  doubled.push(inputs[0]);
  doubled.push(inputs[1]);
  Encoder enc(pelorus::_INCREMENTAL_NONE_, pelorus::_CARD_CNETWORKS_);
  enc.encodeCardinality(&S, doubled, 1);
  EXPECT_EQ(checkExact(S, inputs, [](uint64_t m) { return (m & 1) == 0; }), "");
}

}  // namespace
