// Output of results: the statistics block and the final report with its
// exit status.
#include <cstdio>
#include <cstdlib>

#include "exit_status.h"
#include "output_guard.h"
#include "rambler.h"
#include "statistics.h"

void Rambler::end_run(int status) { std::exit(checked_exit_status(status)); }

void Rambler::printInfo() {
  std::printf("c # Finished at time: %.3f\n", now());
  std::printf("c # timeOfBest\tbest\tnhard\tnsoft\tnvars\tnflips\t|");
  std::printf("\tsmartMCalls\tSmartOKCalls\tsatCalls\timproveCalls\t|");
  std::printf("\tsmartTime\tSATTime\timproveTime\t|");
  std::printf("\tbyRambler\tbySmart\tbetterAfterSmart\tbestfoundby\n");
  std::printf("c %.2f\t\t%lld\t%d\t%d\t%d\t%llu\t|", timeOfBest,
              best_feasible == 1 ? reported_cost(best_cost) : -1LL, nhard, nsoft, nvars, nflips);
  std::printf("\t%d\t%d\t%d\t%d\t|", nSmartCalls, nSmartCOK, nSatCalls, nImproveCalls);
  std::printf("\t%.2f\t\t%.2f\t%.2f\t|", tSmartTime, tSatTime, tImproveTime);
  std::printf("\t%d\t%d\t%d\t%d\n", byRambler, bySmart, betterAfterSmart, bestfoundby);
  // The SAT side's share of the run's CPU time, as measured.
  const double total = now(), sat = tSmartTime + tSatTime + tImproveTime + tCompleteTime;
  std::printf("c # SAT side: %.2f s of %.2f s (%.1f%%), complete search %.2f s in %d steps\n", sat, total,
              total > 0 ? 100 * sat / total : 0.0, tCompleteTime, nCompleteCalls);
  if (nCompleteCalls > 0) std::printf("c # SAT side's planned share of the work: %.1f%%\n", satShare / 10.0);
}

void Rambler::print_unsatisfiable() {
  printInfo();
  std::printf("s UNSATISFIABLE\n");
  end_run(status_unsatisfiable);
}

void Rambler::print_best_solution() {
  if (best_feasible == 0) {
    std::printf("s UNKNOWN\n");
    end_run(status_unknown);
  }
  std::printf("o %lld\n", reported_cost(best_cost));
  std::fflush(stdout);
  // The assignment line in one piece.
  char* line = static_cast<char*>(std::malloc(static_cast<std::size_t>(nvars) + 4));
  if (line != nullptr) {
    line[0] = 'v';
    line[1] = ' ';
    for (int v = 1; v <= nvars; ++v) line[v + 1] = best_assign[v] != 0 ? '1' : '0';
    line[nvars + 2] = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(nvars) + 3, stdout);
    std::free(line);
  } else {
    std::fputs("v ", stdout);
    for (int v = 1; v <= nvars; ++v) std::putchar(best_assign[v] != 0 ? '1' : '0');
    std::putchar('\n');
  }
  const bool optimum = best_cost == cost_floor || optimum_proven;
  std::printf(optimum ? "s OPTIMUM FOUND\n" : "s SATISFIABLE\n");
  end_run(optimum ? status_optimum : status_satisfiable);
}
