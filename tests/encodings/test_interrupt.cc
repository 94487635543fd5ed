// A stop request makes the solver throw from addClause_ or newVar in the
// middle of an encoding. The encoding must stay usable: no tightening of a
// half-built encoding, and a fresh encode afterwards is exact.
#include "encoding_support.h"

namespace {

using namespace enctest;
using pelorus::Encoder;

// One row per encoding. Just one of the two settings is non-negative, and that choice selects the
// encode call, the state query and the expected meaning.
struct Interruptible {
  const char* name;
  int card;  // cardinality setting, or -1 for a PB encoding
  int pb;
};

void PrintTo(const Interruptible& c, std::ostream* os) { *os << c.name; }

const Interruptible kInterruptibles[] = {
    {"MTotalizer", pelorus::_CARD_MTOTALIZER_, -1}, {"Totalizer", pelorus::_CARD_TOTALIZER_, -1},
    {"CNetworks", pelorus::_CARD_CNETWORKS_, -1},   {"SWC", -1, pelorus::_PB_SWC_},
    {"GTE", -1, pelorus::_PB_GTE_},
};

class InterruptTest : public ::testing::TestWithParam<Interruptible> {};

TEST_P(InterruptTest, EncodingStaysUsableAfterAnInterruption) {
  const Interruptible& e = GetParam();
  const std::vector<uint64_t> w = {2, 1, 3, 1, 2, 1, 1};
  const uint64_t rhs = 4;
  // Cardinality rows ignore the weights and allow any four inputs; PB rows allow 3 + 1 = 4 but
  // refuse 2 + 3 = 5.
  auto holds = [&](uint64_t m) { return e.card >= 0 ? popcount(m) <= static_cast<int>(rhs) : weightOf(m, w) <= rhs; };
  for (bool atVariable : {false, true}) {
    for (int point : {0, 3, 11}) {
      SCOPED_TRACE(testing::Message() << (atVariable ? "variable " : "clause ") << point);
      RecordingSolver S;
      vec<Lit> inputs;
      makeInputs(S, static_cast<int>(w.size()), inputs);
      vec<uint64_t> coeffs;
      toVec(w, coeffs);
      // The family not under test still needs a valid setting. The same object serves the
      // interrupted and the repeated encode, so leftover state would show.
      Encoder enc(pelorus::_INCREMENTAL_NONE_, e.card >= 0 ? e.card : pelorus::_CARD_MTOTALIZER_,
                  pelorus::_AMO_LADDER_, e.pb >= 0 ? e.pb : pelorus::_PB_SWC_);
      auto encode = [&] {
        if (e.card >= 0)
          enc.encodeCardinality(&S, inputs, static_cast<int64_t>(rhs));
        else
          enc.encodePB(&S, inputs, coeffs, rhs);
      };
      auto has = [&] { return e.card >= 0 ? enc.hasCardEncoding() : enc.hasPBEncoding(); };

      // The variable limit is offset by the inputs already created: with 7 inputs, point 3 gives
      // 10. No clause exists yet, so the clause point is used as it is.
      if (atVariable)
        S.throwAtVar = S.nVars() + point;
      else
        S.throwAtClause = point;
      EXPECT_THROW(encode(), Kestrel::Interrupted);
      EXPECT_FALSE(has()) << "a half-built encoding must not be tightened";
      // Disarms both triggers; otherwise the repeated encode could be interrupted as well.
      S.throwAtVar = -1;
      S.throwAtClause = -1;
      encode();
      ASSERT_TRUE(has());
      // Clauses from the interrupted attempt are still in the solver, so this also shows that they
      // exclude no allowed assignment.
      ASSERT_EQ(checkExact(S, inputs, holds), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, InterruptTest, ::testing::ValuesIn(kInterruptibles),
                         [](const testing::TestParamInfo<Interruptible>& info) { return info.param.name; });

}  // namespace
