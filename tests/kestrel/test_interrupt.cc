// Stop requests: a running solve without budget returns l_Undef soon after
// interrupt(), the solver keeps working after clearInterrupt(), and clause or
// variable creation throws Interrupted while a request is pending.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/Solver.h"
#include "formulas.h"

using namespace Kestrel;
using namespace kestrel_test;

TEST(StopRequest, InterruptsAHardSolveWithoutBudget) {
  static_assert(std::atomic<bool>::is_always_lock_free, "interrupt() must be usable from a signal handler");
  int vars;
  Cnf php = pigeonhole(11, vars);  // far beyond what this test could wait for
  Solver s;
  load(s, php, vars);
  std::atomic<bool> started{false};
  std::chrono::steady_clock::time_point stopAt;
  std::thread stopper([&] {
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stopAt = std::chrono::steady_clock::now();
    s.interrupt();
  });
  vec<Lit> none;
  started = true;
  lbool got = s.solveLimited(none);
  auto returned = std::chrono::steady_clock::now();
  stopper.join();
  EXPECT_EQ(got, l_Undef);
  EXPECT_GT(s.conflicts, 0u);
  EXPECT_LT(std::chrono::duration<double>(returned - stopAt).count(), 2.0);
  EXPECT_EQ(s.decisionLevel(), 0);
  EXPECT_TRUE(s.okay());

  // Pending request: further solves stop at once; creation is refused untouched.
  int varsBefore = s.nVars(), clausesBefore = s.nClauses();
  EXPECT_EQ(s.solveLimited(none), l_Undef);
  EXPECT_THROW(s.newVar(), Interrupted);
  vec<Lit> c;
  EXPECT_THROW(s.addClause(toVec({1, 2}, c)), Interrupted);
  EXPECT_THROW(s.addClause(dimacsLit(3)), Interrupted);
  EXPECT_EQ(s.nVars(), varsBefore);
  EXPECT_EQ(s.nClauses(), clausesBefore);
  EXPECT_EQ(s.nAssigns(), 0);

  // Cleared: the same solver accepts more clauses and answers again.
  s.clearInterrupt();
  Var fresh = s.newVar();
  EXPECT_TRUE(s.addClause(mkLit(fresh)));
  EXPECT_TRUE(s.addClause(dimacsLit(-1)));
  EXPECT_FALSE(s.solve(dimacsLit(1)));  // assumption contradicts a unit
  EXPECT_EQ(s.conflict.size(), 1);
}

TEST(StopRequest, ClearedSolverAnswersCorrectly) {
  int vars;
  Cnf php = pigeonhole(6, vars);
  Solver s;
  load(s, php, vars);
  vec<Lit> none;
  s.interrupt();
  EXPECT_EQ(s.solveLimited(none), l_Undef);
  EXPECT_TRUE(s.okay());
  s.clearInterrupt();
  EXPECT_EQ(s.solveLimited(none), l_False);
  EXPECT_EQ(s.conflict.size(), 0);

  // Interrupted in the middle of a satisfiable search, then resumed to a model.
  Cnf sat = pigeonhole(8, vars);
  sat.erase(sat.begin());  // drop one pigeon: now satisfiable, still needs search
  Solver t;
  load(t, sat, vars);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    t.interrupt();
  });
  lbool first = t.solveLimited(none);
  stopper.join();
  EXPECT_NE(first, l_False);
  t.clearInterrupt();
  ASSERT_EQ(t.solveLimited(none), l_True);
  EXPECT_TRUE(satisfies(sat, modelOf(t, vars)));
}
