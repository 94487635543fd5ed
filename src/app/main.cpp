// Program entry: start the clock, install the stop handler, announce the
// program, read the instance and run the search.
#include <cstdio>
#include <vector>

#include "program.h"
#include "rambler.h"
#include "signals.h"
#include "statistics.h"

int main(int argc, char** argv) {
  start_clock();
  install_stop_handler();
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
