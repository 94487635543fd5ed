// A portfolio: several workers on one instance in one process, each a
// Worker (run.h) with its own seed, sharing their best solution and proofs
// through one SharedBest; a Run of several workers holds one. On several
// threads (a thread per worker), worker 0 is the local search with the
// default settings and the run's seed, one worker does the complete search
// (the SAT side's proofs) alone, the others are local searches with their
// own seeds and settings (PortfolioTuning::kVariants). On one thread,
// worker 0 is the whole hybrid of a one-worker run (the local search with
// the SAT side's improvement and complete steps, in its own split) and the
// others are local searches alone (PortfolioTuning::kOneThreadVariants);
// they take turns counted in work, never timed, each turn to the worker
// whose work lags furthest behind the share that its yield earns it
// (PortfolioSplit), so that the run repeats.
// The run's flip limit binds every local-search worker and its conflict
// limit every worker with a SAT side, each worker spending its own; with a
// limit, the run ends when every worker that a limit binds has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "best_exchange.h"
#include "run.h"

// The most workers a run takes.
inline constexpr int max_threads = 64;

// Whether worker 0 has the improvement steps is the bridge's tunable
// first_worker_improves (tunables.cpp).
struct PortfolioTuning {
  // The settings of the local-search workers after worker 0, in turn: a
  // change of the local-search parameters after the presets (null: none,
  // only the seed differs), and whether the worker has the improvement
  // steps (a SAT side of its own: its memory) or is the local search alone.
  struct Variant {
    const char* name;
    void (*adjust)(SearchParameters&);
    bool improves;
  };
  static const Variant kVariants[];
  static const int kVariantCount;
  // Those of the workers after worker 0 on one thread, in turn.
  static const Variant kOneThreadVariants[];
  static const int kOneThreadVariantCount;
};

// The seed of worker `worker` of a run with seed `seed` (worker 0 keeps it).
unsigned worker_seed(unsigned seed, int worker);

// The run's best solution, told by any worker, and what the workers proved.
// Every new best of the run prints one "o" line (in order, each lower than
// the one before) with its time line and calls the run's on_improvement,
// from one place, under one lock. The run's status lines are printed here
// too, from the work the workers tell.
class SharedBest : public BestExchange {
 public:
  SharedBest(std::FILE* progress, std::function<void(long long, const char*)> on_improvement,
             std::function<void()> stop_all);

  void offer(long long cost, const char* values, int nvars, int worker, const char* by) override;
  bool take(unsigned long long& seen, long long than, long long& cost, char* values, int nvars) override;

  // A worker's flips and SAT-side conflicts so far and the lower bound it
  // knows (any thread; lock-free).
  void tell_work(int worker, unsigned long long flips, uint64_t conflicts, long long lower_bound);
  // Prints the run's status line: the work of all workers since the last
  // one (one thread at a time).
  void print_status_line();

  bool has_best() const;
  long long cost() const;              // -1 when none
  std::vector<char> values() const;    // empty when none

  // Prints a progress line of the run (a comment), under the lock.
  void say(const char* line);

 private:
  void flush_locked();

  mutable std::mutex mutex_;
  std::atomic<unsigned long long> version_{0};  // of the best; 0: none yet
  long long cost_ = -1;
  std::vector<char> values_;
  std::FILE* progress_;
  bool output_failed_ = false;
  std::function<void(long long, const char*)> on_improvement_;
  std::function<void()> stop_all_;
  // The run's clock, for the time lines and the status lines.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  // The work each worker told, and what the status line last counted.
  struct Work {
    std::atomic<unsigned long long> flips{0};
    std::atomic<uint64_t> conflicts{0};
    std::atomic<long long> lower_bound{0};
  };
  Work work_[max_threads];
  std::chrono::steady_clock::time_point status_last_ = start_;
  unsigned long long status_flips_ = 0;
  uint64_t status_conflicts_ = 0;
};

// The machinery of a Run on `workers` workers (run.h) on `threads` threads:
// with threads == workers every worker but 0 on a thread of its own, worker
// 0 on the caller's thread; with one thread all of them in turns on the
// caller's.
class PortfolioRun {
 public:
  PortfolioRun(RunSettings settings, int workers, int threads);
  ~PortfolioRun();
  PortfolioRun(const PortfolioRun&) = delete;
  PortfolioRun& operator=(const PortfolioRun&) = delete;

  bool read_file(const char* path);
  bool read_text(const char* text, std::size_t size, const char* name);
  bool read_clauses(const std::function<void(InstanceBuilder&)>& feed);
  const RunOutcome& solve();
  const RunOutcome& outcome() const { return outcome_; }
  void request_stop();  // safe from any thread
  // On one thread: the shares of the workers at the end (per mille of
  // their sum) and the turns they took.
  const std::vector<uint64_t>& shares() const { return shares_; }
  const std::vector<uint64_t>& turns() const { return turns_; }
  // Every worker's statistics block, each after a line that names it.
  void print_statistics(std::FILE* out) const;

 private:
  struct Member {
    std::unique_ptr<Worker> run;
    WorkerRole role;
    bool improves;  // a local search with the SAT side's improvement steps
    bool bound;     // a flip or conflict limit binds it
    unsigned seed;
    const char* variant;
  };
  RunSettings worker_settings(int worker, WorkerRole& role, const char*& variant) const;
  // Sets up the workers; worker 0 reads the instance with `read`.
  template <class Read>
  bool read_with(Read read);
  void solve_on_threads();
  void solve_in_turns();
  void combine();
  double share_sum() const;

  RunSettings settings_;
  int workers_count_;
  bool one_thread_;
  SharedBest shared_;
  std::vector<Member> workers_;
  RunOutcome outcome_;
  int started_ = 0;  // workers whose search ran
  bool read_ = false;
  bool solved_ = false;
  std::vector<uint64_t> shares_, turns_;
};
