// Test helpers: random CNF formulas, an independent brute-force / DPLL
// decision procedure, and loading formulas into a solver.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "core/Solver.h"

namespace kestrel_test {

// Literals in DIMACS style: +v / -v for variable v >= 1.
using Clause = std::vector<int>;
using Cnf = std::vector<Clause>;

// Lengths run from minLen to maxLen inclusive, so maxLen must not be below minLen and vars must be
// at least 1. Variables are drawn with replacement: a clause may repeat a literal or hold both v
// and -v.
inline Cnf randomCnf(std::mt19937& rng, int vars, int clauses, int minLen, int maxLen) {
  Cnf f;
  for (int i = 0; i < clauses; i++) {
    int len = minLen + static_cast<int>(rng() % (maxLen - minLen + 1));
    Clause c;
    for (int k = 0; k < len; k++) {
      int v = 1 + static_cast<int>(rng() % vars);
      c.push_back(rng() % 2 ? v : -v);
    }
    f.push_back(c);
  }
  return f;
}

// Pigeonhole principle: `holes` + 1 pigeons into `holes` holes (unsatisfiable).
inline Cnf pigeonhole(int holes, int& vars) {
  int pigeons = holes + 1;
  // Numbers the variables from 1, because 0 has no sign in DIMACS: with 3 holes, pigeon 1 in hole
  // 2 is 1 * 3 + 2 + 1 = 6.
  auto x = [holes](int p, int h) { return p * holes + h + 1; };
  Cnf f;
  for (int p = 0; p < pigeons; p++) {
    Clause c;
    for (int h = 0; h < holes; h++) c.push_back(x(p, h));
    f.push_back(c);
  }
  // No two pigeons share a hole. These pairs come after the pigeon clauses, so erasing the first
  // clause of the result frees pigeon 0.
  for (int h = 0; h < holes; h++)
    for (int p = 0; p < pigeons; p++)
      for (int q = p + 1; q < pigeons; q++) f.push_back({-x(p, h), -x(q, h)});
  vars = pigeons * holes;
  return f;
}

// Slot 0 of `value` is unused. An unassigned -1 equals neither 1 nor 0, so both signs of that
// variable count as not true.
inline bool litTrue(int lit, const std::vector<int8_t>& value) {
  int v = lit > 0 ? lit : -lit;
  return value[v] == (lit > 0 ? 1 : 0);
}

inline bool satisfies(const Cnf& f, const std::vector<int8_t>& value) {
  for (const Clause& c : f) {
    bool sat = false;
    for (int l : c) sat = sat || litTrue(l, value);
    if (!sat) return false;
  }
  return true;
}

// Decides satisfiability by enumeration; `units` are fixed literals.
inline bool bruteForceSat(const Cnf& f, int vars, const std::vector<int>& units = {}) {
  std::vector<int8_t> value(vars + 1);
  // Bit v - 1 holds variable v: with 3 variables, bits = 5 sets 1 and 3. The shift needs vars
  // below 64.
  for (uint64_t bits = 0; bits < (uint64_t(1) << vars); bits++) {
    for (int v = 1; v <= vars; v++) value[v] = (bits >> (v - 1)) & 1;
    bool ok = true;
    for (int u : units) ok = ok && litTrue(u, value);
    if (ok && satisfies(f, value)) return true;
  }
  return false;
}

// Plain recursive DPLL with unit propagation, for formulas too big to enumerate.
class Dpll {
  // Held by reference, so the formula must outlive this object.
  const Cnf& f;
  std::vector<int8_t> value;  // -1 unassigned

  // Sweeps the clauses until a pass sets nothing. What it sets goes into `assigned`, also when it
  // returns false on a falsified clause, so that the caller can undo it.
  bool propagate(std::vector<int>& assigned) {
    for (bool changed = true; changed;) {
      changed = false;
      for (const Clause& c : f) {
        int unassigned = 0, last = 0;
        bool sat = false;
        for (int l : c) {
          int v = l > 0 ? l : -l;
          if (value[v] < 0) {
            // A repeated literal counts twice, so {2, 2} is not taken as a unit; branching in
            // solve() settles it.
            unassigned++;
            last = l;
          } else if (value[v] == (l > 0)) {
            sat = true;
            break;
          }
        }
        if (sat) continue;
        if (unassigned == 0) return false;
        if (unassigned == 1) {
          int v = last > 0 ? last : -last;
          value[v] = last > 0;
          assigned.push_back(v);
          changed = true;
        }
      }
    }
    return true;
  }

  // On failure `value` is back as it was on entry; on success it keeps the satisfying assignment.
  bool solve(int vars) {
    std::vector<int> assigned;
    if (!propagate(assigned)) {
      for (int v : assigned) value[v] = -1;
      return false;
    }
    int pick = 0;
    for (int v = 1; v <= vars && pick == 0; v++)
      if (value[v] < 0) pick = v;
    if (pick == 0) return true;
    // A failed call has undone its own work, so the second branch only overwrites `pick`.
    for (int8_t b : {int8_t(0), int8_t(1)}) {
      value[pick] = b;
      if (solve(vars)) return true;
    }
    value[pick] = -1;
    for (int v : assigned) value[v] = -1;
    return false;
  }

 public:
  explicit Dpll(const Cnf& formula) : f(formula) {}
  bool sat(int vars, const std::vector<int>& units = {}) {
    value.assign(vars + 1, -1);
    for (int u : units) {
      int v = u > 0 ? u : -u;
      // Opposite units fail at once; a repeated one is harmless.
      if (value[v] >= 0 && value[v] != (u > 0)) return false;
      value[v] = u > 0;
    }
    return solve(vars);
  }
};

inline Kestrel::Lit dimacsLit(int dimacs) { return Kestrel::mkLit((dimacs > 0 ? dimacs : -dimacs) - 1, dimacs < 0); }
inline int toDimacs(Kestrel::Lit p) { return (Kestrel::var(p) + 1) * (Kestrel::sign(p) ? -1 : 1); }

inline void ensureVars(Kestrel::Solver& s, int vars) {
  while (s.nVars() < vars) s.newVar();
}

// Adds the clauses; returns false when the solver reports unsatisfiability.
inline bool load(Kestrel::Solver& s, const Cnf& f, int vars) {
  ensureVars(s, vars);
  bool ok = true;
  Kestrel::vec<Kestrel::Lit> lits;
  for (const Clause& c : f) {
    lits.clear();
    for (int l : c) lits.push(dimacsLit(l));
    // addClause stands left of && so that later clauses are still added after one has failed.
    ok = s.addClause(lits) && ok;
  }
  return ok;
}

inline std::vector<int8_t> modelOf(const Kestrel::Solver& s, int vars) {
  std::vector<int8_t> value(vars + 1);
  for (int v = 1; v <= vars; v++) value[v] = s.model[v - 1] == Kestrel::l_True;
  return value;
}

inline Kestrel::vec<Kestrel::Lit>& toVec(const std::vector<int>& lits, Kestrel::vec<Kestrel::Lit>& out) {
  out.clear();
  for (int l : lits) out.push(dimacsLit(l));
  return out;
}

}  // namespace kestrel_test
