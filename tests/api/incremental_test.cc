// Incremental use: random sequences of changes (hard and soft clauses
// added, weights raised and lowered, assumptions) with a solve after each,
// every answer against the enumerated optimum of that state; and the rules
// of what one solve leaves to the next (lower bounds, refutations, implied
// clauses, answers without a run).
#include <string>

#include "api_support.h"
#include "incremental.h"

namespace {

using apitest::Instance;

TEST(Incremental, RandomSequencesAgainstEachStateFromScratch) {
  std::mt19937 rng(99);
  for (int sequence = 0; sequence < 40; ++sequence) {
    const int nvars = 4 + sequence % 6;
    Instance in = apitest::random_instance(rng, nvars, 6, 10);
    drift::Solver s;
    apitest::add_to(s, in);
    std::vector<int64_t> soft_index;  // clause of in.clauses for each soft number
    for (std::size_t i = 0; i < in.clauses.size(); ++i)
      if (in.clauses[i].weight != 0) soft_index.push_back(static_cast<int64_t>(i));
    std::uniform_int_distribution<int> var(1, nvars), sign(0, 1), op(0, 5);
    std::uniform_int_distribution<uint64_t> weight(1, 12);
    for (int step = 0; step < 12; ++step) {
      const std::string context = "sequence " + std::to_string(sequence) + " step " + std::to_string(step);
      in.assumptions.clear();
      switch (op(rng)) {
        case 0:
        case 1: {  // a hard clause of two literals
          apitest::Clause c{{sign(rng) ? var(rng) : -var(rng), sign(rng) ? var(rng) : -var(rng)}, 0};
          s.add_hard(c.lits);
          in.clauses.push_back(c);
          break;
        }
        case 2: {  // a soft clause
          apitest::Clause c{{sign(rng) ? var(rng) : -var(rng)}, weight(rng)};
          EXPECT_EQ(s.add_soft(c.lits, c.weight), static_cast<int64_t>(soft_index.size()));
          soft_index.push_back(static_cast<int64_t>(in.clauses.size()));
          in.clauses.push_back(c);
          break;
        }
        case 3: {  // a weight up or down
          if (soft_index.empty()) break;
          const std::size_t k = rng() % soft_index.size();
          const uint64_t w = weight(rng);
          s.set_weight(static_cast<int64_t>(k), w);
          in.clauses[static_cast<std::size_t>(soft_index[k])].weight = w;
          break;
        }
        default:  // assumptions for this solve
          for (int k = 0; k < 1 + step % 3; ++k) in.assumptions.push_back(sign(rng) ? var(rng) : -var(rng));
          break;
      }
      for (int l : in.assumptions) s.assume(l);
      drift::Options options;
      options.algorithm = sequence % 2 ? drift::Algorithm::correction_sets : drift::Algorithm::linear;
      apitest::expect_optimal(in, s.solve(options), context);
      // The same solve again, with nothing changed, gives the same cost.
      for (int l : in.assumptions) s.assume(l);
      apitest::expect_optimal(in, s.solve(options), context + " (repeated)");
    }
  }
}

// The rules of the carry-over, on one small instance: hard (1 or 2), soft
// (-1) of weight 3 and (-2) of weight 5; its optimum 3 is x1 true, x2 false.
class Carryover : public ::testing::Test {
 protected:
  void SetUp() override {
    clauses.add_hard(std::vector<int>{1, 2}.data(), 2);
    clauses.add_soft(std::vector<int>{-1}.data(), 1, 3);
    clauses.add_soft(std::vector<int>{-2}.data(), 1, 5);
  }
  void record_optimum(const std::vector<int>& assumptions) {
    carry.record(assumptions, drift::SolvePlan(), drift::Status::optimum, 3, optimal_model, {});
  }
  drift::ClauseStore clauses;
  drift::Carryover carry;
  const std::vector<char> optimal_model{0, 1, 0};
};

TEST_F(Carryover, WhenAnOptimumStaysALowerBoundAndWhenItAnswersAtOnce) {
  struct Case {
    const char* change;
    std::vector<int> hard;  // a hard clause added (empty: none)
    std::vector<int> soft;  // a soft clause of weight 1 added (empty: none)
    int reweigh = -1;       // soft clause given weight `weight`
    uint64_t weight = 0;
    std::vector<int> assumptions;
    long long bound;  // expected lower bound (0: none)
    bool answered;    // optimum 3 without a run
  };
  // The model stays the start unless a hard clause or an assumption rules it out.
  const Case cases[] = {
      {"nothing", {}, {}, -1, 0, {}, 3, true},
      {"hard clause the model satisfies", {1, -2}, {}, -1, 0, {}, 3, true},
      {"hard clause the model falsifies (no start)", {-1}, {}, -1, 0, {}, 3, false},
      {"assumption the model satisfies", {}, {}, -1, 0, {1}, 3, true},
      {"assumption the model falsifies (no start)", {}, {}, -1, 0, {-1}, 3, false},
      {"soft clause the model falsifies", {}, {2}, -1, 0, {}, 3, false},
      {"soft clause the model satisfies", {}, {1}, -1, 0, {}, 3, true},
      {"weight raised where the model pays", {}, {}, 0, 4, {}, 3, false},
      {"weight raised where it does not", {}, {}, 1, 9, {}, 3, true},
      {"weight lowered", {}, {}, 1, 1, {}, 0, false},
  };
  for (const Case& c : cases) {
    drift::ClauseStore store = clauses;
    drift::Carryover carry_here;
    carry_here.record({}, drift::SolvePlan(), drift::Status::optimum, 3, optimal_model, {});
    if (!c.hard.empty()) store.add_hard(c.hard.data(), c.hard.size());
    if (!c.soft.empty()) store.add_soft(c.soft.data(), c.soft.size(), 1);
    if (c.reweigh >= 0 && store.set_weight(c.reweigh, c.weight) > c.weight) carry_here.weight_lowered();
    const drift::SolvePlan plan = carry_here.plan(store, c.assumptions);
    EXPECT_EQ(plan.answered, c.answered) << c.change;
    if (c.answered) {
      EXPECT_EQ(plan.status, drift::Status::optimum) << c.change;
      EXPECT_EQ(plan.cost, 3) << c.change;
    } else {
      EXPECT_EQ(plan.lower_bound, c.bound) << c.change;
      const bool ruled_out = std::string(c.change).find("no start") != std::string::npos;
      EXPECT_EQ(plan.start, ruled_out ? std::vector<char>() : optimal_model) << c.change;
    }
  }
}

TEST_F(Carryover, ProofsHoldUnderSupersetsOfTheirAssumptions) {
  record_optimum({-2});
  EXPECT_EQ(carry.plan(clauses, {}).lower_bound, 0);  // fewer assumptions: none
  EXPECT_TRUE(carry.plan(clauses, {-2, 1}).answered);
  EXPECT_EQ(carry.plan(clauses, {-2, -1}).lower_bound, 3);
  EXPECT_EQ(carry.plan(clauses, {2}).lower_bound, 0);

  // A refutation under {-1, -2} answers every superset, and only those.
  carry.record({-2, -1}, drift::SolvePlan(), drift::Status::infeasible, -1, {}, {});
  EXPECT_TRUE(carry.plan(clauses, {-2, -1, 3}).answered);
  EXPECT_EQ(carry.plan(clauses, {-2, -1, 3}).status, drift::Status::infeasible);
  EXPECT_FALSE(carry.plan(clauses, {-1}).answered);
  // A stopped solve leaves the earlier bound as it was.
  carry.record({}, drift::SolvePlan(), drift::Status::feasible, 5, {0, 0, 1}, {});
  EXPECT_EQ(carry.plan(clauses, {-2, -1, 4}).status, drift::Status::infeasible);
  EXPECT_EQ(carry.plan(clauses, {-2, 4}).lower_bound, 3);
  EXPECT_TRUE(carry.plan(clauses, {-2, 4}).start.empty());  // no model satisfies the assumptions
  EXPECT_EQ(carry.plan(clauses, {}).start, optimal_model);  // cheaper than the newest, {0, 0, 1}
}

// With room for one proof, the newer one pushes the older out; with none,
// nothing is kept.
TEST_F(Carryover, ProofsKeptFollowItsTuning) {
  drift::IncrementalTuning tuning;
  std::string error;
  ASSERT_TRUE(tuning.set("incremental.max_proofs", 1, error)) << error;
  carry.set_tuning(tuning);
  record_optimum({-2});
  EXPECT_TRUE(carry.plan(clauses, {-2, 1}).answered);
  carry.record({-2, -1}, drift::SolvePlan(), drift::Status::infeasible, -1, {}, {});
  EXPECT_TRUE(carry.plan(clauses, {-2, -1}).answered);
  EXPECT_FALSE(carry.plan(clauses, {-2, 1}).answered) << "the older proof stays";
  ASSERT_TRUE(tuning.set("incremental.max_proofs", 0, error)) << error;
  carry.set_tuning(tuning);
  carry.record({1, 2}, drift::SolvePlan(), drift::Status::infeasible, -1, {}, {});
  EXPECT_FALSE(carry.plan(clauses, {1, 2}).answered);
  EXPECT_FALSE(carry.plan(clauses, {-2, -1}).answered) << "lowering the limit drops the older proofs too";
}

TEST_F(Carryover, AssumptionsThatComeBackFindTheirProofs) {
  // Optimum 3 under {1} (x1 true, x2 false), optimum 5 under {-1} (x2 true).
  record_optimum({1});
  carry.record({-1}, drift::SolvePlan(), drift::Status::optimum, 5, {0, 0, 1}, {});
  carry.record({-2, -1}, drift::SolvePlan(), drift::Status::infeasible, -1, {}, {});
  for (const std::vector<int>& assumptions : {std::vector<int>{1}, std::vector<int>{-1}}) {
    const drift::SolvePlan plan = carry.plan(clauses, assumptions);
    EXPECT_TRUE(plan.answered);
    EXPECT_EQ(plan.cost, assumptions[0] == 1 ? 3 : 5);
  }
  // The start is a model that satisfies the assumptions and the hard clauses.
  EXPECT_EQ(carry.plan(clauses, {-2}).start, optimal_model);
  // A lowered weight takes the bounds, not the refutation.
  carry.weight_lowered();
  EXPECT_FALSE(carry.plan(clauses, {1}).answered);
  EXPECT_EQ(carry.plan(clauses, {1}).lower_bound, 0);
  EXPECT_EQ(carry.plan(clauses, {-2, -1}).status, drift::Status::infeasible);
}

TEST_F(Carryover, ImpliedClausesGoWhereTheirAssumptionsAllHold) {
  drift::SolvePlan first;
  carry.record({1}, first, drift::Status::feasible, 3, optimal_model, {{2, 3}, {-3, 4}});
  EXPECT_EQ(carry.plan(clauses, {1}).implied.size(), 2u);
  EXPECT_EQ(carry.plan(clauses, {1, 5}).implied.size(), 2u);
  EXPECT_TRUE(carry.plan(clauses, {}).implied.empty());
  EXPECT_TRUE(carry.plan(clauses, {-1}).implied.empty());
  // Those the next run was given and hands back again are not kept twice.
  const drift::SolvePlan second = carry.plan(clauses, {1});
  carry.record({1}, second, drift::Status::feasible, 3, optimal_model, {{3, 2}, {-3, 4}, {5}});
  EXPECT_EQ(carry.plan(clauses, {1}).implied.size(), 3u);
  // Clauses learnt without assumptions hold everywhere.
  carry.record({}, drift::SolvePlan(), drift::Status::feasible, 3, optimal_model, {{6, 7}});
  EXPECT_EQ(carry.plan(clauses, {-1}).implied, (std::vector<std::vector<int>>{{6, 7}}));
}

}  // namespace
