// The option table of the Solver and the parsing and help built on it.
#include "core/SolverOptions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrel {

namespace {

// These strings only label the entries. Neither help() nor parse() below reads the category, so
// moving an option to another one changes no help line and no accepted argument. Entries of one
// category need not be adjacent either: luby-factor carries the reduce label in the middle of the
// core options.
const char* const catRestart = "CORE -- RESTART";
const char* const catReduce = "CORE -- REDUCE";
const char* const catMinimize = "CORE -- MINIMIZE";
const char* const catCore = "CORE";
const char* const catModes = "CORE -- MODES AND PHASES";
const char* const catInprocess = "CORE -- INPROCESSING";

// Fillers for the range slot that an entry's kind does not use. Parsing, setting and help each
// pick the range that goes with the non-null member pointer, so these values are never consulted
// for a decision.
constexpr IntRange noIntRange(INT32_MIN, INT32_MAX);
constexpr DoubleRange noDoubleRange(-HUGE_VAL, false, HUGE_VAL, false);

// The three builders fill the SolverOptionSpec fields by position, so their lists must follow the
// order of that struct's declaration. The one pointer left non-null also serves as the kind tag,
// as there is no separate type field. A bool default is kept as 1.0 or 0.0 so that all kinds share
// one defaultValue.
constexpr SolverOptionSpec boolOption(const char* category, const char* name, const char* description,
                                      bool SolverOptions::*member, bool value) {
  return {category, name, description, member, nullptr, nullptr, value ? 1.0 : 0.0, noIntRange, noDoubleRange};
}

// Widening the default to double loses nothing, since a double holds every 32-bit integer exactly;
// the constructor can cast it back to the same number.
constexpr SolverOptionSpec intOption(const char* category, const char* name, const char* description,
                                     int32_t SolverOptions::*member, int32_t value, IntRange range) {
  return {category, name, description, nullptr, member, nullptr, static_cast<double>(value), range, noDoubleRange};
}

// Here the default needs no conversion, and the integer range is the filler. The range passed in
// states for each bound, by the flag after it, whether the bound itself is allowed.
constexpr SolverOptionSpec doubleOption(const char* category, const char* name, const char* description,
                                        double SolverOptions::*member, double value, DoubleRange range) {
  return {category, name, description, nullptr, nullptr, member, value, noIntRange, range};
}

using O = SolverOptions;

// The single source for defaults, parsing, setting by name and help. A new option needs a member
// in SolverOptions and an entry here; without the entry the constructor leaves that member
// uninitialised. The order of entries is the order of the help lines and the order in which
// arguments are tried. Names must be unique, because a lookup stops at the first match. Keep each
// default inside its own range, as the constructor stores it without a range check. DoubleRange(0,
// false, 1, false) excludes both 0 and 1, while DoubleRange(0, true, 1, true) admits them.
constexpr SolverOptionSpec table[] = {
    doubleOption(catRestart, "K", "The constant used to force restart", &O::K, 0.8, DoubleRange(0, false, 1, false)),
    doubleOption(catRestart, "R", "The constant used to block restart", &O::R, 1.4, DoubleRange(1, false, 5, false)),
    intOption(catRestart, "szLBDQueue", "The size of moving average for LBD (restarts)", &O::szLBDQueue, 50,
              IntRange(10, INT32_MAX)),
    intOption(catRestart, "szTrailQueue", "The size of moving average for trail (block restarts)", &O::szTrailQueue,
              5000, IntRange(10, INT32_MAX)),
    intOption(catReduce, "firstReduceDB",
              "The number of conflicts before the first reduce DB (or the size of leernts if tierkeep is used)",
              &O::firstReduceDB, 2000, IntRange(0, INT32_MAX)),
    intOption(catReduce, "incReduceDB", "Increment for reduce DB", &O::incReduceDB, 300, IntRange(0, INT32_MAX)),
    intOption(catReduce, "specialIncReduceDB", "Special increment for reduce DB", &O::specialIncReduceDB, 1000,
              IntRange(0, INT32_MAX)),
    intOption(catReduce, "minLBDFrozenClause", "Protect clauses if their LBD decrease and is lower than (for one turn)",
              &O::minLBDFrozenClause, 30, IntRange(0, INT32_MAX)),
    boolOption(catReduce, "tierkeep",
               "Use Tierkeep strategy for LBD (keep all LBD<=co and remove half of firstreduceDB other learnt clauses",
               &O::tierkeep, false),
    intOption(catReduce, "co", "Tierkeep: all learnt clauses with LBD<=co are permanent", &O::co, 5,
              IntRange(2, INT32_MAX)),
    intOption(catMinimize, "minSizeMinimizingClause", "The min size required to minimize clause",
              &O::minSizeMinimizingClause, 30, IntRange(3, INT32_MAX)),
    intOption(catMinimize, "minLBDMinimizingClause", "The min LBD required to minimize clause",
              &O::minLBDMinimizingClause, 6, IntRange(3, INT32_MAX)),
    // Reason bumping, measured at 60 s against the search without it (with
    // the assumptions' levels counted as one in a clause's glue): PAR-2 0.85
    // on the SAT side's own problems, every unsatisfiable CNF faster, but
    // 1.28 on the CNF set from a satisfiable random 3-SAT that it loses.
    boolOption(catMinimize, "bump-reasons", "Bump the variables of the reasons of the learnt clause's literals too",
               &O::bumpReasons, true),
    intOption(catMinimize, "bump-reasons-size", "Reason bumping: the longest learnt clause whose reasons are bumped",
              &O::bumpReasonsSize, 40, IntRange(1, INT32_MAX)),
    doubleOption(catCore, "var-decay", "The variable activity decay factor (starting point)", &O::varDecay, 0.8,
                 DoubleRange(0, false, 1, false)),
    doubleOption(catCore, "max-var-decay", "The variable activity decay factor", &O::maxVarDecay, 0.95,
                 DoubleRange(0, false, 1, false)),
    doubleOption(catCore, "cla-decay", "The clause activity decay factor", &O::claDecay, 0.999,
                 DoubleRange(0, false, 1, false)),
    doubleOption(catCore, "rnd-freq", "The frequency with which the decision heuristic tries to choose a random variable",
                 &O::rndFreq, 0, DoubleRange(0, true, 1, true)),
    doubleOption(catCore, "rnd-seed", "Used by the random variable selection", &O::rndSeed, 91648253,
                 DoubleRange(0, false, HUGE_VAL, false)),
    intOption(catCore, "ccmin-mode", "Controls conflict clause minimization (0=none, 1=basic, 2=deep)", &O::ccminMode,
              2, IntRange(0, 2)),
    intOption(catCore, "phase-saving", "Controls the level of phase saving (0=none, 1=limited, 2=full)",
              &O::phaseSaving, 2, IntRange(0, 2)),
    boolOption(catCore, "rnd-init", "Randomize the initial activity", &O::rndInit, false),
    doubleOption(catCore, "gc-frac", "The fraction of wasted memory allowed before a garbage collection is triggered",
                 &O::gcFrac, 0.20, DoubleRange(0, false, HUGE_VAL, false)),
    boolOption(catCore, "gr",
               "kestrel strategy to fire clause database reduction (must be false to fire Tierkeep strategy)", &O::gr,
               true),
    boolOption(catCore, "luby", "Use the Luby restart sequence", &O::luby, false),
    doubleOption(catCore, "rinc", "Restart interval increase factor", &O::rinc, 2,
                 DoubleRange(1, false, HUGE_VAL, false)),
    intOption(catReduce, "luby-factor", "Luby restart factor", &O::lubyFactor, 100, IntRange(1, INT32_MAX)),
    intOption(catCore, "phase-restart",
              "The amount of randomization for the phase at each restart (0=none, 1=first branch, 2=first branch (no "
              "bad clauses), 3=first branch (only initial clauses)",
              &O::phaseRestart, 0, IntRange(0, 3)),
    boolOption(catCore, "fix-phas-rest", "Fixes the first 7 levels at random phase", &O::fixPhasRest, false),
    boolOption(catCore, "adapt", "Adapt dynamically stategies after 100000 conflicts", &O::adapt, false),
    boolOption(catCore, "forceunsat", "Force the phase for UNSAT", &O::forceunsat, true),
    boolOption(catModes, "stable",
               "Alternate focused mode (glue restarts) and stable mode (Luby restarts, target phases)", &O::stable,
               true),
    intOption(catModes, "mode-init", "Conflicts of each mode of the first pair of modes", &O::modeInit, 1000,
              IntRange(1, INT32_MAX)),
    doubleOption(catModes, "mode-growth", "Growth of the mode length after each pair of modes", &O::modeGrowth, 2,
                 DoubleRange(1, true, HUGE_VAL, false)),
    intOption(catModes, "stable-restart", "Conflicts of the Luby unit of stable-mode restarts", &O::stableRestart,
              1024, IntRange(1, INT32_MAX)),
    boolOption(catModes, "target", "Stable mode decides by the target phase (longest conflict-free trail)",
               &O::target, true),
    boolOption(catModes, "rephase",
               "Reset the saved phases now and then (best, original, inverted, random, the caller's)", &O::rephase,
               true),
    intOption(catModes, "rephase-int", "Conflicts between rephasings (times their number)", &O::rephaseInt, 1000,
              IntRange(1, INT32_MAX)),
    // The walk, measured at 60 s on top of reason bumping: PAR-2 0.75 on the
    // CNF set but 1.04 on the SAT side's problems, and drift-lin's proof of
    // an unsatisfiable cost bound (c-fat500-1) took 10.5-11 s against
    // 5.5-6.2 s; so it is off.
    boolOption(catModes, "walk",
               "In stable mode, follow each rephasing to the best phases by a local-search walk from them", &O::walk,
               false),
    doubleOption(catModes, "walk-effort",
                 "The walk's clause visits as a share of the search's propagations since the last walk", &O::walkEffort,
                 0.5, DoubleRange(0, true, 100, true)),
    boolOption(catReduce, "tiers",
               "Three tiers of learnt clauses: kept forever, kept while used, reduced by glue and activity",
               &O::tiers, true),
    intOption(catReduce, "tier1", "Three tiers: learnt clauses of this glue or less are kept forever", &O::tier1, 2,
              IntRange(1, INT32_MAX)),
    boolOption(catReduce, "vivify", "Vivify the learnt clauses of tier 2 and the core after reductions", &O::vivify,
               false),
    doubleOption(catReduce, "vivify-effort",
                 "Vivification's propagations as a share of the search's since the last round", &O::vivifyEffort, 0.1,
                 DoubleRange(0, true, 10, true)),
    intOption(catReduce, "tier2", "Three tiers: learnt clauses of this glue or less are kept while used", &O::tier2, 6,
              IntRange(1, INT32_MAX)),
    boolOption(catCore, "chrono",
               "Backtrack chronologically (to the level below the conflict) when the jump would be long", &O::chrono,
               true),
    intOption(catCore, "chrono-levels", "Chronological backtracking: the jumps over more levels than this",
              &O::chronoLevels, 100, IntRange(0, INT32_MAX)),
    boolOption(catInprocess, "subsume", "Remove subsumed clauses and strengthen clauses by self-subsumption",
               &O::subsume, false),
    boolOption(catInprocess, "elim",
               "Eliminate variables by resolution (never frozen ones nor assumptions; restored when named again)",
               &O::elim, false),
    boolOption(catInprocess, "probe",
               "Probe both literals of variables in two-literal clauses: failed literals and common implications",
               &O::probe, false),
    intOption(catInprocess, "inprocess-int", "Conflicts between inprocessing rounds (times their number)",
              &O::inprocessInt, 10000, IntRange(1, INT32_MAX)),
    doubleOption(catInprocess, "inprocess-effort",
                 "Inprocessing steps as a share of the search's propagations since the last round",
                 &O::inprocessEffort, 0.2, DoubleRange(0, true, 100, true)),
    intOption(catInprocess, "elim-occ", "Elimination: most clauses containing a variable tried", &O::elimOcc, 16,
              IntRange(1, INT32_MAX)),
    intOption(catInprocess, "elim-size", "Elimination: longest resolvent allowed", &O::elimSize, 20,
              IntRange(2, INT32_MAX)),
};

// The division gives the entry count only because table is a true array here; on a pointer it
// would compile and give a wrong number. Added entries are counted without any further edit.
constexpr int tableSize = static_cast<int>(sizeof table / sizeof table[0]);

}  // namespace

