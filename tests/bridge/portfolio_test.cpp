// Runs on several threads: the workers' answers against brute force (proofs
// of the optimum and of unsatisfiable hard clauses), the run's improvements
// told in order and each the cost of its assignment, stops from another
// thread, the local search alone on several workers, the run's status lines,
// the seeds of the workers, and a run on one thread being its one worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "portfolio.h"
#include "run_instances.h"

namespace {

using runtest::Instance;
using runtest::random_instance;

// Soft random 3-clauses, far too many to prove optimal soon.
Instance hard_to_prove(int nvars) {
  Instance in = random_instance(99, nvars, 0, 0);
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> var(1, nvars), bit(0, 1);
  for (int i = 0; i < 10 * nvars; ++i)
    in.clauses.push_back({1, {bit(gen) ? var(gen) : -var(gen), bit(gen) ? var(gen) : -var(gen),
                              bit(gen) ? var(gen) : -var(gen)}});
  return in;
}

struct Solved {
  RunOutcome outcome;
  std::vector<long long> improvements;  // as the run told them
  bool each_is_its_cost = true;         // every told cost was the cost of the told values
};

Solved solve(const Instance& in, RunSettings s, int threads) {
  Solved solved;
  s.on_improvement = [&](long long cost, const char* values) {
    solved.improvements.push_back(cost);
    solved.each_is_its_cost &= in.cost(std::vector<char>(values, values + in.nvars + 1)) == cost;
  };
  ::Run run(s, threads);
  const std::string text = in.text();
  EXPECT_TRUE(run.read_text(text.data(), text.size(), "test.wcnf"));
  solved.outcome = run.solve();
  return solved;
}

void expect_told_in_order(const Solved& s) {
  EXPECT_TRUE(s.each_is_its_cost);
  for (std::size_t i = 1; i < s.improvements.size(); ++i) EXPECT_LT(s.improvements[i], s.improvements[i - 1]);
  if (!s.outcome.best.empty()) {
    ASSERT_FALSE(s.improvements.empty());
    EXPECT_EQ(s.improvements.back(), s.outcome.cost);
  }
}

TEST(ThreadedRun, ProofsAgainstBruteForce) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const Instance in = random_instance(seed, 12, seed % 3 == 0 ? 70 : 30, 25, seed == 6);
    const long long opt = in.optimum();
    for (RunAlgorithm algorithm : {RunAlgorithm::linear, RunAlgorithm::correction_sets}) {
      for (int threads : {2, 4}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", algorithm " << static_cast<int>(algorithm)
                                        << ", " << threads << " threads");
        RunSettings s;
        s.algorithm = algorithm;
        s.improvement_period = 2000;
        s.wall_time_limit = 60;  // a run that cannot prove fails rather than hangs
        const Solved solved = solve(in, s, threads);
        expect_told_in_order(solved);
        const RunOutcome& o = solved.outcome;
        if (opt < 0) {
          EXPECT_EQ(o.verdict, RunVerdict::unsatisfiable);
          EXPECT_TRUE(o.best.empty());
          continue;
        }
        ASSERT_EQ(o.best.size(), static_cast<std::size_t>(in.nvars) + 1);
        EXPECT_EQ(in.cost(o.best), o.cost);
        EXPECT_EQ(o.verdict, RunVerdict::optimum);
        EXPECT_EQ(o.cost, opt);
      }
    }
  }
}

TEST(ThreadedRun, StopFromAnotherThreadEndsEveryWorker) {
  const Instance in = hard_to_prove(150);
  for (RunAlgorithm algorithm : {RunAlgorithm::linear, RunAlgorithm::local_search}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    RunSettings s;
    s.algorithm = algorithm;
    s.improvement_period = 2000;
    Solved solved;
    s.on_improvement = [&](long long cost, const char*) { solved.improvements.push_back(cost); };
    ::Run run(s, 4);
    const std::string text = in.text();
    ASSERT_TRUE(run.read_text(text.data(), text.size(), "hard.wcnf"));
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      run.request_stop();
    });
    solved.outcome = run.solve();  // returns only once every worker has stopped
    stopper.join();
    const RunOutcome& o = solved.outcome;
    EXPECT_TRUE(o.verdict == RunVerdict::satisfiable || o.verdict == RunVerdict::unknown);
    if (!o.best.empty()) {
      EXPECT_EQ(in.cost(o.best), o.cost);
    }
    expect_told_in_order(solved);
  }
}

TEST(ThreadedRun, LocalSearchAloneOnSeveralWorkers) {
  const Instance in = random_instance(41, 12, 20, 30);
  RunSettings s;
  s.algorithm = RunAlgorithm::local_search;
  s.flip_limit = 20000;  // per worker
  const Solved solved = solve(in, s, 3);
  expect_told_in_order(solved);
  ASSERT_FALSE(solved.outcome.best.empty());
  EXPECT_EQ(in.cost(solved.outcome.best), solved.outcome.cost);
  EXPECT_GE(solved.outcome.cost, in.optimum());
}

