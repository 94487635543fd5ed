// The clause store: checks, weights and assignment checks.
#include "clause_store.h"

#include <climits>

#include "instance_builder.h"
#include "messages.h"

namespace drift {

static_assert(ClauseStore::max_variable == InstanceBuilder::max_variable, "a stored clause fits a run's instance");
static_assert(ClauseStore::max_soft_sum == static_cast<uint64_t>(InstanceBuilder::max_soft_sum),
              "stored soft weights sum to a cost a run's instance holds");

// The parameter is wider than int so that negating it cannot overflow. Refusing INT32_MIN here
// also protects check(), which negates the same literal as a plain int right after this call.
void ClauseStore::check_literal(long long literal) {
  if (literal == 0) throw Error(message::zero_literal);
  if (literal == INT32_MIN) throw Error(message::smallest_literal);
  const long long v = literal < 0 ? -literal : literal;
  if (v > max_variable) throw_error(message::variable_range, v, max_variable);
}

// Writes only to `largest`, so a throw halfway through a clause leaves the store as it was. An
// empty clause passes with `largest` 0.
void ClauseStore::check(const int* literals, std::size_t count, int& largest) const {
  largest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    check_literal(literals[i]);
    const int v = literals[i] < 0 ? -literals[i] : literals[i];
    if (v > largest) largest = v;
  }
}

// Expects literals that check() has passed. Only ends are stored, since a clause begins where the
// one before it ends: adding (1 -2), () and (3) to an empty store gives ends_ 2, 2, 3.
void ClauseStore::append(const int* literals, std::size_t count, uint64_t weight, int largest) {
  literals_.insert(literals_.end(), literals, literals + count);
  ends_.push_back(literals_.size());
  weights_.push_back(weight);
  if (largest > max_var_) max_var_ = largest;
  if (largest > max_clause_var_) max_clause_var_ = largest;
}

void ClauseStore::add_hard(const int* literals, std::size_t count) {
  int largest;
  check(literals, count, largest);
  append(literals, count, 0, largest);
  ++num_hard_;
}

void ClauseStore::check_weight(uint64_t weight) {
  if (weight == 0) throw Error(message::zero_weight);
  if (weight > ClauseStore::max_soft_sum)
    throw_error(message::weight_range, static_cast<unsigned long long>(weight));
}

int64_t ClauseStore::add_soft(const int* literals, std::size_t count, uint64_t weight) {
  int largest;
  check(literals, count, largest);
  check_weight(weight);
  // Compared by subtraction because soft_sum_ + weight could wrap; soft_sum_ never exceeds
  // max_soft_sum, so the difference cannot.
  if (weight > max_soft_sum - soft_sum_) throw Error(message::weight_sum);
  // Must precede append(): ends_.size() is still the index the new clause is about to get.
  soft_clause_.push_back(ends_.size());
  append(literals, count, weight, largest);
  soft_sum_ += weight;
  return num_soft() - 1;
}

uint64_t ClauseStore::set_weight(int64_t soft, uint64_t weight) {
  if (soft < 0 || soft >= num_soft())
    throw_error(message::unknown_soft, static_cast<long long>(soft), static_cast<long long>(num_soft()));
  check_weight(weight);
  uint64_t& w = weights_[soft_clause_[static_cast<std::size_t>(soft)]];
  // The old weight comes out before the limit is tested, so only the new total counts: with a sum
  // of 10, changing a 4 to a 7 leaves a rest of 6 and gives 13.
  const uint64_t rest = soft_sum_ - w;
  if (weight > max_soft_sum - rest) throw Error(message::weight_sum);
  const uint64_t old = w;
  w = weight;
  soft_sum_ = rest + weight;
  return old;
}

void ClauseStore::append_all(const ClauseStore& other) {
  if (other.soft_sum_ > max_soft_sum - soft_sum_) throw Error(message::weight_sum);
  // Runs before ends_ grows below, while its size is still the number of clauses already here:
  // with 5 of them, the other store's clause 2 becomes clause 7.
  for (std::size_t k : other.soft_clause_) soft_clause_.push_back(ends_.size() + k);
  const std::size_t offset = literals_.size();
  literals_.insert(literals_.end(), other.literals_.begin(), other.literals_.end());
  for (std::size_t end : other.ends_) ends_.push_back(offset + end);
  weights_.insert(weights_.end(), other.weights_.begin(), other.weights_.end());
  num_hard_ += other.num_hard_;
  soft_sum_ += other.soft_sum_;
  if (other.max_var_ > max_var_) max_var_ = other.max_var_;
  if (other.max_clause_var_ > max_clause_var_) max_clause_var_ = other.max_clause_var_;
}

// A literal holds when its variable's value matches its sign, so a variable beyond `values`
// satisfies its negative literal. An empty clause is never satisfied.
bool ClauseStore::satisfied(std::size_t clause, const std::vector<char>& values) const {
  const std::size_t begin = clause == 0 ? 0 : ends_[clause - 1];
  for (std::size_t i = begin; i < ends_[clause]; ++i) {
    const int l = literals_[i];
    const std::size_t v = static_cast<std::size_t>(l < 0 ? -l : l);
    const bool value = v < values.size() && values[v] != 0;
    if (value == (l > 0)) return true;
  }
  return false;
}

bool ClauseStore::satisfies_hard(const std::vector<char>& values) const {
  for (std::size_t c = 0; c < ends_.size(); ++c)
    if (weights_[c] == 0 && !satisfied(c, values)) return false;
  return true;
}

// The sum cannot overflow, as it is at most soft_sum_.
uint64_t ClauseStore::cost(const std::vector<char>& values) const {
  uint64_t sum = 0;
  for (std::size_t c : soft_clause_)
    if (!satisfied(c, values)) sum += weights_[c];
  return sum;
}

}  // namespace drift
