// The option table: defaults as a solver sees them, command-line parsing
// into one solver's options with its range errors, and help lines.
#include <gtest/gtest.h>

#include <string>

#include "core/Solver.h"
#include "core/SolverOptions.h"

using namespace Kestrel;

namespace {

// Looks an option up by its bare name, without the leading dash, and returns a pointer to its
// table entry.
const SolverOptionSpec* findOption(const char* name) { return solverOptionTable().find(name); }

}  // namespace

// Pins the values a solver gets when it is built without options. Solver fields and options are
// named differently: "luby" sets luby_restart and "ccmin-mode" sets ccmin_mode. Some defaults are
// repeated in the help lines further down, so changing one means editing both tests.
TEST(Options, FreshSolverHasTheDefaults) {
  Solver s;
  // Exact equality works for the doubles because field and literal round the same decimal. A field
  // narrowed to float would fail here.
  EXPECT_EQ(s.K, 0.8);
  EXPECT_EQ(s.R, 1.4);
  EXPECT_EQ(s.sizeLBDQueue, 50);
  EXPECT_EQ(s.sizeTrailQueue, 5000);
  EXPECT_EQ(s.firstReduceDB, 2000);
  EXPECT_EQ(s.nbclausesbeforereduce, 2000);
  // The schedule test in test_solver.cc rests on this step and the 2000 above: reductions at
  // 1*2000, 2*2300, 3*2600 and 4*2900 conflicts give its 2000, 4600, 7800, 11600.
  EXPECT_EQ(s.incReduceDB, 300);
  EXPECT_EQ(s.specialIncReduceDB, 1000);
  EXPECT_EQ(s.lbLBDFrozenClause, 30u);
  EXPECT_FALSE(s.tierkeepStrategy);
  EXPECT_EQ(s.coLBDBound, 5u);
  EXPECT_EQ(s.var_decay, 0.8);
  EXPECT_EQ(s.max_var_decay, 0.95);
  EXPECT_EQ(s.clause_decay, 0.999);
  EXPECT_EQ(s.random_var_freq, 0);
  EXPECT_EQ(s.random_seed, 91648253);
  EXPECT_EQ(s.ccmin_mode, 2);
  EXPECT_EQ(s.phase_saving, 2);
  EXPECT_EQ(s.garbage_frac, 0.2);
  EXPECT_TRUE(s.glureduce);
  EXPECT_FALSE(s.luby_restart);
  EXPECT_EQ(s.restart_inc, 2u);
  EXPECT_EQ(s.luby_restart_factor, 100u);
  EXPECT_FALSE(s.adaptStrategies);  // the alternating modes take its place
  EXPECT_TRUE(s.forceUnsatOnNewDescent);
  EXPECT_EQ(s.incremental, 1);
  EXPECT_EQ(s.stats.size(), 24);
  EXPECT_TRUE(s.modeSwitching);
  EXPECT_EQ(s.modeLength, 1000);
  EXPECT_EQ(s.modeGrowth, 2);
  EXPECT_EQ(s.stableRestartUnit, 1024);
  EXPECT_TRUE(s.useTargetPhases);
  EXPECT_TRUE(s.rephasing);
  EXPECT_EQ(s.rephaseInterval, 1000);
  EXPECT_TRUE(s.bumpingReasons);
  EXPECT_EQ(s.bumpReasonsSize, 40);
  EXPECT_FALSE(s.walking);
  EXPECT_EQ(s.walkEffort, 0.5);
  EXPECT_TRUE(s.threeTiers);
  EXPECT_EQ(s.tier1Glue, 2u);
  EXPECT_EQ(s.tier2Glue, 6u);
  EXPECT_FALSE(s.vivifying);
  EXPECT_EQ(s.vivifyEffort, 0.1);
  EXPECT_TRUE(s.chronoBacktracking);
  EXPECT_EQ(s.chronoLevels, 100);
  EXPECT_FALSE(s.subsuming);
  EXPECT_FALSE(s.eliminating);
  EXPECT_FALSE(s.probing);
  EXPECT_EQ(s.inprocessInterval, 10000);
  EXPECT_EQ(s.elimOccLimit, 16);
  EXPECT_EQ(s.elimClauseLimit, 20);
  EXPECT_FALSE(s.stableMode);  // the search starts focused
  // Adding or removing an option changes this count, and the next check also fixes which entry
  // comes first.
  EXPECT_EQ(solverOptionTable().size, 54);
  EXPECT_STREQ(solverOptionTable().begin()->name, "K");
}

