// A worker: the engine with its SAT side (the bridge, which the worker owns
// and hands to the engine; none for the local search alone), set up from the
// settings, the reading of the instance, the search, and the outcome taken
// from the engine, in one go or in turns. A run: its one worker, or the
// portfolio's machinery.
#include "run.h"

#include <chrono>
#include <new>
#include <string>
#include <utility>

#include "bridge.h"
#include "instance_builder.h"
#include "mtl/XAlloc.h"  // Kestrel::OutOfMemoryException
#include "portfolio.h"    // SharedBest, PortfolioRun
#include "rambler.h"
#include "search_turns.h"
#include "stop_state.h"   // max_time_limit

namespace {

// Hangs the status lines on the stop state's looks (where it asks the
// caller's stop callback, so that they cost no clock reading per step):
// every `period` seconds a run of its own prints its own, worker 0 of a
// threaded run the run's, which every worker tells its work for.
void start_status_lines(Rambler& r, SharedBest* shared, double period, const std::function<bool()>& stop) {
  const bool prints = period > 0 && (shared == nullptr ? r.setup().out != nullptr : r.setup().worker == 0);
  // The workers of a threaded run tell their work for worker 0's lines.
  const bool tells = period > 0 && shared != nullptr;
  if (!prints && !tells) return;
  if (period > max_time_limit) period = max_time_limit;  // within the clock's range
  r.start_status_clock(std::chrono::duration_cast<StopState::Clock::duration>(std::chrono::duration<double>(period)));
  r.stop_state().set_callback([&r, shared, prints, tells, stop] {
    if (tells) shared->tell_work(r.setup().worker, r.stats.nflips, r.sat_side_conflicts(), r.known_lower_bound());
    if (prints) {
      const StopState::Clock::time_point now = StopState::Clock::now();
      if (r.status_line_due(now)) {
        if (shared != nullptr)
          shared->print_status_line();
        else
          r.print_status_line(now);
      }
    }
    return stop && stop();
  });
}

}  // namespace

class WorkerState {
 public:
  explicit WorkerState(RunSettings s) : settings(std::move(s)) {}

  RunSettings settings;
  Rambler engine;
  std::unique_ptr<Bridge> sat_side;  // null: the local search alone
  RunOutcome outcome;
  std::vector<int> working;
  std::unique_ptr<LocalSearchTurns> search;  // from the first turn on
  bool read = false;
  bool solved = false;  // its search has begun
  bool ended = false;   // and ended: the outcome is final

  bool after_read(Rambler::ReadStatus status, std::string& error) {
    switch (status) {
      case Rambler::ReadStatus::ok:
        read = true;
        // The outcome's assignment needs no memory at the end of the run,
        // when memory may have run out.
        outcome.variables = engine.listed_variables();
        outcome.best.reserve(static_cast<std::size_t>(outcome.variables) + 1);
        return true;
      case Rambler::ReadStatus::cannot_open:
        outcome.verdict = RunVerdict::input_error;
        outcome.cannot_open = true;
        outcome.error = std::move(error);
        return false;
      case Rambler::ReadStatus::malformed:
        outcome.verdict = RunVerdict::input_error;
        outcome.error = std::move(error);
        return false;
      case Rambler::ReadStatus::stopped:
        // The statistics show nothing of a half-read instance.
        engine.clear_instance_counts();
        outcome.verdict = RunVerdict::unknown;
        outcome.stopped_while_reading = true;
        return false;
    }
    return false;
  }

  // Takes one attempt per run: a successful read, a failure verdict or a stop during reading makes
  // later calls return false without touching the outcome.
  template <class Read>
  bool read_with(Read read_instance) {
    if (read || outcome.verdict != RunVerdict::unknown || outcome.stopped_while_reading) return false;
    std::string error;
    try {
      return after_read(read_instance(error), error);
    } catch (const std::bad_alloc&) {
      engine.free_memory();
      outcome.verdict = RunVerdict::out_of_memory;
      return false;
    }
  }

  void take_outcome(RunEnd end) {
    Rambler& r = engine;
    outcome.tries_used_up = end == RunEnd::tries_used_up;
    outcome.budget_spent = r.ended_on_budget();
    if (r.has_best()) {
      outcome.cost = r.reported_cost(r.cost_of_best());
      outcome.best.assign(r.best_assignment(), r.best_assignment() + r.variable_count() + 1);
      outcome.best.resize(static_cast<std::size_t>(outcome.variables) + 1, 0);  // the unused ones false
      outcome.best[0] = 0;
    }
    if (end == RunEnd::unsatisfiable)
      outcome.verdict = RunVerdict::unsatisfiable;
    else if (!r.has_best())
      outcome.verdict = RunVerdict::unknown;
    else
      outcome.verdict = r.best_is_optimal() ? RunVerdict::optimum : RunVerdict::satisfiable;
  }
};