// The members have no initialisers of their own, so this loop is what gives them values. Each
// entry passes three tests, of which one succeeds, and the value is written through its pointer to
// member: elim-occ, stored as 16.0, ends up as the integer 16 in elimOcc.
SolverOptions::SolverOptions() {
  for (const SolverOptionSpec& spec : table) {
    if (spec.boolMember != nullptr) this->*spec.boolMember = spec.defaultValue != 0;
    // The cast is exact, because intOption made this double from an int32_t.
    if (spec.intMember != nullptr) this->*spec.intMember = static_cast<int32_t>(spec.defaultValue);
    if (spec.doubleMember != nullptr) this->*spec.doubleMember = spec.defaultValue;
  }
}

// Picks the parser by the non-null pointer and hands it the member itself by reference, so an
// accepted value lands directly in options. The last line tests nothing: it relies on an entry
// that is neither bool nor int having doubleMember set, and would dereference a null member
// pointer otherwise.
bool SolverOptionSpec::parse(const char* arg, SolverOptions& options) const {
  if (boolMember != nullptr) return parseBoolOption(name, arg, options.*boolMember);
  if (intMember != nullptr) return parseIntOption(name, intRange, arg, options.*intMember);
  return parseDoubleOption(name, doubleRange, arg, options.*doubleMember);
}

