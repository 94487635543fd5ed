// Solvers in several threads at once, and the stop callback. The
// ThreadSanitizer build (-DDRIFT_TSAN=ON) runs these tests.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "api_support.h"

namespace {

// Random Max-3-SAT with every clause soft: the local search alone never
// proves its best, so only a stop ends its solve.
apitest::Instance long_clauses(unsigned seed) {
  apitest::Instance in;
  in.nvars = 150;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> var(1, in.nvars), sign(0, 1);
  for (int i = 0; i < 700; ++i) {
    apitest::Clause c;
    for (int k = 0; k < 3; ++k) c.lits.push_back(sign(rng) ? var(rng) : -var(rng));
    c.weight = 1 + i % 3;
    in.clauses.push_back(c);
  }
  return in;
}

drift::Solver long_instance(unsigned seed) {
  drift::Solver s;
  apitest::add_to(s, long_clauses(seed));
  return s;
}

TEST(Threads, StopCallbackEndsTheSolve) {
  drift::Solver s = long_instance(1);
  std::atomic<int> polls{0};
  drift::Options options;
  options.algorithm = drift::Algorithm::local_search;
  options.stop = [&] { return ++polls >= 200; };
  const drift::Result r = s.solve(options);
  EXPECT_GE(polls.load(), 200);
  EXPECT_TRUE(r.status == drift::Status::feasible || r.status == drift::Status::unknown);
  EXPECT_EQ(r.cost >= 0, r.status == drift::Status::feasible);
}

// A solve with a flip budget repeats exactly: the same seed and budget give
// the same result in two threads at once as one after the other.
drift::Result budgeted_solve(unsigned instance, drift::Algorithm algorithm) {
  drift::Solver s = long_instance(instance);
  drift::Options options;
  options.algorithm = algorithm;
  options.seed = instance;
  options.flip_budget = 200000;
  return s.solve(options);
}

TEST(Threads, TwoSolversAtOnce) {
  drift::Result at_once[2];
  std::thread first([&] { at_once[0] = budgeted_solve(2, drift::Algorithm::local_search); });
  std::thread second([&] {
    at_once[1] = budgeted_solve(3, drift::Algorithm::linear);
    // Then small instances against enumeration while the first goes on.
    std::mt19937 rng(8);
    for (int round = 0; round < 40; ++round) {
      const apitest::Instance in = apitest::random_instance(rng, 8, 20, 7);
      drift::Solver s;
      apitest::add_to(s, in);
      drift::Options options;
      options.algorithm = round % 2 ? drift::Algorithm::linear : drift::Algorithm::correction_sets;
      apitest::expect_optimal(in, s.solve(options), "round " + std::to_string(round));
    }
  });
  first.join();
  second.join();
  const drift::Result alone[2] = {budgeted_solve(2, drift::Algorithm::local_search),
                                  budgeted_solve(3, drift::Algorithm::linear)};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(at_once[i].status, alone[i].status) << i;
    EXPECT_EQ(at_once[i].cost, alone[i].cost) << i;
    EXPECT_EQ(at_once[i].model.literals(), alone[i].model.literals()) << i;
    EXPECT_GE(at_once[i].cost, 0) << i;
  }
}

// Worker 0 with a SAT side of its own, next to the complete search and
// another local search, still answers small instances optimally.
TEST(Threads, FirstWorkerWithImprovementSteps) {
  std::mt19937 rng(11);
  for (int round = 0; round < 10; ++round) {
    const apitest::Instance in = apitest::random_instance(rng, 8, 20, 7);
    drift::Solver s;
    apitest::add_to(s, in);
    drift::Options options;
    options.threads = 3;
    options.tunables["first_worker_improves"] = 1;
    apitest::expect_optimal(in, s.solve(options), "round " + std::to_string(round));
  }
}

// A stop that only a solve which would not end reaches.
struct Watchdog {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool fired = false;
  std::function<bool()> stop() {
    return [this] { return fired = std::chrono::steady_clock::now() - start > std::chrono::seconds(60); };
  }
};

// With a budget alone a threaded solve ends once every worker with a budget
// has spent it (each local search the flip budget, the complete search the
// conflict budget); the workers without one stop then.
TEST(Threads, BudgetsAloneEndThreadedSolves) {
  struct Case {
    int threads;
    drift::Algorithm algorithm;
    uint64_t flips, conflicts;
  };
  const Case cases[] = {
      {2, drift::Algorithm::linear, 0, 100},
      {4, drift::Algorithm::correction_sets, 0, 100},
      {4, drift::Algorithm::linear, 50000, 0},
      {3, drift::Algorithm::local_search, 50000, 0},
      {3, drift::Algorithm::linear, 50000, 100},
  };
  const apitest::Instance in = long_clauses(4);
  for (const Case& c : cases) {
    const std::string context = std::to_string(c.threads) + " threads, " + std::to_string(c.flips) + " flips, " +
                                std::to_string(c.conflicts) + " conflicts";
    drift::Solver s;
    apitest::add_to(s, in);
    drift::Options options;
    options.threads = c.threads;
    options.algorithm = c.algorithm;
    options.flip_budget = c.flips;
    options.conflict_budget = c.conflicts;
    Watchdog watchdog;
    options.stop = watchdog.stop();
    const drift::Result r = s.solve(options);
    EXPECT_FALSE(watchdog.fired) << context;
    ASSERT_EQ(r.status, drift::Status::feasible) << context;
    int64_t cost;
    EXPECT_TRUE(apitest::satisfies(in, r.model, cost)) << context;
    EXPECT_EQ(cost, r.cost) << context;
  }
}

// Worker 0 has spent its flips while the complete search has conflicts to
// spend: the caller's stop is still looked at, and ends the solve.
TEST(Threads, StopEndsASolveWhoseFirstWorkerHasSpentItsBudget) {
  drift::Solver s = long_instance(5);
  drift::Options options;
  options.threads = 2;
  options.flip_budget = 1000;
  options.conflict_budget = uint64_t{1} << 50;
  std::atomic<int> polls{0};
  options.stop = [&] { return ++polls >= 300; };
  const drift::Result r = s.solve(options);
  EXPECT_GE(polls.load(), 300);
  EXPECT_EQ(r.status, drift::Status::feasible);
}

}  // namespace
