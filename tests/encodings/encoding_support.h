// Test support for the encodings: a solver that records every clause it is
// given, an independent DPLL oracle over the recorded clauses, and the
// exhaustive check that an encoding admits exactly the input assignments
// that satisfy the constraint.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Encoder.h"
#include "core/Solver.h"

namespace enctest {

using Kestrel::Lit;
using Kestrel::mkLit;
using Kestrel::vec;

// Records each clause before the solver simplifies it. Can throw
// Kestrel::Interrupted at a chosen clause or variable, like a solver with a pending stop
// request, and can echo clauses to stderr for death tests.
class RecordingSolver : public Kestrel::Solver {
 public:
  bool addClause_(vec<Lit>& ps) override {
    if (throwAtClause >= 0 && static_cast<int>(clauses.size()) == throwAtClause) throw Kestrel::Interrupted();
    clauses.emplace_back();
    for (int i = 0; i < ps.size(); i++) clauses.back().push_back(ps[i]);
    if (echoClauses) fprintf(stderr, "clause added\n");
    return Kestrel::Solver::addClause_(ps);
  }

  Kestrel::Var newVar(bool sign = true, bool dvar = true) override {
    if (throwAtVar >= 0 && nVars() == throwAtVar) throw Kestrel::Interrupted();
    return Kestrel::Solver::newVar(sign, dvar);
  }

  std::vector<std::vector<Lit> > clauses;
  int throwAtClause = -1;
  int throwAtVar = -1;
  bool echoClauses = false;
};

// Input literals on fresh variables; every third one is negative, so that a
// sign slip in an encoding shows.
inline void makeInputs(Kestrel::Solver& S, int n, vec<Lit>& lits) {
  lits.clear();
  for (int i = 0; i < n; i++) lits.push(mkLit(S.newVar(), i % 3 == 1));
}

// Plain DPLL with unit propagation over a clause list (occurrence lists,
// no learning); `fixed` holds the literals forced true. Independent of the
// solver under test.
class Oracle {
 public:
  Oracle(const std::vector<std::vector<Lit> >& clauses, int nVars)
      : clauses_(clauses), value_(nVars, 0), occurs_(2 * static_cast<size_t>(nVars)) {
    for (size_t c = 0; c < clauses_.size(); c++)
      for (Lit p : clauses_[c]) occurs_[toInt(p)].push_back(static_cast<int>(c));
  }

  bool satisfiable(const std::vector<Lit>& fixed) {
    std::fill(value_.begin(), value_.end(), 0);
    trail_.clear();
    head_ = 0;
    for (const auto& c : clauses_)
      if (c.empty()) return false;
    for (Lit p : fixed)
      if (!assign(p)) return false;
    for (const auto& c : clauses_)
      if (c.size() == 1 && !assign(c[0])) return false;
    return search();
  }

 private:
  // value_: 0 unassigned, 1 true, -1 false (of the positive literal).
  int litValue(Lit p) const {
    const int v = value_[var(p)];
    return sign(p) ? -v : v;
  }
  bool assign(Lit p) {
    const int v = litValue(p);
    if (v != 0) return v > 0;
    value_[var(p)] = sign(p) ? -1 : 1;
    trail_.push_back(p);
    return true;
  }
  void undoTo(size_t size) {
    while (trail_.size() > size) {
      value_[var(trail_.back())] = 0;
      trail_.pop_back();
    }
    if (head_ > size) head_ = size;
  }
  // Visits the clauses that contain the negation of each new assignment.
  bool propagate() {
    while (head_ < trail_.size()) {
      const Lit p = trail_[head_++];
      for (int c : occurs_[toInt(~p)]) {
        int unassigned = 0;
        Lit last = Kestrel::lit_Undef;
        bool sat = false;
        for (Lit q : clauses_[c]) {
          const int v = litValue(q);
          if (v > 0) {
            sat = true;
            break;
          }
          if (v == 0) {
            unassigned++;
            last = q;
          }
        }
        if (sat) continue;
        if (unassigned == 0) return false;
        if (unassigned == 1) assign(last);
      }
    }
    return true;
  }
  bool search() {
    const size_t mark = trail_.size();
    if (!propagate()) {
      undoTo(mark);
      return false;
    }
    int pick = -1;
    for (size_t v = 0; v < value_.size() && pick < 0; v++)
      if (value_[v] == 0) pick = static_cast<int>(v);
    if (pick < 0) return true;
    for (bool s : {true, false}) {
      const size_t before = trail_.size();
      assign(mkLit(pick, s));
      if (search()) return true;
      undoTo(before);
    }
    undoTo(mark);
    return false;
  }

