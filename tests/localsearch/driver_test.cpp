// The driver's hand-over points to a SAT side, seen through a recording
// SatSide: set up once before the first try, an improvement step exactly
// every improvement period, a complete step only once the SAT side has set
// one due (and whenever flip_work reaches it), the recovery once at a stop;
// and a SAT side that does nothing leaves the search as it is alone; and the
// search taken in turns is the search in one go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "rambler.h"
#include "sat_side.h"
#include "search_turns.h"

namespace {

class RecordingSatSide : public SatSide {
 public:
  explicit RecordingSatSide(Rambler& r, unsigned long long complete_gap = 0) : r_(r), complete_gap_(complete_gap) {}

  void start() override {
    ++starts;
    if (complete_gap_ > 0) Inspect::complete_search_due(r_) = r_.stats.flip_work + complete_gap_;
  }
  void improvement_step(std::vector<int>&) override { improvement_steps.push_back(Inspect::step(r_)); }
  void complete_step(std::vector<int>&) override {
    EXPECT_GE(r_.stats.flip_work, Inspect::complete_search_due(r_));
    complete_work.push_back(r_.stats.flip_work);
    Inspect::complete_search_due(r_) = r_.stats.flip_work + complete_gap_;
  }
  void recover_after_stop() override { ++recoveries; }
  uint64_t conflicts() const override { return 0; }
  uint64_t work() const override { return 0; }
  long long lower_bound() const override { return 0; }

  int starts = 0;
  int recoveries = 0;
  std::vector<unsigned long long> improvement_steps;  // the step of each call
  std::vector<unsigned long long> complete_work;      // flip_work at each call

 private:
  Rambler& r_;
  const unsigned long long complete_gap_;  // 0: no complete step is ever due
};

constexpr unsigned long long kFlips = 20000;
constexpr unsigned long long kPeriod = 1000;

struct Search {
  Rambler r;
  std::vector<int> working;
  RunEnd end = RunEnd::tries_used_up;

  explicit Search(const std::string& text, SatSide* (*make)(Rambler&) = nullptr) {
    EXPECT_EQ(lstest::load(r, text), Rambler::ReadStatus::ok);
    r.random_generator().seed_with(3);
    setup.flip_limit = kFlips;
    setup.improvement_period = kPeriod;
    sat_side = make != nullptr ? make(r) : nullptr;
    r.attach_sat_side(sat_side);
  }
  ~Search() {
    delete sat_side;
    r.free_memory();
  }
  // The set-up, taken when the search starts (run() or configure()).
  void configure() { r.configure(setup); }
  void run() {
    configure();
    end = r.local_search_with_decimation(working);
  }
  RecordingSatSide& recorded() { return *static_cast<RecordingSatSide*>(sat_side); }

