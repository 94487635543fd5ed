// Inprocessing: subsumption, strengthening and bounded variable elimination
// on fixtures, frozen and restored variables, and answers against brute
// force with rounds every few conflicts over incremental calls (assumptions,
// clauses added between calls, saved phases, budgets).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "core/Solver.h"
#include "formulas.h"
#include "solver_checks.h"

using namespace Kestrel;
using namespace kestrel_test;

namespace {

void everyFewConflicts(Solver& s) {
  s.inprocessInterval = 2;
  s.inprocessAt = 2;
  s.modeSwitching = false;  // stable mode restarts often: rounds come soon after they are due
  s.stableMode = true;
  s.stableRestartUnit = 1;
}

struct Config {
  const char* name;
  std::function<void(Solver&)> apply;
};

const std::vector<Config> configs = {
    {"subsumption", [](Solver& s) { everyFewConflicts(s), s.subsuming = true; }},
    {"elimination", [](Solver& s) { everyFewConflicts(s), s.eliminating = true; }},
    {"probing", [](Solver& s) { everyFewConflicts(s), s.probing = true; }},
    {"all at once",
     [](Solver& s) {
       everyFewConflicts(s);
       s.subsuming = s.eliminating = s.probing = s.vivifying = true;
       s.vivifyEffort = 10;
       s.nbclausesbeforereduce = 4;
       s.incReduceDB = s.specialIncReduceDB = 0;
       s.tier2Glue = 100;
       s.rephaseInterval = 1;
       s.rephaseAt = 1;
     }},
    {"all at once, focused", [](Solver& s) {
       s.subsuming = s.eliminating = s.probing = true;
       s.inprocessInterval = 3;
       s.inprocessAt = 3;
       s.modeLength = 3;
       s.modeGrowth = 1;
       s.modeSwitchAt = 3;
     }},
};

std::set<std::vector<int>> clauseSet(const Solver& s, const vec<CRef>& list) {
  std::set<std::vector<int>> out;
  for (int i = 0; i < list.size(); i++) {
    const Kestrel::Clause& c = s.ca[list[i]];
    std::vector<int> ls;
    for (int k = 0; k < c.size(); k++) ls.push_back(toDimacs(c[k]));
    std::sort(ls.begin(), ls.end());
    out.insert(ls);
  }
  return out;
}

}  // namespace

TEST(Inprocessing, IncrementalCallsMatchBruteForce) {
  for (const Config& config : configs) {
    std::mt19937 rng(777);
    uint64_t subsumed = 0, strengthened = 0, eliminated = 0, restored = 0, probed = 0;
    int answered[3] = {0, 0, 0};  // true, false, unknown
    for (int round = 0; round < 80; round++) {
      const int vars = 10 + static_cast<int>(rng() % 8);
      Cnf f = randomCnf(rng, vars, static_cast<int>(vars * (3.0 + (rng() % 10) / 10.0)), 2, 4);
      Solver s;
      config.apply(s);
      load(s, f, vars);
      auto noEliminatedNamed = [&](lbool, const std::vector<int>& assumps) {
        if (s.okay()) {  // else unsatisfiable for good, nothing to restore
          for (int a : assumps) ASSERT_FALSE(s.isEliminated(var(dimacsLit(a)))) << config.name;
        }
        // No live clause names an eliminated variable.
        for (const vec<CRef>* list : {&s.clauses, &s.learnts})
          for (int i = 0; i < list->size(); i++) {
            const Kestrel::Clause& c = s.ca[(*list)[i]];
            for (int k = 0; k < c.size(); k++) ASSERT_FALSE(s.isEliminated(var(c[k]))) << config.name;
          }
      };
      const std::string name = std::string(config.name) + " round " + std::to_string(round);
      ASSERT_NO_FATAL_FAILURE(checkIncrementalCalls(s, f, vars, rng, name, answered, noEliminatedNamed));
      subsumed += s.nbSubsumed;
      strengthened += s.nbStrengthened;
      eliminated += s.nbEliminated;
      restored += s.nbRestored;
      probed += s.nbFailedLiterals + s.nbProbeImplied;
    }
    EXPECT_GT(answered[0], 0) << config.name;
    EXPECT_GT(answered[1], 0) << config.name;
    const bool alone = config.name == configs[0].name || config.name == configs[1].name ||
                       config.name == configs[2].name;
    if (!alone || config.name == configs[0].name) {
      EXPECT_GT(subsumed, 0u) << config.name;
      EXPECT_GT(strengthened, 0u) << config.name;
    }
    if (!alone || config.name == configs[1].name) {
      EXPECT_GT(eliminated, 100u) << config.name;
      EXPECT_GT(restored, 10u) << config.name;
    }
    if (!alone || config.name == configs[2].name) {
      EXPECT_GT(probed, 10u) << config.name;
    }
  }
}

