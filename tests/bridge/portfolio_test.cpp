// Runs on several threads: the workers' answers against brute force (proofs
// of the optimum and of unsatisfiable hard clauses), the run's improvements
// told in order and each the cost of its assignment, stops from another
// thread, the local search alone on several workers, the run's status lines,
// the seeds of the workers, a run of one worker being that worker, and a
// hybrid's portfolio on one thread repeating itself.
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
      // One thread: the portfolio of workers in turns.
      for (int threads : {1, 2, 4}) {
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

// A run of one worker on one thread (the local search alone, or a hybrid
// of portfolio_workers 1) is its worker on the calling thread: the same
// improvements, answer and statistics, and no worker named; a hybrid on one
// thread by default names each worker in the statistics, any run on two
// threads in the progress and in the statistics.
TEST(ThreadedRun, OneWorkerIsTheWorkerItself) {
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
    std::FILE* out[4] = {std::tmpfile(), std::tmpfile(), std::tmpfile(), std::tmpfile()};
    ASSERT_TRUE(out[0] != nullptr && out[1] != nullptr && out[2] != nullptr && out[3] != nullptr);
    RunOutcome outcome[4];
    std::string printed[4];
    {
      RunSettings one = s;
      one.tunables.portfolio_workers = 1;
      one.progress = out[0];
      Worker worker(one);
      printed[0] = output_of(worker, out[0], outcome[0]);
      one.progress = out[1];
      ::Run alone(one, 1);
      printed[1] = output_of(alone, out[1], outcome[1]);
      s.progress = out[2];
      ::Run two(s, 2);
      printed[2] = output_of(two, out[2], outcome[2]);
      s.progress = out[3];
      ::Run portfolio(s, 1);
      printed[3] = output_of(portfolio, out[3], outcome[3]);
    }
    for (std::FILE* f : out) std::fclose(f);
    EXPECT_EQ(telling_lines(printed[1]), telling_lines(printed[0]));
    EXPECT_EQ(outcome[1].verdict, outcome[0].verdict);
    EXPECT_EQ(outcome[1].cost, outcome[0].cost);
    EXPECT_EQ(outcome[1].best, outcome[0].best);
    EXPECT_EQ(printed[1].find("worker"), std::string::npos);
    for (const char* named : {"c worker 0: ", "c worker 1: ", "c # worker 0\n", "c # worker 1\n"})
      EXPECT_NE(printed[2].find(named), std::string::npos) << named;
    const bool hybrid = algorithm != RunAlgorithm::local_search;
    // The local search alone stays one worker on one thread.
    EXPECT_EQ(printed[3].find("c # workers in turns on one thread: worker 0: ") != std::string::npos, hybrid);
    EXPECT_EQ(printed[3].find("c worker 0: "), std::string::npos);
    if (!hybrid) {
      EXPECT_EQ(telling_lines(printed[3]), telling_lines(printed[0]));
    }
    for (int k : {2, 3}) {
      ASSERT_FALSE(outcome[k].best.empty());
      EXPECT_EQ(in.cost(outcome[k].best), outcome[k].cost);
    }
  }
}

// The lines of `text` that no clock decides: all but the time lines after
// the "o" lines, the status lines and the statistics' times.
std::vector<std::string> untimed_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    const bool timed = line.compare(0, 7, "c best ") == 0 || line.compare(0, 11, "c progress ") == 0 ||
                       (line.compare(0, 4, "c # ") == 0 && line.compare(0, 11, "c # worker ") != 0) ||
                       (line.compare(0, 2, "c ") == 0 && line.find('\t') != std::string::npos);
    if (timed) continue;
    lines.push_back(line);
  }
  return lines;
}

// A hybrid on one thread takes its workers in turns counted in work: the
// same instance and seed give the same lines (the timed ones aside) and the
// same answer, whatever the turn's length; every worker takes turns, and
// with the local-search workers' flip limit spent the run ends.
TEST(ThreadedRun, OneThreadPortfolioRepeats) {
  const unsigned long long flip_limit = 60000;
  const Instance in = hard_to_prove(120);
  const std::string text = in.text();
  for (RunAlgorithm algorithm : {RunAlgorithm::linear, RunAlgorithm::correction_sets}) {
    for (uint64_t turn : {uint64_t(3000), uint64_t(400000)}) {
      SCOPED_TRACE(testing::Message() << "algorithm " << static_cast<int>(algorithm) << ", turns of " << turn);
      std::string printed[2];
      RunOutcome outcome[2];
      std::vector<long long> improvements[2];
      for (int k = 0; k < 2; ++k) {
        std::FILE* out = std::tmpfile();
        ASSERT_TRUE(out != nullptr);
        RunSettings s;
        s.algorithm = algorithm;
        s.seed = 5;
        s.flip_limit = flip_limit;  // per local-search worker
        s.improvement_period = 2000;
        s.tunables.portfolio_turn_work = turn;
        s.progress = out;
        s.on_improvement = [&improvements, k](long long cost, const char*) { improvements[k].push_back(cost); };
        {
          ::Run run(s, 1);
          ASSERT_TRUE(run.read_text(text.data(), text.size(), "hard.wcnf"));
          outcome[k] = run.solve();
          run.print_statistics(out);
        }
        printed[k] = text_of(out);
        std::fclose(out);
      }
      EXPECT_EQ(untimed_lines(printed[1]), untimed_lines(printed[0]));
      EXPECT_EQ(improvements[1], improvements[0]);
      EXPECT_EQ(outcome[1].best, outcome[0].best);
      EXPECT_EQ(outcome[1].verdict, outcome[0].verdict);
      ASSERT_FALSE(outcome[0].best.empty());
      EXPECT_EQ(in.cost(outcome[0].best), outcome[0].cost);
      EXPECT_EQ(improvements[0].back(), outcome[0].cost);
      for (std::size_t i = 1; i < improvements[0].size(); ++i) EXPECT_LT(improvements[0][i], improvements[0][i - 1]);
      const int workers = static_cast<int>(BridgeTunables().portfolio_workers);
      for (int w = 0; w < workers; ++w) {
        const std::string named = " worker " + std::to_string(w) + ": ";
        const std::size_t at = printed[0].find(named);
        ASSERT_NE(at, std::string::npos) << named;
        unsigned long long flips = 0, turns = 0;
        ASSERT_EQ(std::sscanf(printed[0].c_str() + at + named.size(), "%llu flips in %llu turns", &flips, &turns), 2);
        EXPECT_GT(turns, 1u) << named;
        // A local-search worker has spent its flip limit.
        if (w > 0) {
          EXPECT_EQ(flips, flip_limit) << named;
        }
      }
    }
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