  SatSide* sat_side = nullptr;
  EngineSetup setup;
};

std::string instance_text() {
  std::mt19937 gen(29);
  lstest::RandomInstance shape;
  shape.nvars = 200;
  shape.nclauses = 900;
  shape.max_len = 3;
  shape.hard_percent = 30;
  shape.max_weight = 5;
  std::vector<int> planted(shape.nvars + 1);
  for (int& x : planted) x = static_cast<int>(gen() & 1);
  return lstest::random_instance(shape, gen, &planted);
}

TEST(Driver, CallsTheSatSideAtTheHandOverPointsOnly) {
  const std::string text = instance_text();
  Search alone(text);
  alone.run();
  ASSERT_EQ(alone.end, RunEnd::stopped);
  ASSERT_TRUE(Inspect::budget_spent(alone.r)) << "the flip limit must end the search";

  Search with(text, [](Rambler& r) -> SatSide* { return new RecordingSatSide(r); });
  with.run();
  RecordingSatSide& side = with.recorded();
  EXPECT_EQ(side.starts, 1);
  EXPECT_EQ(side.recoveries, 1);  // the flip limit stops the search as a stop request does
  EXPECT_TRUE(side.complete_work.empty()) << "no complete step is due unless the SAT side sets one";
  ASSERT_FALSE(side.improvement_steps.empty());
  for (unsigned long long step : side.improvement_steps) EXPECT_EQ(step % kPeriod, 0u) << step;
  // Each try's steps count from 1: every multiple of the period that a try
  // reached has its call.
  EXPECT_GE(side.improvement_steps.size(), kFlips / kPeriod - static_cast<unsigned long long>(Inspect::tries(with.r)));
  EXPECT_LE(side.improvement_steps.size(), kFlips / kPeriod);

  // A SAT side that changes nothing leaves the search the same.
  EXPECT_EQ(with.end, alone.end);
  EXPECT_EQ(with.r.stats.nflips, alone.r.stats.nflips);
  EXPECT_EQ(Inspect::tries(with.r), Inspect::tries(alone.r));
  EXPECT_EQ(Inspect::best_cost(with.r), Inspect::best_cost(alone.r));
  EXPECT_EQ(
      std::string(Inspect::best_assign(with.r) + 1, Inspect::best_assign(with.r) + 1 + Inspect::nvars(with.r)),
      std::string(Inspect::best_assign(alone.r) + 1, Inspect::best_assign(alone.r) + 1 + Inspect::nvars(alone.r)));
}

// A search taken in turns of any length (a single flip, a few, many) runs
// exactly as the whole search in one go: the same bests in the same order,
// the same hand-overs to the SAT side at the same steps, the same end; and
// each turn stops only once its work is done.
TEST(Driver, SearchInTurnsIsTheSearchInOneGo) {
  const std::string text = instance_text();
  auto make = [](Rambler& r) -> SatSide* { return new RecordingSatSide(r, 5000); };
  struct Told {
    std::vector<long long> bests;
  };
  auto tell_bests = [](Search& s, Told& told) {
    s.setup.on_improvement = [&told](long long cost, const char*) { told.bests.push_back(cost); };
  };
  Search whole(text, make);
  Told whole_told;
  tell_bests(whole, whole_told);
  whole.run();
  ASSERT_FALSE(whole_told.bests.empty());
  for (uint64_t budget : {1ull, 7ull, 1000ull, 20000ull}) {
    SCOPED_TRACE(budget);
    Search turns(text, make);
    Told told;
    tell_bests(turns, told);
    turns.configure();
    LocalSearchTurns search(turns.r, turns.working);
    int taken = 0;
    for (;;) {
      const uint64_t before = search.work();
      ++taken;
      if (search.run(budget)) break;
      EXPECT_GE(search.work(), before + budget);
    }
    EXPECT_GT(taken, 1);
    EXPECT_EQ(search.end(), whole.end);
    EXPECT_EQ(told.bests, whole_told.bests);
    EXPECT_EQ(turns.recorded().improvement_steps, whole.recorded().improvement_steps);
    EXPECT_EQ(turns.recorded().complete_work, whole.recorded().complete_work);
    EXPECT_EQ(turns.r.stats.nflips, whole.r.stats.nflips);
    EXPECT_EQ(Inspect::tries(turns.r), Inspect::tries(whole.r));
    EXPECT_EQ(
        std::string(Inspect::best_assign(turns.r) + 1, Inspect::best_assign(turns.r) + 1 + Inspect::nvars(turns.r)),
        std::string(Inspect::best_assign(whole.r) + 1, Inspect::best_assign(whole.r) + 1 + Inspect::nvars(whole.r)));
    // Once ended it stays ended.
    EXPECT_TRUE(search.run(budget));
    EXPECT_EQ(turns.r.stats.nflips, whole.r.stats.nflips);
  }
}

// Parameters set by name win over the presets and a worker's change, and
// leave the rest as those set it.
TEST(Driver, SearchOverridesApplyLast) {
  const std::string text = instance_text();
  Search plain(text);
  plain.setup.adjust_parameters = [](SearchParameters& p) { p.sample_size = 7; p.hard_inc = 3; };
  plain.run();
  EXPECT_EQ(plain.end, RunEnd::stopped);  // many tries: the flip limit ends it
  EXPECT_EQ(Inspect::sample_size(plain.r), 7);

  SearchOverrides overrides;
  std::string error;
  ASSERT_TRUE(overrides.set("search.max_tries", 1, error)) << error;
  ASSERT_TRUE(overrides.set("search.sample_size", 1, error)) << error;
  ASSERT_TRUE(overrides.set("search.sample_size", 5, error)) << error;  // the last value counts
  ASSERT_TRUE(overrides.set("search.max_flips", 300, error)) << error;
  ASSERT_TRUE(overrides.set("search.stall_limit", 1, error)) << error;
  Search set(text);
  set.setup.adjust_parameters = plain.setup.adjust_parameters;
  set.setup.search_overrides = &overrides;
  set.run();
  EXPECT_EQ(set.end, RunEnd::tries_used_up);
  EXPECT_EQ(Inspect::max_tries(set.r), 1);
  EXPECT_EQ(Inspect::sample_size(set.r), 5);
  EXPECT_EQ(Inspect::hard_inc(set.r), 3);  // the worker's change stays
  EXPECT_LT(set.r.stats.nflips, kFlips);
}

TEST(Driver, SearchOverridesRefuseUnknownNamesAndValuesOutOfRange) {
  struct Case {
    const char* name;
    double value;
    const char* error;  // empty: taken
  };
  const Case cases[] = {
      {"search.walk_prob", 0, ""},
      {"search.walk_prob", 1, ""},
      {"search.smooth_prob", 0.25, ""},
      {"search.max_flips", 4611686018427387904.0, ""},
      {"search.weighted_rise_when_infeasible", 1, ""},
      {"walk_prob", 0.5, "unknown tunable \"walk_prob\""},
      {"search.walk", 0.5, "unknown tunable \"search.walk\""},
      {"search.walk_prob", 1.01, "tunable \"search.walk_prob\" takes a number from 0 to 1"},
      {"search.walk_prob", -0.01, "takes a number from 0 to 1"},
      {"search.walk_prob", 0.0 / 0.0, "takes a number from 0 to 1"},
      {"search.sample_size", 0, "tunable \"search.sample_size\" takes a whole number from 1 to 1000000"},
      {"search.sample_size", 1.5, "takes a whole number"},
      {"search.max_tries", 2147483648.0, "takes a whole number from 0 to 2147483647"},
      {"search.max_flips", 0, "takes a whole number from 1 to 4611686018427387904"},
      {"search.weighted_rise_when_infeasible", 2, "takes a whole number from 0 to 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
    SearchOverrides overrides;
    std::string error;
    const bool taken = overrides.set(c.name, c.value, error);
    EXPECT_EQ(taken, c.error[0] == 0);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(overrides.empty(), !taken);
  }
}

TEST(Driver, TableDefaultsAreTheDefaultsAndWithinRange) {
  std::vector<std::string> names;
  for (const tunables::SearchParameterSpec& spec : tunables::parameter_table) {
    SCOPED_TRACE(spec.name);
    EXPECT_EQ((spec.int_member != nullptr) + (spec.float_member != nullptr) + (spec.count_member != nullptr), 1);
    EXPECT_GE(spec.default_value, spec.min);
    EXPECT_LE(spec.default_value, spec.max);
    names.push_back(spec.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "a name twice";
  // Every member of SearchParameters is in the table: setting each to a
  // value off its default changes a member that nothing else set.
  SearchParameters p = tunables::defaults;
  int changed = 0;
  for (const tunables::SearchParameterSpec& spec : tunables::parameter_table) {
    const SearchParameters before = p;
    tunables::set_parameter(p, spec, spec.default_value == spec.min ? spec.max : spec.min);
    changed += std::memcmp(&before, &p, sizeof p) != 0;
  }
  EXPECT_EQ(changed, tunables::parameter_count);
}

TEST(Driver, RunsACompleteStepWheneverTheWorkReachesTheStepDue) {
  constexpr unsigned long long gap = 5000;  // in flip_work units
  Search with(instance_text(), [](Rambler& r) -> SatSide* { return new RecordingSatSide(r, gap); });
  with.run();
  const std::vector<unsigned long long>& at = with.recorded().complete_work;
  ASSERT_FALSE(at.empty());
  // The first comes with the first flip_work at or past the gap; each next
  // one with the first flip past the previous one's work plus the gap.
  EXPECT_GE(at[0], gap);
  for (std::size_t k = 1; k < at.size(); ++k) EXPECT_GE(at[k], at[k - 1] + gap);
  // And none is left out: a flip adds a variable's occurrences plus one to
  // the work, and a step can wait one flip for a feasible best to be
  // recorded first.
  int longest = 0;
  for (int v = 1; v <= Inspect::nvars(with.r); ++v) longest = std::max(longest, Inspect::var_occ(with.r)[v]);
  const unsigned long long late = 2 * (static_cast<unsigned long long>(longest) + 1);
  for (std::size_t k = 1; k < at.size(); ++k) EXPECT_LE(at[k], at[k - 1] + gap + late);
  EXPECT_LE(with.r.stats.flip_work, at.back() + gap + late);
}

}  // namespace
