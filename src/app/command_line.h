// The command line of the drift programs: options before the instance, in
// the usual getopt_long form; the first argument that is no option is the
// instance ("-": standard input), further arguments are ignored.
#pragma once

struct CommandLine {
  const char* instance = nullptr;
  double time_limit = 0;           // wall-clock seconds; 0: no limit
  bool quiet = false;              // only o, v, s and error lines
};

// Reads the options. --help and --version print to standard output and end
// the process with status 0; a bad option or a missing instance prints one
// "c error: ..." line holding the usage and ends it with status 255.
CommandLine parse_command_line(int argc, char** argv, const char* program);
