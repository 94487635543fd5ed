// Option objects: defaults as a solver sees them, command-line parsing with
// its range errors, and help lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Solver.h"
#include "utils/Options.h"

using namespace Kestrel;

namespace {

Option* findOption(const char* name) {
  vec<Option*>& options = Option::getOptionList();
  for (int i = 0; i < options.size(); i++)
    if (std::strcmp(options[i]->name, name) == 0) return options[i];
  return nullptr;
}

}  // namespace

TEST(Options, FreshSolverHasTheDefaults) {
  Solver s;
  EXPECT_EQ(s.K, 0.8);
  EXPECT_EQ(s.R, 1.4);
  EXPECT_EQ(s.sizeLBDQueue, 50);
  EXPECT_EQ(s.sizeTrailQueue, 5000);
  EXPECT_EQ(s.firstReduceDB, 2000);
  EXPECT_EQ(s.nbclausesbeforereduce, 2000);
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
  EXPECT_TRUE(s.threeTiers);
  EXPECT_EQ(s.tier1Glue, 2u);
  EXPECT_EQ(s.tier2Glue, 6u);
  EXPECT_FALSE(s.vivifying);
  EXPECT_EQ(s.vivifyEffort, 0.1);
  EXPECT_FALSE(s.stableMode);  // the search starts focused
  EXPECT_EQ(Option::getOptionList().size(), 41);
  EXPECT_STREQ(Option::getOptionList()[0]->name, "K");
}

TEST(Options, ParsingAndRangeErrors) {
  Option* luby = findOption("luby");
  Option* K = findOption("K");
  Option* freq = findOption("rnd-freq");
  Option* ccmin = findOption("ccmin-mode");
  ASSERT_TRUE(luby && K && freq && ccmin);

  EXPECT_TRUE(luby->parse("-luby"));
  EXPECT_TRUE(static_cast<BoolOption&>(*luby));
  EXPECT_TRUE(luby->parse("-no-luby"));
  EXPECT_FALSE(static_cast<BoolOption&>(*luby));
  EXPECT_FALSE(luby->parse("-nol"));
  EXPECT_FALSE(luby->parse("-lubyx"));
  EXPECT_FALSE(luby->parse("luby"));

  EXPECT_TRUE(freq->parse("-rnd-freq=1"));  // inclusive end
  EXPECT_EQ(static_cast<double>(static_cast<DoubleOption&>(*freq)), 1.0);
  EXPECT_TRUE(freq->parse("-rnd-freq=0"));
  EXPECT_TRUE(ccmin->parse("-ccmin-mode=1"));
  EXPECT_EQ(static_cast<int32_t>(static_cast<IntOption&>(*ccmin)), 1);
  EXPECT_FALSE(ccmin->parse("-ccmin-mode"));
  EXPECT_FALSE(ccmin->parse("-ccmin-mode=x"));
  EXPECT_FALSE(K->parse("-Kx=0.5"));

  // Out of range: OptionError with the error line, and the value unchanged.
  const struct {
    Option* option;
    const char* arg;
    const char* message;
  } outOfRange[] = {
      {K, "-K=1", "ERROR! value <1> is too large for option \"K\"."},
      {K, "-K=0", "ERROR! value <0> is too small for option \"K\"."},
      {ccmin, "-ccmin-mode=3", "ERROR! value <3> is too large for option \"ccmin-mode\"."},
      {ccmin, "-ccmin-mode=-1", "ERROR! value <-1> is too small for option \"ccmin-mode\"."},
  };
  for (const auto& c : outOfRange) {
    std::string message;
    try {
      c.option->parse(c.arg);
    } catch (const OptionError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.arg;
  }
  EXPECT_EQ(static_cast<int32_t>(static_cast<IntOption&>(*ccmin)), 1);

  // A solver built after parsing takes the new values; restore the defaults.
  ASSERT_TRUE(ccmin->parse("-ccmin-mode=0"));
  {
    Solver s;
    EXPECT_EQ(s.ccmin_mode, 0);
  }
  ASSERT_TRUE(ccmin->parse("-ccmin-mode=2"));
  ASSERT_TRUE(freq->parse("-rnd-freq=0"));
}

TEST(Options, HelpLines) {
  struct Case {
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {"luby", "  -luby, -no-luby                         (default: off)\n"},
      {"szLBDQueue", "  -szLBDQueue   = <int32>  [  10 .. imax] (default: 50)\n"},
      {"ccmin-mode", "  -ccmin-mode   = <int32>  [   0 ..    2] (default: 2)\n"},
      {"K", "  -K            = <double> (   0 ..    1) (default: 0.8)\n"},
      {"rnd-freq", "  -rnd-freq     = <double> [   0 ..    1] (default: 0)\n"},
  };
  for (const Case& c : cases) {
    Option* o = findOption(c.name);
    ASSERT_NE(o, nullptr) << c.name;
    testing::internal::CaptureStderr();
    o->help(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  testing::internal::CaptureStderr();
  findOption("adapt")->help(true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  -adapt, -no-adapt                       (default: off)\n"
            "\n        Adapt dynamically stategies after 100000 conflicts\n\n");
}
