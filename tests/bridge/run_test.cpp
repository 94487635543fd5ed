// Runs as objects: answers against brute force, runs one after the other
// and at the same time, stops, the incremental settings (start,
// lower_bound, implied clauses) and limits, clauses handed over directly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "instance_builder.h"
#include "run.h"
#include "run_instances.h"

namespace {

using runtest::Clause;
using runtest::Instance;
using runtest::random_instance;


// Base settings for runs that are expected to end with a proof. Tests override single fields
// afterwards: RequestStopFromAnotherThread, for one, sets wall_time_limit back to 0.
RunSettings hybrid(RunAlgorithm algorithm) {
  RunSettings s;
  s.algorithm = algorithm;
  s.improvement_period = 2000;
  s.wall_time_limit = 60;  // a run that cannot prove fails the test rather than hanging
  return s;
}

// Feeds the instance through its text form with the "p wcnf" header. The Run is local and gone
// before the return, so callbacks in the settings may refer to locals of the caller.
RunOutcome solve(const Instance& in, RunSettings settings) {
  Run run(std::move(settings));
  const std::string text = in.text();
  EXPECT_TRUE(run.read_text(text.data(), text.size(), "test.wcnf"));
  return run.solve();
}

// The outcome is right for the instance: a proof where `proves`.
void expect_right(const Instance& in, const RunOutcome& o, bool proves) {
  // Tries all 2^nvars assignments, 16384 for 14 variables. Instances from pigeons(), with 156
  // variables or more, cannot be checked this way.
  const long long opt = in.optimum();
  if (opt < 0) {
    // With no model to find, a run that is not expected to prove can only report that it found
    // nothing.
    EXPECT_EQ(o.verdict, proves ? RunVerdict::unsatisfiable : RunVerdict::unknown);
    EXPECT_TRUE(o.best.empty());
    return;
  }
  // Variables count from 1, so the vector has a slot 0 that no literal uses. The size is asserted
  // because cost() indexes by variable; a failure leaves this helper only, not the calling test.
  ASSERT_EQ(o.best.size(), static_cast<std::size_t>(in.nvars) + 1);
  // cost() returns -1 when a hard clause is false, so an assignment that breaks one cannot match a
  // reported cost of 0 or more.
  EXPECT_EQ(in.cost(o.best), o.cost) << "the cost is not the cost of the assignment";
  if (proves) {
    EXPECT_EQ(o.verdict, RunVerdict::optimum);
    EXPECT_EQ(o.cost, opt);
  } else {
    EXPECT_GE(o.cost, opt);
    EXPECT_TRUE(o.verdict == RunVerdict::satisfiable || o.verdict == RunVerdict::optimum);
  }
}

// The algorithms from which the tests expect proofs. Local search is run separately, mostly with
// `proves` false.
const RunAlgorithm hybrids[] = {RunAlgorithm::linear, RunAlgorithm::correction_sets};

TEST(Run, RunsOneAfterTheOtherProveTheOptimum) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    // Seeds 3 and 6 get 70 hard clauses on 12 variables, the others 30. Seed 6 also drops the
    // planted model, so its hard clauses may have no model at all; expect_right settles by
    // enumeration which case holds.
    const Instance in = random_instance(seed, 12, seed % 3 == 0 ? 70 : 30, 25, seed == 6);
    for (RunAlgorithm algorithm : hybrids) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", algorithm " << static_cast<int>(algorithm));
      expect_right(in, solve(in, hybrid(algorithm)), true);
    }
    RunSettings alone;
    alone.algorithm = RunAlgorithm::local_search;
    alone.flip_limit = 20000;
    expect_right(in, solve(in, alone), false);
  }
}

