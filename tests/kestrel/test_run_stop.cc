// What the hybrid bridge relies on beyond plain solving: the last model
// survives failed calls, and the owner's stop callback stops a solver at
// every point where interrupt() would.
#include <gtest/gtest.h>

#include "core/Solver.h"

using namespace Kestrel;

TEST(LastModel, SurvivesLaterFailedAndInterruptedCalls) {
  Solver s;
  s.newVar();
  s.newVar();
  ASSERT_TRUE(s.addClause(mkLit(0), mkLit(1)));
  vec<Lit> none;
  ASSERT_TRUE(s.solveLimited(none) == l_True);
  vec<lbool> first;
  s.model.copyTo(first);

  vec<Lit> impossible;
  impossible.push(~mkLit(0));
  impossible.push(~mkLit(1));
  ASSERT_TRUE(s.solveLimited(impossible) == l_False);
  ASSERT_EQ(s.model.size(), 2);
  EXPECT_TRUE(s.model[0] == first[0] && s.model[1] == first[1]);
  EXPECT_TRUE(s.model[0] == l_True || s.model[1] == l_True);

  s.interrupt();
  EXPECT_TRUE(s.solveLimited(none) == l_Undef);
  EXPECT_EQ(s.model.size(), 2);
  s.clearInterrupt();

  // A new model replaces the old one.
  vec<Lit> onlySecond;
  onlySecond.push(~mkLit(0));
  ASSERT_TRUE(s.solveLimited(onlySecond) == l_True);
  EXPECT_TRUE(s.model[0] == l_False && s.model[1] == l_True);
}

TEST(TerminateCallback, StopsSolvingAndBuildingWhileItSaysSo) {
  int stop = 0;
  auto ask = [](void* state) { return *static_cast<int*>(state); };
  Solver s;
  s.setTerminate(&stop, ask);
  s.newVar();
  vec<Lit> clause;
  clause.push(mkLit(0));
  stop = 1;
  EXPECT_THROW(s.newVar(), Interrupted);
  EXPECT_THROW(s.addClause(clause), Interrupted);
  vec<Lit> none;
  EXPECT_TRUE(s.solveLimited(none) == l_Undef);
  stop = 0;
  Solver copy(s);  // a copy asks the same callback
  stop = 1;
  EXPECT_THROW(copy.newVar(), Interrupted);
  stop = 0;
  EXPECT_TRUE(s.addClause(clause));
  EXPECT_TRUE(s.solveLimited(none) == l_True);
  s.setTerminate(nullptr, nullptr);
  stop = 1;
  EXPECT_NO_THROW(s.newVar());
}
