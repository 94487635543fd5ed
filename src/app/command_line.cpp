// Option parsing, the usage text and the version line.
#include "command_line.h"

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "error_lines.h"
#include "exit_status.h"
#include "signals.h"

namespace {

constexpr int option_version = 256;  // --version has no short form

const char* const short_options = "+:ht:q";  // '+': options end at the instance
const option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, option_version},
    {"time-limit", required_argument, nullptr, 't'},
    {"quiet", no_argument, nullptr, 'q'},
    {nullptr, 0, nullptr, 0},
};

const char* const synopsis = "usage: %s [-h] [--version] [-q] [-t SECONDS] INSTANCE";

const char* const help_text =
    "Anytime solver for partial MaxSAT. INSTANCE is a WCNF file, plain or\n"
    "compressed with gzip, xz or bzip2 (told by its first bytes); \"-\" reads it\n"
    "from standard input. Answers go to standard output as c (comment),\n"
    "o (cost of a new best), v (assignment) and s (status) lines.\n"
    "\n"
    "  -t, --time-limit=SECONDS  stop after SECONDS of wall-clock time (a positive\n"
    "                            number, decimals allowed) with the final report,\n"
    "                            exactly as on SIGTERM\n"
    "  -q, --quiet               print only the o, v and s lines and error lines\n"
    "  -h, --help                print this help and exit\n"
    "      --version             print the program name and version and exit\n"
    "\n"
    "Without a time limit the run ends at cost 0 or on SIGTERM, SIGINT, SIGHUP or\n"
    "SIGXCPU.\n"
    "Exit status: 30 optimum, 10 satisfiable, 20 unsatisfiable, 40 unknown,\n"
    "255 bad input or option.\n";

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
  if (optind > previous && argv[optind - 1][1] == '-') return argv[optind - 1];
  return std::string("-") + static_cast<char>(optopt);
}

// A positive, finite number of seconds; larger values than the timer takes
// are cut to its maximum.
bool read_seconds(const char* text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(seconds) || !(seconds > 0)) return false;
  if (seconds > max_time_limit) seconds = max_time_limit;
  return true;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv, const char* program) {
  CommandLine line;
  opterr = 0;  // the messages are ours, on standard output
  for (;;) {
    const int previous = optind;
    const int c = getopt_long(argc, argv, short_options, long_options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        std::printf(synopsis, program);
        std::printf("\n\n%s", help_text);
        std::exit(0);
      case option_version:
        std::printf("%s %s\n", program, DRIFT_VERSION);
        std::exit(0);
      case 't':
        if (!read_seconds(optarg, line.time_limit))
          fail(program, std::string("invalid time limit '") + optarg + "', expected a positive number of seconds");
        break;
      case 'q':
        line.quiet = true;
        break;
      case ':':
        fail(program, "option '" + written_option(argv, previous) + "' needs an argument");
      default:
        fail(program, "invalid option '" + written_option(argv, previous) + "'");
    }
  }
  if (optind < argc) line.instance = argv[optind];
  return line;
}
