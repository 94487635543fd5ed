// The clauses a Solver keeps between solves: hard and soft clauses in the
// order added, checked as they come in, the weights of the soft clauses
// (which may change), and the checks of an assignment against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drift {

class ClauseStore {
 public:
  // Largest variable a clause may hold, and largest sum of the soft weights
  // (every cost fits in a signed 64-bit integer): the limits of the instance
  // a run builds from the clauses (clause_store.cpp checks that they agree).
  static constexpr long long max_variable = 2147483647LL - 16;
  static constexpr uint64_t max_soft_sum = 9223372036854775807ULL;

  // Throw Error (and change nothing) on a literal of 0 or INT32_MIN, a
  // variable out of range, a weight of 0, a weight sum above max_soft_sum or
  // an unknown soft clause number.
  void add_hard(const int* literals, std::size_t count);
  int64_t add_soft(const int* literals, std::size_t count, uint64_t weight);
  // Returns the weight it had.
  uint64_t set_weight(int64_t soft, uint64_t weight);
  // Appends every clause of `other` (throws Error, changing nothing, when
  // the soft weights would sum to more than max_soft_sum).
  void append_all(const ClauseStore& other);
  // Throw Error unless `literal` is a literal a clause may hold, or
  // `weight` a weight a soft clause may have.
  static void check_literal(long long literal);
  static void check_weight(uint64_t weight);

  // Makes the variables 1..count known, also those in no clause.
  void declare_variables(int count) { if (count > max_var_) max_var_ = count; }
  int max_var() const { return max_var_; }
  // The largest variable of a clause (0 when there is none).
  int max_clause_var() const { return max_clause_var_; }
  int64_t num_hard() const { return num_hard_; }
  int64_t num_soft() const { return static_cast<int64_t>(soft_clause_.size()); }
  uint64_t soft_weight_sum() const { return soft_sum_; }
  std::size_t num_literals() const { return literals_.size(); }

  // Literals of clause `clause` of all clauses (hard and soft, in the order added).
  std::size_t num_clauses() const { return ends_.size(); }
  const int* clause_begin(std::size_t clause) const { return literals_.data() + (clause == 0 ? 0 : ends_[clause - 1]); }
  const int* clause_end(std::size_t clause) const { return literals_.data() + ends_[clause]; }
  uint64_t clause_weight(std::size_t clause) const { return weights_[clause]; }  // 0: hard

  // values[v] is the value of variable v (index 0 unused); variables beyond
  // the end of `values` count as false.
  bool satisfies_hard(const std::vector<char>& values) const;
  // The total weight of the soft clauses `values` falsifies.
  uint64_t cost(const std::vector<char>& values) const;

 private:
  void check(const int* literals, std::size_t count, int& largest) const;
  void append(const int* literals, std::size_t count, uint64_t weight, int largest);
  bool satisfied(std::size_t clause, const std::vector<char>& values) const;

  std::vector<int> literals_;      // the clauses one after the other
  std::vector<std::size_t> ends_;  // end of clause i in literals_
  std::vector<uint64_t> weights_;  // of clause i; 0 for a hard clause
  std::vector<std::size_t> soft_clause_;  // the clause of soft clause k
  int64_t num_hard_ = 0;
  uint64_t soft_sum_ = 0;
  int max_var_ = 0;
  int max_clause_var_ = 0;
};

}  // namespace drift
