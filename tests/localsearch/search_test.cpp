// The search state: init, flip and the weighting steps keep every invariant
// (recomputed from scratch after each operation), and pick_var follows its
// selection rules.
#include <algorithm>
#include <climits>
#include <set>
#include <sstream>

#include "fixture.h"
#include "parameters.h"

namespace {

using lstest::expect_consistent_state;
using lstest::load;

std::vector<int> random_assignment(int nvars, std::mt19937& gen) {
  std::vector<int> a(nvars + 1, 0);
  for (int v = 1; v <= nvars; ++v) a[v] = static_cast<int>(gen() & 1);
  return a;
}

struct Shape {
  const char* name;
  lstest::RandomInstance instance;
  SearchParameters parameters;
};

SearchParameters smoothing_often() {
  SearchParameters p = tunables::defaults;
  p.smooth_prob = 0.3f;
  p.hard_inc = 2;
  return p;
}

SearchParameters small_rule() { return tunables::preset_for({50, 10, 3}); }

// Weighted instances: every soft weight starts at one step, a fine step
// scale and a low cap, so that clauses reach their cap and smoothing takes
// them back to their start.
SearchParameters weights_by_fine_steps() {
  SearchParameters p = smoothing_often();
  p.weighted_start_steps = 1;
  p.weighted_cap_steps = 3;
  p.weighted_step_scale = 10;
  p.weighted_rise_when_infeasible = 1;
  return p;
}

const Shape shapes[] = {
    {"unweighted, defaults", {12, 50, 4, 40, 1, false}, tunables::defaults},
    {"unweighted, small-instance preset", {15, 60, 3, 50, 1, false}, small_rule()},
    {"weighted, frequent smoothing", {10, 45, 5, 30, 50, true}, smoothing_often()},
    {"long clauses, few hard", {20, 30, 9, 10, 7, false}, tunables::defaults},
    {"sparse, many good variables", {300, 360, 3, 20, 1, false}, tunables::defaults},
    {"sparse, weighted", {300, 400, 2, 30, 20, false}, smoothing_often()},
    {"weighted, fine steps from one step, low cap", {12, 50, 4, 30, 1000, false}, weights_by_fine_steps()},
    {"weighted, soft clauses only", {12, 50, 4, 0, 9, false}, tunables::weighted},
    // The lists of the absent kind of clause have room for none.
    {"soft clauses only", {12, 50, 4, 0, 1, false}, tunables::defaults},
    {"hard clauses only, frequent smoothing", {8, 60, 3, 100, 1, false}, smoothing_often()},
};

// good_vars after flipping v, as the full scan computes it from the list
// before the flip: from the end down, every entry of non-positive score is
// replaced by the current last one; then v's neighbours of positive score
// that are missing are appended.
std::vector<int> scanned_good_list(const Rambler& r, std::vector<int> list, int v) {
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    if (Inspect::score(r)[list[i]] > 0) continue;
    list[i] = list.back();
    list.pop_back();
  }
  for (int k = 0; k < Inspect::neighbor_count(r)[v]; ++k) {
    int u = Inspect::neighbors(r)[v][k];
    if (Inspect::score(r)[u] > 0 && std::find(list.begin(), list.end(), u) == list.end()) list.push_back(u);
  }
  return list;
}

TEST(Search, InitMatchesTheStateRecomputedFromScratch) {
  std::mt19937 gen(11);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Rambler r;
    ASSERT_EQ(load(r, lstest::random_instance(shape.instance, gen)), Rambler::ReadStatus::ok);
    r.apply_parameters(shape.parameters);
    std::vector<int> empty;
    r.init(empty);
    for (int v = 1; v <= Inspect::nvars(r); ++v) ASSERT_EQ(Inspect::cur_assign(r)[v], 0);
    expect_consistent_state(r);
    for (int round = 0; round < 5; ++round) {
      std::vector<int> a = random_assignment(Inspect::nvars(r), gen);
      r.init(a);
      expect_consistent_state(r);
      EXPECT_EQ(Inspect::local_best_set(r), 0);
    }
    r.free_memory();
  }
}

