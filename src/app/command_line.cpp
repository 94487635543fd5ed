// Option parsing, the usage text and the version line.
#include "command_line.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "error_lines.h"
#include "exit_status.h"
#include "output_guard.h"
#include "portfolio.h"
#include "signals.h"

namespace {

// Long options without a short form.
constexpr int option_version = 256;
// These values start above 255, outside the range of a character, so in the switch they cannot
// collide with a short option's letter or with the ':' and '?' that getopt_long returns.
constexpr int option_seed = 257;
constexpr int option_threads = 258;
constexpr int option_progress = 259;
constexpr int option_solution = 260;
// What getopt_long returns for an argument that is no option ('-' first in
// short_options: every argument in its place, whatever the environment says).
constexpr int operand = 1;

// The ':' after the leading '-' makes a missing argument come back as ':' instead of '?', which
// gives it a message of its own; the ':' after 't' says that -t takes a value.
const char* const short_options = "-:ht:qv";
const option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, option_version},
    {"time-limit", required_argument, nullptr, 't'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"progress", required_argument, nullptr, option_progress},
    {"solution", required_argument, nullptr, option_solution},
    {"seed", required_argument, nullptr, option_seed},
    {"threads", required_argument, nullptr, option_threads},
    {nullptr, 0, nullptr, 0},
};

// A printf format whose one %s is the program name. It has no newline because fail() puts it at
// the end of its error line, while the help puts a blank line after it.
const char* const synopsis =
    "usage: %s [-h] [--version] [-q] [-v] [-t SECONDS] [--seed N] [--threads N] [--progress SECONDS] "
    "[--solution FILE] INSTANCE";

// Also a printf format: its one %d receives max_threads, so a literal percent sign added here must
// be doubled.
const char* const help_text =
    "Anytime solver for partial MaxSAT. INSTANCE is a weighted CNF file: a\n"
    "\"p wcnf\" header (or \"p cnf\", every clause soft with weight 1) and clause\n"
    "lines that begin with their weight, or the header-less format of \"h\" hard\n"
    "and weighted soft clause lines; plain or compressed with gzip, xz or bzip2\n"
    "(told by its first bytes). \"-\" reads it from standard input. Options may\n"
    "come before and after INSTANCE; \"--\" ends them. Answers go to standard\n"
    "output as c (comment), o (cost of a new best, each followed by a comment\n"
    "line with its time), v (assignment) and s (status) lines.\n"
    "\n"
    "  -t, --time-limit=SECONDS  stop after SECONDS of wall-clock time (a positive\n"
    "                            number, decimals allowed) with the final report,\n"
    "                            exactly as on SIGTERM\n"
    "      --seed=N              seed of the random choices, 1 to 4294967295\n"
    "                            (default 1): each seed its own search, the same\n"
    "                            seed the same one\n"
    "      --threads=N           workers on the instance, 1 to %d\n"
    "                            (default 1): local searches with their own seeds\n"
    "                            and settings, and a complete search of its own,\n"
    "                            sharing their best solution\n"
    "  -q, --quiet               print only the o, v and s lines and error lines\n"
    "  -v, --verbose             also print the trace lines of every SAT-based step\n"
    "      --progress=SECONDS    print a status line every SECONDS of wall-clock\n"
    "                            time (a positive number, decimals allowed):\n"
    "                            elapsed time, best cost, lower bound, flips and\n"
    "                            conflicts per second\n"
    "      --solution=FILE       also write the final o, v and s lines to FILE\n"
    "                            (replaced at the end of the run: written to\n"
    "                            FILE.tmp, then renamed; \"-\": standard output\n"
    "                            only); standard output gets them as well\n"
    "  -h, --help                print this help and exit\n"
    "      --version             print the program name and version and exit\n"
    "\n"
    "The run ends by itself once it has proved its best solution optimal or the\n"
    "hard clauses unsatisfiable; otherwise at the time limit or on SIGTERM,\n"
    "SIGINT, SIGHUP or SIGXCPU, with the final report of its best solution.\n"
    "Exit status: 30 optimum (proved), 10 satisfiable (a solution, not proved\n"
    "optimal), 20 unsatisfiable, 40 unknown (stopped before any solution), 255\n"
    "bad input or option, or output (or the solution file) that could not be\n"
    "written.\n";

// Prints the reason and the usage as one line, so the whole message carries the error prefix.
// `what` may hold user text and goes through %s, so a percent sign in it is printed as it is.
// Callers rely on this not returning: they have no break or error path after it.
[[noreturn]] void fail(const char* program, const std::string& what) {
  std::printf("%s%s; ", error_line_start, what.c_str());
  std::printf(synopsis, program);
  std::printf("\n");
  std::fflush(stdout);
  std::exit(status_input_error);
}

