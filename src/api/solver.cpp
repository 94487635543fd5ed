// drift::Solver: the clauses and assumptions it keeps, and each solve as one
// run over them (or an answer without a run when an earlier solve settles it).
#include <algorithm>
#include <cassert>
#include <chrono>
#include <exception>
#include <new>

#include "callback_failure.h"
#include "clause_store.h"
#include "drift/drift.h"
#include "file_input.h"
#include "incremental.h"
#include "instance_builder.h"
#include "messages.h"
#include "run.h"
#include "run_settings.h"

namespace drift {

struct Solver::State {
  ClauseStore clauses;
  std::vector<int> assumptions;  // for the next solve, as given
  int assumed_max_var = 0;       // the largest variable ever assumed
  Carryover carryover;
  Result result;

  int num_vars() const { return std::max(clauses.max_var(), assumed_max_var); }
  // `values` (index 0 unused) cut or padded with false to the variables so far.
  Assignment assignment(const char* values, int count) const {
    std::vector<char> v(static_cast<std::size_t>(num_vars()) + 1, 0);
    for (int i = 1; i <= std::min(count, num_vars()); ++i) v[static_cast<std::size_t>(i)] = values[i] != 0;
    return Assignment(std::move(v));
  }
};

Solver::Solver() : state_(std::make_unique<State>()) {}
Solver::~Solver() = default;
Solver::Solver(Solver&&) noexcept = default;
Solver& Solver::operator=(Solver&&) noexcept = default;

void Solver::add_hard(const std::vector<int>& clause) { state_->clauses.add_hard(clause.data(), clause.size()); }

int64_t Solver::add_soft(const std::vector<int>& clause, uint64_t weight) {
  return state_->clauses.add_soft(clause.data(), clause.size(), weight);
}

void Solver::set_weight(int64_t soft, uint64_t weight) {
  if (state_->clauses.set_weight(soft, weight) > weight) state_->carryover.weight_lowered();
}

void Solver::read(const std::string& path) { state_->clauses.append_all(read_clause_file(path)); }

void Solver::assume(int literal) {
  if (literal == 0) throw Error(message::zero_assumption);
  ClauseStore::check_literal(literal);
  state_->assumptions.push_back(literal);
  state_->assumed_max_var = std::max(state_->assumed_max_var, literal < 0 ? -literal : literal);
}

const Result& Solver::result() const { return state_->result; }
int Solver::num_vars() const { return state_->num_vars(); }
int64_t Solver::num_hard() const { return state_->clauses.num_hard(); }
int64_t Solver::num_soft() const { return state_->clauses.num_soft(); }

namespace {

// The time limit a run gets when the solve's limit is used up before the run
// starts (0 would be none).
constexpr double min_time_left = 1e-6;

// Hands the clauses of `clauses` to `run`, then one hard unit clause per
// literal of `units`, and solves.
RunOutcome outcome_of(Run& run, const ClauseStore& clauses, const std::vector<int>& units) {
  const bool read = run.read_clauses([&clauses, &units](InstanceBuilder& builder) {
    for (std::size_t c = 0; c < clauses.num_clauses(); ++c) {
      const int* first = clauses.clause_begin(c);
      const uint64_t weight = clauses.clause_weight(c);
      const std::size_t count = static_cast<std::size_t>(clauses.clause_end(c) - first);
      if (!builder.add_clause(first, count, weight == 0, static_cast<long long>(weight))) return;
    }
    for (const int& unit : units)
      if (!builder.add_clause(&unit, 1, true, 0)) return;
  });
  return read ? run.solve() : run.outcome();
}

}  // namespace

Result Solver::solve(const Options& options) {
  const auto started = std::chrono::steady_clock::now();
  State& s = *state_;
  IncrementalTuning incremental;
  RunSettings settings = run_settings(options, incremental);  // may throw: then nothing changed
  std::vector<int> assumptions;
  assumptions.swap(s.assumptions);
  std::sort(assumptions.begin(), assumptions.end());
  assumptions.erase(std::unique(assumptions.begin(), assumptions.end()), assumptions.end());

  s.carryover.set_tuning(incremental);
  SolvePlan plan = s.carryover.plan(s.clauses, assumptions);
  Result result;
  std::vector<std::vector<int>> implied;
  if (plan.answered) {
    result.status = plan.status;
    if (plan.status == Status::optimum) {
      result.cost = plan.cost;
      result.model = s.assignment(plan.model.data(), static_cast<int>(plan.model.size()) - 1);
      if (options.on_improvement) options.on_improvement(result.cost, result.model);
    }
  } else {
    // The run's variables: those up to the largest of a clause or an assumption.
    int variables = s.clauses.max_clause_var();
    for (int l : assumptions) variables = std::max(variables, l < 0 ? -l : l);
    const uint64_t literals = s.clauses.num_literals() + assumptions.size();
    if (static_cast<uint64_t>(variables) > literals && variables - literals > options.max_unused_variables) {
      s.assumptions.swap(assumptions);  // refused: nothing changed
      throw_error(message::unused_variables, static_cast<long long>(variables),
                  static_cast<unsigned long long>(options.max_unused_variables),
                  static_cast<unsigned long long>(literals));
    }
    CallbackFailure failure;
    settings.stop = [&failure, &options] {
      if (failure.failed()) return true;
      if (!options.stop) return false;
      try {
        return options.stop();
      } catch (...) {
        failure.set(std::current_exception());
        return true;
      }
    };
    if (options.on_improvement) {
      settings.on_improvement = [&failure, &options, &s, variables](long long cost, const char* values) {
        if (failure.failed()) return;
        try {
          options.on_improvement(cost, s.assignment(values, variables));
        } catch (...) {
          failure.set(std::current_exception());
        }
      };
    }
    settings.start = std::move(plan.start);
    if (!settings.start.empty()) settings.start.resize(static_cast<std::size_t>(variables) + 1, 0);
    settings.lower_bound = plan.lower_bound;
    settings.implied = std::move(plan.implied);
    plan.implied = settings.implied;  // kept to tell the new implied clauses from those given

    if (settings.wall_time_limit > 0) {
      // The limit counts from the start of this call: the plan was made meanwhile.
      const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      settings.wall_time_limit = std::max(settings.wall_time_limit - spent, min_time_left);
    }
    RunOutcome outcome;
    {
      Run run(std::move(settings), options.threads);  // freed before the answer is made
      outcome = outcome_of(run, s.clauses, assumptions);
    }
    failure.rethrow();
    if (outcome.verdict == RunVerdict::input_error) throw Error(outcome.error);
    if (outcome.verdict == RunVerdict::out_of_memory && outcome.best.empty()) throw std::bad_alloc();
    result.status = status_of(outcome.verdict);
    if (outcome.verdict == RunVerdict::out_of_memory) result.status = Status::feasible;
    if (!outcome.best.empty()) {
      result.cost = outcome.cost;
      result.model = s.assignment(outcome.best.data(), static_cast<int>(outcome.best.size()) - 1);
    }
    implied = std::move(outcome.implied);
  }

  std::vector<char> model;
  if (result.model.num_vars() > 0 || result.cost >= 0) {
    model.assign(static_cast<std::size_t>(result.model.num_vars()) + 1, 0);
    for (int v = 1; v <= result.model.num_vars(); ++v) model[static_cast<std::size_t>(v)] = result.model.value(v);
    // Every answer is checked against the clauses it answers.
    assert(s.clauses.satisfies_hard(model));
    for (int l : assumptions) assert(result.model.literal(l < 0 ? -l : l) == l);
    assert(s.clauses.cost(model) == static_cast<uint64_t>(result.cost));
  }
  s.carryover.record(assumptions, plan, result.status, result.cost, model, std::move(implied));
  s.result = result;
  return result;
}

}  // namespace drift
