// The split of the run between the local search and the SAT side, the
// split of a one-thread portfolio among its workers, and the gap left before
// the next complete step: arithmetic on counts; and the bridge's tunables set
// by name within their ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schedule.h"

namespace {

const BridgeTunables T;  // the defaults

// Plans `rounds` times, each round after the two sides spent `ls_work` and
// `sat_propagations` and gained `ls_gain` and `sat_gain`; the shares planned.
std::vector<uint64_t> shares(WorkSplit& split, int rounds, uint64_t ls_work, uint64_t ls_gain,
                             uint64_t sat_propagations, uint64_t sat_gain) {
  std::vector<uint64_t> out;
  for (int i = 0; i < rounds; ++i) {
    split.add_local_search(ls_work, ls_gain);
    split.add_sat_side(sat_work_units(T, sat_propagations, 0), sat_gain);
    out.push_back(split.plan());
  }
  return out;
}

TEST(WorkSplit, FollowsTheSideThatYieldsWithinItsBounds) {
  struct Case {
    const char* what;
    uint64_t ls_work, ls_gain, sat_propagations, sat_gain, settles_at;
  };
  const Case cases[] = {
      {"only the local search gains", 1000000, 50, 100000, 0, T.min_share},
      {"only the SAT side gains", 1000000, 0, 100000, 50, T.max_share},
      {"neither gains", 1000000, 0, 100000, 0, T.start_share},
      // Equal rates per unit of work: the SAT side's work is 8 flip_work per
      // propagation, so 125000 propagations weigh as much as 1000000 flip_work.
      {"both gain at the same rate", 1000000, 10, 125000, 10, 500},
      {"a gain huge against the work", 1, 1ULL << 62, 1ULL << 40, 1, T.min_share},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkSplit split;
    const std::vector<uint64_t> planned = shares(split, 30, c.ls_work, c.ls_gain, c.sat_propagations, c.sat_gain);
    uint64_t previous = T.start_share;
    for (uint64_t s : planned) {
      EXPECT_GE(s, T.min_share);
      EXPECT_LE(s, T.max_share);
      // It moves towards where it settles and never past it.
      if (c.settles_at >= T.start_share) {
        EXPECT_GE(s, previous);
      }
      if (c.settles_at <= T.start_share) {
        EXPECT_LE(s, previous);
      }
      previous = s;
    }
    EXPECT_NEAR(static_cast<double>(planned.back()), static_cast<double>(c.settles_at), 1.0);
    // It drifts: the first plan goes only part of the way.
    if (c.settles_at != T.start_share) {
      EXPECT_NE(planned.front(), planned.back());
    }
  }
}

TEST(WorkSplit, LateGainsOutweighEarlyOnes) {
  // The SAT side yielded at first, then only the local search: the share
  // goes down to the floor, not held up by the old gains.
  WorkSplit split;
  shares(split, 10, 1000000, 0, 100000, 1000);
  EXPECT_EQ(split.share, T.max_share);
  shares(split, 30, 1000000, 1, 100000, 0);
  EXPECT_EQ(split.share, T.min_share);
}

TEST(WorkSplit, GoesBackToItsStartWhenTheGainsStop) {
  // Old gains fade but never vanish: they must not hold the share once
  // neither side gains any more.
  WorkSplit split;
  shares(split, 10, 1000000, 0, 100000, 1000);
  EXPECT_EQ(split.share, T.max_share);
  shares(split, 30, 1000000, 0, 100000, 0);
  EXPECT_NEAR(static_cast<double>(split.share), static_cast<double>(T.start_share), 1.0);
}

TEST(WorkSplit, RepeatsItself) {
  WorkSplit a, b;
  const std::vector<uint64_t> x = shares(a, 20, 123457, 3, 9876, 1);
  const std::vector<uint64_t> y = shares(b, 20, 123457, 3, 9876, 1);
  EXPECT_EQ(x, y);
}

TEST(WorkSplit, OwesTheLocalSearchWhatKeepsTheShare) {
  // At share s per mille the SAT side's work (in flip_work units, from its
  // propagations and conflicts) owes the local search (1000 - s) / s of it.
  struct Case {
    uint64_t share, propagations, conflicts, owed;
  };
  const uint64_t p = T.work_per_propagation, c = T.work_per_conflict;
  const Case cases[] = {
      {250, 1000000, 0, 1000000 * p * 3},
      {500, 1000000, 1000, 1000000 * p + 1000 * c},
      {T.min_share, 1000000, 0, 1000000 * p * (1000 - T.min_share) / T.min_share},
      {T.max_share, 3000000, 3000, 1000000 * p + 1000 * c},
      {250, 0, 10, 10 * c * 3},
      {250, 0, 0, 0},
  };
  for (const Case& k : cases) {
    WorkSplit split;
    split.share = k.share;
    EXPECT_EQ(split.work_owed(sat_work_units(T, k.propagations, k.conflicts)), k.owed) << k.share;
  }
}

TEST(CompleteSearchSchedule, BudgetsGrowToTheirCaps) {
  CompleteSearchSchedule schedule;
  EXPECT_EQ(schedule.least_gap_then_grow(), static_cast<uint64_t>(T.first_conflicts) * T.min_work_per_conflict);
  EXPECT_EQ(schedule.budget, T.first_conflicts * T.conflict_growth);
  for (int i = 0; i < 64; ++i) schedule.least_gap_then_grow();
  EXPECT_EQ(schedule.budget, T.max_conflicts);
  EXPECT_EQ(schedule.propagation_budget(), T.max_propagations_per_call);
}

}  // namespace

