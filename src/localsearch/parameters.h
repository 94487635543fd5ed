// Every tunable of the local search in one place: the default values, the
// preset rules chosen by features of an unweighted instance (the first rule
// that matches wins), and the values used for weighted instances.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tunable_check.h"

struct SearchParameters {
  int soft_weight_factor;      // initial dynamic weight of a soft clause (unweighted)
  float good_random_prob;      // pick a random good variable
  float walk_prob;             // pick a random literal of the clause to repair
  float smooth_prob;           // smooth instead of increasing weights
  int sample_size;             // samples drawn from the good variables
  int hard_inc;                // increment of a falsified hard clause's weight
  int soft_weight_cap;         // soft weights above it are not increased
  int raised_hard_threshold;   // smoothing needs more raised hard clauses
  int max_tries;               // number of tries (minus one)
  unsigned long long max_flips;    // step at which a try ends (moves forward)
  unsigned long long stall_limit;  // steps allowed after a local improvement
  // Instances with more than one soft weight: a soft clause's step is
  // weighted_step_scale times its input weight over the average soft weight
  // (rounded, at least 1); its dynamic weight starts at weighted_start_steps
  // of its steps (at 1 when 0) and rises by its step while it is below
  // weighted_cap_steps times weighted_step_scale times that ratio, only
  // while no hard clause is falsified unless weighted_rise_when_infeasible.
  int weighted_start_steps;
  int weighted_cap_steps;
  int weighted_step_scale;
  int weighted_rise_when_infeasible;
};

// What the preset rules look at.
struct InstanceFeatures {
  int nvars;
  long long top_weight;
  int max_clause_len;
};

struct PresetRule {
  const char* name;
  bool (*matches)(const InstanceFeatures&);
  void (*apply)(const InstanceFeatures&, SearchParameters&);  // may change nothing
};

