// The local-search engine object: the instance in flat arrays, the search
// state over a complete assignment, the run parameters and limits, and the
// SAT side it hands the run over to (sat_side.h), when it has one. Its data
// is private: the run and the SAT side reach what they need through the
// views and operations of its public part.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine_arrays.h"
#include "engine_setup.h"
#include "parameters.h"
#include "random_generator.h"
#include "statistics.h"
#include "stop_state.h"

// One literal of a clause, in 4 bytes. A record of variable 0 ends every
// clause list.
struct lit {
  unsigned var_no : 31;  // variables are below 2^31 - 16
  unsigned sense : 1;    // 1: positive literal
};
static_assert(sizeof(lit) == 4, "a literal record takes one 32-bit word");

// One occurrence of a variable: its clause and the literal's sense there, in
// 4 bytes. A record of clause no_clause ends every occurrence list.
struct occurrence {
  unsigned clause_no : 31;  // clause indices are below INT_MAX
  unsigned sense : 1;       // 1: positive literal
};
static_assert(sizeof(occurrence) == 4, "an occurrence record takes one 32-bit word");
inline constexpr unsigned no_clause = (1u << 31) - 1;

// Literals of clause c: the clauses lie one after the other in one pool, so
// a clause ends (with its end record) where the next begins.
inline int clause_length(const lit* const* clause_lits, int c) {
  return static_cast<int>(clause_lits[c + 1] - clause_lits[c]) - 1;
}

// How the search of a run ended.
enum class RunEnd {
  stopped,           // a stop request, a limit, or output that could not be written
  optimum,           // the best cost reached the cost floor or the lower bound, or was proved optimal
  unsatisfiable,     // the hard clauses have no model
  tries_used_up,     // every try ran to its end
};

// Who found a new best, as its time line names it.
inline constexpr const char* found_by_local_search = "local search";
inline constexpr const char* found_by_sat_side = "the SAT side";
// The comment line after each "o" line: its cost, the wall-clock seconds
// since the run began, who found it.
inline constexpr const char* best_found_format = "c best %lld at %.2f s by %s\n";
// The status line of --progress: the wall-clock seconds since the run
// began, the best cost (a number or "none"), the lower bound, and the flips
// and conflicts per second since the last such line.
inline constexpr const char* status_line_format =
    "c progress %.1f s: best cost %s, lower bound %lld, %.0f flips/s, %.0f conflicts/s\n";

// Thrown by a step deep in the run that has settled it (a proof); the driver
// returns its end.
struct RunOver {
  RunEnd end;
};

class BestExchange;  // best_exchange.h
class SatSide;       // sat_side.h

class Rambler {
 public:
  Rambler() = default;
  ~Rambler() { free_memory(); }  // the engine's arrays go with it
  Rambler(const Rambler&) = delete;
  Rambler& operator=(const Rambler&) = delete;

  // ---- Reading the instance (instance_reader.cpp) ----
  enum class ReadStatus { ok, cannot_open, malformed, stopped };
  // Reads the file into this object, parsing it as it arrives. On
  // `malformed`, `error` holds "FILE:LINE: WHAT" (at the first bad line);
  // on `cannot_open` the system's reason. Nothing is allocated unless the
  // whole input is valid. Throws std::bad_alloc when memory runs out.
  ReadStatus read_instance(const char* path, std::string& error);
  // The same from text in memory; `name` is the file name of the messages.
  ReadStatus read_instance_text(const char* text, std::size_t size, const char* name, std::string& error);
  // Takes the instance that `from` has read: the arrays of `instance` life
  // are shared and stay `from`'s, the engine's own are allocated. Throws
  // std::bad_alloc.
  void share_instance_of(const Rambler& from);
  // Frees the arrays (not the borrowed ones) and resets them to null.
  void free_memory();
  // Literals of clause c.
  int clause_length(int c) const { return ::clause_length(clause_lits, c); }