TEST(Search, RandomFlipsKeepTheInvariantsAndDoubleFlipsUndo) {
  std::mt19937 gen(12);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Rambler r;
    ASSERT_EQ(load(r, lstest::random_instance(shape.instance, gen)), Rambler::ReadStatus::ok);
    r.apply_parameters(shape.parameters);
    std::vector<int> a = random_assignment(Inspect::nvars(r), gen);
    r.init(a);
    std::vector<long long> own(Inspect::nvars(r) + 1, LLONG_MIN);
    for (int i = 0; i < 300; ++i) {
      int v = 1 + static_cast<int>(gen() % Inspect::nvars(r));
      std::vector<long long> scores(Inspect::score(r), Inspect::score(r) + Inspect::nvars(r) + 1);
      int hard = Inspect::hard_usat_nb(r);
      long long soft = Inspect::soft_unsat_weight(r);
      Inspect::flip(r, v);
      own[v] = Inspect::score(r)[v];
      ASSERT_NO_FATAL_FAILURE(expect_consistent_state(r, &own));
      if (i % 3 == 0) {
        Inspect::flip(r, v);
        own[v] = Inspect::score(r)[v];
        EXPECT_EQ(std::vector<long long>(Inspect::score(r), Inspect::score(r) + Inspect::nvars(r) + 1), scores);
        EXPECT_EQ(Inspect::hard_usat_nb(r), hard);
        EXPECT_EQ(Inspect::soft_unsat_weight(r), soft);
      }
    }
    r.free_memory();
  }
}

// The search as the driver runs it, with its weighting steps; the state is
// recomputed after every step, and the good-variable list must be exactly
// (same order) what the full scan of the list leaves.
TEST(Search, SearchStepsAndWeightingKeepTheInvariants) {
  std::mt19937 gen(13);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    int weightings = 0;
    int partial_updates = 0;  // flips where the list is longer than the neighbourhood
    for (int instance = 0; instance < 3; ++instance) {
      Rambler r;
      ASSERT_EQ(load(r, lstest::random_instance(shape.instance, gen)), Rambler::ReadStatus::ok);
      r.apply_parameters(shape.parameters);
      r.random_generator().seed_with(5 + instance);
      std::vector<int> a = random_assignment(Inspect::nvars(r), gen);
      r.init(a);
      std::vector<long long> own(Inspect::nvars(r) + 1, LLONG_MIN);
      for (unsigned long long step = 1; step <= 1500; ++step) {
        if (Inspect::hard_usat_nb(r) == 0 && Inspect::soft_unsat_weight(r) == Inspect::cost_floor(r))
          break;  // optimum: the driver stops
        if (Inspect::good_count(r) == 0) ++weightings;
        int v = Inspect::pick_var(r);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, Inspect::nvars(r));
        ASSERT_NO_FATAL_FAILURE(expect_consistent_state(r, &own)) << "after pick_var at step " << step;
        std::vector<int> before(Inspect::good_vars(r), Inspect::good_vars(r) + Inspect::good_count(r));
        if (Inspect::good_count(r) > Inspect::neighbor_count(r)[v] + 1) ++partial_updates;
        Inspect::flip(r, v);
        ASSERT_EQ(std::vector<int>(Inspect::good_vars(r), Inspect::good_vars(r) + Inspect::good_count(r)),
                  scanned_good_list(r, before, v))
            << "good_vars after flipping " << v << " at step " << step;
        own[v] = Inspect::score(r)[v];
        Inspect::last_flip(r)[v] = static_cast<long long>(step);
        ASSERT_NO_FATAL_FAILURE(expect_consistent_state(r, &own)) << "after flip at step " << step;
      }
      r.free_memory();
    }
    EXPECT_GT(weightings, 0) << "the weighting steps were never reached";
    if (shape.instance.nvars >= 300) {
      EXPECT_GT(partial_updates, 0);
    }
  }
}

TEST(Search, SatisfyingAssignmentHasNoGoodVariables) {
  Rambler r;
  ASSERT_EQ(load(r, "p wcnf 3 3 9\n9 1 2 0\n3 -2 3 0\n4 3 0\n"), Rambler::ReadStatus::ok);
  r.apply_parameters(tunables::defaults);
  std::vector<int> a = {0, 1, 0, 1};
  r.init(a);
  EXPECT_EQ(Inspect::hard_unsat_size(r) + Inspect::soft_unsat_size(r), 0);
  EXPECT_EQ(Inspect::soft_unsat_weight(r), 0);
  EXPECT_EQ(Inspect::good_count(r), 0);
  for (int v = 1; v <= 3; ++v) EXPECT_LE(Inspect::score(r)[v], 0);
  r.free_memory();
}