TEST(Run, TwoRunsAtTheSameTime) {
  // The instances differ, so that state shared by mistake between the runs would show as a cost or
  // an assignment that does not fit.
  const Instance a = random_instance(11, 14, 40, 40), b = random_instance(12, 14, 50, 40);
  const RunAlgorithm L = RunAlgorithm::linear, C = RunAlgorithm::correction_sets;
  const RunAlgorithm pairs[][2] = {{L, C}, {L, L}, {C, C}, {RunAlgorithm::local_search, L}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(testing::Message() << "algorithms " << static_cast<int>(pair[0]) << ", "
                                    << static_cast<int>(pair[1]));
    // Each thread writes its own outcome and its own cost list, and the test reads them only after
    // both joins, so no lock is needed.
    RunOutcome oa, ob;
    std::vector<long long> costs_a, costs_b;
    RunSettings sa = hybrid(pair[0]), sb = hybrid(pair[1]);
    // Local search is given a flip budget because no proof is expected to end it. It stands only
    // first in a pair: as the second entry it would need the same line for sb, and the check of ob
    // below demands a proof.
    if (pair[0] == RunAlgorithm::local_search) sa.flip_limit = 50000;
    sa.on_improvement = [&](long long cost, const char*) { costs_a.push_back(cost); };
    sb.on_improvement = [&](long long cost, const char*) { costs_b.push_back(cost); };
    std::thread ta([&] { oa = solve(a, sa); });
    std::thread tb([&] { ob = solve(b, sb); });
    ta.join();
    tb.join();
    expect_right(a, oa, pair[0] != RunAlgorithm::local_search);
    expect_right(b, ob, true);
    // Every improvement was reported, the last one being the answer.
    ASSERT_FALSE(costs_a.empty());
    ASSERT_FALSE(costs_b.empty());
    EXPECT_EQ(costs_a.back(), oa.cost);
    EXPECT_EQ(costs_b.back(), ob.cost);
  }
}

