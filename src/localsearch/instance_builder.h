// The instance of the engine built from clauses given one at a time, by the
// instance reader (each clause line as it is parsed) or by the library (each
// clause it holds), so that both make the same instance: which clauses are
// kept (tautologies and soft clauses of weight 0 are dropped, a repeated
// literal is kept once, where it first occurs), the counts, the soft weights
// and their sum, the top weight and the cost unit; then the engine's arrays
// from what was kept (clause lists, occurrence lists, unit and empty
// clauses, neighbours, the search state's arrays). The stop state is polled
// while clauses come and while the arrays are built.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "growing_array.h"
#include "rambler.h"

class InstanceBuilder {
 public:
  using Status = Rambler::ReadStatus;

  // Largest variable index the arrays (sized count + 10) can hold, and the
  // most clauses an instance may have.
  static constexpr long long max_variable = INT_MAX - 16;
  static constexpr long long max_clauses = INT_MAX - 16;
  // Soft weights may sum up to this: every cost fits in a signed 64-bit integer.
  static constexpr long long max_soft_sum = LLONG_MAX;
  // The assignment lists a declared variable count up to this many
  // variables (one byte each in the report), else the variables up to the
  // largest one used.
  static constexpr long long max_listed_variables = 1 << 24;
  // Clauses between two looks at the stop state.
  static constexpr long long clauses_per_poll = 1024;

  // The builder's faults, without a place (the reader adds its file and line).
  static constexpr const char* soft_sum_message = "sum of soft weights overflows 64 bits";

  // `max_unused_variables`: how far the largest variable may lie above the
  // number of literals given (finish() checks it).
  InstanceBuilder(StopState& stop, long long max_unused_variables);
  InstanceBuilder(const InstanceBuilder&) = delete;
  InstanceBuilder& operator=(const InstanceBuilder&) = delete;

  // What a header says: the variable count, the top weight (-1: none, every
  // clause is soft) and whether clause lines start with a weight. Without a
  // header the listed variables are those up to the largest one used, and
  // the top weight lies above every soft weight (see build()).
  void set_header(long long variables, long long top_weight, bool weights_in_file);

  // A clause piece by piece: begin_clause(), add_literal() for each literal
  // (a variable of 1..max_variable), then end_clause(), or abandon_clause()
  // to forget the literals given since begin_clause() and what they counted.
  void begin_clause() {
    clause_start_ = pool_.size();
    before_clause_ = Counts{max_var_, literal_count_};
  }
  void add_literal(unsigned variable, bool positive) {
    if (variable > max_var_) max_var_ = variable;
    pool_.push(lit{variable, positive ? 1u : 0u});
    ++literal_count_;
  }
  void abandon_clause() {
    pool_.shrink_to(clause_start_);
    max_var_ = before_clause_.max_var;
    literal_count_ = before_clause_.literal_count;
  }
  // Adds the weight of a soft clause (> 0) to the sum; false, changing
  // nothing, when the sum would pass max_soft_sum. A soft clause's weight
  // must be added, once, before its end_clause().
  bool add_soft_weight(long long weight);
  // Ends the clause: hard, or soft of `weight` (>= 0; weight 0 drops it).
  // Drops a tautology; hard and soft clauses count as given either way.
  void end_clause(bool hard, long long weight);

  // A whole clause of DIMACS literals (non-zero, variables of
  // 1..max_variable), hard or soft of `weight` (>= 0). Returns false, and
  // takes no more clauses, once the building is over: a stop, or a clause
  // beyond max_clauses or a soft weight beyond the sum (status() tells
  // which, error() what).
  bool add_clause(const int* literals, std::size_t count, bool hard, long long weight);

  // After the last clause: the check of the whole instance (a largest
  // variable too far above the literals given).
  Status finish();

  Status status() const { return status_; }
  const std::string& error() const { return error_; }
  long long max_var() const { return max_var_; }
  // Variables a reported assignment lists.
  long long listed_variables() const;

  // The clauses kept, in order: f(first, end, hard, weight) with the
  // literal records [first, end) and, of a soft clause, its weight.
  template <class F>
  void each_clause(F f) {
    const lit* l = pool_.data();
    for (std::size_t c = 0; c < weights_.size(); ++c) {
      const lit* first = l;
      while (l->var_no != 0) ++l;
      f(first, l, weights_[c] < 0, weights_[c]);
      ++l;
    }
  }

  // Fills the instance and the search state of `r` (fresh) with the clauses
  // kept; the builder is empty after. Returns ok or, on a stop, stopped.
  // Throws std::bad_alloc when memory runs out.
  Status build(Rambler& r);

 private:
  // Drops the repeated literals of the clause of `length` records at
  // `first`, keeping the first of each; false for a tautology.
  bool settle_literals(lit* first, int& length);
  // Hands the counts, the clause pool and the weights over to `r`.
  void hand_over(Rambler& r);
  Status refuse(const std::string& what);

  StopState& stop_;
  const long long max_unused_variables_;
  Status status_ = Status::ok;
  std::string error_;

  // The header, when there is one.
  bool has_header_ = false;
  long long header_vars_ = 0;
  long long header_top_ = -1;
  bool weights_in_file_ = true;

  // The clause being given: its first record in pool_, and the counts as
  // they were before it.
  std::size_t clause_start_ = 0;
  struct Counts {
    long long max_var, literal_count;
  } before_clause_{};

  // What was given.
  long long clauses_given_ = 0;  // hard and soft clauses, the dropped ones too
  long long max_var_ = 0;
  long long literal_count_ = 0;  // of every clause, the dropped ones too
  long long soft_sum_ = 0;
  long long max_soft_weight_ = 0;
  long long kept_literals_ = 0;
  int nhard_ = 0, nsoft_ = 0, unit_count_ = 0, max_len_ = 0, min_len_ = 100000000;
  int weighted_ = 0;
  long long cost_unit_ = 1;
  GrowingArray<lit> pool_;           // the kept clauses, each ended by a record of variable 0
  GrowingArray<long long> weights_;  // of each kept clause; -1 for a hard clause
  // Scratch of settle_literals for long clauses: a mark per variable
  // (grown with the literals given), and sort keys.
  std::vector<int> mark_;
  int mark_stamp_ = 0;
  std::vector<uint64_t> keys_;
};
