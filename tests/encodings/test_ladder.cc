// Meaning and size of the ladder at-most-one encoding.
#include "encoding_support.h"

namespace {

using namespace enctest;

TEST(LadderTest, ExactAtMostOneWithLinearSize) {
  for (int n = 1; n <= 8; n++) {
    SCOPED_TRACE(testing::Message() << "n=" << n);
    RecordingSolver S;
    vec<Lit> inputs;
    makeInputs(S, n, inputs);
    pelorus::Encoder enc;
    enc.encodeAMO(&S, inputs);
    EXPECT_EQ(S.nVars() - n, n - 1);
    // For n = 3 this gives 2 new variables and 4 * 3 - 5 = 7 clauses. A single literal needs no
    // clause, and the formula would give -1.
    EXPECT_EQ(static_cast<int>(S.clauses.size()), n == 1 ? 0 : 4 * n - 5);
    ASSERT_EQ(checkExact(S, inputs, [](uint64_t m) { return popcount(m) <= 1; }), "");
  }
}

}  // namespace
