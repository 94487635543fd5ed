// One run of the solver on one instance: its workers (one on the calling
// thread, or several, each a local search with its SAT side or without one),
// every piece of state they need, the limits and the stop requests of the
// run, and what it ends with. A process may hold any number of runs, one
// after the other or at the same time in different threads; a run touches
// no process-wide state and never ends the process.
#pragma once

#include <signal.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parameters.h"  // SearchParameters, SearchOverrides
#include "reader_limits.h"  // default_max_unused_variables
#include "algorithms/Alg_BLS.h"        // BLSTuning
#include "algorithms/Alg_CoreBound.h"  // CoreBoundTuning
#include "algorithms/Alg_LinearSU.h"   // LinearSUTuning
#include "core/SolverOptions.h"
#include "tunables.h"

enum class RunAlgorithm { local_search, linear, correction_sets };

// What a run does with its time: both searches in the split that follows
// what each yields (a run of its own), or, as one worker of a threaded run
// (portfolio.h), the local search with its improvement steps alone, or the
// complete search alone.
enum class WorkerRole { whole, local_search, complete_search };

class SharedBest;         // the best solution and proofs of a threaded run's workers

struct RunSettings {
  RunAlgorithm algorithm = RunAlgorithm::linear;
  unsigned seed = 1;  // seeds the run's random generator (1 repeats the programs' default)

  // Limits; 0 is none. The budgets count work, so that a run repeats.
  double wall_time_limit = 0;     // seconds from the creation of the run (reading included)
  uint64_t flip_limit = 0;        // local-search flips; reaching it ends the run as a stop does
  // Conflicts of the SAT side, over the whole run; reaching it ends the run
  // as a stop does, and so does a SAT side that goes off (out of memory).
  uint64_t conflict_limit = 0;
  // Steps between two improvement blocks; 0 is the preset's (stall limit / 2).
  uint64_t improvement_period = 0;
  // The reader refuses an instance whose largest variable lies more than
  // this above the number of its literals.
  long long max_unused_variables = default_max_unused_variables;
  // The SAT side's budgets and the split of the run between the searches.
  BridgeTunables tunables;
  Kestrel::SolverOptions sat_options;  // of the SAT side's solvers
  pelorus::CoreBoundTuning core_tuning;  // of the SAT side's core-guided search
  pelorus::BLSTuning bls_tuning;         // of the SAT side's correction-set search
  pelorus::LinearSUTuning lsu_tuning;    // of the SAT side's linear search

  // Stop requests. `stop` is polled about every millisecond of work;
  // `stop_signal` is a flag that a signal handler sets (the programs'),
  // looked at as often, and `stop_signals` the signals whose handler sets
  // it. Either ends the run soon with its best solution.
  std::function<bool()> stop;
  const volatile std::sig_atomic_t* stop_signal = nullptr;
  sigset_t stop_signals{};

  // Called for every new best solution with its cost (in the instance's
  // weights) and its values: values[v] is 0 or 1 for v = 1..variables.
  std::function<void(long long cost, const char* values)> on_improvement;

  // Where the run's progress lines go ("c ..." comments and "o COST"
  // lines, exactly as the programs print them); null prints nothing.
  std::FILE* progress = nullptr;
  // Also the trace lines (the details of every SAT-based step, as the
  // programs' -v prints them), to `progress`.
  bool verbose = false;
  // Seconds between two status lines on `progress` ("c progress ...":
  // elapsed time, best cost, lower bound, flips and conflicts per second);
  // 0: none.
  double progress_period = 0;

  // Incremental use. A first assignment for the local search (values[v]
  // for v = 1..variables, index 0 unused; empty: random), and a cost that
  // no assignment can beat (0: none known): reaching it proves a solution
  // optimal, as the cost of the empty soft clauses does.
  std::vector<char> start;
  long long lower_bound = 0;
  // Clauses over the instance's variables (DIMACS literals) that its hard
  // clauses imply, as an earlier run learnt them on a part of these hard
  // clauses: the SAT side starts with them.
  std::vector<std::vector<int>> implied;

  // A worker of a threaded run: the object its workers share their best
  // solutions and proofs through (null: a run of its own), the worker's
  // part, and a change of the local-search parameters after the presets.
  SharedBest* shared = nullptr;
  int worker = 0;  // the worker's number
  WorkerRole role = WorkerRole::whole;
  void (*adjust_parameters)(SearchParameters&) = nullptr;
  // Local-search parameters set by name; they apply after the presets and
  // the worker's change.
  SearchOverrides search_overrides;
};

