// The stand-alone SAT solver program: reads a DIMACS CNF file (plain, .gz or
// .xz) and optionally a file of assumption literals, solves, prints the answer.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "compressed_input.h"
#include "core/Solver.h"
#include "frontend/Dimacs.h"
#include "core/SolverOptions.h"
#include "utils/Options.h"
#include "utils/ParseUtils.h"

using namespace Kestrel;

namespace {

constexpr int exitSat = 10;
constexpr int exitUnsat = 20;
constexpr int exitUnknown = 0;
constexpr int exitError = 1;
constexpr int modelLineWidth = 78;

const char* const usage =
    "usage: kestrel [options] INPUT.cnf[.gz|.xz] [ASSUMPTIONS]\n"
    "\n"
    "  Solves the CNF formula in INPUT and prints \"s SATISFIABLE\" with the model\n"
    "  on \"v\" lines ended by 0 (exit 10), or \"s UNSATISFIABLE\" (exit 20).\n"
    "  SIGINT or SIGTERM stops the search: \"s UNKNOWN\" (exit 0).\n"
    "  ASSUMPTIONS is a file with one list of DIMACS literals ended by 0, solved\n"
    "  under as assumptions. When they make the formula unsatisfiable, the line\n"
    "  \"c failed: L1 L2 ... 0\" follows, listing the assumptions responsible\n"
    "  (\"c failed: 0\" when the formula is unsatisfiable by itself).\n"
    "  Errors are reported on one line \"c error: ...\" (exit 1).\n"
    "  -h, --help prints this help, --version the program's version.\n"
    "\n"
    "options (-help-verbose describes each):\n";

std::atomic<Solver*> activeSolver{nullptr};
volatile std::sig_atomic_t stopRequested = 0;

// Runs asynchronously, so it only sets the flag and passes the request on; printing is left to the
// normal flow, since stdio may not be used in a signal handler. The pointer is null again once the
// solve has ended, and a late signal then leaves the solver alone.
extern "C" void onStopSignal(int) {
  stopRequested = 1;
  Solver* s = activeSolver.load();
  if (s != nullptr) s->interrupt();
}

// Errors go to stdout as a comment line, the same stream as the answer. The call does not return,
// so callers need no error path after it.
[[noreturn]] void fail(const std::string& message) {
  std::printf("c error: %s\n", message.c_str());
  std::fflush(stdout);
  std::exit(exitError);
}

[[noreturn]] void finishUnknown() {
  std::printf("s UNKNOWN\n");
  std::fflush(stdout);
  std::exit(exitUnknown);
}

void printHelp(const SolverOptions& options, bool verbose) {
  std::fputs(usage, stdout);
  std::fflush(stdout);
  printSolverOptionHelp(options, verbose);
}

// Variables count from 0 inside and from 1 in DIMACS, so literal 7, the negative of variable 3,
// prints as -4. An empty list yields just the prefix and 0.
void printLits(const char* prefix, const vec<Lit>& lits, bool negate) {
  std::string line = prefix;
  for (int i = 0; i < lits.size(); i++) {
    Lit l = negate ? ~lits[i] : lits[i];
    std::string token = (sign(l) ? "-" : "") + std::to_string(var(l) + 1);
    // The extra 1 is the blank before the token. The second test keeps a line with only the prefix
    // from being printed when a single token is too wide. The closing 0 and its blank are not
    // counted, so the last line can reach 80 characters.
    if (line.size() + token.size() + 1 > modelLineWidth && line.size() > std::strlen(prefix)) {
      std::printf("%s\n", line.c_str());
      line = prefix;
    }
    line += " " + token;
  }
  std::printf("%s 0\n", line.c_str());
}

void printStatistics(const Solver& S) {
  double cpu = cpuTime();
  std::printf("c conflicts %llu, decisions %llu, propagations %llu (%.0f per second), restarts %llu\n",
              static_cast<unsigned long long>(S.conflicts), static_cast<unsigned long long>(S.decisions),
              static_cast<unsigned long long>(S.propagations), cpu > 0 ? static_cast<double>(S.propagations) / cpu : 0.0,
              static_cast<unsigned long long>(S.starts));
  std::printf("c learnt clauses %d (%llu literals), permanent %d, reductions %llu\n", S.nLearnts(),
              static_cast<unsigned long long>(S.stats[learnts_literals]), S.permanentLearnts.size(),
              static_cast<unsigned long long>(S.stats[nbReduceDB]));
  if (S.inprocessCount > 0)
    std::printf("c inprocessing rounds %d: subsumed %llu, strengthened %llu, eliminated %llu\n", S.inprocessCount,
                static_cast<unsigned long long>(S.nbSubsumed), static_cast<unsigned long long>(S.nbStrengthened),
                static_cast<unsigned long long>(S.nbEliminated));
  if (S.nbWalks > 0)
    std::printf("c walks %llu: flips %llu, satisfying every clause %llu\n", static_cast<unsigned long long>(S.nbWalks),
                static_cast<unsigned long long>(S.nbWalkFlips), static_cast<unsigned long long>(S.nbWalkModels));
  std::printf("c cpu time %.3f s\n", cpu);
}

// A clause count that differs from the header only gives a warning, while a syntax error ends the
// program. Only ParseError is caught here; Interrupted passes through to main(), which reports an
// unknown result.
void readInput(const char* path, Solver& S, DimacsHeader& header) {
  drift::CompressedInput input;
  std::string error;
  if (!input.open(path, error)) fail(std::string(path) + ": " + error);
  try {
    StreamBuffer in(input);
    int clausesRead = 0;
    header = parseDimacs(in, S, clausesRead);
    if (clausesRead != header.clauses)
      std::printf("c warning: %d clauses read, %d declared\n", clausesRead, header.clauses);
  } catch (const ParseError& e) {
    fail(std::string(path) + ": " + e.message);
  }
}

// maxVar is the count declared in the formula's header, so an assumption on an undeclared variable
// is rejected; the formula must therefore be read first.
void readAssumptionFile(const char* path, int maxVar, vec<Lit>& assumptions) {
  drift::CompressedInput input;
  std::string error;
  if (!input.open(path, error)) fail(std::string(path) + ": " + error);
  try {
    StreamBuffer in(input);
    parseAssumptions(in, maxVar, assumptions);
  } catch (const ParseError& e) {
    fail(std::string(path) + ": " + e.message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Options first: the solver copies their values when it is constructed.
  const char* files[2] = {nullptr, nullptr};
  int nfiles = 0;
  SolverOptions options;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-help") == 0) {
      printHelp(options, false);
      return 0;
    }
    if (std::strcmp(arg, "-help-verbose") == 0) {
      printHelp(options, true);
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("kestrel %s\n", DRIFT_VERSION);
      return 0;
    }
    // A lone - is not an option and is taken as a file name.
    if (arg[0] == '-' && arg[1] != '\0') {
      bool parsed = false;
      try {
        parsed = parseSolverOption(arg, options);
      } catch (const OptionError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return exitError;
      }
      if (!parsed) fail(std::string("unknown option ") + arg + " (see -help)");
      continue;
    }
    if (nfiles == 2) fail("too many arguments (see -help)");
    files[nfiles++] = arg;
  }
  if (nfiles == 0) {
    std::fputs(usage, stdout);
    fail("no input file");
  }

  Solver S(options);
  // The pointer is set before the handlers are installed, so a signal they catch during reading
  // already reaches the solver.
  activeSolver.store(&S);
  struct sigaction action;
  // sa_flags stays 0, without SA_RESTART, so a blocking read is cut short by the signal instead of
  // being resumed.
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  DimacsHeader header;
  vec<Lit> assumptions;
  try {
    readInput(files[0], S, header);
    if (nfiles == 2) readAssumptionFile(files[1], header.vars, assumptions);
  } catch (const Interrupted&) {
    finishUnknown();
  }
  // Catches a signal that came during reading without raising Interrupted, before the search
  // starts.
  if (stopRequested) finishUnknown();
  std::printf("c %d variables, %d clauses\n", S.nVars(), header.clauses);
  std::fflush(stdout);

  lbool answer = S.solveLimited(assumptions);
  // From here on the handler must not touch the solver, whose results are being printed.
  activeSolver.store(nullptr);
  printStatistics(S);  // also when stopped
  if (answer == l_True) {
    std::printf("s SATISFIABLE\n");
    vec<Lit> modelLits;
    // Covers each declared variable, including those that occur in no clause. A value other than
    // l_True, undefined too, is printed as a negative literal, so the output names a full
    // assignment.
    for (Var v = 0; v < header.vars; v++) modelLits.push(mkLit(v, S.model[v] != l_True));
    printLits("v", modelLits, false);
    std::fflush(stdout);
    return exitSat;
  }
  if (answer == l_False) {
    std::printf("s UNSATISFIABLE\n");
    // S.conflict holds the failed assumptions negated, as a clause, so each is negated back for
    // printing. An empty one means the formula is unsatisfiable by itself.
    if (nfiles == 2) printLits("c failed:", S.conflict, true);
    std::fflush(stdout);
    return exitUnsat;
  }
  finishUnknown();  // stopped by a signal
}
