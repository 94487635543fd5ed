// The MaxSAT formula: variable and literal numbering, clause records, and
// the weight bookkeeping that only callers feed.
#include "maxsat_support.h"

namespace {

using Kestrel::lit_Undef;
using Kestrel::toInt;
using Kestrel::vec;
using pelorus::MaxSATFormula;

TEST(Formula, NewLiteralNumbersTheNextVariableAndInitialCountStays) {
  MaxSATFormula f;
  for (int i = 0; i < 3; i++) f.newVar();
  f.setInitialVars(f.nVars());
  EXPECT_EQ(toInt(f.newLiteral(false)), 6);  // variable 3, positive
  EXPECT_EQ(f.nVars(), 4);
  EXPECT_EQ(toInt(f.newLiteral(true)), 9);  // variable 4, negated
  f.newVar();
  EXPECT_EQ(f.nVars(), 6);
  EXPECT_EQ(f.nInitialVars(), 3);
}

TEST(Formula, ClausesAreCopiedAndWeightBookkeepingIsLeftToCallers) {
  MaxSATFormula f;
  for (int i = 0; i < 2; i++) f.newVar();
  vec<Kestrel::Lit> lits;
  mstest::toVec({1, -2}, lits);
  f.addSoftClause(7, lits);
  f.addHardClause(lits);
  lits.clear();
  f.addSoftClause(3, lits);  // an empty soft clause is kept like any other

  EXPECT_EQ(f.nSoft(), 2);
  EXPECT_EQ(f.nHard(), 1);
  EXPECT_EQ(f.getSumWeights(), 0u);
  EXPECT_EQ(f.getMaximumWeight(), 0u);
  EXPECT_EQ(f.getProblemType(), pelorus::_UNWEIGHTED_);
  const pelorus::Soft& s = f.getSoftClause(0);
  EXPECT_EQ(s.clause.size(), 2);
  EXPECT_EQ(s.weight, 7u);
  EXPECT_EQ(s.assumption_var, lit_Undef);
  EXPECT_EQ(s.relaxation_vars.size(), 0);
  EXPECT_EQ(f.getSoftClause(1).clause.size(), 0);
  EXPECT_EQ(f.getHardClause(0).clause.size(), 2);
}

TEST(Formula, HardWeightNeverCountsAsSoftWeight) {
  MaxSATFormula f;
  f.updateSumWeights(5);
  f.updateSumWeights(UINT64_MAX);  // the initial hard weight
  f.setMaximumWeight(UINT64_MAX);
  f.setMaximumWeight(4);
  EXPECT_EQ(f.getSumWeights(), 5u);
  EXPECT_EQ(f.getMaximumWeight(), 4u);

  f.setHardWeight(9);
  f.updateSumWeights(9);
  f.setMaximumWeight(9);
  f.setMaximumWeight(6);
  EXPECT_EQ(f.getSumWeights(), 5u);
  EXPECT_EQ(f.getMaximumWeight(), 6u);
}

}  // namespace