// Takes the current value from options rather than defaultValue, so a program that changes some
// options before printing help shows its own settings. The choice of kind is the same as in
// parse(), with double again as the untested last case.
void SolverOptionSpec::help(const SolverOptions& options, bool verbose) const {
  if (boolMember != nullptr)
    printBoolHelp(name, description, options.*boolMember, verbose);
  else if (intMember != nullptr)
    printIntHelp(name, description, intRange, options.*intMember, verbose);
  else
    printDoubleHelp(name, description, doubleRange, options.*doubleMember, verbose);
}

// Returns a small view, a pointer and a count, not a copy of the entries. The table has static
// storage, so the view and any entry pointer taken from it stay valid for the rest of the program.
SolverOptionTable solverOptionTable() { return {table, tableSize}; }

// A linear search by exact, case-sensitive comparison: "k" does not find "K", and "tier" finds
// none of tiers, tier1 and tier2. The name must be a non-null, terminated string, as strcmp
// requires.
const SolverOptionSpec* SolverOptionTable::find(const char* name) const {
  for (const SolverOptionSpec& spec : *this)
    if (std::strcmp(spec.name, name) == 0) return &spec;
  return nullptr;
}

// A false from one entry means only that the argument is not its own, so the next one is tried. An
// OptionError thrown for a value out of range is not caught here: it ends the loop and reaches the
// caller, which must tell it apart from a plain false.
bool parseSolverOption(const char* arg, SolverOptions& options) {
  for (const SolverOptionSpec& spec : table)
    if (spec.parse(arg, options)) return true;
  return false;
}

