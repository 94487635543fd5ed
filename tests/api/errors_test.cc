// Bad calls: each gets an Error with a clear message and leaves the Solver
// as it was; bad files give the reader's message.
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api_support.h"

namespace {

// The call throws drift::Error whose message contains `part`.
template <class Call>
void expect_error(Call call, const std::string& part, const std::string& context) {
  try {
    call();
    // Reached only when the call returned normally. ADD_FAILURE doesn't return from the function,
    // so the remaining cases still run. An exception of another type isn't caught here and leaves
    // the helper.
    ADD_FAILURE() << context << ": no error";
  } catch (const drift::Error& e) {
    // A substring is enough, so a case can name just the telling part of the message; the full
    // text is printed on a mismatch.
    EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << context << ": " << e.what();
  }
}

// All the cases run on one Solver, so whatever a refused call left behind would add up and show in
// the counts and the solve at the end.
TEST(Errors, BadCallsThrowAndChangeNothing) {
  drift::Solver s;
  s.add_hard({1, 2});
  s.add_soft({-1}, 4);
  // Two halves make 2^63, one more than the largest sum allowed. With the weight 4 already there,
  // the first half still fits (2^62 + 4) and the second goes over.
  const uint64_t half = uint64_t{1} << 62;
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  // The lambdas hold `s` and `half` by reference and do nothing until the loop below calls them.
  // Each builds its own Options, so a bad setting can't reach the next case.
  const std::vector<Case> cases = {
      {"literal 0 in a hard clause", [&] { s.add_hard({1, 0, 2}); }, "literal 0"},
      {"literal 0 in a soft clause", [&] { s.add_soft({0}, 1); }, "literal 0"},
      {"INT32_MIN", [&] { s.add_hard({INT_MIN}); }, "-2147483648"},
      {"variable above the reader's limit", [&] { s.add_hard({INT_MAX}); }, "out of range"},
      {"weight 0", [&] { s.add_soft({1}, 0); }, "weight 0"},
      {"weight above 2^63-1", [&] { s.add_soft({1}, uint64_t{1} << 63); }, "out of range"},
      {"weight sum above 2^63-1", [&] { s.add_soft({2}, half); s.add_soft({2}, half); }, "sum"},
      {"unknown soft number", [&] { s.set_weight(7, 1); }, "no soft clause number 7"},
      {"new weight 0", [&] { s.set_weight(0, 0); }, "weight 0"},
      {"assumption 0", [&] { s.assume(0); }, "literal 0"},
      {"assumption INT32_MIN", [&] { s.assume(INT_MIN); }, "-2147483648"},
      {"seed 0", [&] { drift::Options o; o.seed = 0; s.solve(o); }, "seed 0"},
      {"negative time limit", [&] { drift::Options o; o.time_limit = -1; s.solve(o); }, "time limit"},
      {"no threads", [&] { drift::Options o; o.threads = 0; s.solve(o); }, "thread count 0 out of range 1..64"},
      {"too many threads", [&] { drift::Options o; o.threads = 65; s.solve(o); }, "thread count 65"},
      {"time limit NaN", [&] { drift::Options o; o.time_limit = 0.0 / 0.0; s.solve(o); }, "time limit"},
      {"conflict budget with the local search alone",
       [&] {
         drift::Options o;
         o.algorithm = drift::Algorithm::local_search;
         o.conflict_budget = 100;
         s.solve(o);
       },
       "conflict budget with the local search alone"},
      {"unknown tunable", [&] { drift::Options o; o.tunables["no_such_tunable"] = 1; s.solve(o); },
       "unknown tunable \"no_such_tunable\""},
      {"tunable out of range", [&] { drift::Options o; o.tunables["max_share"] = 1000; s.solve(o); },
       "tunable \"max_share\" takes a whole number from 1 to 999"},
      {"tunable not whole", [&] { drift::Options o; o.tunables["first_conflicts"] = 2.5; s.solve(o); },
       "tunable \"first_conflicts\""},
      {"unknown Kestrel option", [&] { drift::Options o; o.tunables["kestrel.bogus"] = 1; s.solve(o); },
       "unknown Kestrel option \"bogus\""},
      {"Kestrel option out of range", [&] { drift::Options o; o.tunables["kestrel.K"] = 2; s.solve(o); },
       "Kestrel option \"K\" takes a number in (0, 1)"},
      {"unknown search parameter", [&] { drift::Options o; o.tunables["search.bogus"] = 1; s.solve(o); },
       "unknown tunable \"search.bogus\""},
      {"search parameter out of range", [&] { drift::Options o; o.tunables["search.walk_prob"] = 1.5; s.solve(o); },
       "tunable \"search.walk_prob\" takes a number from 0 to 1"},
      {"search parameter not whole", [&] { drift::Options o; o.tunables["search.sample_size"] = 2.5; s.solve(o); },
       "tunable \"search.sample_size\" takes a whole number from 1 to 1000000"},
      {"unknown core setting", [&] { drift::Options o; o.tunables["core.bogus"] = 1; s.solve(o); },
       "unknown tunable \"core.bogus\""},
      {"core setting out of range", [&] { drift::Options o; o.tunables["core.trim_conflicts"] = 0; s.solve(o); },
       "tunable \"core.trim_conflicts\" takes a whole number from 1 to 2147483647"},
      {"unknown correction-set setting", [&] { drift::Options o; o.tunables["bls.bogus"] = 1; s.solve(o); },
       "unknown tunable \"bls.bogus\""},
      {"correction-set setting out of range",
       [&] { drift::Options o; o.tunables["bls.requested_mcs"] = 0; s.solve(o); },
       "tunable \"bls.requested_mcs\" takes a whole number from 1 to 1000000"},
      {"linear-search setting out of range",
       [&] { drift::Options o; o.tunables["lsu.min_scaled_weight_percent"] = 200; s.solve(o); },
       "tunable \"lsu.min_scaled_weight_percent\" takes a whole number from 0 to 100"},
      {"unknown incremental setting", [&] { drift::Options o; o.tunables["incremental.bogus"] = 1; s.solve(o); },
       "unknown tunable \"incremental.bogus\""},
      {"incremental setting out of range",
       [&] { drift::Options o; o.tunables["incremental.max_proofs"] = -1; s.solve(o); },
       "tunable \"incremental.max_proofs\" takes a whole number from 0 to 1048576"},
      {"first worker flag not 0 or 1", [&] { drift::Options o; o.tunables["first_worker_improves"] = 2; s.solve(o); },
       "tunable \"first_worker_improves\" takes a whole number from 0 to 1"},
      {"missing file", [&] { s.read("/nonexistent/x.wcnf"); }, "/nonexistent/x.wcnf: No such file or directory"},
  };
  // The order matters little except for the sum case, whose first add_soft is accepted and gives
  // soft clause number 1; number 7 is unknown before and after it.
  for (const Case& c : cases) expect_error(c.call, c.message, c.name);
  // Only the first of the two halves went in; everything else was refused.
  EXPECT_EQ(s.num_hard(), 1);
  // These are (-1) of weight 4 and (2) of weight 2^62.
  EXPECT_EQ(s.num_soft(), 2);
  // The variables of refused clauses don't count either: INT_MAX was tried in a hard clause, yet
  // the highest is still 2.
  EXPECT_EQ(s.num_vars(), 2);
  const drift::Result r = s.solve();
  EXPECT_EQ(r.status, drift::Status::optimum);
  EXPECT_EQ(r.cost, 0);  // x1 false, x2 true
}

TEST(Errors, TunablesWithinRangeAreTaken) {
  // Tiny budgets of the SAT side still reach the optimum of a small instance:
  // x1..x3 pairwise exclusive, each wanted true at cost 2, 3, 5.
  drift::Solver s;
  // At most one of the three can be true, so the cost is 10 less the weight of the one chosen: 8
  // for x1, 7 for x2, 5 for x3.
  s.add_hard({-1, -2});
  s.add_hard({-1, -3});
  s.add_hard({-2, -3});
  s.add_soft({1}, 2);
  s.add_soft({2}, 3);
  s.add_soft({3}, 5);
  drift::Options o;
  o.tunables = {{"first_conflicts", 1},  {"max_propagations_per_call", 1}, {"repair_conflicts", 1},
                {"max_share", 999},      {"kestrel.ccmin-mode", 0},           {"kestrel.luby", 1},
                {"kestrel.rnd-freq", 0.5}, {"search.walk_prob", 0.5}, {"search.sample_size", 1},
                {"core.trim_rounds", 0},   {"lsu.max_bound_encoding_bytes", 0}};
  const drift::Result r = s.solve(o);
  EXPECT_EQ(r.status, drift::Status::optimum);
  EXPECT_EQ(r.cost, 5);  // x3 true
  // The correction-set search with one set per search still gets there.
  drift::Options c;
  // A fresh Options, so none of the tunables above are set for this solve of the same clauses.
  c.algorithm = drift::Algorithm::correction_sets;
  c.tunables = {{"bls.requested_mcs", 1}, {"bls.partition_ratio", 0}, {"core.max_literals", 0}};
  const drift::Result rc = s.solve(c);
  EXPECT_EQ(rc.status, drift::Status::optimum);
  EXPECT_EQ(rc.cost, 5);
}

TEST(Errors, MalformedFilesGiveTheReadersMessageAndAddNothing) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"p wcnf 2 1 10\n10 1 2\n", ":2: clause not terminated by 0"},
      {"p wcnf 2 1 10\n10 1 3 0\n", ":2: variable 3 out of range 1..2"},
      {"p wcnf 2 1 10\nx 1 0\n", ":2: weight is not an integer"},
      {"h 1 0\n9223372036854775807 1 0\n1 2 0\n", ":3: sum of soft weights overflows 64 bits"},
  };
  for (const Case& c : cases) {
    // An array, not a pointer to a literal, because mkstemp writes the chosen name over the X's.
    // It is set anew for each case, since the X's must be there again.
    char name[] = "/tmp/drift-api-bad-XXXXXX";
    const int fd = mkstemp(name);
    std::FILE* f = fdopen(fd, "wb");
    std::fputs(c.text, f);
    // Closing flushes the text to disk before the read and also closes `fd`, which the stream took
    // over.
    std::fclose(f);
    drift::Solver s;
    // One clause from before the read, to tell "adds nothing" from "clears everything". The last
    // file has a good hard clause ahead of its bad line, so num_hard() of 0 shows that the lines
    // already read are dropped too.
    s.add_soft({1}, 2);
    expect_error([&] { s.read(name); }, std::string(name) + c.message, c.text);
    EXPECT_EQ(s.num_soft(), 1) << c.text;
    EXPECT_EQ(s.num_hard(), 0) << c.text;
    std::remove(name);
  }
}

