// Test support for the MaxSAT layer: small random instances, brute-force
// optima and feasibility checks, formula construction, running code with
// its standard output captured, and the check of a table of settings by name.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MaxSATFormula.h"
#include "core/Solver.h"

namespace mstest {

using Clause = std::vector<int>;  // DIMACS literals: v or -v, v from 1

struct Instance {
  int nVars = 0;
  std::vector<Clause> hard;
  std::vector<uint64_t> weights;
  std::vector<Clause> soft;
};

enum class Weights { kUnit, kRandom, kLexicographic };

inline const char* weightsName(Weights w) {
  return w == Weights::kUnit ? "unit" : w == Weights::kRandom ? "random" : "lexicographic";
}

inline Clause randomClause(std::mt19937& rng, int nVars, int minWidth, int maxWidth) {
  Clause c;
  const int width = std::uniform_int_distribution<int>(minWidth, maxWidth)(rng);
  for (int i = 0; i < width; i++) {
    const int v = std::uniform_int_distribution<int>(1, nVars)(rng);
    c.push_back(rng() % 2 ? v : -v);
  }
  return c;
}

// 3 to 9 variables, up to 6 hard and 2 to 9 soft clauses (now and then an
// empty soft clause); `unsatHard` adds the contradictory units x1, -x1.
inline Instance randomInstance(uint32_t seed, Weights kind, bool unsatHard = false) {
  std::mt19937 rng(seed);
  Instance in;
  in.nVars = std::uniform_int_distribution<int>(3, 9)(rng);
  const int nHard = std::uniform_int_distribution<int>(0, 6)(rng);
  const int nSoft = std::uniform_int_distribution<int>(2, 9)(rng);
  for (int i = 0; i < nHard; i++) in.hard.push_back(randomClause(rng, in.nVars, 1, 3));
  if (unsatHard) {
    in.hard.push_back({1});
    in.hard.push_back({-1});
  }
  for (int i = 0; i < nSoft; i++) in.soft.push_back(rng() % 12 == 0 ? Clause{} : randomClause(rng, in.nVars, 1, 3));
  if (kind == Weights::kUnit) {
    in.weights.assign(nSoft, 1);
  } else if (kind == Weights::kRandom) {
    for (int i = 0; i < nSoft; i++) in.weights.push_back(std::uniform_int_distribution<int>(1, 9)(rng));
    in.weights[0] = 1;
    in.weights[1] = 2;  // never all equal
  } else {
    // Levels from the lightest up; each weight is at least the total of
    // all lighter clauses (sometimes exactly that total).
    uint64_t lighter = 0, w = 1;
    int i = 0;
    while (i < nSoft) {
      const int count = std::min(nSoft - i, std::uniform_int_distribution<int>(1, 3)(rng));
      for (int k = 0; k < count; k++, i++) in.weights.push_back(w);
      lighter += w * count;
      w = lighter + (rng() % 2);
    }
  }
  return in;
}

// Pigeons into one hole fewer: hard clauses that take many conflicts to
// refute (about 200000 for 9 holes), with a few soft clauses.
inline Instance pigeonholes(int holes) {
  Instance in;
  const int pigeons = holes + 1;
  in.nVars = pigeons * holes;
  auto x = [holes](int p, int h) { return p * holes + h + 1; };
  for (int p = 0; p < pigeons; p++) {
    Clause c;
    for (int h = 0; h < holes; h++) c.push_back(x(p, h));
    in.hard.push_back(c);
  }
  for (int h = 0; h < holes; h++)
    for (int p = 0; p < pigeons; p++)
      for (int q = p + 1; q < pigeons; q++) in.hard.push_back({-x(p, h), -x(q, h)});
  for (int v = 1; v <= 4; v++) {
    in.soft.push_back({-v});
    in.weights.push_back(v);
  }
  return in;
}

// The solver tests its budget at restarts only, so a search may overrun it
// by one restart interval.
constexpr uint64_t kRestartSlack = 3000;

inline bool satisfied(const Clause& c, uint32_t bits) {
  for (int l : c)
    if (((bits >> (std::abs(l) - 1)) & 1) == (l > 0 ? 1u : 0u)) return true;
  return false;
}

// A value list of a program (element v the value of variable v, from 1) as
// bits, variable v at bit v - 1.
inline uint32_t bitsOf(const std::vector<int>& values, int nVars) {
  uint32_t bits = 0;
  for (int v = 1; v <= nVars; v++)
    if (values.at(v) == 1) bits |= 1u << (v - 1);
  return bits;
}

inline bool satisfiesAll(const std::vector<Clause>& cs, uint32_t bits) {
  for (const Clause& c : cs)
    if (!satisfied(c, bits)) return false;
  return true;
}

inline uint64_t costOf(const Instance& in, uint32_t bits) {
  uint64_t cost = 0;
  for (size_t i = 0; i < in.soft.size(); i++)
    if (!satisfied(in.soft[i], bits)) cost += in.weights[i];
  return cost;
}

struct Optimum {
  bool feasible = false;
  uint64_t cost = 0;
};

// The optimum over the assignments that satisfy the hard clauses and the
// `extra` clauses (units for assumptions, for instance).
inline Optimum bruteForce(const Instance& in, const std::vector<Clause>& extra = {}) {
  Optimum best;
  for (uint32_t bits = 0; bits < (1u << in.nVars); bits++) {
    if (!satisfiesAll(in.hard, bits) || !satisfiesAll(extra, bits)) continue;
    const uint64_t cost = costOf(in, bits);
    if (!best.feasible || cost < best.cost) best = {true, cost};
  }
  return best;
}

inline bool existsAssignment(int nVars, const std::vector<Clause>& clauses) {
  for (uint32_t bits = 0; bits < (1u << nVars); bits++)
    if (satisfiesAll(clauses, bits)) return true;
  return false;
}

inline Kestrel::Lit toLit(int l) { return Kestrel::mkLit(std::abs(l) - 1, l < 0); }

inline void toVec(const Clause& c, Kestrel::vec<Kestrel::Lit>& out) {
  out.clear();
  for (int l : c) out.push(toLit(l));
}

// About a third of the variables fixed at random, as unit clauses for the
// brute force and as the same literals for the solver.
inline void randomAssumptions(std::mt19937& rng, int nVars, std::vector<Clause>& units,
                              Kestrel::vec<Kestrel::Lit>& assumptions) {
  for (int v = 1; v <= nVars; v++) {
    if (rng() % 3 != 0) continue;
    const int l = rng() % 2 ? v : -v;
    units.push_back({l});
    assumptions.push(toLit(l));
  }
}

// The formula as the hybrid bridge builds it; with `weighted` it also sets
// the problem type and feeds the weight bookkeeping.
inline pelorus::MaxSATFormula* buildFormula(const Instance& in, bool weighted) {
  auto* f = new pelorus::MaxSATFormula();
  for (int v = 0; v < in.nVars; v++) f->newVar();
  if (weighted) f->setProblemType(pelorus::_WEIGHTED_);
  Kestrel::vec<Kestrel::Lit> lits;
  for (const Clause& c : in.hard) {
    toVec(c, lits);
    f->addHardClause(lits);
  }
  for (size_t i = 0; i < in.soft.size(); i++) {
    toVec(in.soft[i], lits);
    f->addSoftClause(in.weights[i], lits);
    if (weighted) {
      f->updateSumWeights(in.weights[i]);
      f->setMaximumWeight(in.weights[i]);
    }
  }
  return f;
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream is(text);
  for (std::string line; std::getline(is, line);) out.push_back(line);
  return out;
}

inline bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

inline bool hasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : splitLines(text))
    if (l == line) return true;
  return false;
}