// The whole text written to `f`.
std::string text_of(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

// Two threaded runs at once, each printing to its own stream: each stream
// gets its own run's status lines at the period (the work of all its
// workers), a time line after each "o" line, and no trace line.
TEST(ThreadedRun, StatusLinesGoToTheRunsOwnStream) {
  const Instance in = hard_to_prove(150);
  const std::string text = in.text();
  std::FILE* streams[2] = {std::tmpfile(), std::tmpfile()};
  ASSERT_TRUE(streams[0] != nullptr && streams[1] != nullptr);
  auto solve_into = [&](std::FILE* out, RunAlgorithm algorithm) {
    RunSettings s;
    s.algorithm = algorithm;
    s.progress = out;
    s.progress_period = 0.1;
    s.wall_time_limit = 0.75;
    ::Run run(s, 3);
    if (run.read_text(text.data(), text.size(), "hard.wcnf")) run.solve();
  };
  std::thread other(solve_into, streams[1], RunAlgorithm::local_search);
  solve_into(streams[0], RunAlgorithm::linear);
  other.join();
  for (int k = 0; k < 2; ++k) {
    const std::string out = text_of(streams[k]);
    std::fclose(streams[k]);
    SCOPED_TRACE(out);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(out.substr(at, end - at));
    int status_lines = 0, o_lines = 0;
    double most_conflicts = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].compare(0, 2, "o ") == 0) {
        ++o_lines;
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1].compare(0, 7 + lines[i].size() - 2, "c best " + lines[i].substr(2)), 0) << lines[i + 1];
      }
      double elapsed = 0, flips = 0, conflicts = 0;
      long long bound = 0;
      char best[32];
      if (std::sscanf(lines[i].c_str(), "c progress %lf s: best cost %31[^,], lower bound %lld, %lf flips/s, %lf conflicts/s",
                      &elapsed, best, &bound, &flips, &conflicts) != 5)
        continue;
      ++status_lines;
      EXPECT_GT(flips, 0) << lines[i];  // the local searches always flip
      if (conflicts > most_conflicts) most_conflicts = conflicts;
    }
    EXPECT_GT(o_lines, 0);
    EXPECT_GE(status_lines, 3);
    EXPECT_LE(status_lines, 8);
    // The complete search's worker of the linear run counts its conflicts.
    EXPECT_EQ(most_conflicts > 0, k == 0);
    EXPECT_EQ(out.find("c complete step"), std::string::npos);
  }
}

// The "o" lines, "c worker" lines and "c # worker" lines of `text`.
std::vector<std::string> telling_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    if (line.compare(0, 2, "o ") == 0 || line.compare(0, 9, "c worker ") == 0 || line.compare(0, 11, "c # worker ") == 0)
      lines.push_back(line);
  }
  return lines;
}

// A run on one thread is its worker on the calling thread: the same
// improvements, answer and statistics, and no worker named; with two
// threads each worker is named, in the progress and in the statistics.
TEST(ThreadedRun, OneThreadIsTheWorkerItself) {
  const Instance in = random_instance(17, 30, 40, 60);
  const std::string text = in.text();
  for (RunAlgorithm algorithm : {RunAlgorithm::linear, RunAlgorithm::local_search}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    RunSettings s;
    s.algorithm = algorithm;
    s.flip_limit = 30000;
    s.conflict_limit = 2000;
    auto output_of = [&](auto& run, std::FILE* out, RunOutcome& outcome) {
      EXPECT_TRUE(run.read_text(text.data(), text.size(), "test.wcnf"));
      outcome = run.solve();
      run.print_statistics(out);
      return text_of(out);
    };
    std::FILE* out[3] = {std::tmpfile(), std::tmpfile(), std::tmpfile()};
    ASSERT_TRUE(out[0] != nullptr && out[1] != nullptr && out[2] != nullptr);
    RunOutcome outcome[3];
    std::string printed[3];
    {
      s.progress = out[0];
      Worker worker(s);
      printed[0] = output_of(worker, out[0], outcome[0]);
      s.progress = out[1];
      ::Run one(s, 1);
      printed[1] = output_of(one, out[1], outcome[1]);
      s.progress = out[2];
      ::Run two(s, 2);
      printed[2] = output_of(two, out[2], outcome[2]);
    }
    for (std::FILE* f : out) std::fclose(f);
    EXPECT_EQ(telling_lines(printed[1]), telling_lines(printed[0]));
    EXPECT_EQ(outcome[1].verdict, outcome[0].verdict);
    EXPECT_EQ(outcome[1].cost, outcome[0].cost);
    EXPECT_EQ(outcome[1].best, outcome[0].best);
    EXPECT_EQ(printed[1].find("worker"), std::string::npos);
    for (const char* named : {"c worker 0: ", "c worker 1: ", "c # worker 0\n", "c # worker 1\n"})
      EXPECT_NE(printed[2].find(named), std::string::npos) << named;
    ASSERT_FALSE(outcome[2].best.empty());
    EXPECT_EQ(in.cost(outcome[2].best), outcome[2].cost);
  }
}

TEST(ThreadedRun, WorkersHaveTheirOwnSeeds) {
  for (unsigned seed : {1u, 7u, 4294967295u}) {
    std::set<unsigned> seeds;
    for (int k = 0; k < max_threads; ++k) seeds.insert(worker_seed(seed, k));
    EXPECT_EQ(seeds.size(), static_cast<std::size_t>(max_threads));
    EXPECT_EQ(seeds.count(0u), 0u);
    EXPECT_EQ(worker_seed(seed, 0), seed);
  }
}

}  // namespace
