// The C++ API against enumeration on random small instances (each algorithm
// that proves, clauses added one by one and read from a file), assumptions,
// the improvement callback, and the constant parts of a result.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>

#include "api_support.h"

namespace {

using apitest::Instance;

// Writes the instance as old-style WCNF, where a hard clause is one whose weight equals top. Hard
// clauses hold weight 0 here and add nothing to the sum, so top ends one above all soft weights
// together and no soft clause can be taken for a hard one: soft weights 3 and 5 give top 9. A
// clause without literals becomes just its weight and the closing 0.
std::string wcnf_text(const Instance& in) {
  uint64_t top = 1;
  for (const auto& c : in.clauses) top += c.weight;
  std::string text = "c random instance\np wcnf " + std::to_string(in.nvars) + " " +
                     std::to_string(in.clauses.size()) + " " + std::to_string(top) + "\n";
  for (const auto& c : in.clauses) {
    text += std::to_string(c.weight == 0 ? top : c.weight);
    for (int l : c.lits) text += " " + std::to_string(l);
    text += " 0\n";
  }
  return text;
}

// Holds a file with the given text for as long as the object lives; the destructor deletes it, so
// whatever reads the path must do so within the object's scope.
struct TempPath {
  std::string path;
  explicit TempPath(const std::string& text) {
    // mkstemp overwrites the X's in place, so this must be a writable array, and path can be taken
    // from it only after the call.
    char name[] = "/tmp/drift-api-test-XXXXXX";
    const int fd = mkstemp(name);
    path = name;
    std::FILE* f = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    // Flushes the text and closes fd too, so a reader that opens the path afterwards sees the
    // whole file.
    std::fclose(f);
  }
  ~TempPath() { std::remove(path.c_str()); }
};

TEST(Solver, RandomInstancesAgainstEnumeration) {
  std::mt19937 rng(17);
  const drift::Algorithm algorithms[] = {drift::Algorithm::linear, drift::Algorithm::correction_sets};
  for (int round = 0; round < 240; ++round) {
    const int nvars = 1 + round % 10;
    const Instance in = apitest::random_instance(rng, nvars, 1 + (round * 7) % 25, round % 3 == 0 ? 1 : 40);
    drift::Options options;
    options.algorithm = algorithms[round % 2];
    options.seed = 1 + round;
    options.threads = round % 5 == 4 ? 4 : 1;  // a threaded run now and then
    drift::Solver s;
    if (round % 4 == 3) {
      // Through a file, as the programs read it.
      TempPath file(wcnf_text(in));
      s.read(file.path);
    } else {
      apitest::add_to(s, in);
    }
    const drift::Result r = s.solve(options);
    apitest::expect_optimal(in, r, "round " + std::to_string(round));
    EXPECT_EQ(s.result().cost, r.cost);
  }
}

// The core-guided search boosted into a linear search after one conflict
// and polishing its models, on instances large enough for cores and
// totalizers (a quarter of the rounds reach the linear phase): every proof
// still carries the optimum.
TEST(Solver, BoostedAndPolishedCoreSearchAgainstEnumeration) {
  std::mt19937 rng(29);
  const drift::Algorithm algorithms[] = {drift::Algorithm::linear, drift::Algorithm::correction_sets};
  for (int round = 0; round < 60; ++round) {
    const int nvars = 10 + round % 5;
    const Instance in = apitest::random_instance(rng, nvars, 3 * nvars + round % 20, round % 3 == 0 ? 1 : 40);
    drift::Options options;
    options.algorithm = algorithms[round % 2];
    options.seed = 1 + round;
    options.tunables = {{"core.boost_conflicts", 1}, {"core.polish_work", round % 4 == 0 ? 0 : 1000}};
    drift::Solver s;
    apitest::add_to(s, in);
    apitest::expect_optimal(in, s.solve(options), "round " + std::to_string(round));
  }
}

// The linear search polishing its models and searching in strata of the
// weights, the correction-set search polishing its steps' models: every
// proof still carries the optimum.
TEST(Solver, PolishedAndStratifiedSatSideAgainstEnumeration) {
  std::mt19937 rng(31);
  const drift::Algorithm algorithms[] = {drift::Algorithm::linear, drift::Algorithm::correction_sets};
  for (int round = 0; round < 40; ++round) {
    const int nvars = 10 + round % 5;
    const Instance in = apitest::random_instance(rng, nvars, 3 * nvars + round % 20, round % 4 == 0 ? 1 : 40);
    drift::Options options;
    options.algorithm = algorithms[round % 2];
    options.seed = 1 + round;
    options.tunables = {{"lsu.polish_work", 1000}, {"bls.polish_work", 1000}, {"lsu.stratum_divisor", 1 + round % 3}};
    drift::Solver s;
    apitest::add_to(s, in);
    apitest::expect_optimal(in, s.solve(options), "round " + std::to_string(round));
  }
}

TEST(Solver, AssumptionsHoldForOneSolve) {
  std::mt19937 rng(5);
  for (int round = 0; round < 60; ++round) {
    Instance in = apitest::random_instance(rng, 8, 14, 9);
    drift::Solver s;
    apitest::add_to(s, in);
    std::uniform_int_distribution<int> var(1, 8), sign(0, 1);
    // One to three literals, drawn independently: they may repeat or contradict each other, and a
    // pair such as 4 and -4 leaves no model.
    for (int k = 0; k < 1 + round % 3; ++k) in.assumptions.push_back(sign(rng) ? var(rng) : -var(rng));
    for (int l : in.assumptions) s.assume(l);
    apitest::expect_optimal(in, s.solve(), "assumed, round " + std::to_string(round));
    // Only the test's own copy is cleared. The solver is told nothing, so the second solve matches
    // only if the first one used up its assumptions.
    in.assumptions.clear();
    apitest::expect_optimal(in, s.solve(), "assumptions dropped, round " + std::to_string(round));
  }
}

TEST(Solver, EdgeInstances) {
  struct Case {
    const char* name;
    Instance in;
    drift::Status status;
    int64_t cost;
  };
  // Each instance lists its variable count, its clauses as literals and weight (0 for hard), then
  // its assumptions. The last case uses 2^62 and 2^62 - 1, whose sum is exactly the largest
  // int64_t; the optimum satisfies the heavier clause and pays 2^62 - 1.
  const Case cases[] = {
      {"no clauses", {0, {}, {}}, drift::Status::optimum, 0},
      {"empty hard clause", {2, {{{1, 2}, 3}, {{}, 0}}, {}}, drift::Status::infeasible, -1},
      {"empty soft clauses cost their weight", {1, {{{}, 5}, {{}, 2}, {{1}, 1}}, {}}, drift::Status::optimum, 7},
      {"contradicting units", {1, {{{1}, 0}, {{-1}, 0}}, {}}, drift::Status::infeasible, -1},
      {"assumption against a unit", {1, {{{1}, 0}}, {-1}}, drift::Status::infeasible, -1},
      {"assumption of a variable in no clause", {0, {}, {-3}}, drift::Status::optimum, 0},
      {"largest weights", {2, {{{1}, 4611686018427387904ULL}, {{-1}, 4611686018427387903ULL}}, {}},
       drift::Status::optimum, 4611686018427387903LL},
  };
  for (const Case& c : cases) {
    drift::Solver s;
    apitest::add_to(s, c.in);
    for (int l : c.in.assumptions) s.assume(l);
    const drift::Result r = s.solve();
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.cost, c.cost) << c.name;
    if (c.status == drift::Status::optimum) {
      EXPECT_EQ(r.model.num_vars(), s.num_vars()) << c.name;
      // The model must also cover a variable known only from an assumption: after assuming -3 with
      // no clauses, literal(3) has to be -3.
      for (int l : c.in.assumptions) EXPECT_EQ(r.model.literal(l < 0 ? -l : l), l) << c.name;
    } else {
      EXPECT_EQ(r.model.num_vars(), 0) << c.name;
    }
  }
}

