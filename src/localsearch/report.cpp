// Output of a run: its progress lines and its statistics block.
#include <cstdarg>
#include <cstdio>

#include "rambler.h"

// Progress text goes to `out` through say(), which ignores write errors; flush_output() notices
// them and turns the first failure into a stop request. The statistics block goes to the stream
// its caller passes and changes no run state.
void Rambler::say(const char* format, ...) const {
  if (out == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
}

void Rambler::flush_output() {
  if (out == nullptr || output_failed) return;
  // The stream's error flag is sticky, so ferror also catches an earlier failed say() that this
  // fflush would not report.
  if (std::fflush(out) == 0 && !std::ferror(out)) return;
  output_failed = true;
  stop.request();
}

void Rambler::print_statistics(std::FILE* to) const {
  const RunStatistics& s = stats;
  std::fprintf(to, "c # Finished at time: %.3f\n", s.now());
  std::fprintf(to, "c # timeOfBest\tbest\tnhard\tnsoft\tnvars\tnflips\t|");
  std::fprintf(to, "\tsmartMCalls\tSmartOKCalls\tsatCalls\timproveCalls\t|");
  std::fprintf(to, "\tsmartTime\tSATTime\timproveTime\t|");
  std::fprintf(to, "\tbyRambler\tbySmart\tbetterAfterSmart\tbestfoundby\n");
  // The best cost prints as -1 without a feasible solution; otherwise best_cost 7 with cost_unit 3
  // prints 21.
  std::fprintf(to, "c %.2f\t\t%lld\t%d\t%d\t%d\t%llu\t|", s.timeOfBest,
               best_feasible == 1 ? reported_cost(best_cost) : -1LL, nhard, nsoft, nvars, s.nflips);
  std::fprintf(to, "\t%d\t%d\t%d\t%d\t|", s.nSmartCalls, s.nSmartCOK, s.nSatCalls, s.nImproveCalls);
  std::fprintf(to, "\t%.2f\t\t%.2f\t%.2f\t|", s.tSmartTime, s.tSatTime, s.tImproveTime);
  std::fprintf(to, "\t%d\t%d\t%d\t%d\n", s.byRambler, s.bySmart, s.betterAfterSmart, s.bestfoundby);
  // The SAT side's share of the run's CPU time, as measured.
  const double total = s.now(), sat = s.tSmartTime + s.tSatTime + s.tImproveTime + s.tCompleteTime;
  // A short run can measure zero CPU ticks; the share then prints as 0.0 instead of dividing by
  // zero.
  std::fprintf(to, "c # SAT side: %.2f s of %.2f s (%.1f%%), complete search %.2f s in %d steps\n", sat, total,
               total > 0 ? 100 * sat / total : 0.0, s.tCompleteTime, s.nCompleteCalls);
  // satShare is per mille: 125 prints as 12.5%.
  if (s.nCompleteCalls > 0) std::fprintf(to, "c # SAT side's planned share of the work: %.1f%%\n", s.satShare / 10.0);
}
