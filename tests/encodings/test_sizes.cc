// Sizes of the encodings on small published examples: they pin the pruning
// (too little pruning stays correct but grows every encoding), and the
// order of the unit clauses a tightening adds.
#include "encoding_support.h"

namespace {

using namespace enctest;
using pelorus::Encoder;

// One expected size. New variables are counted beyond the inputs, and a negative clause count
// means that clauses are not checked.
struct SizeCase {
  const char* name;
  std::function<void(RecordingSolver&, vec<Lit>&)> encode;
  int inputs;
  int newVariables;
  int clauses;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// The encoder is a temporary: it is gone after the call, and only the variables and clauses in the
// solver remain to be counted.
void pb(RecordingSolver& S, vec<Lit>& l, int setting, std::vector<uint64_t> w, uint64_t rhs) {
  vec<uint64_t> c;
  toVec(w, c);
  Encoder(pelorus::_INCREMENTAL_NONE_, pelorus::_CARD_MTOTALIZER_, pelorus::_AMO_LADDER_, setting)
      .encodePB(&S, l, c, rhs);
}

void card(RecordingSolver& S, vec<Lit>& l, int setting, int64_t rhs) {
  Encoder(pelorus::_INCREMENTAL_NONE_, setting).encodeCardinality(&S, l, rhs);
}

// Rows with a zero weight and one above the bound show the simplification: for weights 0, 5, 1 at
// bound 3, the 5 is ruled out by one unit clause and the remaining 1 can never exceed the bound,
// so no variable is created.
const SizeCase kSizes[] = {
    {"MTotalizer5Bound2", [](RecordingSolver& S, vec<Lit>& l) { card(S, l, pelorus::_CARD_MTOTALIZER_, 2); }, 5, 13,
     27},
    {"Totalizer5Bound2", [](RecordingSolver& S, vec<Lit>& l) { card(S, l, pelorus::_CARD_TOTALIZER_, 2); }, 5, 12,
     22},
    {"Totalizer3Bound1", [](RecordingSolver& S, vec<Lit>& l) { card(S, l, pelorus::_CARD_TOTALIZER_, 1); }, 3, 5, 9},
    {"CNetworks4Bound1", [](RecordingSolver& S, vec<Lit>& l) { card(S, l, pelorus::_CARD_CNETWORKS_, 1); }, 4, 10,
     16},
    {"CNetworks5Bound2", [](RecordingSolver& S, vec<Lit>& l) { card(S, l, pelorus::_CARD_CNETWORKS_, 2); }, 5, 39,
     59},
    {"SWC322Bound4", [](RecordingSolver& S, vec<Lit>& l) { pb(S, l, pelorus::_PB_SWC_, {3, 2, 2}, 4); }, 3, 12, 21},
    {"SWC111Bound2", [](RecordingSolver& S, vec<Lit>& l) { pb(S, l, pelorus::_PB_SWC_, {1, 1, 1}, 2); }, 3, 6, 11},
    {"SWC051Bound3", [](RecordingSolver& S, vec<Lit>& l) { pb(S, l, pelorus::_PB_SWC_, {0, 5, 1}, 3); }, 3, 0, 1},
    {"GTE322Bound4", [](RecordingSolver& S, vec<Lit>& l) { pb(S, l, pelorus::_PB_GTE_, {3, 2, 2}, 4); }, 3, 7, 11},
    {"GTE1234Bound5", [](RecordingSolver& S, vec<Lit>& l) { pb(S, l, pelorus::_PB_GTE_, {1, 2, 3, 4}, 5); }, 4, 12,
     -1},
    {"GTE094Bound5", [](RecordingSolver& S, vec<Lit>& l) { pb(S, l, pelorus::_PB_GTE_, {0, 9, 4}, 5); }, 3, 0, 1},
    {"Ladder3", [](RecordingSolver& S, vec<Lit>& l) { Encoder().encodeAMO(&S, l); }, 3, 2, 7},
};

class SizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTest, MatchesTheConstruction) {
  const SizeCase& c = GetParam();
  RecordingSolver S;
  vec<Lit> lits;
  makeInputs(S, c.inputs, lits);
  c.encode(S, lits);
  EXPECT_EQ(S.nVars() - c.inputs, c.newVariables);
  if (c.clauses >= 0) {
    EXPECT_EQ(static_cast<int>(S.clauses.size()), c.clauses);
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, SizeTest, ::testing::ValuesIn(kSizes),
                         [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST(SizeTest, TotalizerCountsOnlyTreeClauses) {
  RecordingSolver S;
  vec<Lit> lits;
  makeInputs(S, 5, lits);
  Encoder enc(pelorus::_INCREMENTAL_NONE_, pelorus::_CARD_TOTALIZER_);
  enc.encodeCardinality(&S, lits, 2);
  // The table above expects 22 clauses for the same five inputs and bound, so three of them lie
  // outside this counter.
  EXPECT_EQ(enc.totalizer.n_clauses, 19);
}

// Tightening from 4 to 1 adds units from the new bound up: SWC on outputs
// 1, 2, 3; GTE on the outputs of weights 4, 3, 2 (5 was forbidden before).
TEST(SizeTest, TighteningAddsTheUnitsInOrder) {
  RecordingSolver S;
  vec<Lit> lits;
  makeInputs(S, 3, lits);
  vec<uint64_t> c;
  toVec({3, 2, 2}, c);
  pelorus::SWC swc;
  swc.encode(&S, lits, c, 4);
  // Drops the recorded encoding so that the comparison below sees only what the tightening adds.
  // Comparing whole vectors checks the order as well.
  S.clauses.clear();
  swc.update(&S, 1);
  // Output i stands for a sum of at least i + 1, so bound 1 negates indexes 1 to 3, which are the
  // sums 2, 3 and 4.
  const std::vector<std::vector<Lit> > swcUnits = {
      {~swc.pb_outlits[1]}, {~swc.pb_outlits[2]}, {~swc.pb_outlits[3]}};
  EXPECT_EQ(S.clauses, swcUnits);

  makeInputs(S, 3, lits);
  toVec({3, 2, 2}, c);
  pelorus::GTE gte;
  gte.encode(&S, lits, c, 4);
  // One less than the 11 clauses in the table for these weights and bound; the unit that forbids 5
  // is not counted here.
  EXPECT_EQ(gte.nb_clauses, 10);
  // The outputs are keyed by weight: 2, 3, 4 and 5. Sums above the bound share the key 5, so 3 + 2
  // = 5 and 3 + 2 + 2 = 7 both end there.
  ASSERT_EQ(gte.pb_oliterals.size(), 4u);
  S.clauses.clear();
  gte.update(&S, 1);
  // Unlike the counter above, the units run from the largest weight down. The key 5 is absent
  // because encoding at bound 4 already forbade it.
  const std::vector<std::vector<Lit> > gteUnits = {
      {~gte.pb_oliterals.at(4)}, {~gte.pb_oliterals.at(3)}, {~gte.pb_oliterals.at(2)}};
  EXPECT_EQ(S.clauses, gteUnits);
}

}  // namespace