  // ---- The run's set-up ----
  // Takes the run's set-up; before the instance is read.
  void configure(const EngineSetup& setup) { setup_ = setup; }
  const EngineSetup& setup() const { return setup_; }
  // Hands the run over to `sat_side` (owned by the run; null: the local
  // search alone) every improvement period and when flip_work reaches
  // complete_search_due, which the SAT side sets.
  void attach_sat_side(SatSide* sat_side) { sat_side_ = sat_side; }
  // The search parameters (the driver sets the presets' at the start).
  void apply_parameters(const SearchParameters& p);

  // ---- The search (driver.cpp) ----
  // The whole search after the instance is read: set-up, tries, and the
  // recovery of the SAT side's last model when a stop came during one of
  // its steps. Throws std::bad_alloc when the local search's own memory
  // runs out.
  RunEnd local_search_with_decimation(std::vector<int>& working);
  // Records the current (feasible) assignment as the new best, found by
  // `by` (found_by_local_search or found_by_sat_side): best_feasible,
  // best_cost, timeOfBest, the flushed "o" line and its time line,
  // best_assign and the on_improvement call.
  void record_best(const char* by);
  // An internal cost in the instance's own weights.
  long long reported_cost(long long cost) const { return cost * cost_unit; }
  // Whether the best known cost is proved optimal: it is the cost floor, no
  // more than the lower bound, or the SAT side proved it.
  bool best_is_optimal() const {
    return best_feasible && (best_cost == cost_floor || optimum_proven ||
                             (setup_.lower_bound > 0 && reported_cost(best_cost) <= setup_.lower_bound));
  }

  // A plain record of the run's counters and times, which the SAT side
  // adds its own to: a public member.
  RunStatistics stats;

  // ---- What the run and its SAT side read of the instance ----
  int variable_count() const { return nvars; }
  int listed_variables() const { return listed_vars; }
  int clause_count() const { return nclauses; }
  // Clause c's literals, ended by a record of variable 0.
  const lit* literals_of(int c) const { return clause_lits[c]; }
  long long weight_of(int c) const { return input_weight[c]; }
  bool is_hard(int c) const { return input_weight[c] == top_weight; }
  bool is_weighted() const { return weighted != 0; }
  long long soft_weight_total() const { return soft_weight_sum; }
  // The common soft weight of an unweighted instance (1 otherwise), and the
  // cost no assignment goes below (internal weights).
  long long weight_unit() const { return cost_unit; }
  long long lowest_cost() const { return cost_floor; }
  // After a stop while reading: the statistics show nothing of the
  // half-read instance.
  void clear_instance_counts() { nvars = nhard = nsoft = 0; }

  // ---- What they read of the search state ----
  // The current assignment: per variable (from 1) 1 or 0.
  const int* assignment() const { return cur_assign; }
  // The hard clauses it falsifies: their count and the i-th of them.
  int falsified_hard_count() const { return hard_usat_nb; }
  int falsified_hard_clause(int i) const { return hard_unsat[i]; }
  long long soft_cost() const { return soft_unsat_weight; }  // of the falsified soft clauses
  // The best solution, once one is known: its cost (internal weights) and
  // its values (per variable from 1, 1 or 0).
  bool has_best() const { return best_feasible != 0; }
  long long cost_of_best() const { return best_cost; }
  const char* best_assignment() const { return best_assign; }
  // Whether the run ended on its flip or conflict limit (end_on_budget).
  bool ended_on_budget() const { return budget_spent; }
  StopState& stop_state() { return stop; }
  RandomGenerator& random_generator() { return random; }

  // ---- What the SAT side changes ----
  // Makes `assignment` (per variable from 1, 1 or 0; element 0 unused) the
  // current one and computes the search state over it.
  void init(std::vector<int>& assignment);
  // Makes the run's best solution this worker's best when it is cheaper
  // (no "o" line: the run printed it); nothing for a run of its own.
  void take_shared_best();
  // Ends the run on its flip or conflict limit (a stop), unless a stop
  // was requested before.
  void end_on_budget() {
    if (!stop.requested()) budget_spent = true;
    stop.request();
  }
  // The SAT side's conflicts so far, and the lower bound of the cost its
  // proofs have reached (internal weights); 0 without a SAT side.
  uint64_t sat_side_conflicts() const;
  long long sat_side_lower_bound() const;
  void prove_optimum() { optimum_proven = true; }
  void set_complete_search_due(unsigned long long work) { complete_search_due = work; }

