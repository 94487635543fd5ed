// Runs the core-guided lower-bound search alone on one instance (`p wcnf`
// header or the format with `h` lines), in steps of a conflict budget, until
// it proves optimality or infeasibility or a wall-time limit passes (the
// peers get the same wall time).
//
// Usage: core_bound_bench FILE [SECONDS [STEP_CONFLICTS]]
// Prints: "file F clauses N status S lower_bound L cost C cpu_s T steps K
// longest_step_s M" (M the CPU time of the longest step)
// with S one of OPTIMUM, UNSATISFIABLE, UNKNOWN, and C -1 without a model.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "MaxSATFormula.h"
#include "algorithms/Alg_CoreBound.h"

namespace {

double seconds_of(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
double cpu_seconds() { return seconds_of(CLOCK_PROCESS_CPUTIME_ID); }
double wall_seconds() { return seconds_of(CLOCK_MONOTONIC); }

// Reads the instance into `f`; false on a malformed file.
bool read_instance(const char* path, pelorus::MaxSATFormula& f, long long& clauses) {
  std::ifstream in(path);
  if (!in) return false;
  uint64_t top = UINT64_MAX;
  bool header = false, cnf = false;
  std::string line;
  Kestrel::vec<Kestrel::Lit> lits;
  clauses = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == 'c') continue;
    std::istringstream is(line);
    if (line[0] == 'p') {
      std::string p, format;
      long long vars = 0, count = 0;
      is >> p >> format >> vars >> count;
      cnf = format == "cnf";
      if (!cnf && !(is >> top)) top = UINT64_MAX;
      header = true;
      continue;
    }
    bool hard = false;
    uint64_t weight = 1;
    if (line[0] == 'h') {
      hard = true;
      is.ignore(1);
    } else if (!cnf || !header) {
      if (!(is >> weight)) return false;
      hard = header && weight >= top;
    }
    lits.clear();
    for (long long l; is >> l && l != 0;) {
      const int v = static_cast<int>(std::llabs(l)) - 1;
      while (f.nVars() <= v) f.newVar();
      lits.push(Kestrel::mkLit(v, l < 0));
    }
    clauses++;
    if (hard) {
      f.addHardClause(lits);
    } else {
      f.addSoftClause(weight, lits);
      f.updateSumWeights(weight);
      f.setMaximumWeight(weight);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [SECONDS [STEP_CONFLICTS]]\n", argv[0]);
    return 2;
  }
  const double limit = argc > 2 ? std::atof(argv[2]) : 60.0;
  const int64_t step = argc > 3 ? std::atoll(argv[3]) : 10000;
  const double start = cpu_seconds(), wall_start = wall_seconds();
  pelorus::MaxSATFormula formula;
  long long clauses = 0;
  if (!read_instance(argv[1], formula, clauses)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  pelorus::CoreBound bound(&formula, formula.nVars(), formula.nHard());
  long long steps = 0;
  double longest = 0;
  while (bound.proof() == pelorus::_UNKNOWN_ && !bound.off() && wall_seconds() - wall_start < limit) {
    const double before = cpu_seconds();
    bound.step(step);
    longest = std::max(longest, cpu_seconds() - before);
    steps++;
  }
  const int proof = bound.proof();
  const char* status = proof == pelorus::_OPTIMUM_ ? "OPTIMUM" : proof == pelorus::_UNSATISFIABLE_ ? "UNSATISFIABLE" : "UNKNOWN";
  const long long cost = bound.bestCost() == UINT64_MAX ? -1 : static_cast<long long>(bound.bestCost());
  std::printf("file %s clauses %lld status %s lower_bound %" PRIu64 " cost %lld cpu_s %.3f steps %lld longest_step_s %.3f\n", argv[1],
              clauses, status, bound.lowerBound(), cost, cpu_seconds() - start, steps, longest);
  return 0;
}