Worker::Worker(RunSettings settings) : state_(new WorkerState(std::move(settings))) {
  Rambler& r = state_->engine;
  const RunSettings& s = state_->settings;
  r.stats.start_clock();
  // The time limit holds from here: reading the instance counts.
  if (s.wall_time_limit > 0)
    r.stop_state().set_deadline(StopState::Clock::now() + std::chrono::duration_cast<StopState::Clock::duration>(
                                                      std::chrono::duration<double>(s.wall_time_limit)));
  r.random_generator().seed_with(s.seed);
  r.stop_state().set_signal(s.stop_signal, s.stop_signals);
  if (s.stop) r.stop_state().set_callback(s.stop);
  EngineSetup setup;
  setup.out = s.progress;
  setup.trace_out = s.verbose ? s.progress : nullptr;
  setup.on_improvement = s.on_improvement;
  setup.improvement_period = s.improvement_period;
  setup.flip_limit = s.flip_limit;
  setup.max_unused_variables = s.max_unused_variables;
  setup.lower_bound = s.lower_bound;
  setup.start = s.start.empty() ? nullptr : &s.start;
  setup.shared = s.shared;
  setup.worker = s.worker;
  setup.adjust_parameters = s.adjust_parameters;
  setup.search_overrides = &s.search_overrides;
  r.configure(setup);
  if (s.algorithm != RunAlgorithm::local_search) {
    state_->sat_side = std::make_unique<Bridge>(r, s);
    r.attach_sat_side(state_->sat_side.get());
  }
}

Worker::~Worker() {
  if (state_->sat_side) state_->sat_side->release();
  state_->engine.free_memory();
}

bool Worker::read_file(const char* path) {
  return state_->read_with([&](std::string& error) { return state_->engine.read_instance(path, error); });
}

bool Worker::read_text(const char* text, std::size_t size, const char* name) {
  return state_->read_with(
      [&](std::string& error) { return state_->engine.read_instance_text(text, size, name, error); });
}

bool Worker::read_clauses(const std::function<void(InstanceBuilder&)>& feed) {
  return state_->read_with([&](std::string& error) {
    Rambler& r = state_->engine;
    InstanceBuilder builder(r.stop_state(), r.setup().max_unused_variables);
    feed(builder);
    const Rambler::ReadStatus status = builder.finish();
    if (status != Rambler::ReadStatus::ok) {
      error = builder.error();
      return status;
    }
    return builder.build(r);
  });
}

bool Worker::read_from(const Worker& reader) {
  const WorkerState& from = *reader.state_;
  if (!from.read || from.solved) return false;
  return state_->read_with([&](std::string&) {
    state_->engine.share_instance_of(from.engine);
    return Rambler::ReadStatus::ok;
  });
}

const RunOutcome& Worker::solve() {
  if (!state_->solved) run_turn(0);
  return state_->outcome;
}

bool Worker::run_turn(uint64_t budget) {
  WorkerState& st = *state_;
  if (!st.read || st.ended) return true;
  Rambler& r = st.engine;
  if (!st.solved) {
    st.solved = true;
    start_status_lines(r, st.settings.shared, st.settings.progress_period, st.settings.stop);
  }
  bool out_of_memory = false;
  try {
    if (!st.search) st.search = std::make_unique<LocalSearchTurns>(r, st.working);
    if (!st.search->run(budget)) return false;
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  } catch (const Kestrel::OutOfMemoryException&) {
    out_of_memory = true;
  }
  st.ended = true;
  const RunEnd end = out_of_memory || !st.search ? RunEnd::stopped : st.search->end();
  if (out_of_memory && st.sat_side) st.sat_side->release();
  st.take_outcome(end);
  if (out_of_memory) st.outcome.verdict = RunVerdict::out_of_memory;
  if (st.sat_side) {
    try {
      st.sat_side->take_implied_clauses();
      st.outcome.implied = std::move(st.sat_side->implied_learnt);
    } catch (const std::bad_alloc&) {
      st.outcome.implied.clear();
    }
  }
  return true;
}

uint64_t Worker::work() const { return state_->search ? state_->search->work() : 0; }

unsigned long long Worker::flips() const { return state_->engine.stats.nflips; }

const RunOutcome& Worker::outcome() const { return state_->outcome; }

void Worker::request_stop() { state_->engine.stop_state().request(); }

void Worker::print_statistics(std::FILE* out) const { state_->engine.print_statistics(out); }

// ---- Run ----

namespace {

int workers_of(const RunSettings& settings, int threads) {
  if (threads > 1) return threads;
  // The local search alone stays one worker.
  if (settings.algorithm == RunAlgorithm::local_search) return 1;
  return static_cast<int>(settings.tunables.portfolio_workers);
}

}  // namespace

// One worker is a run of its own (no SharedBest between it and the caller);
// the portfolio's machinery takes over from two.
Run::Run(RunSettings settings, int threads) {
  const int workers = workers_of(settings, threads);
  if (workers > 1)
    portfolio_ = std::make_unique<PortfolioRun>(std::move(settings), workers, threads > 1 ? workers : 1);
  else
    worker_ = std::make_unique<Worker>(std::move(settings));
}

Run::~Run() = default;

bool Run::read_file(const char* path) { return worker_ ? worker_->read_file(path) : portfolio_->read_file(path); }

bool Run::read_text(const char* text, std::size_t size, const char* name) {
  return worker_ ? worker_->read_text(text, size, name) : portfolio_->read_text(text, size, name);
}

bool Run::read_clauses(const std::function<void(InstanceBuilder&)>& feed) {
  return worker_ ? worker_->read_clauses(feed) : portfolio_->read_clauses(feed);
}

const RunOutcome& Run::solve() { return worker_ ? worker_->solve() : portfolio_->solve(); }

const RunOutcome& Run::outcome() const { return worker_ ? worker_->outcome() : portfolio_->outcome(); }

void Run::request_stop() {
  if (worker_)
    worker_->request_stop();
  else
    portfolio_->request_stop();
}

void Run::print_statistics(std::FILE* out) const {
  if (worker_)
    worker_->print_statistics(out);
  else
    portfolio_->print_statistics(out);
}
