// The preset rules: which rule applies to which instance (the first match
// wins) and what it changes.
#include <gtest/gtest.h>

#include "inspector.h"
#include "parameters.h"
#include "rambler.h"

namespace {

// Feeds instance features to the preset chooser and compares the rule index and the parameters it
// returns with a table of expected rows. The rows sit on both sides of some rule limits and
// include an instance that fits two rules, which pins their order. A second test goes through the
// engine: it writes the features into a Rambler, runs its settings step and looks at the resulting
// fields.
struct PresetCase {
  const char* name;
  InstanceFeatures features;
  int rule;  // index of the applied rule, -1 for none
  int soft_weight_factor, hard_inc, sample_size, soft_weight_cap;
  float walk_prob, smooth_prob;
  unsigned long long stall_limit;
};

// The features are the variable count, the top weight and the longest clause. {1099, 50, 3} must
// give rule 3 and {1100, 50, 3} none, so the small-instance rule ends below 1100.
const PresetCase preset_cases[] = {
    {"1000 variables: small-instance rule", {1000, 50, 3}, 3, 1, 2, 15, 0, 0.0f, 0.01f, 10000000},
    {"1099 variables: still small", {1099, 50, 3}, 3, 1, 2, 15, 0, 0.0f, 0.01f, 10000000},
    {"1100 variables: defaults", {1100, 50, 3}, -1, 100, 1, 42, 400, 0.091f, 0.000003f, 10000000},
    {"top 555 beats the small-instance rule", {500, 555, 3}, 0, 100, 1, 42, 400, 0.091f, 0.000003f, 100000000},
    {"top 3345", {5000, 3345, 3}, 0, 100, 1, 42, 400, 0.091f, 0.000003f, 100000000},
    {"21368 variables, clauses of 8: set B, long stall", {21368, 10, 8}, 1, 100, 2, 15, 0, 0.0f, 0.0001f, 100000000},
    {"21368 variables, clauses of 9: rule matches, changes nothing", {21368, 10, 9}, 1, 100, 1, 42, 400, 0.091f, 0.000003f, 10000000},
    {"12001..16999 variables with the marked top and length: set B", {13000, 49771, 320}, 2, 100, 2, 15, 0, 0.0f, 0.0001f, 10000000},
    {"same range, length 351: rule matches, changes nothing", {16999, 49771, 351}, 2, 100, 1, 42, 400, 0.091f, 0.000003f, 10000000},
    {"12000 variables: no rule", {12000, 49771, 320}, -1, 100, 1, 42, 400, 0.091f, 0.000003f, 10000000},
};

TEST(Presets, FirstMatchingRuleWins) {
  for (const PresetCase& c : preset_cases) {
    SCOPED_TRACE(c.name);
    // -2 is neither a rule index nor the -1 for no rule, so a call that leaves the index unwritten
    // fails.
    int rule = -2;
    SearchParameters p = tunables::preset_for(c.features, &rule);
    EXPECT_EQ(rule, c.rule);
    EXPECT_EQ(p.soft_weight_factor, c.soft_weight_factor);
    EXPECT_EQ(p.hard_inc, c.hard_inc);
    EXPECT_EQ(p.sample_size, c.sample_size);
    EXPECT_EQ(p.soft_weight_cap, c.soft_weight_cap);
    EXPECT_EQ(p.walk_prob, c.walk_prob);
    EXPECT_EQ(p.smooth_prob, c.smooth_prob);
    EXPECT_EQ(p.stall_limit, c.stall_limit);
    // No column of its own: in these rows the flip limit equals the stall limit.
    EXPECT_EQ(p.max_flips, c.stall_limit);
    EXPECT_EQ(p.good_random_prob, 0.01f);
    EXPECT_EQ(p.raised_hard_threshold, 0);
    EXPECT_EQ(p.max_tries, 100000000);
  }
}

TEST(Presets, SettingsUseTheInstanceFeatures) {
  Rambler r;
  Inspect::nvars(r) = 500;
  Inspect::top_weight(r) = 555;
  Inspect::max_clause_len(r) = 2;
  Inspect::settings(r);
  EXPECT_EQ(Inspect::stall_limit(r), 100000000u);
  EXPECT_EQ(Inspect::hard_inc(r), 1);
  // The second call must replace the first rule's values: with top weight 7 the 500 variables fall
  // under the small-instance rule, and the stall limit drops back from 100000000.
  Inspect::top_weight(r) = 7;
  Inspect::settings(r);
  EXPECT_EQ(Inspect::stall_limit(r), 10000000u);
  EXPECT_EQ(Inspect::hard_inc(r), 2);
  EXPECT_EQ(Inspect::soft_weight_factor(r), 1);
}

}  // namespace