TEST(BridgeTunables, SetByNameWithinRange) {
  const struct {
    const char* name;
    double value;
    bool accepted;
  } cases[] = {
      {"first_conflicts", 500, true},   {"first_conflicts", 0, false},   {"max_share", 999, true},
      {"max_share", 1000, false},       {"kept_sixteenths", 16, true},   {"repair_conflicts", 2.5, false},
      {"min_share", -1, false},         {"no_such_tunable", 1, false},   {"max_implied_lbd", 1e300, false},
  };
  for (const auto& c : cases) {
    BridgeTunables t;
    std::string error;
    EXPECT_EQ(t.set(c.name, c.value, error), c.accepted) << c.name << " " << c.value;
    EXPECT_EQ(error.empty(), c.accepted) << error;
    const BridgeTunableSpec* spec = bridgeTunableTable().find(c.name);
    if (spec != nullptr) {
      EXPECT_EQ(t.*spec->member, c.accepted ? static_cast<uint64_t>(c.value) : spec->default_value) << c.name;
    }
  }
  // The schedule follows the tunables it was built with.
  BridgeTunables t;
  std::string error;
  ASSERT_TRUE(t.set("first_conflicts", 100, error));
  ASSERT_TRUE(t.set("max_conflicts", 300, error));
  CompleteSearchSchedule schedule(t);
  EXPECT_EQ(schedule.budget, 100);
  schedule.least_gap_then_grow();
  EXPECT_EQ(schedule.budget, 200);
  schedule.least_gap_then_grow();
  EXPECT_EQ(schedule.budget, 300);
}