TEST(Solver, ImprovementsComeCheaperEachTimeAndEndAtTheResult) {
  std::mt19937 rng(23);
  for (int round = 0; round < 30; ++round) {
    const Instance in = apitest::random_instance(rng, 9, 30, 20);
    drift::Solver s;
    apitest::add_to(s, in);
    std::vector<int64_t> costs;
    drift::Options options;
    options.on_improvement = [&](int64_t cost, const drift::Assignment& model) {
      int64_t recomputed;
      EXPECT_TRUE(apitest::satisfies(in, model, recomputed));
      EXPECT_EQ(recomputed, cost);
      costs.push_back(cost);
    };
    const drift::Result r = s.solve(options);
    if (r.status == drift::Status::infeasible) {
      EXPECT_TRUE(costs.empty());
      continue;
    }
    // Stops the test here on an empty list, because costs.back() below needs an element.
    ASSERT_FALSE(costs.empty());
    for (std::size_t i = 1; i < costs.size(); ++i) EXPECT_LT(costs[i], costs[i - 1]);
    EXPECT_EQ(costs.back(), r.cost);
  }
}

TEST(Solver, CallbackExceptionsEndTheSolveAndReachTheCaller) {
  drift::Solver s;
  // The two units contradict each other, so every model costs something: 1 with variable 1 false,
  // 2 with it true.
  s.add_soft({1}, 1);
  s.add_soft({-1}, 2);
  drift::Options options;
  options.on_improvement = [](int64_t, const drift::Assignment&) { throw std::runtime_error("from the callback"); };
  EXPECT_THROW(s.solve(options), std::runtime_error);
  // The Solver stays usable.
  EXPECT_EQ(s.solve().cost, 1);
}