TEST(Search, WeightCapAndHardRaiseWithSmoothing) {
  // Clause 0 hard (x1), soft clauses 1 (x2) and 2 (x3) of one weight; all
  // false at 0.
  Rambler r;
  ASSERT_EQ(load(r, "p wcnf 3 3 9\n9 1 0\n3 2 0\n3 3 0\n"), Rambler::ReadStatus::ok);
  r.apply_parameters(tunables::defaults);
  Inspect::hard_inc(r) = 2;
  Inspect::soft_weight_cap(r) = 4;
  std::vector<int> zero;
  r.init(zero);
  Inspect::clause_weight(r)[1] = 4;  // at the cap: increased once more
  Inspect::clause_weight(r)[2] = 5;  // above the cap: not increased
  Inspect::score(r)[2] = 4;
  Inspect::score(r)[3] = 5;
  Inspect::increase_weights(r);
  EXPECT_EQ(Inspect::clause_weight(r)[0], 3);
  ASSERT_EQ(Inspect::raised_hard_count(r), 1);
  EXPECT_EQ(Inspect::raised_hard(r)[0], 0);
  EXPECT_EQ(Inspect::clause_weight(r)[1], 5);
  EXPECT_EQ(Inspect::clause_weight(r)[2], 5);
  expect_consistent_state(r);
  Inspect::flip(r, 1);  // satisfies the hard clause
  Inspect::smooth_weights(r);
  EXPECT_EQ(Inspect::clause_weight(r)[0], 1);
  EXPECT_EQ(Inspect::raised_hard_count(r), 0);
  expect_consistent_state(r);
  r.free_memory();
}

TEST(Search, WeightedSoftClausesRiseByTheirStepUpToTheirCap) {
  // Hard clause 0 (x1); soft clauses 1 (x2, weight 1) and 2 (x3, weight 3):
  // the average soft weight is 2, so their steps are 1 and 2, their caps
  // (four average steps) 2 and 6; all start at weight 1 and are false at 0.
  // The soft weights wait while the hard clause is falsified.
  Rambler r;
  ASSERT_EQ(load(r, "p wcnf 3 3 9\n9 1 0\n1 2 0\n3 3 0\n"), Rambler::ReadStatus::ok);
  SearchParameters p = tunables::weighted;
  p.weighted_start_steps = 0;
  p.weighted_cap_steps = 4;
  p.weighted_step_scale = 1;
  p.hard_inc = 1;
  r.apply_parameters(p);
  ASSERT_NE(Inspect::soft_rise(r), nullptr);
  EXPECT_EQ(Inspect::soft_rise(r)[1].step, 1);
  EXPECT_EQ(Inspect::soft_rise(r)[2].step, 2);
  EXPECT_EQ(Inspect::soft_rise(r)[1].cap, 2);
  EXPECT_EQ(Inspect::soft_rise(r)[2].cap, 6);
  std::vector<int> zero;
  r.init(zero);
  Inspect::increase_weights(r);
  EXPECT_EQ(Inspect::clause_weight(r)[0], 2);
  EXPECT_EQ(Inspect::clause_weight(r)[1], 1);
  EXPECT_EQ(Inspect::clause_weight(r)[2], 1);
  Inspect::flip(r, 1);
  const std::vector<std::pair<long long, long long>> after_raises = {{2, 3}, {2, 5}, {2, 7}, {2, 7}};
  for (const auto& [w1, w2] : after_raises) {
    Inspect::increase_weights(r);
    EXPECT_EQ(Inspect::clause_weight(r)[1], w1);
    EXPECT_EQ(Inspect::clause_weight(r)[2], w2);
    ASSERT_NO_FATAL_FAILURE(expect_consistent_state(r));
  }
  EXPECT_EQ(Inspect::clause_weight(r)[0], 2);
  Inspect::flip(r, 3);  // satisfies clause 2: it smooths by its step, clause 1 stays
  for (long long w2 : {5, 3, 1, 1}) {
    Inspect::smooth_weights(r);
    EXPECT_EQ(Inspect::clause_weight(r)[1], 2);
    EXPECT_EQ(Inspect::clause_weight(r)[2], w2);
    ASSERT_NO_FATAL_FAILURE(expect_consistent_state(r));
  }
  EXPECT_EQ(Inspect::raised_soft_count(r), 1);
  // Rising while infeasible, when asked to.
  Inspect::weighted_rise_when_infeasible(r) = 1;
  Inspect::flip(r, 1);
  Inspect::flip(r, 3);
  Inspect::increase_weights(r);
  EXPECT_EQ(Inspect::clause_weight(r)[2], 3);
  ASSERT_NO_FATAL_FAILURE(expect_consistent_state(r));
  r.free_memory();
}