// The option being read as the user wrote it: a long option with what
// follows it, or the short option's letter (also inside a group like -qx).
std::string written_option(char** argv, int previous) {
  // getopt_long moves optind past a long option even when it rejects it: for "--bogus" at index 1,
  // previous is 1, optind becomes 2 and argv[1] is returned whole. In "-xq" the bad x leaves
  // optind at 1, as q is still to be read, so the letter is used. The text is needed for long
  // options because optopt holds no usable letter for them, such as 258 for --threads without its
  // value.
  if (optind > previous && argv[optind - 1][1] == '-') return argv[optind - 1];
  return std::string("-") + static_cast<char>(optopt);
}

// A positive, finite number of seconds; larger values than the timer takes
// are cut to its maximum.
bool read_seconds(const char* text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text, &end);
  // Refuses text without a number, trailing characters ("5s"), "inf", "nan" and overflow such as
  // "1e999", which strtod turns into infinity. Zero is refused too, since 0 in CommandLine means
  // no limit or no status lines. `seconds` is already overwritten on failure, so a caller must not
  // go on with it.
  if (end == text || *end != '\0' || !std::isfinite(seconds) || !(seconds > 0)) return false;
  if (seconds > max_time_limit) seconds = max_time_limit;
  return true;
}

// A seed of 1 to UINT_MAX in decimal digits. The C library takes seed 0 for
// seed 1, so 0 would repeat the default search under another name.
bool read_seed(const char* text, unsigned& seed) {
  // strtoull would skip blanks and accept a sign, turning "-1" into a huge value; asking for a
  // digit first stops that and the empty string.
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would make
  // a good value look bad.
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || value == 0 || value > UINT_MAX) return false;
  seed = static_cast<unsigned>(value);
  return true;
}

// A thread count of 1 to max_threads in decimal digits.
bool read_threads(const char* text, int& threads) {
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // The upper bound also makes the cast to int below lossless. Base 10 means that "08" is read as
  // 8, not as octal.
  if (*end != '\0' || errno == ERANGE || value == 0 || value > static_cast<unsigned long long>(max_threads)) return false;
  threads = static_cast<int>(value);
  return true;
}

// Shared by operands met among the options and those after "--", so two instances are refused
// wherever they stand, even if they are the same name. The pointer is kept, not the text, so argv
// must outlive the CommandLine.
void take_instance(CommandLine& line, const char* program, const char* name) {
  if (line.instance != nullptr)
    fail(program, std::string("more than one instance: '") + line.instance + "' and '" + name + "'");
  line.instance = name;
}

}  // namespace

// Handles arguments strictly from left to right and stops at the first one that ends the process:
// "-h --seed=0" prints the help, "--seed=0 -h" fails. A repeated option overwrites its earlier
// value.
CommandLine parse_command_line(int argc, char** argv, const char* program) {
  CommandLine line;
  opterr = 0;  // the messages are ours, on standard output
  for (;;) {
    // Taken before the call, because written_option() compares it with the optind that getopt_long
    // leaves behind.
    const int previous = optind;
    const int c = getopt_long(argc, argv, short_options, long_options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        std::printf(synopsis, program);
        std::printf("\n\n");
        std::printf(help_text, max_threads);
        // Help that could not be written, for instance to a full disk, ends with the output error
        // status instead of 0.
        std::exit(checked_exit_status(0));
      case option_version:
        std::printf("%s %s\n", program, DRIFT_VERSION);
        std::exit(checked_exit_status(0));
      case 't':
        if (!read_seconds(optarg, line.time_limit))
          fail(program, std::string("invalid time limit '") + optarg + "', expected a positive number of seconds");
        break;
      case 'q':
        line.quiet = true;
        break;
      case 'v':
        line.verbose = true;
        break;
      case option_progress:
        if (!read_seconds(optarg, line.progress))
          fail(program, std::string("invalid progress period '") + optarg + "', expected a positive number of seconds");
        break;
      case option_solution:
        if (optarg[0] == '\0') fail(program, "invalid solution file '', expected a file name or '-'");
        line.solution = optarg;
        break;
      case option_seed:
        if (!read_seed(optarg, line.seed))
          fail(program, std::string("invalid seed '") + optarg + "', expected an integer from 1 to " +
                            std::to_string(UINT_MAX));
        break;
      case option_threads:
        if (!read_threads(optarg, line.threads))
          fail(program, std::string("invalid thread count '") + optarg + "', expected an integer from 1 to " +
                            std::to_string(max_threads));
        break;
      case operand:
        take_instance(line, program, optarg);
        break;
      case ':':
        fail(program, "option '" + written_option(argv, previous) + "' needs an argument");
      // Besides unknown options, this gets ambiguous abbreviations ("--ver" fits both version and
      // verbose) and a value given to an option that takes none, as in "--quiet=1".
      default:
        fail(program, "invalid option '" + written_option(argv, previous) + "'");
    }
  }
  // Here a name may begin with '-', as in "-- -x.wcnf". Without "--" optind has reached argc and
  // the loop does nothing.
  for (int i = optind; i < argc; ++i) take_instance(line, program, argv[i]);  // after "--"
  if (line.instance == nullptr) fail(program, "no instance given");
  return line;
}