// A copy keeps the eliminated variables and their stack: its models satisfy
// the original clauses.
TEST(Inprocessing, CopyExtendsModelsOverEliminatedVariables) {
  std::mt19937 rng(31);
  int checked = 0;
  for (int round = 0; round < 40; round++) {
    const int vars = 12;
    const Cnf f = randomCnf(rng, vars, 40, 2, 3);
    Solver s;
    s.eliminating = true;
    load(s, f, vars);
    if (s.solve() == false) continue;
    if (s.nbEliminated == 0) continue;
    Solver copy(s);
    ASSERT_TRUE(copy.solve());
    ASSERT_TRUE(satisfies(f, modelOf(copy, vars))) << round;
    checked++;
  }
  EXPECT_GT(checked, 5);
}

// Variables a=1 b=2 c=3 d=4 e=5 f=6. x = 7 occurs in (x a) and (-x b) only:
// elimination replaces both by (a b). Frozen, it stays; named again, it is
// restored with its clauses, and the answers and models stay right.
TEST(Elimination, FrozenStaysAndNamedAgainIsRestored) {
  struct Case {
    const char* name;
    bool freeze;
    std::function<lbool(Solver&, Cnf&)> next;  // names x after the first solve
    lbool expect;
  };
  const Cnf base = {{7, 1}, {-7, 2}, {1, 3}, {-1, 4}, {2, 5}, {-2, 6}};
  const auto addClause = [](std::vector<int> c) {
    return [c](Solver& s, Cnf& f) {
      f.push_back(c);
      vec<Lit> lits;
      s.addClause(toVec(c, lits));
      vec<Lit> none;
      return s.solveLimited(none);
    };
  };
  const auto assume = [](std::vector<int> a) {
    return [a](Solver& s, Cnf&) {
      vec<Lit> lits;
      return s.solveLimited(toVec(a, lits));
    };
  };
  const std::vector<Case> cases = {
      {"frozen, then a clause over it", true, addClause({-7, -2}), l_True},
      {"frozen, then assumed", true, assume({7, -2}), l_False},
      {"eliminated, then a clause over it", false, addClause({-7, -2}), l_True},
      {"eliminated, then a contradicting clause", false, addClause({-7}), l_True},
      {"eliminated, then assumed", false, assume({7, -2}), l_False},
      {"eliminated, then assumed both ways", false, assume({7, -1, -2}), l_False},
      {"eliminated, then assumed satisfiably", false, assume({-7}), l_True},
      {"eliminated, then frozen", false,
       [](Solver& s, Cnf& f) {
         s.setFrozen(6, true);
         f.push_back({7});
         s.addClause(dimacsLit(7));
         vec<Lit> none;
         return s.solveLimited(none);
       },
       l_True},
  };
  for (const Case& c : cases) {
    Solver s;
    s.eliminating = true;
    s.elimOccLimit = 2;  // x only: every other variable occurs three times
    Cnf f = base;
    load(s, f, 7);
    if (c.freeze) s.setFrozen(6, true);
    vec<Lit> none;
    ASSERT_EQ(s.solveLimited(none), l_True) << c.name;
    EXPECT_EQ(s.isEliminated(6), !c.freeze) << c.name;
    ASSERT_TRUE(satisfies(f, modelOf(s, 7))) << c.name;
    const lbool got = c.next(s, f);
    EXPECT_FALSE(s.isEliminated(6)) << c.name;
    ASSERT_EQ(got, c.expect) << c.name;
    if (got == l_True) {
      EXPECT_TRUE(satisfies(f, modelOf(s, 7))) << c.name;
    }
    checkDatabase(s);
    EXPECT_EQ(s.nbRestored, c.freeze ? 0u : 1u) << c.name;
  }
}