  const std::vector<std::vector<Lit> >& clauses_;
  std::vector<int> value_;
  std::vector<std::vector<int> > occurs_;
  std::vector<Lit> trail_;
  size_t head_ = 0;
};

// Every assignment of n inputs, as masks (bit i makes inputs[i] true).
inline std::vector<uint64_t> allMasks(int n) {
  std::vector<uint64_t> masks;
  for (uint64_t mask = 0; mask < (uint64_t(1) << n); mask++) masks.push_back(mask);
  return masks;
}

// Under each assignment mask of `inputs`, both the solver (through
// assumptions) and the oracle must answer satisfiable exactly when
// `holds(mask)`. `extra` are further assumptions (incremental encodings).
// The oracle has no clause learning; encodings that are not closed under
// unit propagation make it slow on large inputs, so it can be left out.
// Returns a description of the first disagreement, or "" when all agree.
inline std::string checkMasks(RecordingSolver& S, const vec<Lit>& inputs, const std::vector<uint64_t>& masks,
                              const std::function<bool(uint64_t)>& holds, const vec<Lit>* extra = nullptr,
                              bool useOracle = true) {
  const int n = inputs.size();
  Oracle oracle(S.clauses, S.nVars());
  vec<Lit> assumps;
  std::vector<Lit> fixed;
  for (uint64_t mask : masks) {
    assumps.clear();
    fixed.clear();
    for (int i = 0; i < n; i++) {
      const Lit p = (mask >> i) & 1 ? inputs[i] : ~inputs[i];
      assumps.push(p);
      fixed.push_back(p);
    }
    if (extra != nullptr)
      for (int i = 0; i < extra->size(); i++) {
        assumps.push((*extra)[i]);
        fixed.push_back((*extra)[i]);
      }
    const bool expected = holds(mask);
    const bool bySolver = S.solveLimited(assumps) == Kestrel::l_True;
    const bool byOracle = useOracle ? oracle.satisfiable(fixed) : expected;
    if (bySolver != expected || byOracle != expected) {
      char buf[160];
      snprintf(buf, sizeof buf, "mask 0x%llx: constraint %s, solver %s, oracle %s",
               static_cast<unsigned long long>(mask), expected ? "holds" : "fails", bySolver ? "sat" : "unsat",
               byOracle ? "sat" : "unsat");
      return buf;
    }
  }
  return "";
}

inline std::string checkExact(RecordingSolver& S, const vec<Lit>& inputs, const std::function<bool(uint64_t)>& holds,
                              const vec<Lit>* extra = nullptr) {
  return checkMasks(S, inputs, allMasks(inputs.size()), holds, extra);
}

inline int popcount(uint64_t mask) { return __builtin_popcountll(mask); }

inline uint64_t weightOf(uint64_t mask, const std::vector<uint64_t>& w) {
  uint64_t sum = 0;
  for (size_t i = 0; i < w.size(); i++)
    if ((mask >> i) & 1) sum += w[i];
  return sum;
}

inline void toVec(const std::vector<uint64_t>& from, vec<uint64_t>& to) {
  to.clear();
  for (uint64_t w : from) to.push(w);
}

}  // namespace enctest