// A solve's memory grows with its largest variable: one far above the
// literals is refused before anything is allocated (shown under an
// address-space limit, which the sanitizers' reservations do not fit in),
// keeping the assumptions; a caller who means it raises the limit.
// Exits 0 when each far variable is refused and the kept assumptions
// solve under a raised limit.
[[noreturn]] void solve_far_variables() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // 300 MiB for the whole process, as both the soft and the hard limit. It stays in force until
  // the process ends, so this function must run in a process of its own.
  const rlimit bound{300 << 20, 300 << 20};
  setrlimit(RLIMIT_AS, &bound);
#endif
  bool right = true;
  // From near the top of the int range down to 600000, which is not far above the limit: with two
  // variables used, 599998 are unused against 524288 allowed.
  for (int far : {2147483631, 10000000, 600000}) {
    drift::Solver s;
    s.add_hard({1, far});
    try {
      s.solve();
      right = false;
    } catch (const drift::Error& e) {
      const std::string expected =
          "variable " + std::to_string(far) + " leaves more than 524288 variables unused (2 literals;";
      // rfind from position 0 finds the text only at the very start, so this is a prefix test.
      // With &= an earlier failure stays recorded.
      right &= std::string(e.what()).rfind(expected, 0) == 0;
    }
  }
  drift::Solver s;
  s.add_hard({1, 2});
  s.assume(-1);
  // Here the far variable comes from an assumption alone; the clauses use only 1 and 2.
  s.assume(800000);
  try {
    s.solve();
    right = false;
  } catch (const drift::Error&) {
  }
  drift::Options wide;
  // 2^20 is 1048576, enough for the roughly 800000 variables left unused.
  wide.max_unused_variables = uint64_t{1} << 20;
  const drift::Result kept = s.solve(wide);  // under the refused solve's assumptions
  // Neither assumption is given again, so both literals are checked in the model: the hard clause
  // alone would also allow x1 true, and says nothing of 800000.
  right &= kept.status == drift::Status::optimum && kept.model.literal(1) == -1 && kept.model.literal(800000) == 800000;
  // Ends the process at once without exit handlers or destructors; the exit code is the only thing
  // handed to the test.
  std::_Exit(right ? 0 : 1);
}

TEST(Errors, FarVariablesAreRefusedBeforeTheyCostMemory) {
  // EXPECT_EXIT runs the call in a child process, which keeps the memory limit and the exit away
  // from the other tests. The empty pattern accepts whatever the child prints.
  EXPECT_EXIT(solve_far_variables(), testing::ExitedWithCode(0), "");
}

// result() can be read on a const Solver that has never solved. The cost is -1 then, because 0 is
// a real cost.
TEST(Errors, ReadResultBeforeASolve) {
  const drift::Solver s;
  EXPECT_EQ(s.result().status, drift::Status::unknown);
  EXPECT_EQ(s.result().cost, -1);
  EXPECT_EQ(s.result().model.num_vars(), 0);
}

}  // namespace
