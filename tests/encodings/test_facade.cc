// The encoder facade: flags, dispatch, copies of the caller's inputs, the
// clause operations, and every failure with its exception and message.
#include "encoding_support.h"

namespace {

using namespace enctest;
using pelorus::Encoder;

// Calls go through the Encoder, or straight to an encoding class, into a RecordingSolver that
// keeps each clause as it was given. The tests then look at the recorded clauses, the caller's
// vectors and the flags. Failures come in two kinds: misuse aborts and is run in death tests,
// while invalid settings and overflows throw EncodingError and are listed in kFailures, whose
// functions FailureTest runs one by one on a fresh solver with six inputs.
TEST(FacadeTest, FlagsFollowTheSelectedEncodingAndInvalidSettingsAreSilent) {
  for (int card : {pelorus::_CARD_CNETWORKS_, pelorus::_CARD_TOTALIZER_, pelorus::_CARD_MTOTALIZER_})
    EXPECT_FALSE(Encoder(pelorus::_INCREMENTAL_NONE_, card).hasCardEncoding());
  for (int pb : {pelorus::_PB_SWC_, pelorus::_PB_GTE_})
    EXPECT_FALSE(Encoder(pelorus::_INCREMENTAL_NONE_, pelorus::_CARD_MTOTALIZER_, pelorus::_AMO_LADDER_, pb)
                     .hasPBEncoding());

  // Settings 3 and 2 select no encoding. The constructor accepts them, and the flag queries answer
  // false without printing.
  Encoder invalid(pelorus::_INCREMENTAL_NONE_, 3, pelorus::_AMO_LADDER_, 2);
  testing::internal::CaptureStdout();
  const bool card = invalid.hasCardEncoding();
  const bool pb = invalid.hasPBEncoding();
  // Pushes buffered output into the capture, so text printed by the two queries cannot be missed.
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(card);
  EXPECT_FALSE(pb);

  // The setting is read at call time; each encoding keeps its own state.
  RecordingSolver S;
  vec<Lit> inputs;
  makeInputs(S, 5, inputs);
  Encoder enc;
  enc.encodeCardinality(&S, inputs, 2);
  EXPECT_TRUE(enc.hasCardEncoding());
  // The default encoder used the modulo totalizer. The flag drops because the totalizer selected
  // here has encoded nothing, and it returns once the first encoding is selected again.
  enc.setCardEncoding(pelorus::_CARD_TOTALIZER_);
  EXPECT_FALSE(enc.hasCardEncoding());
  enc.setCardEncoding(pelorus::_CARD_MTOTALIZER_);
  EXPECT_TRUE(enc.hasCardEncoding());
}

TEST(FacadeTest, CallerVectorsAreUnchanged) {
  const int settings[] = {pelorus::_CARD_CNETWORKS_, pelorus::_CARD_TOTALIZER_, pelorus::_CARD_MTOTALIZER_};
  for (int card : settings) {
    RecordingSolver S;
    vec<Lit> inputs, before;
    makeInputs(S, 6, inputs);
    inputs.copyTo(before);
    Encoder enc(pelorus::_INCREMENTAL_NONE_, card);
    enc.encodeCardinality(&S, inputs, 2);
    enc.encodeAMO(&S, inputs);
    ASSERT_EQ(inputs.size(), before.size());
    for (int i = 0; i < inputs.size(); i++) EXPECT_EQ(inputs[i], before[i]) << "encoding " << card;
  }
  for (int pb : {pelorus::_PB_SWC_, pelorus::_PB_GTE_}) {
    RecordingSolver S;
    vec<Lit> inputs;
    makeInputs(S, 5, inputs);
    const std::vector<uint64_t> w = {0, 7, 1, 2, 3};  // dropped, fixed false, kept
    vec<uint64_t> coeffs;
    toVec(w, coeffs);
    vec<Lit> before;
    inputs.copyTo(before);
    Encoder enc(pelorus::_INCREMENTAL_NONE_, pelorus::_CARD_MTOTALIZER_, pelorus::_AMO_LADDER_, pb);
    enc.encodePB(&S, inputs, coeffs, 3);
    // Against the bound 3, weight 0 never counts and weight 7 alone is too much, so three inputs
    // remain in the sum. Had the caller's vectors been compacted in place, their size would now be
    // 3.
    ASSERT_EQ(inputs.size(), 5);
    ASSERT_EQ(coeffs.size(), 5);
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(inputs[i], before[i]) << "encoding " << pb;
      EXPECT_EQ(coeffs[i], w[i]) << "encoding " << pb;
    }
  }
}

