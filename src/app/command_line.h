// The command line of the drift programs: options in the usual getopt_long
// form, before or after the instance; "--" ends the options. One argument
// that is no option is the instance ("-": standard input).
#pragma once

// The C library's seed when none is set: the programs' search without --seed.
constexpr unsigned default_seed = 1;

struct CommandLine {
  const char* instance = nullptr;  // "-": standard input
  double time_limit = 0;           // wall-clock seconds; 0: no limit
  bool quiet = false;              // only o, v, s and error lines
  bool verbose = false;            // also the trace lines of every SAT-based step
  double progress = 0;             // seconds between status lines; 0: none
  const char* solution = nullptr;  // the file that gets the final o, v and s lines; "-" or null: none
  unsigned seed = default_seed;    // of the random choices (srand)
  int threads = 1;                 // workers on the instance; 1: the run of one thread
};

// Reads the options. --help and --version print to standard output and end
// the process with status 0; a bad option or value, a second instance or
// none prints one "c error: ..." line holding the usage and ends it with
// status 255.
CommandLine parse_command_line(int argc, char** argv, const char* program);
