// drift as a library: build a weighted partial MaxSAT instance (or read a
// WCNF file), solve it under limits, and read the best solution found.
//
// Literals are DIMACS integers: v > 0 is variable v true, -v is it false.
// A hard clause must be satisfied; a soft clause of weight w costs w when
// it is falsified. The cost of an assignment is the sum of the weights of
// the soft clauses it falsifies; a solve looks for an assignment that
// satisfies every hard clause and costs as little as possible.
//
// A Solver keeps its clauses between solves: clauses may be added and
// assumptions set between two solves, and a later solve starts from what
// the earlier ones learnt where that stays valid. Nothing is printed and no
// signal handler is installed unless the options ask for it. A Solver is
// used by one thread at a time; two Solvers are independent and may solve
// at the same time in two threads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace drift {

// What a solve ended with.
enum class Status {
  unknown,     // stopped before any assignment satisfied the hard clauses
  feasible,    // stopped with a solution that is not proved optimal
  optimum,     // the solution is optimal
  infeasible,  // no assignment satisfies the hard clauses (and assumptions)
};

// The name of a status: "unknown", "feasible", "optimum", "infeasible".
const char* to_string(Status status);

enum class Algorithm {
  linear,           // local search with the linear SAT-UNSAT search (drift-lin)
  correction_sets,  // local search with the correction-set search (drift-cor)
  local_search,     // the local search alone: it never proves optimality
};

// Bad input or a call the Solver cannot take: a literal of 0 or of
// INT32_MIN (or a variable above 2^31 - 17), a weight of 0, soft weights
// whose sum is above 2^63 - 1, an unknown soft clause number, a seed of 0,
// a negative time limit, a thread count out of range, a conflict budget with
// Algorithm::local_search, a file that cannot be read or is malformed (the
// message says where and what). The Solver keeps the state it had before
// the call.
class Error : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Values of variables 1..num_vars().
class Assignment {
 public:
  Assignment() = default;
  explicit Assignment(std::vector<char> values) : values_(std::move(values)) {}
  int num_vars() const { return values_.empty() ? 0 : static_cast<int>(values_.size()) - 1; }
  // Throws std::out_of_range unless 1 <= var <= num_vars().
  bool value(int var) const;
  // var or -var, whichever the assignment makes true.
  int literal(int var) const { return value(var) ? var : -var; }
  // v or -v for every variable v, in order.
  std::vector<int> literals() const;

 private:
  std::vector<char> values_;  // index 0 unused
};

struct Options {
  Algorithm algorithm = Algorithm::linear;
  unsigned seed = 1;  // 1..2^32-1; the same seed repeats the same search
  // Limits; 0 is none. On one thread the first limit reached ends the
  // solve; budgets count work, so that a solve ended by one repeats exactly.
  double time_limit = 0;          // wall-clock seconds from the start of the solve (infinity: none)
  // Flips of the local search.
  uint64_t flip_budget = 0;
  // Conflicts of the SAT side; a SAT side that runs out of memory has spent
  // them. Algorithm::local_search has no SAT side: a conflict budget with it
  // is an Error.
  uint64_t conflict_budget = 0;
  // With threads >= 2 each worker has budgets of its own: every local-search
  // worker the flip budget, the complete-search worker the conflict budget.
  // A worker ends once it has spent its budget; the solve ends when every
  // worker with a budget has ended (the others stop then), so a solve with
  // a budget alone always returns.
  // Polled during the solve (about every millisecond of work): returning
  // true ends it soon, within 0.1 s. Always called on the thread that
  // called solve().
  std::function<bool()> stop;
  // Called for every new best solution, with its cost and its assignment
  // (once, with the optimum, when earlier solves settle this one without a
  // search). With threads == 1 it runs on the thread that called solve();
  // with more it runs on the thread of the worker that found the solution
  // (worker 0 runs on the calling thread, the others on threads of their
  // own; one call at a time, in falling cost order), so what it touches
  // must be safe to use from another thread. It and `stop` may throw: the solve
  // then ends and the exception reaches the caller of solve().
  std::function<void(int64_t cost, const Assignment& model)> on_improvement;
  // The command-line program's progress lines ("c ...", "o COST") on
  // standard output.
  bool print_progress = false;
  // With print_progress: also the trace lines of every SAT-based step (the
  // programs' -v), and a status line every progress_period seconds of wall
  // clock (the programs' --progress; 0 or less: none).
  bool verbose = false;
  double progress_period = 0;
  // Workers on the instance, 1..64, each on a thread of its own (1: the
  // solve runs on the calling thread alone and repeats exactly; more: local
  // searches with their own seeds and settings and the complete search on
  // a worker of its own, sharing their best solution; not repeatable).
  int threads = 1;
  // The memory of a solve grows with the largest variable of its clauses
  // and assumptions (about 150 bytes each), not with the variables used:
  // solve() throws Error, before it allocates, when the largest variable
  // lies more than this above the number of literals of the clauses and
  // assumptions (so that many variable indices below it are unused).
  uint64_t max_unused_variables = 1 << 19;
  // Tunables by name: the SAT side's, Kestrel's (kestrel.NAME), the local
  // search's (search.NAME), the SAT side's searches' (core.NAME, bls.NAME,
  // lsu.NAME) and what carries over between solves (incremental.NAME);
  // doc/reference.md lists each with its default and range. Those not named keep their defaults. An unknown name or a value
  // outside its range (or not a whole number) throws Error.
  std::map<std::string, double> tunables;
};

struct Result {
  Status status = Status::unknown;
  int64_t cost = -1;   // of the best solution; -1 when there is none
  Assignment model;    // the best solution; empty when there is none
};

class Solver {
 public:
  Solver();
  ~Solver();
  Solver(Solver&&) noexcept;
  Solver& operator=(Solver&&) noexcept;
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  // Adds a clause; an empty hard clause makes the instance infeasible, an
  // empty soft clause costs its weight in every solution. add_soft returns
  // the soft clause's number (0, 1, ... in the order added, file clauses
  // included) for set_weight.
  void add_hard(const std::vector<int>& clause);
  int64_t add_soft(const std::vector<int>& clause, uint64_t weight);
  // Changes the weight of soft clause `soft` (a number add_soft returned).
  void set_weight(int64_t soft, uint64_t weight);
  // Adds the clauses of a WCNF (or CNF) file, plain or compressed ("-" is
  // standard input), as the command-line programs read it: tautologies and
  // soft clauses of weight 0 are left out. A file that cannot be read or is
  // malformed adds nothing.
  void read(const std::string& path);

  // Assumes `literal` true during the next solve only.
  void assume(int literal);

  // Solves the clauses added so far under the assumptions set since the
  // last solve, which are then dropped.
  Result solve(const Options& options = Options());

  // The last solve's result.
  const Result& result() const;

  // Variables so far: the largest variable of any clause or assumption.
  int num_vars() const;
  // Clauses so far.
  int64_t num_hard() const;
  int64_t num_soft() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// "drift VERSION".
const char* version();

}  // namespace drift