TEST(Search, WeightedStepsStayFarFromOverflowNearTheLargestWeights) {
  // Weights near 2^61 with one tiny one (their sum just fits in 63 bits):
  // the steps are at most the number of soft clauses and the caps bounded,
  // whatever the input weights.
  Rambler r;
  ASSERT_EQ(load(r, "p wcnf 3 4 9223372036854775807\n2305843009213693952 1 0\n2305843009213693951 -1 2 0\n"
                    "1 -2 0\n2305843009213693952 3 0\n"),
            Rambler::ReadStatus::ok);
  ASSERT_EQ(Inspect::weighted(r), 1);
  r.apply_parameters(tunables::weighted);
  for (int c = 0; c < Inspect::nclauses(r); ++c) {
    EXPECT_GE(Inspect::soft_rise(r)[c].step, 1);
    EXPECT_LE(Inspect::soft_rise(r)[c].step, 2 * tunables::weighted.weighted_step_scale);
  }
  std::vector<int> zero;
  r.init(zero);
  for (int i = 0; i < 20000; ++i) Inspect::increase_weights(r);
  ASSERT_NO_FATAL_FAILURE(expect_consistent_state(r));
  r.free_memory();
}

TEST(Search, GreedyPickComparesAllGoodVariablesAndBreaksTiesByAge) {
  Rambler r;
  ASSERT_EQ(load(r, "p wcnf 4 3 9\n3 1 0\n3 2 0\n3 3 0\n"), Rambler::ReadStatus::ok);
  r.apply_parameters(tunables::defaults);
  Inspect::good_random_prob(r) = 0;
  Inspect::sample_size(r) = 15;
  std::vector<int> zero;
  r.init(zero);
  ASSERT_EQ(Inspect::good_count(r), 3);
  Inspect::last_flip(r)[1] = 9;
  Inspect::last_flip(r)[2] = 4;
  Inspect::last_flip(r)[3] = 6;
  EXPECT_EQ(Inspect::pick_var(r), 2);  // equal scores: the oldest flip
  Inspect::score(r)[3] += 1;
  EXPECT_EQ(Inspect::pick_var(r), 3);  // a higher score beats age
  r.free_memory();
}

TEST(Search, RepairRotatesAmongEquallyRepairedSoftClauses) {
  // x1 and x2 are each wanted by a soft unit and forbidden by two hard
  // units, so no variable improves and no weight may grow (cap 0).
  Rambler r;
  ASSERT_EQ(load(r, "p wcnf 2 6 9\n1 1 0\n1 2 0\n9 -1 0\n9 -1 0\n9 -2 0\n9 -2 0\n"), Rambler::ReadStatus::ok);
  r.apply_parameters(tunables::preset_for({2, 9, 1}));
  ASSERT_EQ(Inspect::soft_weight_cap(r), 0);
  ASSERT_EQ(Inspect::walk_prob(r), 0.0f);
  Inspect::smooth_prob(r) = 0;
  std::vector<int> zero;
  r.init(zero);
  ASSERT_EQ(Inspect::good_count(r), 0);
  int first = Inspect::pick_var(r);
  int second = Inspect::pick_var(r);
  EXPECT_NE(first, second);
  EXPECT_EQ(Inspect::pick_count(r)[0], 1);
  EXPECT_EQ(Inspect::pick_count(r)[1], 1);
  expect_consistent_state(r);
  r.free_memory();
}

TEST(Search, RepairPassesOverEmptySoftClauses) {
  Rambler r;
  ASSERT_EQ(load(r, "p wcnf 1 3 9\n5 0\n5 1 0\n9 -1 0\n"), Rambler::ReadStatus::ok);
  r.apply_parameters(tunables::preset_for({1, 9, 1}));
  Inspect::smooth_prob(r) = 0;
  std::vector<int> zero;
  r.init(zero);
  ASSERT_EQ(Inspect::soft_unsat_size(r), 2);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Inspect::pick_var(r), 1);
  r.free_memory();
}

}  // namespace