TEST(FacadeTest, ClauseOperationsAppendTheBlockingLiteralUnchanged) {
  RecordingSolver S;
  vec<Lit> v;
  makeInputs(S, 5, v);
  pelorus::Encodings base;
  const Lit blocking = ~v[4];
  // lit_Undef stands for no blocking literal, so the first pass expects the plain clauses.
  for (Lit blk : {Kestrel::lit_Undef, blocking}) {
    // Empties only the record, so that indexes start at 0 in each pass; the solver keeps the
    // clauses of the first pass.
    S.clauses.clear();
    base.addUnitClause(&S, v[0], blk);
    base.addBinaryClause(&S, v[0], ~v[1], blk);
    base.addTernaryClause(&S, v[0], ~v[1], v[2], blk);
    base.addQuaternaryClause(&S, v[0], ~v[1], v[2], ~v[3], blk);
    ASSERT_EQ(S.clauses.size(), 4u);
    const Lit args[] = {v[0], ~v[1], v[2], ~v[3]};
    for (size_t c = 0; c < 4; c++) {
      // Clause c holds the first c + 1 arguments: c = 2 gives v[0], ~v[1], v[2], followed by the
      // blocking literal if there is one.
      std::vector<Lit> expected(args, args + c + 1);
      if (blk != Kestrel::lit_Undef) expected.push_back(blk);
      EXPECT_EQ(S.clauses[c], expected) << "clause of " << c + 1 << " literals";
    }
    EXPECT_EQ(base.clause.size(), 0);
  }
}

// Wrong calls are programming errors: they abort on an assertion, also in
// release builds.
TEST(FacadeDeathTest, WrongCallsFailTheirAssertions) {
  RecordingSolver S;
  vec<Lit> lits, empty;
  makeInputs(S, 4, lits);
  EXPECT_DEATH(pelorus::MTotalizer().update(&S, 1), "current_cardinality_rhs != -1");
  EXPECT_DEATH(pelorus::SWC().update(&S, 1), "current_pb_rhs != -1");
  EXPECT_DEATH(pelorus::GTE().update(&S, 1), "hasEncoding");
  // The expected text is a regular expression, so the parentheses of size() are escaped.
  EXPECT_DEATH(pelorus::Ladder().encode(&S, empty), "lits.size\\(\\) != 0");
  EXPECT_DEATH(pelorus::MTotalizer().encode(&S, lits, 5), "rhs >= 1 && rhs <= lits.size\\(\\)");
  pelorus::CNetworks cn;
  // This call has to succeed and runs in the test process itself. With two outputs the valid
  // bounds are 0 and 1, so 2 is the first that fails.
  cn.encode(&S, lits, 1);  // two outputs
  EXPECT_DEATH(cn.update(&S, 2), "rhs < cardinality_outlits.size\\(\\)");
}