TEST(Solver, LimitsBeyondAnyRunAreNone) {
  for (double limit : {1e300, std::numeric_limits<double>::infinity(), 1e-9}) {
    drift::Solver s;
    // At least one of the two variables must be true, so the cheapest model sets variable 1 alone
    // and costs 3.
    s.add_hard({1, 2});
    s.add_soft({-1}, 3);
    s.add_soft({-2}, 5);
    drift::Options options;
    options.time_limit = limit;
    const drift::Result r = s.solve(options);
    if (limit > 1) {
      EXPECT_EQ(r.status, drift::Status::optimum) << limit;
      EXPECT_EQ(r.cost, 3) << limit;
    } else {
      EXPECT_NE(r.status, drift::Status::infeasible) << limit;  // a limit that is spent before the run starts
    }
  }
}

// A stop during the set-up of a big solve ends it there: the callback that
// says stop at its second call is not asked again, and the solve returns
// unknown without a search (in which the first assignment, as every one is
// feasible here, would be reported as an improvement).
TEST(Solver, StopDuringTheSetUpEndsTheSolve) {
  drift::Solver s;
  const int nvars = 100000;
  for (int i = 0; i < 300000; ++i) s.add_soft({1 + i % nvars, -(1 + (i * 7 + 3) % nvars)}, 1 + i % 3);
  for (int threads : {1, 2}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    int calls = 0, improvements = 0;
    drift::Options options;
    options.algorithm = drift::Algorithm::local_search;
    options.threads = threads;
    options.stop = [&calls] { return ++calls == 2; };
    options.on_improvement = [&improvements](int64_t, const drift::Assignment&) { ++improvements; };
    const drift::Result r = s.solve(options);
    EXPECT_EQ(r.status, drift::Status::unknown);
    EXPECT_EQ(r.cost, -1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(improvements, 0);
  }
  drift::Options budget;
  budget.algorithm = drift::Algorithm::local_search;
  budget.flip_budget = 1;
  EXPECT_GE(s.solve(budget).cost, 0) << "the Solver is whole after a stop";
}

TEST(Solver, PrintsOnlyWhenAsked) {
  const drift::Algorithm algorithms[] = {drift::Algorithm::local_search, drift::Algorithm::linear,
                                         drift::Algorithm::correction_sets};
  for (drift::Algorithm algorithm : algorithms) {
    for (bool print : {false, true}) {
      drift::Solver s;
      s.add_hard({1, 2});
      s.add_soft({-1}, 3);
      s.add_soft({-2}, 5);
      drift::Options options;
      options.algorithm = algorithm;
      options.flip_budget = 1000;
      options.print_progress = print;
      options.verbose = true;  // the trace lines too, when printing at all
      ::testing::internal::CaptureStdout();
      s.solve(options);
      const std::string out = ::testing::internal::GetCapturedStdout();
      if (!print) {
        EXPECT_EQ(out, "");
        continue;
      }
      EXPECT_NE(out.find("o 3\n"), std::string::npos) << out;
      // The SAT side's trace speaks too, so the silence above covers it.
      if (algorithm != drift::Algorithm::local_search) {
        EXPECT_NE(out.find("c initPelorus OK!\n"), std::string::npos) << out;
      }
    }
  }
}

TEST(Solver, NamesAndVersion) {
  EXPECT_STREQ(drift::to_string(drift::Status::optimum), "optimum");
  EXPECT_STREQ(drift::to_string(drift::Status::feasible), "feasible");
  EXPECT_STREQ(drift::to_string(drift::Status::infeasible), "infeasible");
  EXPECT_STREQ(drift::to_string(drift::Status::unknown), "unknown");
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
  EXPECT_EQ(std::string(drift::version()).rfind("drift ", 0), 0u);
  // Entry 0 is a placeholder, as variables count from 1: variable 1 is true and variable 2 false.
  // Hence both 0 and 3 are out of range below.
  const drift::Assignment a({0, 1, 0});
  EXPECT_EQ(a.literals(), (std::vector<int>{1, -2}));
  EXPECT_THROW(a.value(3), std::out_of_range);
  EXPECT_THROW(a.value(0), std::out_of_range);
}

}  // namespace