// A variable's neighbours, listed or produced at a flip, are the other
// variables of its clauses in the order first met along its clauses and
// their literals as read.
TEST(Search, NeighboursFollowTheClausesAsReadWhetherListedOrProduced) {
  // Variables 1..40 share one long hard clause (too many neighbours to list);
  // 41..44 have short clauses only.
  std::string text = "p wcnf 44 8 100\n100";
  for (int v = 40; v >= 1; --v) text += " " + std::to_string(v % 2 ? v : -v);
  text += " 0\n100 41 -42 7 0\n1 -41 43 0\n1 44 -43 41 0\n1 -3 0\n1 5 0\n1 42 44 0\n1 -1 -44 0\n";
  std::vector<std::vector<int>> as_read;
  for (std::size_t at = text.find('\n') + 1; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::vector<int> clause;
    std::istringstream line(text.substr(at, end - at));
    int x;
    line >> x;  // weight
    while (line >> x && x != 0) clause.push_back(x > 0 ? x : -x);
    as_read.push_back(clause);
    at = end + 1;
  }
  Rambler r;
  ASSERT_EQ(lstest::load(r, text), Rambler::ReadStatus::ok);
  auto expected = [&](int v) {
    std::vector<int> list;
    std::set<int> seen{v};
    for (const auto& clause : as_read)
      if (std::find(clause.begin(), clause.end(), v) != clause.end())
        for (int u : clause)
          if (seen.insert(u).second) list.push_back(u);
    return list;
  };
  auto actual = [&](int v) {
    if (Inspect::neighbors(r)[v] != nullptr)
      return std::vector<int>(Inspect::neighbors(r)[v], Inspect::neighbors(r)[v] + Inspect::neighbor_count(r)[v]);
    int count = Inspect::produce_neighbors(r, v);
    return std::vector<int>(Inspect::produced_neighbors(r), Inspect::produced_neighbors(r) + count);
  };
  EXPECT_EQ(Inspect::neighbors(r)[1], nullptr);
  EXPECT_NE(Inspect::neighbors(r)[43], nullptr);
  for (int v = 1; v <= Inspect::nvars(r); ++v) EXPECT_EQ(actual(v), expected(v)) << "variable " << v;
  r.free_memory();
}

// A threaded worker's engine on the instance another one read: the read-only
// arrays (the clauses too) are the reader's, the search state its own; the
// same flips give both the same state, and freeing the worker leaves the
// reader whole. Two instances: one whose neighbours are all listed, one with
// a clause long enough that some are produced at each flip.
TEST(Search, WorkerSharesTheReadersInstanceAndOwnsItsState) {
  std::string long_clause = "p wcnf 60 3 100\n100";
  for (int v = 1; v <= 60; ++v) long_clause += " " + std::to_string(v);
  long_clause += " 0\n3 -1 -2 0\n5 -3 0\n";
  std::mt19937 gen(21);
  const std::string instances[] = {lstest::planted_instance(5), long_clause};
  for (const std::string& text : instances) {
    Rambler reader;
    ASSERT_EQ(load(reader, text), Rambler::ReadStatus::ok);
    const std::string stored = lstest::render(reader);
    {
      Rambler worker;
      worker.share_instance_of(reader);
      EXPECT_EQ(lstest::render(worker), stored);
#define EXPECT_SHARED_OR_OWN(type, member, count, life)                                      \
  if (ArrayLife::life == ArrayLife::instance) {                                              \
    EXPECT_EQ(Inspect::member(worker), Inspect::member(reader)) << #member;                  \
  } else if (Inspect::member(reader) != nullptr && ArrayCount::count != ArrayCount::built) { \
    EXPECT_NE(Inspect::member(worker), nullptr) << #member;                                  \
    EXPECT_NE(Inspect::member(worker), Inspect::member(reader)) << #member;                  \
  }
      RAMBLER_ARRAYS(EXPECT_SHARED_OR_OWN)
#undef EXPECT_SHARED_OR_OWN
      EXPECT_EQ(Inspect::soft_unsat_pos(worker), Inspect::hard_unsat_pos(worker));
      if (text == long_clause) {
        EXPECT_NE(Inspect::produced_neighbors(worker), nullptr);
      }

      reader.apply_parameters(tunables::defaults);
      worker.apply_parameters(tunables::defaults);
      std::vector<int> a = random_assignment(Inspect::nvars(reader), gen), b = a;
      reader.init(a);
      worker.init(b);
      for (int i = 0; i < 200; ++i) {
        const int v = 1 + static_cast<int>(gen() % Inspect::nvars(reader));
        Inspect::flip(reader, v);
        Inspect::flip(worker, v);
      }
      ASSERT_NO_FATAL_FAILURE(expect_consistent_state(worker));
      EXPECT_EQ(std::vector<long long>(Inspect::score(worker), Inspect::score(worker) + Inspect::nvars(worker) + 1),
                std::vector<long long>(Inspect::score(reader), Inspect::score(reader) + Inspect::nvars(reader) + 1));
      EXPECT_EQ(Inspect::hard_usat_nb(worker), Inspect::hard_usat_nb(reader));
      EXPECT_EQ(Inspect::soft_unsat_weight(worker), Inspect::soft_unsat_weight(reader));
      worker.free_memory();
#define EXPECT_RESET(type, member, count, life) EXPECT_EQ(Inspect::member(worker), nullptr) << #member;
      RAMBLER_ARRAYS(EXPECT_RESET)
#undef EXPECT_RESET
    }  // the worker's destructor frees nothing of the reader's
    EXPECT_EQ(lstest::render(reader), stored);
    lstest::expect_consistent_instance(reader);
  }
}
