// The program run: install the stop handler (first, so that a stop request
// at any later moment gets its report), read the options, install the
// guards of memory, output and CPU time and the time limit, make the
// solution file, announce the program, read the instance, run the search
// and print the final report.
#include <cstdio>
#include <cstring>
#include <string>

#include "command_line.h"
#include "cpu_limit.h"
#include "error_lines.h"
#include "exit_status.h"
#include "final_report.h"
#include "memory_guard.h"
#include "output_guard.h"
#include "program.h"
#include "quiet_output.h"
#include "run.h"
#include "signals.h"
#include "solution_file.h"

int run_program(const Program& program, int argc, char** argv) {
  install_stop_handler();
  const CommandLine command_line = parse_command_line(argc, argv, program.name);
  install_memory_guard();
  install_output_guard();
  leave_time_for_the_report();
  if (command_line.quiet) make_output_quiet();  // when it cannot be made, comments stay
  if (command_line.time_limit > 0 && !arm_time_limit(command_line.time_limit)) {
    std::printf("%scannot set up the time limit\n", error_line_start);
    return status_input_error;
  }
  SolutionFile solution;
  if (command_line.solution != nullptr && std::strcmp(command_line.solution, "-") != 0) {
    std::string error;
    if (!solution.open(command_line.solution, error)) {
      std::printf("%s%s\n", error_line_start, error.c_str());
      return checked_exit_status(status_output_error);
    }
  }
  std::printf("c this is %s solver\nc seed %u\n", program.name, command_line.seed);
  if (command_line.threads > 1) std::printf("c threads %d\n", command_line.threads);
  // Seen at once: from here on a stop gets a report.
  if (!output_written()) return checked_exit_status(status_output_error);
  RunSettings settings;
  settings.algorithm = program.algorithm;
  settings.seed = command_line.seed;
  settings.improvement_period = program.improvement_period;
  settings.flip_limit = program.flip_limit;
  if (program.workers_on_one_thread > 0) settings.tunables.portfolio_workers = program.workers_on_one_thread;
  settings.stop_signal = &stop_requested;  // set by the handler, also by the time limit's timer
  settings.stop_signals = stop_signal_set();
  settings.progress = stdout;              // the quiet stream, when quiet
  settings.verbose = command_line.verbose;
  settings.progress_period = command_line.progress;
  const char* path = command_line.instance;
  Run run(settings, command_line.threads);
  if (run.read_file(path)) run.solve();
  return solution.finish(print_final_report(run, run.outcome(), path, solution.stream()));
}
