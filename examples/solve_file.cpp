// A first program on drift's C++ API (drift/drift.h): reads a MaxSAT
// instance from a WCNF file, solves it for at most SECONDS (default 10),
// prints each better solution as the solve finds it and the best one at the
// end. Ctrl-C ends the solve early, with the best solution found so far.
//
//   usage: solve_file INSTANCE [SECONDS]
//
// For example, on the instance of the bundled examples:
//
//   $ solve_file example.wcnf 5
//   120 variables, 300 hard and 120 soft clauses
//   cost 210 after 0.000 s
//   cost 123 after 0.028 s
//   ...
//   cost 117 after 4.678 s
//   feasible, cost 117
//   model: 1 -2 3 -4 -5 6 ...
//
// "feasible" is a solution not proved optimal (the time limit came first),
// "optimum" one proved optimal; "infeasible" and "unknown" come without one.
//
// Build it against an installed drift with the CMakeLists.txt beside it.
#include <drift/drift.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Set by Ctrl-C (SIGINT). The library installs no signal handler of its
// own: the program says when to stop through Options::stop.
volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s INSTANCE [SECONDS]\n", argv[0]);
    return 2;
  }
  try {
    drift::Solver solver;
    // Adds the file's clauses, plain or compressed; a file that cannot be
    // read or is malformed throws drift::Error with the file and the reason.
    solver.read(argv[1]);
    std::printf("%d variables, %lld hard and %lld soft clauses\n", solver.num_vars(),
                static_cast<long long>(solver.num_hard()), static_cast<long long>(solver.num_soft()));

    drift::Options options;  // the defaults: the linear search of drift-lin, seed 1, one thread
    options.time_limit = argc == 3 ? std::strtod(argv[2], nullptr) : 10;  // a negative one throws

    // Called for every new best solution, on the solving thread.
    const auto start = std::chrono::steady_clock::now();
    options.on_improvement = [&start](int64_t cost, const drift::Assignment&) {
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      std::printf("cost %lld after %.3f s\n", static_cast<long long>(cost), elapsed.count());
      std::fflush(stdout);
    };
    // Polled during the solve: true ends it within 0.1 s.
    std::signal(SIGINT, on_interrupt);
    options.stop = [] { return interrupted != 0; };

    const drift::Result result = solver.solve(options);
    std::printf("%s", drift::to_string(result.status));
    if (result.cost >= 0) {  // a solution was found: "optimum" or "feasible"
      std::printf(", cost %lld\nmodel:", static_cast<long long>(result.cost));
      for (int literal : result.model.literals()) std::printf(" %d", literal);
    }
    std::printf("\n");
  } catch (const drift::Error& error) {
    std::fprintf(stderr, "solve_file: %s\n", error.what());
    return 1;
  }
  return 0;
}
