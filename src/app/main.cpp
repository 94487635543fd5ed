// Program entry: install the stop handler (first, so that a stop request at
// any later moment gets its report), start the clock, read the options,
// install the guards of memory, output and CPU time and the time limit, seed
// the random choices, announce the program, read the instance and run the
// search.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "command_line.h"
#include "cpu_limit.h"
#include "error_lines.h"
#include "exit_status.h"
#include "memory_guard.h"
#include "output_guard.h"
#include "program.h"
#include "quiet_output.h"
#include "rambler.h"
#include "signals.h"
#include "statistics.h"

int main(int argc, char** argv) {
  install_stop_handler();
  start_clock();
  const CommandLine command_line = parse_command_line(argc, argv, program_name);
  install_memory_guard();
  install_output_guard();
  leave_time_for_the_report();
  if (command_line.quiet) make_output_quiet();  // when it cannot be made, comments stay
  if (command_line.time_limit > 0 && !arm_time_limit(command_line.time_limit)) {
    std::printf("%scannot set up the time limit\n", error_line_start);
    return status_input_error;
  }
  std::srand(command_line.seed);
  std::printf("c this is %s solver\nc seed %u\n", program_name, command_line.seed);
  // Seen at once: from here on a stop gets a report.
  if (!output_written()) return checked_exit_status(status_output_error);
  static Rambler rambler;
  sl = &rambler;
  const char* path = command_line.instance;
  rambler.build_instance(path);
  std::vector<int> working;
  rambler.local_search_with_decimation(working, path);
  rambler.free_memory();
  return checked_exit_status(0);
}