// The elimination bounds: a variable whose resolvents outnumber its clauses,
// or one of which is too long, stays.
TEST(Elimination, BoundsKeepVariables) {
  struct Case {
    const char* name;
    Cnf f;
    int sizeLimit;
    bool eliminated;  // variable 1
  };
  const std::vector<Case> cases = {
      {"two by two, no tautology: four resolvents", {{1, 2}, {1, 3}, {-1, 4}, {-1, 5}}, 20, true},
      {"three by two: six resolvents for five clauses", {{1, 2}, {1, 3}, {1, 6}, {-1, 4}, {-1, 5}}, 20, false},
      {"tautologies do not count", {{1, 2}, {1, 3}, {1, 4}, {-1, -2, -3}, {-1, -4, 5}}, 20, true},
      {"a resolvent too long", {{1, 2, 3}, {-1, 4, 5}}, 3, false},
      {"pure", {{1, 2}, {1, 3, 4}}, 20, true},
  };
  for (const Case& c : cases) {
    Solver s;
    s.eliminating = true;
    s.elimClauseLimit = c.sizeLimit;
    ensureVars(s, 6);
    for (int v = 1; v < 6; v++) s.setFrozen(v, true);
    load(s, c.f, 6);
    s.setFrozen(0, false);
    ASSERT_TRUE(s.solve()) << c.name;
    EXPECT_EQ(s.isEliminated(0), c.eliminated) << c.name;
    EXPECT_TRUE(satisfies(c.f, modelOf(s, 6))) << c.name;
    for (int v = 1; v < 6; v++) EXPECT_FALSE(s.isEliminated(v)) << c.name;
  }
}

// Subsumption and strengthening on one clause set: what stays, what goes,
// and a learnt clause that subsumes a problem clause takes its place.
TEST(Subsumption, RemovesSubsumedAndStrengthens) {
  Solver s;
  s.subsuming = true;
  const Cnf problem = {{1, 2}, {1, 2, 3}, {-1, 2, 4, 5}, {3, 4, 5, 6}, {-3, 6, 7}, {3, 6, 8}};
  load(s, problem, 8);
  vec<Lit> lits;
  CRef learnt = s.ca.alloc(toVec({4, 5, 6}, lits), true);
  s.ca[learnt].setLBD(2);
  s.learnts.push(learnt);
  s.attachClause(learnt);
  CRef learnt2 = s.ca.alloc(toVec({1, 2, 7, 8}, lits), true);
  s.ca[learnt2].setLBD(3);
  s.learnts.push(learnt2);
  s.attachClause(learnt2);
  s.inprocess();
  ASSERT_TRUE(s.okay());
  // (1 2) subsumes (1 2 3) and the learnt (1 2 7 8), and strengthens
  // (-1 2 4 5) to (2 4 5); the learnt (4 5 6) subsumes (3 4 5 6) and becomes
  // a problem clause; (-3 6 7) and (3 6 8) give nothing to each other.
  const std::set<std::vector<int>> expect = {{1, 2}, {2, 4, 5}, {4, 5, 6}, {-3, 6, 7}, {3, 6, 8}};
  EXPECT_EQ(clauseSet(s, s.clauses), expect);
  EXPECT_EQ(s.learnts.size(), 0);
  EXPECT_EQ(s.nbSubsumed, 3u);
  EXPECT_EQ(s.nbStrengthened, 1u);
  checkDatabase(s);
  ASSERT_TRUE(s.solve());
  EXPECT_TRUE(satisfies(problem, modelOf(s, 8)));
}

// Probing on fixtures: a failed literal becomes false at level 0, a literal
// implied by both literals of a variable true; neither on a formula where
// probing finds nothing.
TEST(Probing, FailedLiteralsAndCommonImplications) {
  struct Case {
    const char* name;
    Cnf f;
    std::vector<int> facts;  // true at level 0 afterwards
  };
  // Variables a=1 b=2 c=3 x=4 y=5 z=6.
  const std::vector<Case> cases = {
      {"a fails: a implies b and not b", {{-1, 2}, {-1, -2, 3}, {-1, -2, -3}}, {-1}},
      {"x follows from a and from not a", {{-1, 4}, {1, 2}, {-2, 4}}, {4}},
      {"nothing to find", {{-1, 2}, {-2, 3}, {1, 4, 5}}, {}},
  };
  for (const Case& c : cases) {
    Solver s;
    s.probing = true;
    load(s, c.f, 6);
    s.inprocess();
    ASSERT_TRUE(s.okay()) << c.name;
    int facts = 0;
    for (Var v = 0; v < 6; v++) facts += s.value(v) != l_Undef;
    EXPECT_EQ(facts, static_cast<int>(c.facts.size())) << c.name;
    for (int l : c.facts) EXPECT_EQ(s.value(dimacsLit(l)), l_True) << c.name;
    EXPECT_EQ(s.decisionLevel(), 0) << c.name;
    for (Var v = 0; v < 6; v++) EXPECT_EQ(s.polarity[v], 1) << c.name << ": probing leaves the phases alone";
    ASSERT_TRUE(s.solve()) << c.name;
    EXPECT_TRUE(satisfies(c.f, modelOf(s, 6))) << c.name;
  }
}
