// Options to RunSettings, RunVerdict to Status.
#include "run_settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "messages.h"
#include "portfolio.h"  // max_threads
#include "stop_state.h"  // max_time_limit: longer limits are none

namespace drift {

RunSettings run_settings(const Options& options, IncrementalTuning& incremental) {
  if (options.seed == 0) throw Error(message::zero_seed);
  if (!(options.time_limit >= 0)) throw Error(message::bad_time_limit);
  if (options.threads < 1 || options.threads > max_threads)
    throw_error(message::thread_count, options.threads, max_threads);
  if (options.conflict_budget > 0 && options.algorithm == Algorithm::local_search)
    throw Error(message::conflict_budget_alone);
  RunSettings s;
  switch (options.algorithm) {
    case Algorithm::linear: s.algorithm = RunAlgorithm::linear; break;
    case Algorithm::correction_sets: s.algorithm = RunAlgorithm::correction_sets; break;
    case Algorithm::local_search: s.algorithm = RunAlgorithm::local_search; break;
  }
  s.seed = options.seed;
  s.wall_time_limit = options.time_limit > max_time_limit ? 0 : options.time_limit;
  s.flip_limit = options.flip_budget;
  s.conflict_limit = options.conflict_budget;
  s.max_unused_variables = static_cast<long long>(std::min<uint64_t>(options.max_unused_variables, LLONG_MAX));
  s.progress = options.print_progress ? stdout : nullptr;
  s.verbose = options.verbose;
  s.progress_period = options.progress_period;
  // "kestrel.NAME" is the SAT solvers' option NAME (as on kestrel's command
  // line), "search.NAME" a parameter of the local search, "core.NAME" a
  // setting of the SAT side's core-guided search, "bls.NAME" one of its
  // correction-set search, "lsu.NAME" one of its linear search, "incremental.NAME" a limit of what carries over
  // between solves; every other name is the bridge's.
  const std::string kestrel_prefix = "kestrel.";
  const std::string search_prefix = "search.";
  auto starts_with = [](const std::string& name, const std::string& prefix) {
    return name.compare(0, prefix.size(), prefix) == 0;
  };
  for (const auto& [name, value] : options.tunables) {
    std::string error;
    const bool taken =
        starts_with(name, kestrel_prefix)  ? Kestrel::setSolverOption(s.sat_options, name.substr(kestrel_prefix.size()), value, error)
        : starts_with(name, search_prefix) ? s.search_overrides.set(name, value, error)
        : starts_with(name, "core.")       ? s.core_tuning.set(name, value, error)
        : starts_with(name, "bls.")        ? s.bls_tuning.set(name, value, error)
        : starts_with(name, "lsu.")        ? s.lsu_tuning.set(name, value, error)
        : starts_with(name, "incremental.") ? incremental.set(name, value, error)
                                           : s.tunables.set(name, value, error);
    if (!taken) throw Error(error);
  }
  return s;
}

Status status_of(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::satisfiable: return Status::feasible;
    case RunVerdict::optimum: return Status::optimum;
    case RunVerdict::unsatisfiable: return Status::infeasible;
    case RunVerdict::unknown:
    case RunVerdict::input_error:
    case RunVerdict::out_of_memory: break;
  }
  return Status::unknown;
}

}  // namespace drift