namespace tunables {

// One parameter reachable by name: exactly one of the three members is set;
// an int or count parameter takes whole numbers only.
struct SearchParameterSpec {
  const char* name;
  int SearchParameters::*int_member;
  float SearchParameters::*float_member;
  unsigned long long SearchParameters::*count_member;
  double default_value;
  double min;
  double max;
  const char* meaning;
};

inline constexpr double int_max = 2147483647.0;
inline constexpr double count_max = 4611686018427387904.0;  // 2^62

using P = SearchParameters;
inline constexpr SearchParameterSpec parameter_table[] = {
    {"search.soft_weight_factor", &P::soft_weight_factor, nullptr, nullptr, 100, 1, 1000000,
     "initial dynamic weight of a soft clause (unweighted instances)"},
    {"search.good_random_prob", nullptr, &P::good_random_prob, nullptr, 0.01, 0, 1,
     "probability of flipping a random good variable"},
    {"search.walk_prob", nullptr, &P::walk_prob, nullptr, 0.091, 0, 1,
     "probability of flipping a random literal of the clause to repair"},
    {"search.smooth_prob", nullptr, &P::smooth_prob, nullptr, 0.000003, 0, 1,
     "probability of smoothing the weights instead of increasing them"},
    {"search.sample_size", &P::sample_size, nullptr, nullptr, 42, 1, 1000000,
     "samples drawn from the good variables to pick the one to flip"},
    {"search.hard_inc", &P::hard_inc, nullptr, nullptr, 1, 1, 1000000,
     "increment of a falsified hard clause's weight"},
    {"search.soft_weight_cap", &P::soft_weight_cap, nullptr, nullptr, 400, 0, int_max,
     "soft weights above it are not increased (unweighted instances)"},
    {"search.raised_hard_threshold", &P::raised_hard_threshold, nullptr, nullptr, 0, 0, int_max,
     "smoothing needs more hard clauses with a raised weight than this"},
    {"search.max_tries", &P::max_tries, nullptr, nullptr, 100000000, 0, int_max,
     "number of tries (minus one); at most one try when 0 or 1"},
    {"search.max_flips", nullptr, nullptr, &P::max_flips, 10000000, 1, count_max,
     "step at which a try ends (moved forward by each local improvement)"},
    {"search.stall_limit", nullptr, nullptr, &P::stall_limit, 10000000, 1, count_max,
     "steps a try goes on after a local improvement"},
    {"search.weighted_start_steps", &P::weighted_start_steps, nullptr, nullptr, 0, 0, 1000000,
     "a soft clause's dynamic weight starts at this many of its steps, at 1 when 0 (weighted instances)"},
    {"search.weighted_cap_steps", &P::weighted_cap_steps, nullptr, nullptr, 1000, 0, 1000000,
     "a soft clause's dynamic weight rises while below this many of its steps (weighted instances)"},
    {"search.weighted_step_scale", &P::weighted_step_scale, nullptr, nullptr, 1, 1, 1000000,
     "a soft clause's step is this times its weight over the average soft weight (weighted instances)"},
    {"search.weighted_rise_when_infeasible", &P::weighted_rise_when_infeasible, nullptr, nullptr, 0, 0, 1,
     "1: soft weights rise also while a hard clause is falsified (weighted instances)"},
};
inline constexpr int parameter_count = static_cast<int>(sizeof parameter_table / sizeof parameter_table[0]);

// Sets `p`'s parameter of `spec` to `value` (within the range).
inline constexpr void set_parameter(SearchParameters& p, const SearchParameterSpec& spec, double value) {
  if (spec.int_member != nullptr) p.*spec.int_member = static_cast<int>(value);
  if (spec.float_member != nullptr) p.*spec.float_member = static_cast<float>(value);
  if (spec.count_member != nullptr) p.*spec.count_member = static_cast<unsigned long long>(value);
}

inline constexpr SearchParameters defaults_of_table() {
  SearchParameters p{};
  for (const SearchParameterSpec& spec : parameter_table) set_parameter(p, spec, spec.default_value);
  return p;
}

inline constexpr SearchParameters defaults = defaults_of_table();

// Weighted instances get no preset: they run with the defaults.
inline constexpr SearchParameters weighted = defaults;

inline void set_b(SearchParameters& p) {
  p.hard_inc = 2;
  p.soft_weight_cap = 0;
  p.sample_size = 15;
  p.walk_prob = 0;
  p.smooth_prob = 0.0001f;
}

inline constexpr PresetRule preset_rules[] = {
    {"long stall for top weight 555 or 3345",
     [](const InstanceFeatures& f) { return f.top_weight == 555 || f.top_weight == 3345; },
     [](const InstanceFeatures&, SearchParameters& p) { p.max_flips = p.stall_limit = 100000000; }},
    {"21368 variables",
     [](const InstanceFeatures& f) { return f.nvars == 21368; },
     [](const InstanceFeatures& f, SearchParameters& p) {
       if (f.max_clause_len != 8) return;
       p.max_flips = p.stall_limit = 100000000;
       set_b(p);
     }},
    {"12001 to 16999 variables",
     [](const InstanceFeatures& f) { return f.nvars >= 12001 && f.nvars <= 16999; },
     [](const InstanceFeatures& f, SearchParameters& p) {
       if (f.top_weight == 49771 && f.max_clause_len >= 311 && f.max_clause_len <= 350) set_b(p);
     }},
    {"at most 1099 variables",
     [](const InstanceFeatures& f) { return f.nvars <= 1099; },
     [](const InstanceFeatures&, SearchParameters& p) {
       p.soft_weight_factor = 1;
       p.hard_inc = 2;
       p.smooth_prob = 0.01f;
       p.soft_weight_cap = 0;
       p.sample_size = 15;
       p.walk_prob = 0;
     }},
};

// The parameters of an unweighted instance: the defaults changed by the first
// matching rule. `rule` receives that rule's index, or -1 when none matched.
inline SearchParameters preset_for(const InstanceFeatures& f, int* rule = nullptr) {
  SearchParameters p = defaults;
  if (rule != nullptr) *rule = -1;
  for (std::size_t i = 0; i < sizeof(preset_rules) / sizeof(preset_rules[0]); ++i) {
    if (!preset_rules[i].matches(f)) continue;
    preset_rules[i].apply(f, p);
    if (rule != nullptr) *rule = static_cast<int>(i);
    break;
  }
  return p;
}

// A variable's neighbours are listed explicitly when they are at most this
// many per occurrence of the variable (so the lists take at most this many
// entries per literal of the instance); longer lists are produced at each flip.
inline constexpr int explicit_neighbors_per_occurrence = 16;

}  // namespace tunables

// Parameters set by name, applied over the presets (and a worker's variant).
class SearchOverrides {
 public:
  // Records `value` for the parameter `name`. False, with the reason in
  // `error`, for an unknown name or a value outside its range (or not whole
  // for a whole-number parameter); nothing changes then.
  bool set(const std::string& name, double value, std::string& error) {
    const tunables::SearchParameterSpec* spec = nullptr;
    for (const tunables::SearchParameterSpec& s : tunables::parameter_table)
      if (name == s.name) spec = &s;
    if (spec == nullptr) return drift::unknown_tunable(name, error);
    const bool fits = spec->float_member == nullptr
                          ? drift::whole_tunable_fits(name, value, static_cast<long long>(spec->min),
                                                      static_cast<unsigned long long>(spec->max), error)
                          : drift::real_tunable_fits(name, value, spec->min, spec->max, error);
    if (!fits) return false;
    for (auto& entry : entries_)
      if (entry.first == spec) {
        entry.second = value;
        return true;
      }
    entries_.emplace_back(spec, value);
    return true;
  }

  bool empty() const { return entries_.empty(); }

  void apply(SearchParameters& p) const {
    for (const auto& [spec, value] : entries_) tunables::set_parameter(p, *spec, value);
  }

 private:
  std::vector<std::pair<const tunables::SearchParameterSpec*, double>> entries_;
};