// The numbers of the lines that start with `prefix` ("o " or "c o ").
inline std::vector<uint64_t> costLines(const std::string& text, const std::string& prefix) {
  std::vector<uint64_t> out;
  for (const std::string& l : splitLines(text))
    if (startsWith(l, prefix)) out.push_back(std::stoull(l.substr(prefix.size())));
  return out;
}

// The assignment of the "v " line as bits (variable v at bit v - 1).
inline bool modelLine(const std::string& text, uint32_t& bits) {
  for (const std::string& l : splitLines(text)) {
    if (!startsWith(l, "v ")) continue;
    bits = 0;
    std::istringstream is(l.substr(2));
    for (int lit; is >> lit;)
      if (lit > 0) bits |= 1u << (lit - 1);
    return true;
  }
  return false;
}

// Runs `body` with standard output going to a temporary file; returns it.
inline std::string captureOutput(const std::function<void()>& body) {
  fflush(stdout);
  FILE* tmp = tmpfile();
  const int saved = dup(fileno(stdout));
  dup2(fileno(tmp), fileno(stdout));
  try {
    body();
  } catch (...) {
    fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    fclose(tmp);
    throw;
  }
  fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  std::string out;
  rewind(tmp);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, tmp)) > 0;) out.append(buf, n);
  fclose(tmp);
  return out;
}

// What a standard search returned and printed.
struct Answer {
  int status = -1;  // the answer code it returned
  std::string out;
};

// Runs a standard search in this process with its standard output captured.
inline Answer runSearch(const std::function<int()>& body) {
  Answer result;
  result.out = captureOutput([&] { result.status = body(); });
  return result;
}

// One setting by name of a tuning table and what setting it must give: the
// text of the refusal, or empty when it is taken.
struct SettingCase {
  const char* name;
  double value;
  const char* error;
};

// Sets each case on a Tuning at its defaults: taken exactly when the case
// expects no error, the refusal naming what the case expects; a refused
// setting leaves every member at its default (`unchanged(tuning, defaults)`).
template <class Tuning, class Unchanged>
void checkSettingsByName(std::initializer_list<SettingCase> cases, Unchanged unchanged) {
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tuning tuning;
    const Tuning defaults;
    std::string error;
    EXPECT_EQ(tuning.set(c.name, c.value, error), c.error[0] == 0);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (c.error[0] != 0) unchanged(tuning, defaults);
  }
}

}  // namespace mstest
