// Program entry: start the clock, install the stop handler and the guards
// of memory, output and CPU time, announce the program, read the instance
// and run the search.
#include <cstdio>
#include <vector>

#include "cpu_limit.h"
#include "memory_guard.h"
#include "output_guard.h"
#include "program.h"
#include "rambler.h"
#include "signals.h"
#include "statistics.h"

int main(int argc, char** argv) {
  start_clock();
  install_stop_handler();
  install_memory_guard();
  install_output_guard();
  leave_time_for_the_report();
  std::printf("c this is %s solver\n", program_name);
  std::fflush(stdout);  // seen at once: from here on a stop gets a report
  static Rambler rambler;
  sl = &rambler;
  const char* path = argc > 1 ? argv[1] : nullptr;
  rambler.build_instance(path);
  std::vector<int> working;
  rambler.local_search_with_decimation(working, path);
  rambler.free_memory();
  return 0;
}
