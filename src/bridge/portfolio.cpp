// The workers of a portfolio, their settings, the best solution and the
// proofs they share, their turns on one thread or their threads, and the one
// outcome made of theirs.
//
// Soundness. A worker's best is always an assignment it holds (its own or
// the run's, copied in whole with its cost), and the bound its SAT side gets
// is that best's cost, so a worker's optimum proof is about a solution of the
// run: it counts only when its cost is the run's best cost. A refutation of
// the hard clauses counts as long as no worker has a solution.
#include "portfolio.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "parameters.h"
#include "rambler.h"
#include "schedule.h"  // PortfolioSplit

namespace {

// How often the caller's thread looks at the caller's stop requests while it
// waits for the other workers (worker 0's search looks about as often).
constexpr auto kCallerStopPollInterval = std::chrono::milliseconds(1);

void shorter_tries(SearchParameters& p) {
  // A try that stalls for a tenth of the default steps ends, and the next
  // starts by decimation next to the run's best.
  p.stall_limit = p.stall_limit / 10;
  p.max_flips = p.stall_limit;
}

void steadier_weights(SearchParameters& p) { tunables::set_b(p); }

void noisier_walk(SearchParameters& p) {
  p.walk_prob = 0.2f;
  p.good_random_prob = 0.05f;
}

// Of weighted instances (the parameters are those of weighted instances
// alone: on the others only the seed differs).
void rise_when_infeasible(SearchParameters& p) { p.weighted_rise_when_infeasible = 1; }

void larger_weight_steps(SearchParameters& p) { p.weighted_step_scale = 5; }

// Blocks the asynchronous signals in the calling thread while it lives (the
// threads it starts meanwhile keep them blocked); the signals of faults and
// SIGPIPE stay as they are.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS, SIGPIPE}) sigdelset(&all, s);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

const char* role_name(WorkerRole role) {
  switch (role) {
    case WorkerRole::whole:
      return "local search and complete search";
    case WorkerRole::local_search:
      return "local search";
    case WorkerRole::complete_search:
      return "complete search";
  }
  return "";
}

}  // namespace

const PortfolioTuning::Variant PortfolioTuning::kVariants[] = {
    {"shorter tries", shorter_tries, false},
    {"default settings", nullptr, false},
    {"steadier weights", steadier_weights, false},
    {"noisier walk", noisier_walk, false},
};
const int PortfolioTuning::kVariantCount = sizeof(kVariants) / sizeof(kVariants[0]);

// Measured at 10 s on the shared instances with two workers: with the
// rising soft weights second the mean score of drift-lin was 0.995 (0.980
// before the portfolio); with the weighted step scale of 5 second it won 13
// instances and lost 2 against that, but lost a weighted timetable that
// both the rising weights and the hybrid alone solve (85 against 0), 0.983.
// With three workers, shorter tries as the third won 4 instances and lost 9
// against the weighted step scale of 5 (drift-lin; drift-cor 3 and 10).
const PortfolioTuning::Variant PortfolioTuning::kOneThreadVariants[] = {
    {"soft weights rise also while infeasible", rise_when_infeasible, false},
    {"weighted step scale 5", larger_weight_steps, false},
    {"shorter tries", shorter_tries, false},
    {"noisier walk", noisier_walk, false},
};
const int PortfolioTuning::kOneThreadVariantCount = sizeof(kOneThreadVariants) / sizeof(kOneThreadVariants[0]);

unsigned worker_seed(unsigned seed, int worker) {
  unsigned s = seed + static_cast<unsigned>(worker) * 2654435761u;
  return s != 0 ? s : 1 + static_cast<unsigned>(worker);
}

// ---- SharedBest ----

SharedBest::SharedBest(std::FILE* progress, std::function<void(long long, const char*)> on_improvement,
                       std::function<void()> stop_all)
    : progress_(progress), on_improvement_(std::move(on_improvement)), stop_all_(std::move(stop_all)) {}

void SharedBest::flush_locked() {
  if (progress_ == nullptr || output_failed_) return;
  if (std::fflush(progress_) == 0 && !std::ferror(progress_)) return;
  output_failed_ = true;  // nobody would see the answer: the run ends as on a stop
  stop_all_();
}