enum class RunVerdict {
  unknown,        // stopped before any feasible assignment was known
  satisfiable,    // stopped with a solution not proved optimal
  optimum,        // the solution is optimal
  unsatisfiable,  // the hard clauses have no model
  input_error,    // the instance could not be read (RunOutcome::error says why)
  out_of_memory,  // not even the local search fitted (a solution, if any, is kept)
};

struct RunOutcome {
  RunVerdict verdict = RunVerdict::unknown;
  long long cost = -1;        // of `best`, in the instance's weights; -1 when none
  std::vector<char> best;     // values[v] for v = 1..variables; empty when none
  int variables = 0;          // that an assignment lists: the instance's, from its header or its clauses
  std::string error;          // for input_error: "FILE:LINE: WHAT" or the system's reason
  bool cannot_open = false;   // input_error because the file could not be opened (error: the reason)
  bool stopped_while_reading = false;
  bool tries_used_up = false;  // the search ran every try to its end (in practice never)
  bool budget_spent = false;   // ended by its flip or conflict limit, before any stop request
  // Clauses over the instance's variables that the run's SAT side learnt
  // while its solver held the hard clauses alone (before any cost bound or
  // blocking clause), so that the hard clauses imply them: a later run on
  // these hard clauses and more may start with them (RunSettings::implied).
  std::vector<std::vector<int>> implied;
};

class WorkerState;  // the worker's objects: the local search, the SAT side, statistics, generator
class InstanceBuilder;  // the instance built clause by clause (instance_builder.h)

class PortfolioRun;  // the workers of a run, in turns on one thread or on threads of their own (portfolio.h)

// One worker: the local search with its SAT side (or without one) on the
// thread that calls it; the whole of a run on one thread, or one of the
// workers of a threaded run.
class Worker {
 public:
  explicit Worker(RunSettings settings);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Reads the instance: a WCNF (or CNF) file, plain or compressed, or the
  // same text from memory (`name` is the file name the messages show).
  // False with outcome().verdict == input_error (or a stop) on failure.
  bool read_file(const char* path);
  bool read_text(const char* text, std::size_t size, const char* name);
  // Takes the instance from clauses handed over one by one, with no text
  // between: `feed` gives each clause to the builder
  // (InstanceBuilder::add_clause) and ends at the first one it refuses (a
  // stop request, too many clauses). The instance is the one that the same
  // clauses in the header-less text form give.
  bool read_clauses(const std::function<void(InstanceBuilder&)>& feed);
  // Takes the instance that `reader` has read (and not yet solved): the
  // parts the search only reads are shared, so `reader` must outlive this
  // worker; the rest is copied.
  bool read_from(const Worker& reader);

  // Solves the instance read; call once per Worker.
  const RunOutcome& solve();
  const RunOutcome& outcome() const;

  // Solves in turns instead: each call runs the search on for `budget`
  // more work (work(); 0: to its end) and stops it between two flips, the
  // next goes on from there. True once the search has ended (outcome() is
  // then final; further calls do nothing).
  bool run_turn(uint64_t budget);
  // The search's work so far: flip_work and its SAT side's work; and its
  // flips.
  uint64_t work() const;
  unsigned long long flips() const;

  // Asks the run to stop soon; safe from any thread (not from a signal
  // handler: those set settings.stop_signal).
  void request_stop();

  // The statistics block of the programs' final report ("c # ..." lines),
  // printed to `out`.
  void print_statistics(std::FILE* out) const;

 private:
  std::unique_ptr<WorkerState> state_;
};

// A run on `threads` threads: with more than one (up to max_threads,
// portfolio.h), as many workers, each on a thread of its own (worker 0 on
// the calling thread), sharing their best solution and proofs; with one,
// the local search alone is one worker on the calling thread, and a hybrid
// holds tunables.portfolio_workers workers that take turns on it (one
// worker is a run of its own).
class Run {
 public:
  explicit Run(RunSettings settings, int threads = 1);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Reads the instance, as Worker's functions of the same names do.
  bool read_file(const char* path);
  bool read_text(const char* text, std::size_t size, const char* name);
  bool read_clauses(const std::function<void(InstanceBuilder&)>& feed);

  // Solves the instance read; call once per Run.
  const RunOutcome& solve();
  const RunOutcome& outcome() const;

  // Asks the run to stop soon; safe from any thread (not from a signal
  // handler: those set settings.stop_signal).
  void request_stop();

  // The statistics block of the programs' final report ("c # ..." lines),
  // printed to `out`: with several workers, each one's after a line that
  // names it.
  void print_statistics(std::FILE* out) const;

 private:
  std::unique_ptr<Worker> worker_;          // a run of one worker
  std::unique_ptr<PortfolioRun> portfolio_;  // of several
};
