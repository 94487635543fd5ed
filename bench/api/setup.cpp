// The set-up of a library solve against the reading of its file. Reads FILE
// with Solver::read, then solves it once with a flip budget of 1 (the local
// search alone unless --algorithm says otherwise), so that the solve is
// almost all set-up: handing the clauses to the run and building the
// engine's arrays (and, with the SAT side, its formula and solver).
//
//   build/api_setup [--algorithm local_search|linear|correction_sets] [--read-only] [--stop-after CALLS]
//                   [--flips N] FILE   (cmake -DDRIFT_BENCH=ON)
//
// prints one line: "read S solve S status STATUS cost C stop-calls N
// longest-gap S at S", the wall seconds of the read and of the solve, what
// the solve ended with (its status and cost), how often it asked its stop callback, and the longest time the solve
// went without asking it (from its start to the first call, between two
// calls, or from the last call to its end) and when that gap began (seconds
// into the solve): a stop is honoured within about that time.
// --stop-after CALLS makes the callback return true from its CALLS-th call
// on, which times how soon a stop ends the set-up; --flips sets the flip
// budget (default 1).
// --read-only skips the solve. Time whole processes side by side (for
// example /usr/bin/time, or a harness that alternates two builds) to
// compare builds: with --read-only against without, the difference is the
// solve's set-up.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drift/drift.h"

int main(int argc, char** argv) {
  drift::Options options;
  options.algorithm = drift::Algorithm::local_search;
  options.flip_budget = 1;
  bool read_only = false;
  long long stop_after = 0;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--algorithm" && i + 1 < argc) {
      const std::string name = argv[++i];
      if (name == "linear")
        options.algorithm = drift::Algorithm::linear;
      else if (name == "correction_sets")
        options.algorithm = drift::Algorithm::correction_sets;
      else if (name != "local_search") {
        std::fprintf(stderr, "unknown algorithm %s\n", name.c_str());
        return 2;
      }
    } else if (arg == "--read-only") {
      read_only = true;
    } else if (arg == "--stop-after" && i + 1 < argc) {
      stop_after = std::atoll(argv[++i]);
    } else if (arg == "--flips" && i + 1 < argc) {
      options.flip_budget = std::strtoull(argv[++i], nullptr, 10);
    } else if (path == nullptr && arg[0] != '-') {
      path = argv[i];
    } else {
      std::fprintf(stderr, "usage: %s [--algorithm NAME] [--read-only] [--stop-after CALLS] [--flips N] FILE\n",
                   argv[0]);
      return 2;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: %s [--algorithm NAME] [--read-only] [--stop-after CALLS] [--flips N] FILE\n",
                 argv[0]);
    return 2;
  }

  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  };
  long long stop_calls = 0;
  Clock::time_point last_call, gap_start;
  double longest_gap = 0;
  // The gap that ends at `now`.
  auto gap_until = [&](Clock::time_point now) {
    const double gap = seconds(last_call, now);
    if (gap > longest_gap) {
      longest_gap = gap;
      gap_start = last_call;
    }
    last_call = now;
  };
  options.stop = [&] {
    gap_until(Clock::now());
    return ++stop_calls >= stop_after && stop_after > 0;
  };
  drift::Solver solver;
  const Clock::time_point start = Clock::now();
  try {
    solver.read(path);
  } catch (const drift::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const Clock::time_point read = Clock::now();
  drift::Result result;
  last_call = gap_start = Clock::now();
  if (!read_only) result = solver.solve(options);
  const Clock::time_point solved = Clock::now();
  gap_until(solved);
  std::printf("read %.3f solve %.3f status %s cost %lld stop-calls %lld longest-gap %.3f at %.3f\n",
              seconds(start, read), seconds(read, solved), read_only ? "-" : drift::to_string(result.status),
              static_cast<long long>(result.cost), stop_calls, longest_gap, seconds(read, gap_start));
  return 0;
}
