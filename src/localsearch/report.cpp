// Output of a run: its progress and trace lines, the time line of each new
// best, the periodic status lines and its statistics block.
#include <cstdarg>
#include <cstdio>

#include "rambler.h"
#include "sat_side.h"

// Formats the run's numbers for two optional streams, out and trace_out; text for a null stream is
// silently dropped. The status line measures its rates against a snapshot kept from the previous
// one, then goes through flush_output, which turns a failed write into a stop request. The
// statistics block goes to a stream that the caller passes, so it prints even when out is null,
// and it is not flushed here.
void Rambler::say(const char* format, ...) const {
  if (setup_.out == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(setup_.out, format, args);
  va_end(args);
}

void Rambler::trace(const char* format, ...) const {
  if (setup_.trace_out == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(setup_.trace_out, format, args);
  va_end(args);
}

void Rambler::say_when_found(long long cost, const char* by) const {
  say(best_found_format, cost, stats.wall_seconds(), by);
}

void Rambler::flush_output() {
  if (setup_.out == nullptr || output_failed) return;
  // A buffered write may have failed before this flush, so the stream's error flag is tested as
  // well: it stays set even when fflush itself succeeds.
  if (std::fflush(setup_.out) == 0 && !std::ferror(setup_.out)) return;
  output_failed = true;
  stop.request();
}

uint64_t Rambler::sat_side_conflicts() const { return sat_side_ != nullptr ? sat_side_->conflicts() : 0; }

long long Rambler::sat_side_lower_bound() const { return sat_side_ != nullptr ? sat_side_->lower_bound() : 0; }

// Takes the largest of three bounds. The floor and the SAT side's bound are in internal weights
// and pass through reported_cost before they are compared, while setup_.lower_bound is compared as
// given.
long long Rambler::known_lower_bound() const {
  long long bound = reported_cost(cost_floor);
  if (setup_.lower_bound > bound) bound = setup_.lower_bound;
  const long long sat_side = reported_cost(sat_side_lower_bound());
  if (sat_side > bound) bound = sat_side;
  return bound;
}

void Rambler::print_status_line(StopState::Clock::time_point now) {
  const double span = std::chrono::duration<double>(now - status_last).count();
  const uint64_t conflicts = sat_side_conflicts();
  // The SAT side's counts start again at 0 when it is switched off.
  const uint64_t new_conflicts = conflicts >= status_conflicts ? conflicts - status_conflicts : conflicts;
  const unsigned long long new_flips = stats.nflips - status_flips;
  // The snapshot moves forward only after the differences are taken, or every rate would be 0.
  // With 3000 new flips over a span of 1.5 s the line shows 2000 per second; a span of 0 shows 0
  // instead of dividing by it.
  status_last = now;
  status_flips = stats.nflips;
  status_conflicts = conflicts;
  char best[32] = "none";
  if (best_feasible) std::snprintf(best, sizeof best, "%lld", reported_cost(best_cost));
  say(status_line_format, stats.wall_seconds(), best, known_lower_bound(), span > 0 ? new_flips / span : 0.0,
      span > 0 ? new_conflicts / span : 0.0);
  flush_output();
}

void Rambler::print_statistics(std::FILE* to) const {
  const RunStatistics& s = stats;
  std::fprintf(to, "c # Finished at time: %.3f\n", s.now());
  std::fprintf(to, "c # timeOfBest\tbest\tnhard\tnsoft\tnvars\tnflips\t|");
  std::fprintf(to, "\tsmartMCalls\tSmartOKCalls\tsatCalls\timproveCalls\t|");
  std::fprintf(to, "\tsmartTime\tSATTime\timproveTime\t|");
  std::fprintf(to, "\tbyRambler\tbySmart\tbetterAfterSmart\tbestfoundby\n");
  std::fprintf(to, "c %.2f\t\t%lld\t%d\t%d\t%d\t%llu\t|", s.timeOfBest,
               best_feasible == 1 ? reported_cost(best_cost) : -1LL, nhard, nsoft, nvars, s.nflips);
  std::fprintf(to, "\t%d\t%d\t%d\t%d\t|", s.nSmartCalls, s.nSmartCOK, s.nSatCalls, s.nImproveCalls);
  std::fprintf(to, "\t%.2f\t\t%.2f\t%.2f\t|", s.tSmartTime, s.tSatTime, s.tImproveTime);
  std::fprintf(to, "\t%d\t%d\t%d\t%d\n", s.byRambler, s.bySmart, s.betterAfterSmart, s.bestfoundby);
  // The SAT side's share of the run's CPU time, as measured.
  const double total = s.now(), sat = s.tSmartTime + s.tSatTime + s.tImproveTime + s.tCompleteTime;
  std::fprintf(to, "c # SAT side: %.2f s of %.2f s (%.1f%%), complete search %.2f s in %d steps\n", sat, total,
               total > 0 ? 100 * sat / total : 0.0, s.tCompleteTime, s.nCompleteCalls);
  // The share is held per mille, so 375 prints as 37.5%.
  if (s.nCompleteCalls > 0) std::fprintf(to, "c # SAT side's planned share of the work: %.1f%%\n", s.satShare / 10.0);
}
