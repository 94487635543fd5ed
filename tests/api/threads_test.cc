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

TEST(Threads, TwoSolversAtOnce) {
  // One thread solves a long instance until the other has checked a
  // sequence of small ones against enumeration; then it stops the first.
  std::atomic<bool> done{false};
  drift::Result long_result;
  std::thread long_solve([&] {
    drift::Solver s = long_instance(2);
    drift::Options options;
    options.algorithm = drift::Algorithm::local_search;
    options.stop = [&] { return done.load(); };
    long_result = s.solve(options);
  });
  std::thread short_solves([&] {
    std::mt19937 rng(8);
    for (int round = 0; round < 40; ++round) {
      const apitest::Instance in = apitest::random_instance(rng, 8, 20, 7);
      drift::Solver s;
      apitest::add_to(s, in);
      drift::Options options;
      options.algorithm = round % 2 ? drift::Algorithm::linear : drift::Algorithm::correction_sets;
      apitest::expect_optimal(in, s.solve(options), "round " + std::to_string(round));
    }
    done = true;
  });
  short_solves.join();
  long_solve.join();
  EXPECT_NE(long_result.status, drift::Status::optimum);
  EXPECT_NE(long_result.status, drift::Status::infeasible);
}

}  // namespace