TEST(Run, TheSameSeedRepeatsTheRun) {
  const Instance in = random_instance(21, 14, 20, 40);
  std::vector<std::vector<long long>> seen;
  // The same seed twice on purpose. The whole sequence of improvement costs is compared, not just
  // the last one.
  for (unsigned seed : {5u, 5u}) {
    RunSettings s;
    s.algorithm = RunAlgorithm::local_search;
    s.seed = seed;
    // A budget in flips, not in time, so that the speed of the machine does not decide where the
    // run ends.
    s.flip_limit = 5000;
    std::vector<long long> costs;
    s.on_improvement = [&](long long cost, const char*) { costs.push_back(cost); };
    solve(in, s);
    seen.push_back(costs);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

// Clauses handed over directly run the same search as the same clauses as
// text in the header-less form: the same improvements, each with the same
// values, and the same outcome for the same seed and budgets.
TEST(Run, ClausesHandedOverRunAsTheirText) {
  struct Improvement {
    long long cost;
    std::vector<char> values;
    // Needed by the comparison of the two `seen` vectors below, which goes element by element.
    bool operator==(const Improvement& o) const { return cost == o.cost && values == o.values; }
  };
  Instance weighted = random_instance(41, 16, 40, 60), unweighted = random_instance(42, 16, 50, 50);
  // All soft clauses that can be false get weight 7, so the costs of this instance are multiples
  // of 7.
  for (Clause& c : unweighted.clauses)
    if (c.weight > 0) c.weight = 7;
  // A tautology, a repeated literal and an empty soft clause.
  for (Instance* in : {&weighted, &unweighted}) {
    // True whatever variable 2 is, so its weight 3 is never paid, not even in the instance with
    // equal weights.
    in->clauses.push_back({3, {2, -2, 5}});
    in->clauses.push_back({0, {4, 4, -6}});
    // No assignment satisfies an empty clause, so every cost includes these 7.
    in->clauses.push_back({7, {}});
  }
  for (const Instance* in : {&weighted, &unweighted}) {
    for (RunAlgorithm algorithm : {RunAlgorithm::local_search, RunAlgorithm::linear, RunAlgorithm::correction_sets}) {
      SCOPED_TRACE(testing::Message() << (in == &weighted ? "weighted" : "unweighted") << ", algorithm "
                                      << static_cast<int>(algorithm));
      std::vector<Improvement> seen[2];
      RunOutcome outcome[2];
      // Pass 0 reads text, pass 1 hands the clauses over; `direct` is also the index into seen and
      // outcome.
      for (int direct = 0; direct < 2; ++direct) {
        RunSettings s;
        s.algorithm = algorithm;
        s.seed = 9;
        s.improvement_period = 500;
        s.flip_limit = 20000;
        // Like flips, conflicts are counted steps, so both passes use up their budget at the same
        // point of the search.
        s.conflict_limit = algorithm == RunAlgorithm::local_search ? 0 : 2000;
        s.on_improvement = [&seen, direct, in](long long cost, const char* values) {
          // Copies slots 1 to nvars, as the callback gets only a pointer; slot 0 belongs to no
          // variable.
          seen[direct].push_back({cost, std::vector<char>(values + 1, values + in->nvars + 1)});
        };
        ::Run run(s);
        if (direct == 1) {
          ASSERT_TRUE(run.read_clauses([in](InstanceBuilder& builder) {
            for (const Clause& c : in->clauses)
              if (!builder.add_clause(c.lits.data(), c.lits.size(), c.weight == 0, c.weight)) return;
          }));
        } else {
          std::string text;
          for (const Clause& c : in->clauses) {
            // The form without a header marks hard clauses with "h" instead of a top weight: {4,
            // 4, -6} becomes "h 4 4 -6 0" and the empty soft clause "7 0".
            text += c.weight == 0 ? std::string("h") : std::to_string(c.weight);
            for (int l : c.lits) text += " " + std::to_string(l);
            text += " 0\n";
          }
          ASSERT_TRUE(run.read_text(text.data(), text.size(), "instance"));
        }
        outcome[direct] = run.solve();
      }
      // Without this, two runs that found nothing would pass as equal.
      ASSERT_FALSE(seen[0].empty());
      EXPECT_TRUE(seen[0] == seen[1]);
      EXPECT_EQ(outcome[0].verdict, outcome[1].verdict);
      EXPECT_EQ(outcome[0].cost, outcome[1].cost);
      EXPECT_EQ(outcome[0].best, outcome[1].best);
      EXPECT_EQ(outcome[0].variables, outcome[1].variables);
      // Recomputed from the clauses as written here, so a tautology or repeated literal handled
      // wrongly on both paths would still show.
      EXPECT_EQ(in->cost(outcome[1].best), outcome[1].cost);
    }
  }
}

// A stop during the hand-over ends the reading: the run is left unread.
TEST(Run, StopWhileClausesAreHandedOver) {
  RunSettings s;
  s.algorithm = RunAlgorithm::local_search;
  ::Run run(s);
  long long handed = 0;
  EXPECT_FALSE(run.read_clauses([&](InstanceBuilder& builder) {
    const int unit = 1;
    // The loop ends only when add_clause returns false, and `handed` counts the accepted clauses.
    // The stop comes after clause 5001 is accepted; the builder may take more until its next poll,
    // hence the bound below.
    for (; builder.add_clause(&unit, 1, false, 1); ++handed)
      if (handed == 5000) run.request_stop();
  }));
  EXPECT_LE(handed, 5000 + InstanceBuilder::clauses_per_poll);
  EXPECT_TRUE(run.outcome().stopped_while_reading);
  EXPECT_EQ(run.outcome().verdict, RunVerdict::unknown);
  EXPECT_TRUE(run.solve().best.empty());
}

// Pigeons into fewer holes: hard clauses that a SAT solver refutes only
// after a very long search, and that the local search never satisfies.
Instance pigeons(int holes) {
  Instance in;
  const int pigeons = holes + 1;
  in.nvars = pigeons * holes;
  // Variable for pigeon p in hole h, both from 0. The + 1 avoids 0, which is no literal: with 13
  // holes x(0, 0) is 1, x(1, 0) is 14 and x(13, 12) is 182, which equals nvars.
  auto x = [&](int p, int h) { return p * holes + h + 1; };
  for (int p = 0; p < pigeons; ++p) {
    std::vector<int> some;
    for (int h = 0; h < holes; ++h) some.push_back(x(p, h));
    in.clauses.push_back({0, some});
  }
  // No two pigeons share a hole. With one pigeon more than holes, this contradicts the clauses
  // above that give every pigeon a hole.
  for (int h = 0; h < holes; ++h)
    for (int p = 0; p < pigeons; ++p)
      for (int q = p + 1; q < pigeons; ++q) in.clauses.push_back({0, {-x(p, h), -x(q, h)}});
  for (int v = 1; v <= in.nvars; ++v) in.clauses.push_back({1, {-v}});
  return in;
}

TEST(Run, StopsSoonInsideALongSatCall) {
  const Instance in = pigeons(13);
  for (RunAlgorithm algorithm : hybrids) {
    RunSettings s;
    s.algorithm = algorithm;
    s.improvement_period = 100;  // the SAT side gets to work at once
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::atomic<long long> asked{0};
    Clock::time_point said_stop{};
    s.stop = [&] {
      ++asked;
      if (Clock::now() - start < std::chrono::milliseconds(500)) return false;
      // Keeps the time of the first true answer only, since the run may ask again while it winds
      // down.
      if (said_stop == Clock::time_point{}) said_stop = Clock::now();
      return true;
    };
    const RunOutcome o = solve(in, s);
    // If stop never answered true, said_stop is still the epoch of the clock, and the delay comes
    // out far too large for the check below.
    const double late = std::chrono::duration<double>(Clock::now() - said_stop).count();
    EXPECT_EQ(o.verdict, RunVerdict::unknown);
    EXPECT_GT(asked.load(), 10);
    // Well below one SAT call of the run (seconds here), even on a loaded machine.
    EXPECT_LT(late, 0.25) << "algorithm " << static_cast<int>(algorithm);
  }
}

TEST(Run, LimitsEndTheRun) {
  // There is no model, so a run that got to its end would say unsatisfiable; unknown shows that
  // the limit cut it short. Each case sets one limit and leaves the others at 0.
  const Instance in = pigeons(12);
  struct Case {
    const char* name;
    RunAlgorithm algorithm;
    double wall_time_limit;
    uint64_t flip_limit, conflict_limit;
  };
  const Case cases[] = {
      {"wall time", RunAlgorithm::linear, 0.3, 0, 0},
      {"flips", RunAlgorithm::local_search, 0, 3000, 0},
      {"conflicts", RunAlgorithm::correction_sets, 0, 0, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSettings s;
    s.algorithm = c.algorithm;
    s.improvement_period = 100;
    s.wall_time_limit = c.wall_time_limit;
    s.flip_limit = c.flip_limit;
    s.conflict_limit = c.conflict_limit;
    ::Run run(s);
    const std::string text = in.text();
    ASSERT_TRUE(run.read_text(text.data(), text.size(), "pigeons.wcnf"));
    EXPECT_EQ(run.solve().verdict, RunVerdict::unknown);
    char* printed = nullptr;
    std::size_t size = 0;
    std::FILE* stats = open_memstream(&printed, &size);
    run.print_statistics(stats);
    // The buffer and its size are valid only after a flush or close, so the stream is closed
    // before the text is copied. The buffer then belongs to the caller, who must free it.
    std::fclose(stats);
    const std::string block(printed, size);
    std::free(printed);
    // The flip limit is exact.
    if (c.flip_limit > 0) {
      // The tabs make the match a whole cell, so that 13000 or 30001 would not pass for 3000.
      EXPECT_NE(block.find("\t3000\t|"), std::string::npos) << block;
    }
  }
}

TEST(Run, RequestStopFromAnotherThread) {
  const Instance in = pigeons(12);
  RunSettings s = hybrid(RunAlgorithm::linear);
  // Takes away the 60 seconds of hybrid(), so that the request has to end the run.
  s.wall_time_limit = 0;
  ::Run run(s);
  const std::string text = in.text();
  ASSERT_TRUE(run.read_text(text.data(), text.size(), "pigeons.wcnf"));
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.request_stop();
  });
  // EXPECT, not ASSERT: an early return would destroy a thread that is still joinable, which
  // terminates the program.
  EXPECT_EQ(run.solve().verdict, RunVerdict::unknown);
  stopper.join();
}

TEST(Run, StartAndLowerBound) {
  const Instance in = random_instance(31, 12, 30, 30);
  unsigned at = 0;
  const long long opt = in.optimum(&at);
  // An optimum of 0 would equal the bound in the "no bound" case, and -1 would mean that there is
  // no assignment to start from.
  ASSERT_GT(opt, 0);
  std::vector<char> optimal(in.nvars + 1, 0);
  // Moves bit v - 1 to slot v: a mask of 5 sets variables 1 and 3.
  for (int v = 1; v <= in.nvars; ++v) optimal[v] = (at >> (v - 1)) & 1u;
  struct Case {
    const char* name;
    bool start;
    long long lower_bound;
    unsigned long long flip_limit;
    RunVerdict verdict;
  };
  const Case cases[] = {
      // The given start is the first best at once; the bound makes it proved.
      {"optimal start and the optimum as the bound", true, opt, 1, RunVerdict::optimum},
      {"optimal start, no bound", true, 0, 1, RunVerdict::satisfiable},
      // A bound below the optimum proves nothing.
      {"optimal start, a bound below", true, opt - 1, 1, RunVerdict::satisfiable},
      // The local search alone reaches the bound and stops there.
      {"the bound alone", false, opt, 0, RunVerdict::optimum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSettings s;
    s.algorithm = RunAlgorithm::local_search;
    if (c.start) s.start = optimal;
    s.lower_bound = c.lower_bound;
    s.flip_limit = c.flip_limit;
    s.wall_time_limit = 60;
    const RunOutcome o = solve(in, s);
    EXPECT_EQ(o.verdict, c.verdict);
    EXPECT_EQ(o.cost, opt);
    if (c.start) {
      // Compares the assignment itself, because another one could have the same cost.
      EXPECT_EQ(o.best, optimal);
    }
  }
}

TEST(Run, ImpliedClausesCarryOverToTheNextRun) {
  int carried = 0;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // Hard clauses near the threshold, so that the solver learns.
    const Instance first = random_instance(100 + seed, 16, 64, 20);
    RunSettings s = hybrid(RunAlgorithm::linear);
    const RunOutcome o1 = solve(first, s);
    expect_right(first, o1, true);
    for (const std::vector<int>& clause : o1.implied) {
      ASSERT_FALSE(clause.empty());
      // Implied clauses may use only variables of the instance, as the next run reads them by the
      // same numbering.
      for (int l : clause) ASSERT_TRUE(l != 0 && std::abs(l) <= first.nvars);
      EXPECT_TRUE(first.hard_clauses_imply(clause));
    }
    carried += static_cast<int>(o1.implied.size());
    RunSettings again = hybrid(RunAlgorithm::correction_sets);
    again.implied = o1.implied;
    expect_right(first, solve(first, again), true);  // the same optimum
    // The same hard clauses with other soft clauses, and one more hard clause.
    Instance second = random_instance(200 + seed, 16, 0, 25);
    // The implied clauses stay valid only because all hard clauses of `first` are kept. Adding one
    // can only remove models, while leaving one out could admit a model that breaks an implied
    // clause.
    for (const Clause& c : first.clauses)
      if (c.weight == 0) second.clauses.push_back(c);
    second.clauses.push_back({0, {1, -2, 3}});
    for (RunAlgorithm algorithm : hybrids) {
      RunSettings s2 = hybrid(algorithm);
      s2.implied = o1.implied;
      expect_right(second, solve(second, s2), true);
    }
  }
  // Summed over all seeds, since a single run may learn nothing worth handing on; a total of 0
  // would leave the checks above without a clause to test.
  EXPECT_GT(carried, 0) << "no run handed on a clause";
}

TEST(Run, ImpliedClausesReachTheSatSide) {
  // Unsatisfiable hard clauses imply every clause; given x1 and not x1 the
  // SAT side refutes them at once, where it would search for minutes.
  const Instance in = pigeons(12);
  for (RunAlgorithm algorithm : hybrids) {
    RunSettings s = hybrid(algorithm);
    // {0, 5} contains 0, which is no literal, and 1000000 lies beyond the 156 variables.
    s.implied = {{1}, {-1}, {0, 5}, {1000000}};  // the last two are no clauses over the instance: left out
    EXPECT_EQ(solve(in, s).verdict, RunVerdict::unsatisfiable);
  }
}

TEST(Run, BadInputAndSecondCalls) {
  ::Run run(RunSettings{});
  const std::string bad = "p wcnf 2 1 10\n10 1 3 0\n";
  EXPECT_FALSE(run.read_text(bad.data(), bad.size(), "bad.wcnf"));
  EXPECT_EQ(run.outcome().verdict, RunVerdict::input_error);
  EXPECT_NE(run.outcome().error.find("bad.wcnf:2:"), std::string::npos) << run.outcome().error;
  EXPECT_EQ(run.solve().verdict, RunVerdict::input_error);

  ::Run missing(RunSettings{});
  EXPECT_FALSE(missing.read_file("/nonexistent/instance.wcnf"));
  EXPECT_EQ(missing.outcome().verdict, RunVerdict::input_error);
  EXPECT_TRUE(missing.outcome().cannot_open);

  const Instance in = random_instance(41, 8, 10, 10);
  RunSettings s = hybrid(RunAlgorithm::linear);
  ::Run twice(s);
  const std::string text = in.text();
  ASSERT_TRUE(twice.read_text(text.data(), text.size(), "x.wcnf"));
  // A copy, while `again` is a reference: two references could name the same object and would then
  // always compare equal.
  const RunOutcome first = twice.solve();
  const RunOutcome& again = twice.solve();  // a second call returns the same outcome
  EXPECT_EQ(again.verdict, first.verdict);
  EXPECT_EQ(again.cost, first.cost);
}

TEST(Run, UnsatisfiableHardClauses) {
  Instance in;
  in.nvars = 2;
  // Each hard clause rules out one of the four assignments of two variables, {1, 2} the one with
  // both false, so none is left.
  in.clauses = {{0, {1, 2}}, {0, {-1, 2}}, {0, {1, -2}}, {0, {-1, -2}}, {3, {1}}};
  for (RunAlgorithm algorithm : hybrids) expect_right(in, solve(in, hybrid(algorithm)), true);
  Instance empty_hard;
  empty_hard.nvars = 1;
  empty_hard.clauses = {{0, {}}, {1, {1}}};
  RunSettings alone;
  alone.algorithm = RunAlgorithm::local_search;
  // Checked directly, as expect_right without a proof would demand unknown. An empty hard clause
  // is already a refutation, so even local search can report it.
  EXPECT_EQ(solve(empty_hard, alone).verdict, RunVerdict::unsatisfiable);
}

}  // namespace