void SharedBest::offer(long long cost, const char* values, int nvars, int worker, const char* by) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (version_.load(std::memory_order_relaxed) != 0 && cost >= cost_) return;
  cost_ = cost;
  values_.assign(values, values + nvars + 1);
  values_[0] = 0;
  version_.fetch_add(1, std::memory_order_release);
  if (progress_ != nullptr) {
    std::fprintf(progress_, "o %lld\n", cost);
    const std::string finder = "worker " + std::to_string(worker) + " (" + by + ")";
    std::fprintf(progress_, best_found_format, cost,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(), finder.c_str());
    flush_locked();
  }
  if (on_improvement_) on_improvement_(cost, values_.data());
}

void SharedBest::tell_work(int worker, unsigned long long flips, uint64_t conflicts, long long lower_bound) {
  if (worker < 0 || worker >= max_threads) return;
  Work& w = work_[worker];
  w.flips.store(flips, std::memory_order_relaxed);
  w.conflicts.store(conflicts, std::memory_order_relaxed);
  w.lower_bound.store(lower_bound, std::memory_order_relaxed);
}

void SharedBest::print_status_line() {
  unsigned long long flips = 0;
  uint64_t conflicts = 0;
  long long lower_bound = 0;
  for (const Work& w : work_) {
    flips += w.flips.load(std::memory_order_relaxed);
    conflicts += w.conflicts.load(std::memory_order_relaxed);
    const long long bound = w.lower_bound.load(std::memory_order_relaxed);
    if (bound > lower_bound) lower_bound = bound;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (progress_ == nullptr) return;
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  const double span = std::chrono::duration<double>(now - status_last_).count();
  // A worker's SAT-side counts start again at 0 when its SAT side is switched off.
  const unsigned long long new_flips = flips >= status_flips_ ? flips - status_flips_ : 0;
  const uint64_t new_conflicts = conflicts >= status_conflicts_ ? conflicts - status_conflicts_ : 0;
  status_last_ = now;
  status_flips_ = flips;
  status_conflicts_ = conflicts;
  char best[32] = "none";
  if (version_.load(std::memory_order_relaxed) != 0) std::snprintf(best, sizeof best, "%lld", cost_);
  std::fprintf(progress_, status_line_format, std::chrono::duration<double>(now - start_).count(), best, lower_bound,
               span > 0 ? new_flips / span : 0.0, span > 0 ? new_conflicts / span : 0.0);
  flush_locked();
}

bool SharedBest::take(unsigned long long& seen, long long than, long long& cost, char* values, int nvars) {
  if (version_.load(std::memory_order_acquire) == seen) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  seen = version_.load(std::memory_order_relaxed);
  if (seen == 0 || cost_ >= than) return false;
  cost = cost_;
  std::memcpy(values + 1, values_.data() + 1, static_cast<std::size_t>(nvars));
  return true;
}

bool SharedBest::has_best() const { return version_.load(std::memory_order_acquire) != 0; }

long long SharedBest::cost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return version_.load(std::memory_order_relaxed) != 0 ? cost_ : -1;
}

std::vector<char> SharedBest::values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

void SharedBest::say(const char* line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (progress_ == nullptr) return;
  std::fputs(line, progress_);
  flush_locked();
}

// ---- PortfolioRun ----

PortfolioRun::PortfolioRun(RunSettings settings, int workers, int threads)
    : settings_(std::move(settings)),
      workers_count_(workers < 1 ? 1 : workers > max_threads ? max_threads : workers),
      one_thread_(threads <= 1),
      shared_(settings_.progress, settings_.on_improvement, [this] { request_stop(); }) {}

PortfolioRun::~PortfolioRun() {
  // The later workers borrow the instance arrays of worker 0.
  while (!workers_.empty()) workers_.pop_back();
}

