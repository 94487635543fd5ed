// Every tunable of the local search in one place: the default values, the
// preset rules chosen by features of an unweighted instance (the first rule
// that matches wins), and the values used for weighted instances.
#pragma once

#include <cstddef>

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

inline constexpr SearchParameters defaults = {
    /*soft_weight_factor=*/100,
    /*good_random_prob=*/0.01f,
    /*walk_prob=*/0.091f,
    /*smooth_prob=*/0.000003f,
    /*sample_size=*/42,
    /*hard_inc=*/1,
    /*soft_weight_cap=*/400,
    /*raised_hard_threshold=*/0,
    /*max_tries=*/100000000,
    /*max_flips=*/10000000,
    /*stall_limit=*/10000000,
    /*weighted_start_steps=*/0,
    /*weighted_cap_steps=*/1000,
    /*weighted_step_scale=*/1,
    /*weighted_rise_when_infeasible=*/0,
};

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