namespace {

// A one-thread portfolio's split on recorded yields: rounds of turns, each
// with every worker's work and the drop of the best in its turns, then a plan.
struct Round {
  std::vector<uint64_t> work, gain;
};

TEST(PortfolioSplit, SharesFollowTheYieldRatesAboveTheFloor) {
  const uint64_t floor = T.portfolio_min_share;
  struct Case {
    const char* what;
    Round round;  // every round the same
    std::vector<uint64_t> settles_at;
  };
  const Case cases[] = {
      {"nobody gains: an equal split", {{100, 100, 100}, {0, 0, 0}}, {333, 333, 333}},
      {"one worker gains: the others keep their floor", {{100, 100, 100}, {0, 5, 0}}, {floor, 999, floor}},
      // Worker 1 gains as much with twice the work: half the rate of worker 0.
      {"rates count, not gains", {{100, 200, 100}, {4, 4, 0}}, {667, 333, floor}},
      {"a gain huge against the work", {{1, 1ull << 40, 1}, {1ull << 62, 1, 0}}, {999, floor, floor}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PortfolioSplit split(3);
    for (int round = 0; round < 40; ++round) {
      for (int k = 0; k < 3; ++k) split.add(k, c.round.work[k], c.round.gain[k]);
      for (uint64_t s : split.plan()) EXPECT_GE(s, floor);
    }
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(static_cast<double>(split.share[k]), static_cast<double>(c.settles_at[k]), 2.0) << k;
  }
}

// Tunables with a turn of 1000 work units: a round of two workers is 2000.
BridgeTunables small_turns() {
  BridgeTunables t;
  t.portfolio_turn_work = 1000;
  return t;
}

// Plays recorded yields on a split of two workers, one round (a turn of each,
// 1000 work units) a plan: `gains` lists the rounds in which each worker
// gained one. Returns the shares after every plan, and checks the floors.
std::vector<std::vector<uint64_t>> play(PortfolioSplit& split, int rounds,
                                        const std::vector<std::vector<int>>& gains) {
  std::vector<std::vector<uint64_t>> planned;
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const std::vector<int>& when = gains[static_cast<std::size_t>(k)];
      split.add(k, 1000, std::find(when.begin(), when.end(), round) != when.end() ? 1 : 0);
    }
    planned.push_back(split.plan());
    for (uint64_t s : planned.back()) EXPECT_GE(s, T.portfolio_min_share) << "round " << round;
  }
  return planned;
}

TEST(PortfolioSplit, MovesHalfwayAndKeepsTheYieldingWorkerWhenGainsAreSparse) {
  PortfolioSplit split(2, -1, small_turns());
  // Worker 1 alone gains: its share moves halfway from 500 to 1000, worker
  // 0's halfway to 0 (above the floor).
  split.add(0, 1000, 0);
  split.add(1, 1000, 9);
  EXPECT_EQ(split.plan(), (std::vector<uint64_t>{250, 750}));
  // A plan without a gain keeps moving towards the worker that yielded.
  split.add(0, 1000, 0);
  split.add(1, 1000, 0);
  EXPECT_EQ(split.plan(), (std::vector<uint64_t>{125, 875}));
  // Old gains fade with the work: worker 0, gaining now, wins the split over
  // time though worker 1 gained more before.
  for (int i = 0; i < 30; ++i) {
    split.add(0, 1000, 1);
    split.add(1, 1000, 0);
    split.plan();
  }
  EXPECT_EQ(split.share, (std::vector<uint64_t>{999, T.portfolio_min_share}));
}

TEST(PortfolioSplit, SparseGainsKeepTheirWorkersShare) {
  // Every best from one worker, a few rounds apart and never a stretch as
  // long as the run before it: that worker keeps the larger share at every
  // plan after its first gain, whether or not it is the prover.
  const std::vector<int> sparse{1, 2, 4, 7, 12, 20, 32, 50, 80};
  for (int gainer = 0; gainer < 2; ++gainer) {
    for (int prover : {-1, 0, 1}) {
      SCOPED_TRACE("gains by worker " + std::to_string(gainer) + ", prover " + std::to_string(prover));
      PortfolioSplit split(2, prover, small_turns());
      std::vector<std::vector<int>> gains(2);
      gains[static_cast<std::size_t>(gainer)] = sparse;
      const std::vector<std::vector<uint64_t>> planned = play(split, 100, gains);
      for (std::size_t round = 1; round < planned.size(); ++round)
        EXPECT_GT(planned[round][static_cast<std::size_t>(gainer)], planned[round][static_cast<std::size_t>(1 - gainer)])
            << "round " << round;
      EXPECT_GE(planned.back()[static_cast<std::size_t>(gainer)], 990u);
      EXPECT_EQ(planned.back()[static_cast<std::size_t>(1 - gainer)], T.portfolio_min_share);
    }
  }
}

