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

// Clause views point into the formula's literal store: they must keep their
// literals while many more clauses (past a reserved room and past several
// chunks) are added, and relaxation literals beyond the first are kept too.
TEST(Formula, ClauseViewsStayValidWhileClausesAreAdded) {
  MaxSATFormula f;
  for (int i = 0; i < 50; i++) f.newVar();
  f.reserve(1, 1, 3);
  vec<Kestrel::Lit> lits;
  const int n = 40000;  // about 200,000 literals: several chunks
  for (int i = 0; i < n; i++) {
    lits.clear();
    for (int k = 0; k <= i % 9; k++) lits.push(Kestrel::mkLit((i + k) % 50, (i + k) % 3 == 0));
    if (i % 2 == 0) {
      f.addHardClause(lits);
    } else {
      f.addSoftClause(i, lits);
    }
  }
  f.getSoftClause(0).relaxation_vars.push(Kestrel::mkLit(1));
  f.getSoftClause(0).relaxation_vars.push(Kestrel::mkLit(2, true));
  f.getSoftClause(0).relaxation_vars.push(Kestrel::mkLit(3));
  for (int i = 0; i < n; i++) {
    const pelorus::ClauseLits& c = i % 2 == 0 ? f.getHardClause(i / 2).clause : f.getSoftClause(i / 2).clause;
    ASSERT_EQ(c.size(), i % 9 + 1) << "clause " << i;
    for (int k = 0; k < c.size(); k++) ASSERT_EQ(c[k], Kestrel::mkLit((i + k) % 50, (i + k) % 3 == 0)) << "clause " << i;
  }
  const pelorus::RelaxationLits& r = f.getSoftClause(0).relaxation_vars;
  ASSERT_EQ(r.size(), 3);
  EXPECT_EQ(r[0], Kestrel::mkLit(1));
  EXPECT_EQ(r[1], Kestrel::mkLit(2, true));
  EXPECT_EQ(r[2], Kestrel::mkLit(3));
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
