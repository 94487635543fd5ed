// Times Rambler::read_instance on one file: the best of several reads, in
// CPU seconds, and the peak resident memory per input literal.
//
// Usage: ls_parse_bench FILE [REPEATS]
// Prints: "file FILE clauses N literals L best_cpu_s T max_rss_kb K bytes_per_literal B"
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "rambler.h"

namespace {
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [REPEATS]\n", argv[0]);
    return 2;
  }
  int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  double best = 1e100;
  long long clauses = 0, literals = 0;
  for (int i = 0; i < repeats; ++i) {
    Rambler r;
    std::string error;
    double t0 = cpu_seconds();
    if (r.read_instance(argv[1], error) != Rambler::ReadStatus::ok) {
      std::fprintf(stderr, "cannot read %s: %s\n", argv[1], error.c_str());
      return 1;
    }
    double t = cpu_seconds() - t0;
    if (t < best) best = t;
    clauses = r.clause_count();
    literals = 0;
    for (int c = 0; c < r.clause_count(); ++c) literals += r.clause_length(c);
    r.free_memory();
  }
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("file %s clauses %lld literals %lld best_cpu_s %.3f max_rss_kb %ld bytes_per_literal %.1f\n",
              argv[1], clauses, literals, best, usage.ru_maxrss,
              literals > 0 ? 1024.0 * static_cast<double>(usage.ru_maxrss) / static_cast<double>(literals) : 0.0);
  return 0;
}