TEST(PortfolioSplit, ALongStretchWithoutGainsFavoursTheProver) {
  const uint64_t floor = T.portfolio_min_share;
  {
    // Nobody ever gains: the prover's share grows from the first plan.
    PortfolioSplit split(2, 0, small_turns());
    const std::vector<std::vector<uint64_t>> planned = play(split, 20, {{}, {}});
    EXPECT_EQ(planned.front(), (std::vector<uint64_t>{750, 250}));
    EXPECT_GE(planned.back()[0], 990u);
    EXPECT_EQ(planned.back()[1], floor);
  }
  {
    // Without a prover, nobody gaining is an equal split.
    PortfolioSplit split(2, -1, small_turns());
    EXPECT_EQ(play(split, 20, {{}, {}}).back(), (std::vector<uint64_t>{500, 500}));
  }
  // Worker 1 yields in rounds 0-4, then nobody: worker 1 keeps the larger
  // share until the stretch without a gain is as long as the run up to the
  // last gain (5 rounds, so at the plan of round 9); then the prover's share
  // passes it, and a new gain of worker 1 gives it back.
  const std::vector<int> early{0, 1, 2, 3, 4};
  PortfolioSplit split(2, 0, small_turns());
  std::vector<std::vector<uint64_t>> planned = play(split, 9, {{}, early});
  EXPECT_EQ(planned.back(), (std::vector<uint64_t>{floor, 999}));
  planned = play(split, 5, {{}, {}});
  EXPECT_EQ(planned[0], (std::vector<uint64_t>{(floor + 1000) / 2, 499}));  // halfway from {floor, 999} to {1000, 0}
  EXPECT_GT(planned.back()[0], 900u);
  EXPECT_LT(planned.back()[1], 200u);
  planned = play(split, 6, {{}, {0}});
  EXPECT_GT(planned.back()[1], planned.back()[0]);
  // A longer stretch counts as long with a larger portfolio_idle_sixteenths.
  BridgeTunables patient = small_turns();
  patient.portfolio_idle_sixteenths = 32;
  PortfolioSplit later(2, 0, patient);
  play(later, 14, {{}, early});
  EXPECT_EQ(later.share, (std::vector<uint64_t>{floor, 999}));
  play(later, 1, {{}, {}});
  EXPECT_GT(later.share[0], later.share[1]);
}

TEST(PortfolioSplit, CountsFadeByWorkNotByPlan) {
  // A plan after two rounds' work fades the gains as two plans of a round each.
  PortfolioSplit once(2, -1, small_turns()), twice(2, -1, small_turns());
  once.add(0, 4000, 16);
  once.plan();
  twice.add(0, 2000, 16);
  twice.plan();
  twice.add(0, 2000, 0);
  twice.plan();
  const double kept = static_cast<double>(T.portfolio_kept_sixteenths) / 16;
  EXPECT_DOUBLE_EQ(once.gain[0], 16 * kept * kept);
  EXPECT_DOUBLE_EQ(twice.gain[0], 16 * kept * kept);
}

TEST(PortfolioSplit, NextTurnGoesToTheWorkerFurthestBehindItsShare) {
  PortfolioSplit split(3);
  std::vector<char> running{1, 1, 1};
  EXPECT_EQ(split.next(running), 0);  // the first of equals
  split.share = {500, 250, 250};
  split.work = {900, 400, 500};  // per share: 1.8, 1.6, 2.0
  EXPECT_EQ(split.next(running), 1);
  running[1] = 0;  // ended
  EXPECT_EQ(split.next(running), 0);
  // Turns given by next() keep each worker's work at its share.
  PortfolioSplit turns(3);
  turns.share = {600, 300, 100};
  const std::vector<char> all{1, 1, 1};
  for (int i = 0; i < 1000; ++i) turns.add(turns.next(all), 10, 0);
  EXPECT_NEAR(turns.work[0], 6000, 20);
  EXPECT_NEAR(turns.work[1], 3000, 20);
  EXPECT_NEAR(turns.work[2], 1000, 20);
  EXPECT_EQ(turns.next({0, 0, 0}), -1);
}

}  // namespace
