// The final report of the programs, from what a run returned.
#include "final_report.h"

#include <cstdio>
#include <cstdlib>

#include "error_lines.h"
#include "exit_status.h"
#include "memory_guard.h"
#include "output_guard.h"

namespace {

// The input error lines; status 255.
int report_input_error(const RunOutcome& outcome, const char* path) {
  if (outcome.cannot_open) {
    std::printf("%s%s is invalid, please input the correct filename.\n", bad_file_line_start, path);
    std::printf("%s%s: %s\n", error_line_start, path, outcome.error.c_str());
  } else {
    std::printf("%s%s\n", error_line_start, outcome.error.c_str());
  }
  std::fflush(stdout);
  return status_input_error;
}

// The "o", "v" and "s" lines of a run that knows a solution.
int report_solution(const RunOutcome& outcome) {
  std::printf("o %lld\n", outcome.cost);
  std::fflush(stdout);
  // The assignment line in one piece.
  const std::size_t nvars = outcome.best.size() - 1;
  char* line = static_cast<char*>(std::malloc(nvars + 4));
  if (line != nullptr) {
    line[0] = 'v';
    line[1] = ' ';
    for (std::size_t v = 1; v <= nvars; ++v) line[v + 1] = outcome.best[v] != 0 ? '1' : '0';
    line[nvars + 2] = '\n';
    std::fwrite(line, 1, nvars + 3, stdout);
    std::free(line);
  } else {
    std::fputs("v ", stdout);
    for (std::size_t v = 1; v <= nvars; ++v) std::putchar(outcome.best[v] != 0 ? '1' : '0');
    std::putchar('\n');
  }
  const bool optimum = outcome.verdict == RunVerdict::optimum;
  std::printf(optimum ? "s OPTIMUM FOUND\n" : "s SATISFIABLE\n");
  return checked_exit_status(optimum ? status_optimum : status_satisfiable);
}

}  // namespace

int print_final_report(const Run& run, const RunOutcome& outcome, const char* path) {
  return print_final_report([&run](std::FILE* out) { run.print_statistics(out); }, outcome, path);
}

int print_final_report(const std::function<void(std::FILE*)>& print_statistics, const RunOutcome& outcome,
                       const char* path) {
  switch (outcome.verdict) {
    case RunVerdict::input_error:
      return report_input_error(outcome, path);
    case RunVerdict::out_of_memory:
      release_memory_reserve();
      std::fputs(out_of_memory_line, stdout);
      if (outcome.best.empty()) {
        std::fputs(unknown_line, stdout);
        return checked_exit_status(status_unknown);
      }
      std::fflush(stdout);
      // Once a solution is known, it is still reported.
      print_statistics(stdout);
      return report_solution(outcome);
    case RunVerdict::unsatisfiable:
      print_statistics(stdout);
      std::printf("s UNSATISFIABLE\n");
      return checked_exit_status(status_unsatisfiable);
    default:
      break;
  }
  print_statistics(stdout);
  if (outcome.tries_used_up) return checked_exit_status(0);
  if (outcome.best.empty()) {
    std::fputs(unknown_line, stdout);
    return checked_exit_status(status_unknown);
  }
  return report_solution(outcome);
}
