// Helpers of the library tests: random small instances, their optimum by
// enumeration, and the check of a Result against an instance.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "drift/drift.h"

namespace apitest {

struct Clause {
  std::vector<int> lits;
  uint64_t weight = 0;  // 0: hard
};

struct Instance {
  int nvars = 0;
  std::vector<Clause> clauses;
  std::vector<int> assumptions;
};

// The optimum under the assumptions by enumeration; -1 when infeasible.
inline int64_t optimum(const Instance& in) {
  int64_t best = -1;
  for (uint64_t a = 0; a < (uint64_t{1} << in.nvars); ++a) {
    auto value = [&](int l) { return ((a >> ((l < 0 ? -l : l) - 1)) & 1) == (l > 0 ? 1u : 0u); };
    bool feasible = true;
    for (int l : in.assumptions) feasible = feasible && value(l);
    int64_t cost = 0;
    for (const Clause& c : in.clauses) {
      bool sat = false;
      for (int l : c.lits) sat = sat || value(l);
      if (sat) continue;
      if (c.weight == 0) feasible = false;
      cost += static_cast<int64_t>(c.weight);
    }
    if (feasible && (best < 0 || cost < best)) best = cost;
  }
  return best;
}

// A random instance: clauses of 0..3 literals (mostly 2 or 3), some hard,
// soft weights of 1..max_weight.
inline Instance random_instance(std::mt19937& rng, int nvars, int nclauses, uint64_t max_weight) {
  Instance in;
  in.nvars = nvars;
  std::uniform_int_distribution<int> var(1, nvars), sign(0, 1), length(0, 9), hard(0, 2);
  std::uniform_int_distribution<uint64_t> weight(1, max_weight);
  for (int i = 0; i < nclauses; ++i) {
    Clause c;
    const int len = std::min(length(rng) == 0 ? 0 : 1 + length(rng) % 3, nvars);
    for (int k = 0; k < len; ++k) c.lits.push_back(sign(rng) ? var(rng) : -var(rng));
    // An empty hard clause would make almost every case infeasible.
    c.weight = (hard(rng) == 0 && len > 0) ? 0 : weight(rng);
    in.clauses.push_back(c);
  }
  return in;
}

inline void add_to(drift::Solver& s, const Instance& in) {
  for (const Clause& c : in.clauses) {
    if (c.weight == 0)
      s.add_hard(c.lits);
    else
      s.add_soft(c.lits, c.weight);
  }
}

// The cost of `model` and whether it satisfies the hard clauses and assumptions.
inline bool satisfies(const Instance& in, const drift::Assignment& model, int64_t& cost) {
  auto value = [&](int l) {  // variables beyond the model are false
    const int v = l < 0 ? -l : l;
    return (v <= model.num_vars() && model.value(v)) == (l > 0);
  };
  cost = 0;
  bool feasible = true;
  for (int l : in.assumptions) feasible = feasible && value(l);
  for (const Clause& c : in.clauses) {
    bool sat = false;
    for (int l : c.lits) sat = sat || value(l);
    if (!sat && c.weight == 0) feasible = false;
    if (!sat) cost += static_cast<int64_t>(c.weight);
  }
  return feasible;
}

// A finished solve of `in` must give its optimum, with a model of that cost.
inline void expect_optimal(const Instance& in, const drift::Result& r, const std::string& context) {
  const int64_t best = optimum(in);
  if (best < 0) {
    EXPECT_EQ(r.status, drift::Status::infeasible) << context;
    EXPECT_EQ(r.cost, -1) << context;
    return;
  }
  ASSERT_EQ(r.status, drift::Status::optimum) << context;
  EXPECT_EQ(r.cost, best) << context;
  int64_t cost;
  EXPECT_TRUE(satisfies(in, r.model, cost)) << context;
  EXPECT_EQ(cost, r.cost) << context;
}

}  // namespace apitest
