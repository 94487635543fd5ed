// Test checks of a solver's answers and state: failed-assumption sets
// against brute force, and the clause database's lists and watchers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

}  // namespace kestrel_test