  // ---- The status lines ----
  // Starts their clock: the first is due `period` from now.
  void start_status_clock(StopState::Clock::duration period) {
    status_period = period;
    status_last = StopState::Clock::now();
    status_due = status_last + status_period;
    status_flips = 0;
    status_conflicts = sat_side_conflicts();
  }
  // Whether one is due at `now`; when it is, the next is due a period on
  // (or a period after `now`, after a long step: no burst of lines).
  bool status_line_due(StopState::Clock::time_point now) {
    if (now < status_due) return false;
    status_due += status_period;
    if (status_due <= now) status_due = now + status_period;
    return true;
  }

  // ---- Output (report.cpp) ----
  // The progress lines of the run go to `out` (none when null), its trace
  // lines (the details of every step) to `trace_out`.
  void say(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // The time line that follows each "o" line: when (wall-clock seconds
  // since the run began) and by whom the best of cost `cost` was found.
  void say_when_found(long long cost, const char* by) const;
  // The status line: elapsed time, best cost, lower bound, flips and
  // conflicts per second since the last one.
  void print_status_line(StopState::Clock::time_point now);
  // The highest lower bound of the cost the run knows, in the instance's
  // weights: the cost floor, the one it was given, the SAT side's.
  long long known_lower_bound() const;
  // Flushes `out`; a failed write ends the run as a stop does.
  void flush_output();
  // The statistics block ("c # ..." lines).
  void print_statistics(std::FILE* to) const;

 private:
  friend class LocalSearchTurns;  // the driver's step loop
  friend class InstanceBuilder;   // fills the instance
  friend class RamblerInspector;  // the tests' look at the whole state

  // ---- Instance (filled once by the reader) ----
  int nvars = 0;       // the largest variable used
  int listed_vars = 0;  // variables of a reported assignment (the header's count, when sane)
  int nclauses = 0;  // clauses kept (tautologies and weight-0 soft clauses dropped)
  int nhard = 0;     // hard clause lines read
  int nsoft = 0;     // soft clause lines read (weight 0 excluded)
  long long top_weight = -1;  // marks hard clauses; -1 when there are none
  int weights_in_file = 1;
  int weighted = 0;           // two soft clauses have different weights
  long long soft_weight_sum = 0;
  int max_clause_len = 0;
  int min_clause_len = 100000000;
  int unit_count = 0;
  // Beyond the plain arrays: the common soft weight of an unweighted instance
  // (costs are reported times this factor), the constant cost of the empty
  // soft clauses (no assignment costs less), and the number of empty hard
  // clauses (any makes the instance infeasible).
  long long cost_unit = 1;
  long long cost_floor = 0;
  int empty_hard_count = 0;

  int neighbor_stamp = 0;  // neighbor_mark[u] == neighbor_stamp: u already produced
  long long clause_capacity = 0;   // entries of the per-clause arrays
  long long literal_capacity = 0;  // records in clause_pool
  long long kept_literals = 0;     // literals of the kept clauses
  // Entries of the lists of hard clauses (hard_unsat, raised_hard) and of
  // soft clauses (soft_unsat, raised_soft, tie_buf): each clause is listed
  // once at most.
  long long hard_capacity = 0;
  long long soft_capacity = 0;

  // ---- Search state ----
  int good_count = 0;
  int hard_unsat_size = 0;
  int* soft_unsat_pos = nullptr;  // hard_unsat_pos itself (one position array for both lists)
  int soft_unsat_size = 0;
  int raised_hard_count = 0;
  int raised_soft_count = 0;
  // Of an instance with more than one soft weight, per clause: the amount by
  // which a soft clause's dynamic weight rises and falls, and the weight it
  // is not raised beyond, both in proportion to its input weight over the
  // average soft input weight; null otherwise.
  struct SoftRise {
    int step;
    int cap;
  };

  // pick_count of an empty clause, above every other: it is never among
  // the least picked while another clause is falsified. A count stops at
  // the cap, so that no count reaches it.
  static constexpr uint32_t pick_count_empty = UINT32_MAX;
  static constexpr uint32_t pick_count_cap = UINT32_MAX - 1;

  // ---- The arrays (engine_arrays.h) ----
#define RAMBLER_DECLARE_ARRAY(type, member, count, life) type* member = nullptr;
  RAMBLER_ARRAYS(RAMBLER_DECLARE_ARRAY)
#undef RAMBLER_DECLARE_ARRAY
  int hard_usat_nb = 0;
  long long soft_unsat_weight = 0;

  // ---- Parameters ----
  int soft_weight_factor = 0;
  float walk_prob = 0, good_random_prob = 0, smooth_prob = 0;
  int sample_size = 0, hard_inc = 0, soft_weight_cap = 0, raised_hard_threshold = 0;
  int max_tries = 0;
  unsigned long long max_flips = 0, stall_limit = 0;
  int weighted_start_steps = 0, weighted_cap_steps = 0, weighted_step_scale = 0;
  int weighted_rise_when_infeasible = 0;

  // ---- Run state ----
  int tries = 0;
  unsigned long long step = 0;
  int best_feasible = 0;
  long long best_cost = 0;
  int local_best_set = 0;
  long long local_best_cost = 0;

  // ---- Reading the instance and its arrays (instance_reader.cpp, instance_share.cpp) ----
  // The entries of an array of count `count` (not ArrayCount::built).
  long long array_entries(ArrayCount count) const;
  // Allocates, zeroed, the arrays of `own` life and, with `with_instance`,
  // the instance arrays of a count from the table; the counts must be set.
  void allocate_arrays(bool with_instance);
  bool instance_borrowed = false;  // the read-only arrays belong to another Rambler
  void build_neighbor_relation();
  // Fills produced_neighbors with the neighbours of v, in list order, and
  // returns their count.
  int produce_neighbors(int v);

  // ---- Local search (search.cpp) ----
  // Clause c, which no literal satisfies now, into its falsified list; out
  // of it, once a literal satisfies it.
  void add_falsified(int c);
  void remove_falsified(int c);
  // Appends u to the good-variable list if it scores positive and is not listed.
  void list_if_good(int u);
  void flip(int v);
  void update_goodvarstack1(int v);
  int pick_var();
  void increase_weights();
  void smooth_weights();
  // Fills soft_rise (allocated here once) for a weighted instance.
  void prepare_soft_rise();
  void increase_soft_weights_by_step();
  void smooth_soft_weights_by_step();
  // The dynamic weight that a soft clause of a weighted instance starts
  // from and that smoothing takes it back to.
  long long soft_start_weight(int c) const {
    return weighted_start_steps > 0 ? static_cast<long long>(soft_rise[c].step) * weighted_start_steps : 1;
  }

  // ---- Run driver (driver.cpp) ----
  // The presets' parameters for this instance.
  void settings();
  // The search parameters in force.
  SearchParameters parameters() const;
  // Set when the SAT side has proved the best cost optimal.
  bool optimum_proven = false;

  // ---- The run's own objects and limits (set before the search) ----
  RandomGenerator random;
  StopState stop;
  bool output_failed = false;  // a write to `out` failed
  // The status lines (set up by the run, which hangs them on the stop
  // state's looks): their period, when the next is due, and the counts at
  // the last one.
  StopState::Clock::duration status_period{};
  StopState::Clock::time_point status_due{};
  StopState::Clock::time_point status_last{};
  unsigned long long status_flips = 0;
  uint64_t status_conflicts = 0;
  // Set when the run ends because it has spent its flip limit or its SAT
  // side's conflict limit (or its SAT side, which spends the conflicts, went
  // off) before any stop request.
  bool budget_spent = false;
  unsigned long long complete_search_due = ~0ULL;

  // ---- A worker of a threaded run ----
  unsigned long long shared_seen = 0;  // version of the shared best last taken
  // Tells the run this worker's new best (record_best), found by `by`.
  void offer_best_to_shared(const char* by);

  EngineSetup setup_;
  SatSide* sat_side_ = nullptr;
};
