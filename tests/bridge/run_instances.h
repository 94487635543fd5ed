// Small instances for the tests of runs: their text, their cost and optimum
// by enumeration (up to 31 variables for the enumeration), and random ones
// with a planted model.
#pragma once

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace runtest {

struct Clause {
  long long weight;  // 0: hard
  std::vector<int> lits;
};

struct Instance {
  int nvars = 0;
  std::vector<Clause> clauses;

  std::string text() const {
    long long top = 1;
    for (const Clause& c : clauses) top += c.weight;
    std::string t = "p wcnf " + std::to_string(nvars) + " " + std::to_string(clauses.size()) + " " +
                    std::to_string(top) + "\n";
    for (const Clause& c : clauses) {
      t += std::to_string(c.weight == 0 ? top : c.weight);
      for (int l : c.lits) t += " " + std::to_string(l);
      t += " 0\n";
    }
    return t;
  }

  static bool satisfied(const std::vector<int>& lits, unsigned values) {
    for (int l : lits)
      if (((values >> (std::abs(l) - 1)) & 1u) == (l > 0 ? 1u : 0u)) return true;
    return false;
  }

  // The cost of `values` (bit v - 1 is variable v), or -1 when a hard clause is false.
  long long cost(unsigned values) const {
    long long c = 0;
    for (const Clause& cl : clauses) {
      if (satisfied(cl.lits, values)) continue;
      if (cl.weight == 0) return -1;
      c += cl.weight;
    }
    return c;
  }

  // The cost of values[v] (v = 1..nvars), or -1 when a hard clause is false.
  long long cost(const std::vector<char>& values) const {
    long long c = 0;
    for (const Clause& cl : clauses) {
      bool sat = false;
      for (int l : cl.lits) sat |= (values[std::abs(l)] != 0) == (l > 0);
      if (sat) continue;
      if (cl.weight == 0) return -1;
      c += cl.weight;
    }
    return c;
  }

  // The optimum (-1: the hard clauses have no model) and one optimal assignment.
  long long optimum(unsigned* at = nullptr) const {
    long long best = -1;
    for (unsigned values = 0; values < (1u << nvars); ++values) {
      const long long c = cost(values);
      if (c >= 0 && (best < 0 || c < best)) {
        best = c;
        if (at != nullptr) *at = values;
      }
    }
    return best;
  }

  // Whether every model of the hard clauses satisfies `lits`.
  bool hard_clauses_imply(const std::vector<int>& lits) const {
    for (unsigned values = 0; values < (1u << nvars); ++values) {
      bool hard_ok = true;
      for (const Clause& cl : clauses)
        if (cl.weight == 0 && !satisfied(cl.lits, values)) hard_ok = false;
      if (hard_ok && !satisfied(lits, values)) return false;
    }
    return true;
  }
};

// Random hard clauses of three literals (a planted model keeps them
// satisfiable unless `any`) and weighted soft clauses of one to three.
inline Instance random_instance(unsigned seed, int nvars, int hard, int soft, bool any = false) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> var(1, nvars), bit(0, 1), len(1, 3), weight(1, 9);
  std::vector<int> planted(nvars + 1);
  for (int& x : planted) x = bit(gen);
  Instance in;
  in.nvars = nvars;
  auto literals = [&](int n) {
    std::vector<int> lits;
    for (int i = 0; i < n; ++i) lits.push_back(bit(gen) ? var(gen) : -var(gen));
    return lits;
  };
  for (int i = 0; i < hard; ++i) {
    std::vector<int> lits = literals(3);
    bool sat = false;
    for (int l : lits) sat |= (planted[std::abs(l)] == 1) == (l > 0);
    if (!sat && !any) lits[0] = -lits[0];
    in.clauses.push_back({0, lits});
  }
  for (int i = 0; i < soft; ++i) in.clauses.push_back({weight(gen), literals(len(gen))});
  return in;
}

}  // namespace runtest
