// Test checks of a solver's answers and state: failed-assumption sets
// against brute force, the clause database's lists and watchers, and a
// series of incremental calls checked against brute force.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/Solver.h"
#include "formulas.h"

namespace kestrel_test {

using namespace Kestrel;

// Checks an l_False answer under `assumps`: every conflict entry negates an
// assumption, and those assumptions alone are contradictory with the formula.
inline void checkFailedSet(const Solver& s, const Cnf& f, int vars, const std::vector<int>& assumps) {
  std::vector<int> core;
  for (int i = 0; i < s.conflict.size(); i++) {
    int failed = -toDimacs(s.conflict[i]);
    EXPECT_NE(std::find(assumps.begin(), assumps.end(), failed), assumps.end())
        << "conflict entry " << toDimacs(s.conflict[i]) << " negates no assumption";
    core.push_back(failed);
  }
  EXPECT_FALSE(bruteForceSat(f, vars, core)) << "failed assumptions are satisfiable with the formula";
}

// Checks the clause database between calls: every listed clause is live and
// listed once, has exactly its two watchers, and the literal counters match.
inline void checkDatabase(Solver& s) {
  std::map<CRef, int> listed;
  uint64_t learntLits = 0, problemLits = 0;
  for (const vec<CRef>* list : {&s.clauses, &s.learnts, &s.permanentLearnts})
    for (int i = 0; i < list->size(); i++) {
      CRef cr = (*list)[i];
      const Kestrel::Clause& c = s.ca[cr];
      ASSERT_EQ(c.mark(), 0u);
      ASSERT_EQ(listed[cr]++, 0) << "clause listed twice";
      (c.learnt() ? learntLits : problemLits) += c.size();
    }
  for (int i = 0; i < s.learnts.size(); i++) ASSERT_TRUE(s.ca[s.learnts[i]].learnt());
  EXPECT_EQ(s.stats[learnts_literals], learntLits);
  EXPECT_EQ(s.stats[clauses_literals], problemLits);
  std::map<CRef, int> watched;
  auto countWatchers = [&](const auto& ws, Lit p, bool binary) {
    for (int k = 0; k < ws.size(); k++) {
      const Kestrel::Clause& c = s.ca[ws[k].cref];
      ASSERT_TRUE(c[0] == ~p || c[1] == ~p) << "watcher on an unwatched literal";
      ASSERT_EQ(binary, c.size() == 2);
      watched[ws[k].cref]++;
    }
  };
  for (int v = 0; v < s.nVars(); v++)
    for (bool neg : {false, true}) {
      countWatchers(s.watches.lookup(mkLit(v, neg)), mkLit(v, neg), false);
      countWatchers(s.watchesBin.lookup(mkLit(v, neg)), mkLit(v, neg), true);
    }
  for (auto& entry : listed) EXPECT_EQ(watched[entry.first], 2);
  EXPECT_EQ(watched.size(), listed.size());
}

// Assumptions over variables 1..vars: each variable, with one chance in
// four, in a random sign.
inline std::vector<int> randomAssumptions(std::mt19937& rng, int vars) {
  std::vector<int> a;
  for (int v = 1; v <= vars; v++)
    if (rng() % 4 == 0) a.push_back(rng() % 2 ? v : -v);
  return a;
}

// Six incremental calls of `s`, which holds `f` over `vars` variables: from
// the second on, one to three clauses are added before the call (to `f`
// too); odd calls set random saved phases first, call 4 runs within a tiny
// conflict budget, every call under random assumptions. Each answer is
// checked against brute force (a model against every clause of `f` and the
// assumptions, a failed set as a core), and so is the clause database;
// answered[0..2] counts the true, false and unknown answers. `after(got,
// assumps)` runs after each call, before its answer is checked.
template <class After>
void checkIncrementalCalls(Solver& s, Cnf& f, int vars, std::mt19937& rng, const std::string& name, int answered[3],
                           After after) {
  for (int call = 0; call < 6; call++) {
    if (call > 0) {
      Cnf more = randomCnf(rng, vars, 1 + static_cast<int>(rng() % 3), 2, 4);
      f.insert(f.end(), more.begin(), more.end());
      load(s, more, vars);
    }
    if (call % 2 == 1)
      for (Var v = 0; v < vars; v++) s.setSavedPhase(v, rng() % 2);
    const std::vector<int> assumps = randomAssumptions(rng, vars);
    vec<Lit> lits;
    toVec(assumps, lits);
    if (call == 4)
      s.setConfBudget(1 + rng() % 5);
    else
      s.budgetOff();
    const lbool got = s.solveLimited(lits);
    after(got, assumps);
    const bool expect = Dpll(f).sat(vars, assumps);
    if (got == l_Undef) {
      ASSERT_EQ(call, 4) << name << ": unknown without a budget";
      answered[2]++;
      continue;
    }
    ASSERT_EQ(got == l_True, expect) << name << " call " << call;
    if (expect) {
      // Every clause of f, those of eliminated variables too.
      const std::vector<int8_t> model = modelOf(s, vars);
      ASSERT_TRUE(satisfies(f, model)) << name << " call " << call;
      for (int a : assumps) ASSERT_TRUE(litTrue(a, model)) << name;
      answered[0]++;
    } else {
      checkFailedSet(s, f, vars, assumps);
      answered[1]++;
    }
    checkDatabase(s);
  }
}

// `rounds` random 3-CNFs of 10 to 10 + spread - 1 variables and `ratio`
// clauses per variable, each loaded into a fresh solver that `apply` sets up
// and run through checkIncrementalCalls; `tally(s)` reads the solver's
// counters after each round. answered[0..2] as there.
template <class Apply, class Tally>
void checkIncrementalRounds(const std::string& name, const Apply& apply, unsigned seed, int rounds, int spread,
                            double ratio, int answered[3], Tally tally) {
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; round++) {
    const int vars = 10 + static_cast<int>(rng() % static_cast<unsigned>(spread));
    Cnf f = randomCnf(rng, vars, static_cast<int>(vars * ratio), 3, 3);
    Solver s;
    apply(s);
    load(s, f, vars);
    auto nothing = [](lbool, const std::vector<int>&) {};
    ASSERT_NO_FATAL_FAILURE(
        checkIncrementalCalls(s, f, vars, rng, name + " round " + std::to_string(round), answered, nothing));
    tally(s);
  }
}

}  // namespace kestrel_test
