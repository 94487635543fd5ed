// Incremental solves against solves from scratch. For each instance file,
// two sequences of solves, each solve after one change:
//   add     one random hard clause of two literals is added;
//   assume  one or two of six assumptions change sign (they start as six
//           random variables true in an optimal solution of the instance,
//           found by a first solve that neither side counts).
// Each state is solved by one Solver that has seen every earlier state
// (incremental) and, right after, by a fresh Solver that reads the file and
// gets the same changes (from scratch); only the solve calls are timed, side
// by side, so that the machine's load weighs on both alike. The answers must
// agree (status, and cost where both proved it).
//
//   build/api_incremental [--solves N] [--seed S] [--limit SECONDS] [--each] FILE...   (cmake -DDRIFT_BENCH=ON)
//
// prints one Markdown table row per file and sequence: solves, total and
// median seconds per solve of each side (incremental, then from scratch),
// the ratio of the totals, the answers that agree (and how many of them are
// infeasible), those not proved by both, and those that differ. The header:
//   | instance | sequence | solves | incremental s | scratch s | ratio |
//   median incremental s | median scratch s | agree | unproved | differ |
// --limit bounds each solve (default 60 s); a solve that reaches it is
// counted as unproved; --each prints every solve's times and answers on
// standard error. A good set: instances one solve of which takes
// 0.05 to 2 s, e.g. (from the shared instances)
//   for f in coloring/col_n100_p10 timetable/tt_e80_t20_r5 timetable_w/ttw_e20_t10_r3 maxclique/clq_n80_p70; do
//     build/api_incremental ../shared/instances/$f.wcnf & done; wait
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drift/drift.h"

namespace {

struct Change {
  std::vector<int> hard;         // a hard clause added, or empty
  std::vector<int> assumptions;  // the assumptions of this solve
};

// The changes of one sequence, drawn over the instance's variables; the
// assumptions start from `model`.
std::vector<Change> sequence(const std::string& kind, int nvars, const drift::Assignment& model, int solves,
                             unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> var(1, nvars), sign(0, 1);
  auto literal = [&] { return sign(rng) ? var(rng) : -var(rng); };
  std::vector<Change> changes;
  std::vector<int> assumed;
  if (kind == "assume") {
    // Variables the model makes true, where there are any: the negation of
    // such a literal is seldom infeasible (in a timetable: not this slot).
    std::vector<int> pool;
    for (int v = 1; v <= model.num_vars(); ++v)
      if (model.value(v)) pool.push_back(v);
    for (int k = 0; k < 6; ++k) {
      const int v = pool.empty() ? var(rng) : pool[rng() % pool.size()];
      assumed.push_back(v <= model.num_vars() ? model.literal(v) : -v);
    }
  }
  for (int i = 0; i < solves; ++i) {
    Change c;
    if (kind == "add") {
      c.hard = {literal(), literal()};
    } else {
      const int flips = 1 + static_cast<int>(rng() % 2);
      for (int f = 0; f < flips; ++f) {
        int& a = assumed[rng() % assumed.size()];
        a = -a;
      }
      c.assumptions = assumed;
    }
    changes.push_back(c);
  }
  return changes;
}

double seconds_of(drift::Solver& s, const drift::Options& options, drift::Result& result) {
  const auto start = std::chrono::steady_clock::now();
  result = s.solve(options);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool proved(const drift::Result& r) { return r.status == drift::Status::optimum || r.status == drift::Status::infeasible; }

}  // namespace

int main(int argc, char** argv) {
  int solves = 100;
  unsigned seed = 1;
  double limit = 60;
  bool each = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--solves" && i + 1 < argc)
      solves = std::atoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc)
      seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--limit" && i + 1 < argc)
      limit = std::atof(argv[++i]);
    else if (a == "--each")
      each = true;
    else
      files.push_back(a);
  }
  if (files.empty() || solves < 1) {
    std::fprintf(stderr, "usage: %s [--solves N] [--seed S] [--limit SECONDS] [--each] FILE...\n", argv[0]);
    return 2;
  }
  drift::Options options;
  options.time_limit = limit;
  for (const std::string& file : files) {
    for (const char* kind : {"add", "assume"}) {
      drift::Solver incremental;
      incremental.read(file);
      drift::Assignment model;
      if (std::strcmp(kind, "assume") == 0) model = incremental.solve(options).model;
      const std::vector<Change> changes = sequence(kind, incremental.num_vars(), model, solves, seed);
      std::vector<double> inc_times, scratch_times;
      int agree = 0, unproved = 0, differ = 0, infeasible = 0;
      std::vector<std::vector<int>> added;
      for (const Change& c : changes) {
        if (!c.hard.empty()) {
          incremental.add_hard(c.hard);
          added.push_back(c.hard);
        }
        for (int l : c.assumptions) incremental.assume(l);
        drift::Result a, b;
        inc_times.push_back(seconds_of(incremental, options, a));

        drift::Solver scratch;
        scratch.read(file);
        for (const auto& h : added) scratch.add_hard(h);
        for (int l : c.assumptions) scratch.assume(l);
        scratch_times.push_back(seconds_of(scratch, options, b));

        if (each)
          std::fprintf(stderr, "%s %zu: incremental %.4f s %s %lld, scratch %.4f s %s %lld\n", kind,
                       inc_times.size(), inc_times.back(), drift::to_string(a.status), static_cast<long long>(a.cost),
                       scratch_times.back(), drift::to_string(b.status), static_cast<long long>(b.cost));
        if (!proved(a) || !proved(b))
          ++unproved;
        else if (a.status == b.status && a.cost == b.cost)
          ++agree, infeasible += a.status == drift::Status::infeasible;
        else
          ++differ;
        if (proved(a) && proved(b) && (a.status != b.status || a.cost != b.cost))
          std::fprintf(stderr, "%s %s: answers differ: %s %lld against %s %lld\n", file.c_str(), kind,
                       drift::to_string(a.status), static_cast<long long>(a.cost), drift::to_string(b.status),
                       static_cast<long long>(b.cost));
      }
      double inc_total = 0, scratch_total = 0;
      for (double t : inc_times) inc_total += t;
      for (double t : scratch_times) scratch_total += t;
      const char* name = std::strrchr(file.c_str(), '/');
      std::printf("| %s | %s | %d | %.2f | %.2f | %.1fx | %.4f | %.4f | %d (%d infeasible) | %d | %d |\n",
                  name ? name + 1 : file.c_str(), kind, solves, inc_total, scratch_total,
                  inc_total > 0 ? scratch_total / inc_total : 0, median(inc_times), median(scratch_times), agree,
                  infeasible, unproved, differ);
      std::fflush(stdout);
    }
  }
  return 0;
}