// The route for callers that hold a name and a number rather than a command-line argument;
// problems come back as text in error instead of an exception. Each branch finishes its checks
// before its one assignment, which is why a refused value leaves options as it was. On success
// error is not touched, so an old message may still be in it.
bool setSolverOption(SolverOptions& options, const std::string& name, double value, std::string& error) {
  // The view is a temporary, but the entry it finds lives in the static table, so spec remains
  // valid after this statement.
  const SolverOptionSpec* spec = solverOptionTable().find(name.c_str());
  if (spec == nullptr) {
    error = "unknown Kestrel option \"" + name + "\"";
    return false;
  }
  if (spec->boolMember != nullptr) {
    // Exact comparison is intended: 0.5 and 2 are refused rather than read as true. A NaN differs
    // from both numbers and is refused as well.
    if (value != 0 && value != 1) {
      error = "Kestrel option \"" + name + "\" takes 0 or 1";
      return false;
    }
    options.*spec->boolMember = value == 1;
    return true;
  }
  if (spec->intMember != nullptr) {
    const IntRange& r = spec->intRange;
    // The range test is written as a negation so that a NaN, for which both comparisons are false,
    // is refused. It also has to pass before the cast below, since converting a double outside the
    // int32_t range is undefined. The floor test then refuses fractions: for ccmin-mode, with
    // range 0 to 2, 3 fails the first part and 1.5 the second, as its floor is 1.
    if (!(value >= r.begin && value <= r.end) || value != std::floor(value)) {
      error = "Kestrel option \"" + name + "\" takes a whole number from " + std::to_string(r.begin) + " to " +
              std::to_string(r.end);
      return false;
    }
    options.*spec->intMember = static_cast<int32_t>(value);
    return true;
  }
  const DoubleRange& r = spec->doubleRange;
  // A bound itself passes only if its flag says so. For var-decay, with 0 and 1 both excluded, 1
  // is neither below the end nor allowed to equal it and is refused; walk-effort includes its
  // lower bound, so 0 is accepted. An end of HUGE_VAL marked exclusive still keeps infinity out,
  // and a NaN fails both tests.
  const bool above_begin = value > r.begin || (r.begin_inclusive && value == r.begin);
  const bool below_end = value < r.end || (r.end_inclusive && value == r.end);
  if (!above_begin || !below_end) {
    // Large enough for any pair of bounds: %g with its default precision writes at most 13
    // characters for a finite double, as in -1.79769e+308, so the text needs about 31 bytes with
    // brackets, separator and terminator.
    char bounds[64];
    // Shows the range in interval notation, a square bracket for an included bound and a round one
    // for an excluded bound: var-decay gives (0, 1) and walk-effort gives [0, 100].
    std::snprintf(bounds, sizeof bounds, "%c%g, %g%c", r.begin_inclusive ? '[' : '(', r.begin, r.end,
                  r.end_inclusive ? ']' : ')');
    error = "Kestrel option \"" + name + "\" takes a number in " + bounds;
    return false;
  }
  options.*spec->doubleMember = value;
  return true;
}

// Prints in table order and without category headings. Passing a freshly constructed SolverOptions
// shows the table's defaults; passing one already parsed into shows the values now in force.
void printSolverOptionHelp(const SolverOptions& options, bool verbose) {
  for (const SolverOptionSpec& spec : table) spec.help(options, verbose);
}

}  // namespace Kestrel