// Parsing has three outcomes: true when the argument is taken, false when it does not fit the
// option, and OptionError when the number is out of range. All steps share one options object, so
// later checks see what earlier ones stored.
TEST(Options, ParsingAndRangeErrors) {
  const SolverOptionSpec* luby = findOption("luby");
  const SolverOptionSpec* K = findOption("K");
  const SolverOptionSpec* freq = findOption("rnd-freq");
  const SolverOptionSpec* ccmin = findOption("ccmin-mode");
  ASSERT_TRUE(luby && K && freq && ccmin);
  SolverOptions o;

  EXPECT_TRUE(luby->parse("-luby", o));
  EXPECT_TRUE(o.luby);
  EXPECT_TRUE(luby->parse("-no-luby", o));
  EXPECT_FALSE(o.luby);
  // The whole argument has to match: a cut-off "-no-" prefix, trailing letters and a missing dash
  // are each refused without an exception.
  EXPECT_FALSE(luby->parse("-nol", o));
  EXPECT_FALSE(luby->parse("-lubyx", o));
  EXPECT_FALSE(luby->parse("luby", o));

  EXPECT_TRUE(freq->parse("-rnd-freq=1", o));  // inclusive end
  EXPECT_EQ(o.rndFreq, 1.0);
  EXPECT_TRUE(freq->parse("-rnd-freq=0", o));
  EXPECT_TRUE(ccmin->parse("-ccmin-mode=1", o));
  EXPECT_EQ(o.ccminMode, 1);
  // A numeric option needs "=" and a readable number; without them the result is false, not a
  // range error.
  EXPECT_FALSE(ccmin->parse("-ccmin-mode", o));
  EXPECT_FALSE(ccmin->parse("-ccmin-mode=x", o));
  EXPECT_FALSE(K->parse("-Kx=0.5", o));
  EXPECT_TRUE(parseSolverOption("-tier2=9", o));
  EXPECT_EQ(o.tier2, 9);
  EXPECT_FALSE(parseSolverOption("-no-such-option", o));

  // Out of range: OptionError with the error line, and the value unchanged.
  const struct {
    const SolverOptionSpec* option;
    const char* arg;
    const char* message;
  } outOfRange[] = {
      {K, "-K=1", "ERROR! value <1> is too large for option \"K\"."},
      {K, "-K=0", "ERROR! value <0> is too small for option \"K\"."},
      {ccmin, "-ccmin-mode=3", "ERROR! value <3> is too large for option \"ccmin-mode\"."},
      {ccmin, "-ccmin-mode=-1", "ERROR! value <-1> is too small for option \"ccmin-mode\"."},
  };
  for (const auto& c : outOfRange) {
    // Stays empty if nothing is thrown, so a value wrongly accepted fails the comparison below.
    std::string message;
    try {
      c.option->parse(c.arg, o);
    } catch (const OptionError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.arg;
  }
  // The 1 stored earlier differs from the default 2, so this catches both a stored bad value and a
  // reset to the default.
  EXPECT_EQ(o.ccminMode, 1);
  EXPECT_EQ(o.K, 0.8);
}

// Setting by name takes a double for every kind of option and reports failure through the return
// value and error text instead of throwing.
TEST(Options, SetByName) {
  const struct {
    const char* name;
    double value;
    const char* error;  // empty: taken
  } cases[] = {
      {"ccmin-mode", 1, ""},
      {"ccmin-mode", 3, "Kestrel option \"ccmin-mode\" takes a whole number from 0 to 2"},
      {"ccmin-mode", 1.5, "Kestrel option \"ccmin-mode\" takes a whole number from 0 to 2"},
      {"K", 0.5, ""},
      {"K", 1, "Kestrel option \"K\" takes a number in (0, 1)"},
      {"rnd-freq", 1, ""},
      {"luby", 1, ""},
      {"luby", 2, "Kestrel option \"luby\" takes 0 or 1"},
      {"no-such-option", 1, "unknown Kestrel option \"no-such-option\""},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so no accepted value leaks into the next comparison with the defaults.
    SolverOptions o;
    const SolverOptions defaults;
    std::string error;
    // The expected result follows from the error column: K = 0.5 has an empty text and must return
    // true, K = 1 has a message and must return false.
    EXPECT_EQ(setSolverOption(o, c.name, c.value, error), *c.error == '\0') << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    if (*c.error != '\0') {  // nothing changed
      EXPECT_EQ(o.ccminMode, defaults.ccminMode);
      EXPECT_EQ(o.K, defaults.K);
      EXPECT_EQ(o.luby, defaults.luby);
    }
  }
  SolverOptions o;
  std::string error;
  ASSERT_TRUE(setSolverOption(o, "luby", 1, error));
  ASSERT_TRUE(setSolverOption(o, "K", 0.5, error));
  EXPECT_TRUE(o.luby);
  EXPECT_EQ(o.K, 0.5);
}

TEST(Options, EachSolverHasItsOwn) {
  SolverOptions o;
  ASSERT_TRUE(parseSolverOption("-ccmin-mode=0", o));
  ASSERT_TRUE(parseSolverOption("-tierkeep", o));
  Solver tuned(o);
  // Built after tuned, yet it must show the defaults: parsed values live in the options object,
  // not in the shared table.
  Solver plain;
  EXPECT_EQ(tuned.ccmin_mode, 0);
  EXPECT_TRUE(tuned.tierkeepStrategy);
  EXPECT_EQ(plain.ccmin_mode, 2);
  EXPECT_FALSE(plain.tierkeepStrategy);
  // A copy starts from the options its original was built with.
  tuned.tierkeepStrategy = false;
  Solver copy(tuned);
  EXPECT_EQ(copy.ccmin_mode, 0);
  // True although the field was just cleared on tuned: a direct write to an option's field does
  // not carry over to a copy.
  EXPECT_TRUE(copy.tierkeepStrategy);
}

// Help goes to stderr and is compared byte for byte, padding included. Square brackets mark an
// inclusive end of the range and round ones an exclusive end, as with rnd-freq and K.
TEST(Options, HelpLines) {
  struct Case {
    const char* name;
    const char* line;
  };
  const SolverOptions defaults;
  const Case cases[] = {
      {"luby", "  -luby, -no-luby                         (default: off)\n"},
      {"szLBDQueue", "  -szLBDQueue   = <int32>  [  10 .. imax] (default: 50)\n"},
      {"ccmin-mode", "  -ccmin-mode   = <int32>  [   0 ..    2] (default: 2)\n"},
      {"K", "  -K            = <double> (   0 ..    1) (default: 0.8)\n"},
      {"rnd-freq", "  -rnd-freq     = <double> [   0 ..    1] (default: 0)\n"},
  };
  for (const Case& c : cases) {
    const SolverOptionSpec* o = findOption(c.name);
    ASSERT_NE(o, nullptr) << c.name;
    // Capture starts after the null check, because a failed ASSERT leaves the test at once and
    // would leave the capture open. Googletest allows one stderr capture at a time, so each is
    // closed before the next begins.
    testing::internal::CaptureStderr();
    o->help(defaults, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  testing::internal::CaptureStderr();
  // With true as the second argument, the description follows the option line, indented and set
  // between blank lines.
  findOption("adapt")->help(defaults, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  -adapt, -no-adapt                       (default: off)\n"
            "\n        Adapt dynamically stategies after 100000 conflicts\n\n");
}