RunSettings PortfolioRun::worker_settings(int worker, WorkerRole& role, const char*& variant) const {
  RunSettings s = settings_;
  s.seed = worker_seed(settings_.seed, worker);
  s.worker = worker;
  // The run's "o" lines come from SharedBest; on one thread worker 0, the
  // hybrid, prints its other lines (and its trace) as a run of its own does.
  if (!one_thread_ || worker != 0) s.progress = nullptr;
  s.shared = const_cast<SharedBest*>(&shared_);
  s.on_improvement = nullptr;  // SharedBest calls the run's
  // The local search alone has no complete search to give a worker.
  const bool complete = settings_.algorithm != RunAlgorithm::local_search;
  variant = "default settings";
  s.adjust_parameters = nullptr;
  bool improves = settings_.tunables.first_worker_improves != 0;
  if (one_thread_) {
    // Worker 0 is the whole hybrid; the others are local searches.
    role = worker == 0 ? WorkerRole::whole : WorkerRole::local_search;
    if (worker >= 1) {
      const PortfolioTuning::Variant& v =
          PortfolioTuning::kOneThreadVariants[(worker - 1) % PortfolioTuning::kOneThreadVariantCount];
      variant = v.name;
      s.adjust_parameters = v.adjust;
      improves = v.improves;
    }
  } else {
    role = worker == 1 && complete ? WorkerRole::complete_search : WorkerRole::local_search;
    const int first_variant = complete ? 2 : 1;
    if (worker >= first_variant) {
      const PortfolioTuning::Variant& v =
          PortfolioTuning::kVariants[(worker - first_variant) % PortfolioTuning::kVariantCount];
      variant = v.name;
      s.adjust_parameters = v.adjust;
      improves = v.improves;
    }
  }
  if (role == WorkerRole::local_search && !improves) s.algorithm = RunAlgorithm::local_search;
  s.role = role;
  // Each budget binds the workers that spend it, each worker its own: the
  // flip limit the local searches, the conflict limit the SAT sides.
  if (role == WorkerRole::complete_search) s.flip_limit = 0;
  if (s.algorithm == RunAlgorithm::local_search) s.conflict_limit = 0;
  // The caller's stop callback and signal flag are looked at by worker 0
  // alone, on the caller's thread (the callback need not be safe to call
  // from several threads, and the flag's handler runs on that thread, as
  // the other workers' threads block the signals); when worker 0 ends, for
  // any reason but its own budget, every worker stops.
  // On one thread every worker looks at them in its turns.
  if (worker != 0 && !one_thread_) {
    s.stop = nullptr;
    s.stop_signal = nullptr;
  }
  return s;
}

template <class Read>
bool PortfolioRun::read_with(Read read) {
  if (read_ || !workers_.empty()) return false;
  for (int k = 0; k < workers_count_; ++k) {
    Member w;
    RunSettings s = worker_settings(k, w.role, w.variant);
    w.seed = s.seed;
    w.improves = s.algorithm != RunAlgorithm::local_search;
    w.bound = s.flip_limit > 0 || s.conflict_limit > 0;
    w.run = std::make_unique<Worker>(std::move(s));
    workers_.push_back(std::move(w));
    if (k == 0) {
      if (!read(*workers_[0].run)) {
        outcome_ = workers_[0].run->outcome();
        return false;
      }
    } else if (!workers_[k].run->read_from(*workers_[0].run)) {
      workers_.pop_back();  // no memory for this one: the run goes on with fewer
      break;
    }
  }
  read_ = true;
  return true;
}

bool PortfolioRun::read_file(const char* path) {
  return read_with([path](Worker& run) { return run.read_file(path); });
}

bool PortfolioRun::read_text(const char* text, std::size_t size, const char* name) {
  return read_with([=](Worker& run) { return run.read_text(text, size, name); });
}

bool PortfolioRun::read_clauses(const std::function<void(InstanceBuilder&)>& feed) {
  return read_with([&](Worker& run) { return run.read_clauses(feed); });
}

const RunOutcome& PortfolioRun::solve() {
  if (!read_ || solved_) return outcome_;
  solved_ = true;
  const int n = static_cast<int>(workers_.size());
  // On one thread the statistics name the workers (the progress stays as a
  // run of its own has it).
  for (int k = 0; k < n && !one_thread_; ++k) {
    const Member& w = workers_[k];
    const char* alone = w.role == WorkerRole::local_search && !w.improves ? " alone" : "";
    const std::string line = "c worker " + std::to_string(k) + ": " + role_name(w.role) + alone +
                             (w.role == WorkerRole::complete_search ? std::string() : std::string(", ") + w.variant) +
                             ", seed " + std::to_string(w.seed) + "\n";
    shared_.say(line.c_str());
  }
  if (one_thread_)
    solve_in_turns();
  else
    solve_on_threads();
  combine();
  return outcome_;
}

