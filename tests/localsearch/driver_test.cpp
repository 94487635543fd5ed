// The driver's hand-over points to a SAT side, seen through a recording
// SatSide: set up once before the first try, an improvement step exactly
// every improvement period, a complete step only once the SAT side has set
// one due (and whenever flip_work reaches it), the recovery once at a stop;
// and a SAT side that does nothing leaves the search as it is alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "rambler.h"
#include "sat_side.h"

namespace {

class RecordingSatSide : public SatSide {
 public:
  explicit RecordingSatSide(Rambler& r, unsigned long long complete_gap = 0) : r_(r), complete_gap_(complete_gap) {}

  void start() override {
    ++starts;
    if (complete_gap_ > 0) r_.complete_search_due = r_.stats.flip_work + complete_gap_;
  }
  void improvement_step(std::vector<int>&) override { improvement_steps.push_back(r_.step); }
  void complete_step(std::vector<int>&) override {
    EXPECT_GE(r_.stats.flip_work, r_.complete_search_due);
    complete_work.push_back(r_.stats.flip_work);
    r_.complete_search_due = r_.stats.flip_work + complete_gap_;
  }
  void recover_after_stop() override { ++recoveries; }
  uint64_t conflicts() const override { return 0; }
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
    r.random.seed_with(3);
    r.flip_limit = kFlips;
    r.improvement_period = kPeriod;
    sat_side = make != nullptr ? make(r) : nullptr;
    r.sat_side = sat_side;
  }
  ~Search() {
    delete sat_side;
    r.free_memory();
  }
  void run() { end = r.local_search_with_decimation(working); }
  RecordingSatSide& recorded() { return *static_cast<RecordingSatSide*>(sat_side); }

  SatSide* sat_side = nullptr;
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
  ASSERT_TRUE(alone.r.budget_spent) << "the flip limit must end the search";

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
  EXPECT_GE(side.improvement_steps.size(), kFlips / kPeriod - static_cast<unsigned long long>(with.r.tries));
  EXPECT_LE(side.improvement_steps.size(), kFlips / kPeriod);

  // A SAT side that changes nothing leaves the search the same.
  EXPECT_EQ(with.end, alone.end);
  EXPECT_EQ(with.r.stats.nflips, alone.r.stats.nflips);
  EXPECT_EQ(with.r.tries, alone.r.tries);
  EXPECT_EQ(with.r.best_cost, alone.r.best_cost);
  EXPECT_EQ(std::string(with.r.best_assign + 1, with.r.best_assign + 1 + with.r.nvars),
            std::string(alone.r.best_assign + 1, alone.r.best_assign + 1 + alone.r.nvars));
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
  for (int v = 1; v <= with.r.nvars; ++v) longest = std::max(longest, with.r.var_occ[v]);
  const unsigned long long late = 2 * (static_cast<unsigned long long>(longest) + 1);
  for (std::size_t k = 1; k < at.size(); ++k) EXPECT_LE(at[k], at[k - 1] + gap + late);
  EXPECT_LE(with.r.stats.flip_work, at.back() + gap + late);
}

}  // namespace