// Each failure: the exception and its text, the clauses added before it,
// nothing printed, and a solver that still solves.
struct Failure {
  const char* name;
  std::function<void(RecordingSolver&, vec<Lit>&)> run;
  const char* message;
  int clausesBefore;  // clauses added before the failure; -1: one or more
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

Encoder pbEncoder(int pb, int incremental = pelorus::_INCREMENTAL_NONE_) {
  return Encoder(incremental, pelorus::_CARD_MTOTALIZER_, pelorus::_AMO_LADDER_, pb);
}

// Takes one literal from the front of lits for each weight, so w must not be longer than lits.
void encodeWeights(Encoder& enc, RecordingSolver& S, vec<Lit>& lits, std::vector<uint64_t> w, uint64_t rhs) {
  vec<Lit> some;
  for (size_t i = 0; i < w.size(); i++) some.push(lits[static_cast<int>(i)]);
  vec<uint64_t> coeffs;
  toVec(w, coeffs);
  enc.encodePB(&S, some, coeffs, rhs);
}

const uint64_t kTooBig = 2147483647;

const Failure kFailures[] = {
    {"InvalidCardinalityOnEncode",
     [](RecordingSolver& S, vec<Lit>& l) { Encoder(0, 3).encodeCardinality(&S, l, 2); },
     "Error: Invalid cardinality encoding.", 0},
    {"InvalidCardinalityOnUpdate", [](RecordingSolver& S, vec<Lit>&) { Encoder(0, 3).updateCardinality(&S, 2); },
     "Error: Invalid cardinality encoding.", 0},
    {"InvalidPBOnEncode",
     [](RecordingSolver& S, vec<Lit>& l) {
       Encoder enc = pbEncoder(2);
       encodeWeights(enc, S, l, {1, 2, 3}, 3);
     },
     "Error: Invalid PB encoding.", 0},
    {"InvalidPBOnUpdate", [](RecordingSolver& S, vec<Lit>&) { pbEncoder(2).updatePB(&S, 2); },
     "Error: Invalid PB encoding.", 0},
    {"InvalidAMO", [](RecordingSolver& S, vec<Lit>& l) { Encoder(0, 2, 1, 0).encodeAMO(&S, l); },
     "Error: Invalid at-most-one encoding.", 0},
    {"CardinalityNotIncremental",
     [](RecordingSolver& S, vec<Lit>& l) {
       Encoder(pelorus::_INCREMENTAL_ITERATIVE_, pelorus::_CARD_MTOTALIZER_).buildCardinality(&S, l, 2);
     },
     "Error: Cardinality encoding does not support incrementality.", 0},
    {"PBNotIncremental",
     [](RecordingSolver& S, vec<Lit>& l) {
       vec<uint64_t> c;
       // One coefficient for each of the six literals that FailureTest passes in.
       toVec({1, 1, 1, 1, 1, 1}, c);
       vec<Lit> a;
       pbEncoder(pelorus::_PB_GTE_, pelorus::_INCREMENTAL_ITERATIVE_).incEncodePB(&S, l, c, 2, a, 6);
     },
     "Error: PB encoding does not support incrementality.", 0},
    {"TotalizerWithoutStrategy",
     [](RecordingSolver& S, vec<Lit>& l) { Encoder(7, pelorus::_CARD_TOTALIZER_).encodeCardinality(&S, l, 2); },
     "Error: No incremental strategy.", -1},
    {"SWCBoundTooBig",
     [](RecordingSolver& S, vec<Lit>& l) {
       Encoder enc = pbEncoder(pelorus::_PB_SWC_);
       // The weights add up to 2, so the bound could never be broken, yet it is refused for its
       // size before any clause is added.
       encodeWeights(enc, S, l, {1, 1}, kTooBig);
     },
     "c Overflow in the Encoding", 0},
    {"SWCCoefficientTooBigAfterAFixedPair",
     [](RecordingSolver& S, vec<Lit>& l) {
       Encoder enc = pbEncoder(pelorus::_PB_SWC_);
       // The order matters: 9 exceeds the bound 5 and fixes its literal false with one clause
       // before the oversized coefficient is met, hence the expected count of 1.
       encodeWeights(enc, S, l, {9, kTooBig, 1}, 5);
     },
     "c Overflow in the Encoding", 1},
    {"SWCUpdateBoundTooBig",
     [](RecordingSolver& S, vec<Lit>& l) {
       Encoder enc = pbEncoder(pelorus::_PB_SWC_);
       // The weights sum to 6 against a bound of 4, so a real encoding exists before the update
       // fails; its clauses stay in the solver.
       encodeWeights(enc, S, l, {1, 2, 3}, 4);
       enc.updatePB(&S, kTooBig);
     },
     "c Overflow in the Encoding", -1},
    {"SWCRegistersBeyondTheSolver",
     [](RecordingSolver& S, vec<Lit>& l) {
       Encoder enc = pbEncoder(pelorus::_PB_SWC_);
       // This bound is 536870912, about a quarter of kTooBig, and is still refused before a clause
       // is added.
       encodeWeights(enc, S, l, {1, 1, 1}, uint64_t(1) << 29);
     },
     "c Overflow in the Encoding", 0},
    {"GTEBoundTooBig",
     [](RecordingSolver& S, vec<Lit>& l) {
       Encoder enc = pbEncoder(pelorus::_PB_GTE_);
       encodeWeights(enc, S, l, {1, 1}, kTooBig);
     },
     "c Overflow in the Encoding", 0},
    {"GTECoefficientTooBigAfterAFixedPair",
     [](RecordingSolver& S, vec<Lit>& l) {
       Encoder enc = pbEncoder(pelorus::_PB_GTE_);
       encodeWeights(enc, S, l, {9, kTooBig, 1}, 5);
     },
     "c Overflow in the Encoding", 1},
    {"CNetworksBoundBeyondTheSolver",
     [](RecordingSolver& S, vec<Lit>& l) {
       // Cut to 32 bits, this bound would become 0 and be encoded as a valid one instead of
       // throwing.
       Encoder(0, pelorus::_CARD_CNETWORKS_).encodeCardinality(&S, l, int64_t(1) << 40);
     },
     "c Overflow in the Encoding", 0},
};

class FailureTest : public ::testing::TestWithParam<Failure> {};

TEST_P(FailureTest, ThrowsItsMessageAndLeavesTheSolverUsable) {
  const Failure& f = GetParam();
  RecordingSolver S;
  vec<Lit> lits;
  makeInputs(S, 6, lits);
  // Stays empty when nothing is thrown, and the comparison with the expected message then fails.
  std::string message;
  testing::internal::CaptureStdout();
  try {
    f.run(S, lits);
  } catch (const pelorus::EncodingError& e) {
    message = e.what();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(message, f.message);
  if (f.clausesBefore >= 0)
    EXPECT_EQ(S.clauses.size(), static_cast<size_t>(f.clausesBefore));
  else
    EXPECT_GE(S.clauses.size(), 1u);
  // The solver takes clauses and solves as before.
  S.addClause(lits[5]);
  EXPECT_TRUE(S.solve());
  // The model holds values by variable, so a true negative literal shows as false there.
  // makeInputs leaves index 5 positive, so l_True is expected.
  EXPECT_EQ(S.model[var(lits[5])], sign(lits[5]) ? Kestrel::l_False : Kestrel::l_True);
}

// The case name becomes the end of the test name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Facade, FailureTest, ::testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

}  // namespace