void PortfolioRun::solve_in_turns() {
  const int n = static_cast<int>(workers_.size());
  started_ = n;
  std::vector<char> running(static_cast<std::size_t>(n), 1);
  int bound_running = 0;
  for (const Member& w : workers_) bound_running += w.bound;
  // Worker 0, the hybrid, has the complete search (unless the run is the
  // local search alone).
  PortfolioSplit split(n, workers_[0].improves ? 0 : -1, settings_.tunables);
  turns_.assign(static_cast<std::size_t>(n), 0);
  const uint64_t turn_work = settings_.tunables.portfolio_turn_work;
  long long seen = shared_.cost();
  uint64_t taken = 0;
  // Budgets that no worker of the run spends would never end it.
  bool over = (settings_.flip_limit > 0 || settings_.conflict_limit > 0) && bound_running == 0;
  while (!over) {
    const int k = split.next(running);
    if (k < 0) break;  // every worker has ended
    Worker& worker = *workers_[k].run;
    const uint64_t work_before = worker.work();
    const bool ended = worker.run_turn(turn_work);
    ++turns_[static_cast<std::size_t>(k)];
    // On one thread the run's best drops only in the turn of the worker
    // that found it.
    const long long cost = shared_.cost();
    split.add(k, worker.work() - work_before, seen >= 0 && cost >= 0 && cost < seen ? static_cast<uint64_t>(seen - cost) : 0);
    seen = cost;
    if (++taken % static_cast<uint64_t>(n) == 0) split.plan();
    if (!ended) continue;
    running[static_cast<std::size_t>(k)] = 0;
    const RunOutcome& o = worker.outcome();
    if (workers_[k].bound && --bound_running == 0) over = true;
    if (o.verdict == RunVerdict::optimum || o.verdict == RunVerdict::unsatisfiable) {
      const std::string line = "c worker " + std::to_string(k) +
                               (o.verdict == RunVerdict::optimum ? " proved the best cost optimal\n"
                                                                 : " proved the hard clauses unsatisfiable\n");
      shared_.say(line.c_str());
      over = true;
    }
    // A worker that has spent its budget or used up its tries leaves the
    // others to go on; any other end (a stop request, the time limit, lost
    // output, memory that ran out: the others share it) is the run's.
    if (!o.budget_spent && !o.tries_used_up) over = true;
  }
  // The others end at their next look at the stop state (those that never
  // had a turn have nothing to end).
  request_stop();
  for (int k = 0; k < n; ++k)
    if (running[static_cast<std::size_t>(k)] && turns_[static_cast<std::size_t>(k)] > 0) workers_[k].run->run_turn(0);
  shares_ = split.share;
}

void PortfolioRun::solve_on_threads() {
  const int n = static_cast<int>(workers_.size());
  // A worker that a budget binds ends once it has spent it (or earlier, for
  // any other reason); when every such worker has ended, the others stop.
  std::atomic<int> bound_running{0};
  for (const Member& w : workers_) bound_running += w.bound;
  auto ended = [this, &bound_running](int k) {
    if (workers_[k].bound && bound_running.fetch_sub(1) == 1) request_stop();
  };
  auto work = [this, &ended](int k) {
    const RunOutcome& o = workers_[k].run->solve();
    ended(k);
    // Worker 0 looks at the caller's stop requests: its end is the run's,
    // unless it has just spent its own budget.
    if (k == 0 && !o.budget_spent) request_stop();
    if (o.verdict != RunVerdict::optimum && o.verdict != RunVerdict::unsatisfiable) return;
    const std::string line = "c worker " + std::to_string(k) +
                             (o.verdict == RunVerdict::optimum ? " proved the best cost optimal\n"
                                                               : " proved the hard clauses unsatisfiable\n");
    shared_.say(line.c_str());
    request_stop();
  };
  std::vector<std::thread> threads;
  started_ = 1;
  {
    // The workers' threads take no asynchronous signal: the caller's
    // thread, which runs worker 0, gets them all.
    const SignalsBlocked blocked;
    for (int k = 1; k < n; ++k) {
      try {
        threads.emplace_back(work, k);
      } catch (const std::system_error&) {
        // The run goes on with the workers it has.
        for (int unstarted = k; unstarted < n; ++unstarted) ended(unstarted);
        break;
      }
      started_ = k + 1;
    }
  }
  // Budgets that no worker of the run spends would never end it.
  if ((settings_.flip_limit > 0 || settings_.conflict_limit > 0) && bound_running.load() == 0) request_stop();
  work(0);
  if (workers_[0].run->outcome().budget_spent) {
    // Until the others with a budget have spent theirs, the caller's thread
    // goes on looking at the caller's stop requests.
    while (bound_running.load() > 0) {
      if ((settings_.stop && settings_.stop()) || (settings_.stop_signal != nullptr && *settings_.stop_signal != 0)) {
        request_stop();
        break;
      }
      std::this_thread::sleep_for(kCallerStopPollInterval);
    }
  }
  for (std::thread& t : threads) t.join();
}

