// Stand-in of the run object until the real one is in the tree: it reads
// the header-less text the Solver writes and enumerates every assignment.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "run.h"

struct StandinClause {
  long long weight;  // 0: hard
  std::vector<int> lits;
};

class RunState {
 public:
  RunSettings settings;
  RunOutcome outcome;
  std::vector<StandinClause> clauses;
  int nvars = 0;
  bool stop = false;
};

Run::Run(RunSettings settings) : state_(std::make_unique<RunState>()) { state_->settings = std::move(settings); }
Run::~Run() = default;

bool Run::read_file(const char*) {
  state_->outcome.verdict = RunVerdict::input_error;
  state_->outcome.error = "stand-in reads no files";
  return false;
}

bool Run::read_text(const char* text, std::size_t size, const char*) {
  std::istringstream in(std::string(text, size));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string w;
    l >> w;
    // Weight 0 can stand for hard because ClauseStore refuses soft clauses of weight 0.
    StandinClause c{w == "h" ? 0 : std::atoll(w.c_str()), {}};
    int x;
    while (l >> x && x != 0) {
      c.lits.push_back(x);
      if (std::abs(x) > state_->nvars) state_->nvars = std::abs(x);
    }
    state_->clauses.push_back(c);
  }
  return true;
}

const RunOutcome& Run::solve() {
  RunState& s = *state_;
  const auto start = std::chrono::steady_clock::now();
  const int n = s.nvars;
  std::vector<char> values(static_cast<std::size_t>(n) + 1, 0);
  long long best = -1;
  bool complete = true;
  // Each assignment is one number a, so 3 variables give 8 of them. From 63 variables on the count
  // is capped, as shifting a 64-bit value by 64 or more is undefined.
  const unsigned long long count = n >= 63 ? ~0ULL : 1ULL << n;
  for (unsigned long long a = 0; a < count; ++a) {
    // Limits and stop requests are polled once per 256 assignments, first at a = 0, so a request
    // made beforehand ends the loop before any assignment is tried. A flip_limit of 300 takes
    // effect at a = 512.
    if ((a & 255) == 0) {
      bool stop = s.stop || (s.settings.stop && s.settings.stop()) ||
                  (s.settings.flip_limit > 0 && a >= s.settings.flip_limit);
      if (s.settings.wall_time_limit > 0 &&
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > s.settings.wall_time_limit)
        stop = true;
      if (stop) {
        complete = false;
        break;
      }
    }
    // Bit v - 1 of a is the value of variable v: a = 5 makes variables 1 and 3 true and 2 false.
    // The first assignment tried is all false.
    for (int v = 1; v <= n; ++v) values[v] = (a >> (v - 1)) & 1;
    long long cost = 0;
    bool feasible = true;
    for (const StandinClause& c : s.clauses) {
      bool sat = false;
      // An empty clause stays unsatisfied: a hard one rules out every assignment, a soft one adds
      // its weight to each cost.
      for (int x : c.lits) sat = sat || (values[std::abs(x)] == (x > 0));
      if (sat) continue;
      if (c.weight == 0) {
        feasible = false;
        break;
      }
      cost += c.weight;
    }
    // Only a strictly lower cost replaces the best, so the first of several equal assignments is
    // kept and reported costs keep falling.
    if (!feasible || (best >= 0 && cost >= best)) continue;
    best = cost;
    s.outcome.best = values;
    s.outcome.cost = cost;
    if (s.settings.on_improvement) s.settings.on_improvement(cost, values.data());
    // No assignment can cost less than a valid lower bound, so complete stays true and the verdict
    // is optimum. The default of 0 fits too, as no cost is negative.
    if (cost == s.settings.lower_bound) break;
  }
  // best is still -1 when no assignment met the hard clauses; that proves unsatisfiability only if
  // the enumeration was not cut short.
  if (best < 0)
    s.outcome.verdict = complete ? RunVerdict::unsatisfiable : RunVerdict::unknown;
  else
    s.outcome.verdict = complete ? RunVerdict::optimum : RunVerdict::satisfiable;
  return s.outcome;
}

const RunOutcome& Run::outcome() const { return state_->outcome; }
// The flag stays set, so a later solve() also ends at its first poll.
void Run::request_stop() { state_->stop = true; }
void Run::print_statistics(std::FILE*) const {}
