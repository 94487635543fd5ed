// Solvers in several threads at once, and the stop callback. The
// ThreadSanitizer build (-DDRIFT_TSAN=ON) runs these tests.
#include <atomic>
#include <thread>

#include "api_support.h"

namespace {

// Random Max-3-SAT with every clause soft: the local search alone never
// proves its best, so only a stop ends its solve.
drift::Solver long_instance(unsigned seed) {
  drift::Solver s;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> var(1, 150), sign(0, 1);
  for (int i = 0; i < 700; ++i) {
    std::vector<int> c;
    for (int k = 0; k < 3; ++k) c.push_back(sign(rng) ? var(rng) : -var(rng));
    s.add_soft(c, 1 + i % 3);
  }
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

}  // namespace