void PortfolioRun::combine() {
  outcome_ = RunOutcome();
  const long long best = shared_.cost();
  bool any_optimum = false, any_unsatisfiable = false, all_out_of_memory = true, any_out_of_memory = false,
       all_tries_used_up = true;
  for (int k = 0; k < started_; ++k) {
    const RunOutcome& o = workers_[k].run->outcome();
    any_optimum |= o.verdict == RunVerdict::optimum && best >= 0 && o.cost == best;
    any_unsatisfiable |= o.verdict == RunVerdict::unsatisfiable;
    all_out_of_memory &= o.verdict == RunVerdict::out_of_memory;
    any_out_of_memory |= o.verdict == RunVerdict::out_of_memory;
    all_tries_used_up &= o.tries_used_up;
  }
  outcome_.variables = workers_[0].run->outcome().variables;
  if (best >= 0) {
    outcome_.cost = best;
    outcome_.best = shared_.values();
    outcome_.best.resize(static_cast<std::size_t>(outcome_.variables) + 1, 0);  // the unused ones false
  }
  outcome_.tries_used_up = all_tries_used_up;
  // On one thread, memory that ran out in one worker ended the run.
  if (one_thread_ ? any_out_of_memory : all_out_of_memory)
    outcome_.verdict = RunVerdict::out_of_memory;
  else if (best >= 0)
    // A refutation beside a solution would be a fault of a worker: the
    // solution stands.
    outcome_.verdict = any_optimum || (settings_.lower_bound > 0 && best <= settings_.lower_bound)
                           ? RunVerdict::optimum
                           : RunVerdict::satisfiable;
  else
    outcome_.verdict = any_unsatisfiable ? RunVerdict::unsatisfiable : RunVerdict::unknown;
  // The clauses the hard clauses imply, from the worker with the complete search.
  const int teller = started_ > 1 && workers_[1].role == WorkerRole::complete_search ? 1 : 0;
  outcome_.implied = workers_[teller].run->outcome().implied;
}

void PortfolioRun::request_stop() {
  for (Member& w : workers_) w.run->request_stop();
}

double PortfolioRun::share_sum() const {
  double sum = 0;
  for (uint64_t share : shares_) sum += static_cast<double>(share);
  return sum > 0 ? sum : 1;
}

void PortfolioRun::print_statistics(std::FILE* out) const {
  if (one_thread_ && !workers_.empty()) {
    // The hybrid's block, then one line of what each worker did in its turns.
    workers_[0].run->print_statistics(out);
    if (shares_.empty()) return;  // not solved
    std::string line = "c # workers in turns on one thread:";
    for (std::size_t k = 0; k < workers_.size() && k < shares_.size(); ++k) {
      char part[96];
      std::snprintf(part, sizeof part, " worker %zu: %llu flips in %llu turns, share %.1f%% (", k,
                    static_cast<unsigned long long>(workers_[k].run->flips()),
                    static_cast<unsigned long long>(turns_[k]), 100.0 * static_cast<double>(shares_[k]) / share_sum());
      line += part;
      line += k == 0 ? "the hybrid" : workers_[k].variant;
      line += k + 1 < workers_.size() ? ");" : ")\n";
    }
    std::fputs(line.c_str(), out);
    return;
  }
  for (std::size_t k = 0; k < workers_.size(); ++k) {
    std::fprintf(out, "c # worker %zu\n", k);
    workers_[k].run->print_statistics(out);
  }
}
