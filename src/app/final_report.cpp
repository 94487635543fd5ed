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
  // A file that can't be opened gets two lines, both naming the path; other input errors print
  // their text alone, without the path added.
  if (outcome.cannot_open) {
    std::printf("%s%s is invalid, please input the correct filename.\n", bad_file_line_start, path);
    std::printf("%s%s: %s\n", error_line_start, path, outcome.error.c_str());
  } else {
    std::printf("%s%s\n", error_line_start, outcome.error.c_str());
  }
  std::fflush(stdout);
  return status_input_error;
}

// An answer line, to standard output and to `copy` unless it is null.
void put_answer(const char* text, std::FILE* copy) {
  std::fputs(text, stdout);
  if (copy != nullptr) std::fputs(text, copy);
}

// The "o", "v" and "s" lines of a run that knows a solution.
int report_solution(const RunOutcome& outcome, std::FILE* copy) {
  char cost_line[32];
  std::snprintf(cost_line, sizeof cost_line, "o %lld\n", outcome.cost);
  put_answer(cost_line, copy);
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
    if (copy != nullptr) std::fwrite(line, 1, nvars + 3, copy);
    std::free(line);
  } else {
    for (std::FILE* to : {stdout, copy}) {
      if (to == nullptr) continue;
      std::fputs("v ", to);
      for (std::size_t v = 1; v <= nvars; ++v) std::fputc(outcome.best[v] != 0 ? '1' : '0', to);
      std::fputc('\n', to);
    }
  }
  const bool optimum = outcome.verdict == RunVerdict::optimum;
  put_answer(optimum ? "s OPTIMUM FOUND\n" : "s SATISFIABLE\n", copy);
  return checked_exit_status(optimum ? status_optimum : status_satisfiable);
}

}  // namespace

int print_final_report(const Run& run, const RunOutcome& outcome, const char* path, std::FILE* answer_copy) {
  switch (outcome.verdict) {
    case RunVerdict::input_error:
      return report_input_error(outcome, path);
    case RunVerdict::out_of_memory:
      release_memory_reserve();
      std::fputs(out_of_memory_line, stdout);
      if (outcome.best.empty()) {
        put_answer(unknown_line, answer_copy);
        return checked_exit_status(status_unknown);
      }
      std::fflush(stdout);
      // Once a solution is known, it is still reported.
      run.print_statistics(stdout);
      return report_solution(outcome, answer_copy);
    case RunVerdict::unsatisfiable:
      run.print_statistics(stdout);
      put_answer("s UNSATISFIABLE\n", answer_copy);
      return checked_exit_status(status_unsatisfiable);
    default:
      break;
  }
  run.print_statistics(stdout);
  if (outcome.tries_used_up) return checked_exit_status(0);
  if (outcome.best.empty()) {
    put_answer(unknown_line, answer_copy);
    return checked_exit_status(status_unknown);
  }
  return report_solution(outcome, answer_copy);
}
