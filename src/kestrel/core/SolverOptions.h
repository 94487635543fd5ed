// The tunables of one Solver: a plain struct of values, filled with the
// defaults of the option table, and the table itself (category, name,
// description, default, range and the member each entry sets), from which the
// command line is parsed and the help lines are written.
#pragma once

#include <cstdint>
#include <string>

#include "utils/Options.h"

namespace Kestrel {

struct SolverOptions {
  double K;
  double R;
  int32_t szLBDQueue;
  int32_t szTrailQueue;
  int32_t firstReduceDB;
  int32_t incReduceDB;
  int32_t specialIncReduceDB;
  int32_t minLBDFrozenClause;
  bool tierkeep;
  int32_t co;
  int32_t minSizeMinimizingClause;
  int32_t minLBDMinimizingClause;
  bool bumpReasons;
  int32_t bumpReasonsSize;
  double varDecay;
  double maxVarDecay;
  double claDecay;
  double rndFreq;
  double rndSeed;
  int32_t ccminMode;
  int32_t phaseSaving;
  bool rndInit;
  double gcFrac;
  bool gr;
  bool luby;
  double rinc;
  int32_t lubyFactor;
  int32_t phaseRestart;
  bool fixPhasRest;
  bool adapt;
  bool forceunsat;
  bool stable;
  int32_t modeInit;
  double modeGrowth;
  int32_t stableRestart;
  bool target;
  bool rephase;
  int32_t rephaseInt;
  bool walk;
  double walkEffort;
  bool tiers;
  int32_t tier1;
  bool vivify;
  double vivifyEffort;
  int32_t tier2;
  bool chrono;
  int32_t chronoLevels;
  bool subsume;
  bool elim;
  bool probe;
  int32_t inprocessInt;
  double inprocessEffort;
  int32_t elimOcc;
  int32_t elimSize;

  // Every member at its table default.
  SolverOptions();
};

// One entry of the option table; exactly one of the member pointers is set.
struct SolverOptionSpec {
  const char* category;
  const char* name;
  const char* description;
  bool SolverOptions::*boolMember;
  int32_t SolverOptions::*intMember;
  double SolverOptions::*doubleMember;
  double defaultValue;
  IntRange intRange;
  DoubleRange doubleRange;

  // True when `arg` is this option's command-line form and the value was stored
  // in `options`. A value outside the range throws OptionError.
  bool parse(const char* arg, SolverOptions& options) const;
  // The help line, showing the value in `options` as the default.
  void help(const SolverOptions& options, bool verbose) const;
};

// The option table, in the order of the help text.
struct SolverOptionTable {
  const SolverOptionSpec* entries;
  int size;
  const SolverOptionSpec* begin() const { return entries; }
  const SolverOptionSpec* end() const { return entries + size; }
  // The entry of that name, or nullptr.
  const SolverOptionSpec* find(const char* name) const;
};
SolverOptionTable solverOptionTable();

// Parses `arg` with the first entry that accepts it; false if none does.
bool parseSolverOption(const char* arg, SolverOptions& options);
// Sets the option `name` to `value` (a bool option takes 0 or 1, an int
// option a whole number). False, with the reason in `error`, for an unknown
// name or a value outside the range; nothing changes then.
bool setSolverOption(SolverOptions& options, const std::string& name, double value, std::string& error);
// The help lines of every option, with the values in `options` as defaults.
void printSolverOptionHelp(const SolverOptions& options, bool verbose);

}  // namespace Kestrel
