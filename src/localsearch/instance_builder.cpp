// The instance builder: the clauses kept and what they count, and the
// engine's arrays built from them; the allocation, the neighbour relation
// and the freeing of the engine's arrays.
#include "instance_builder.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Clauses up to this length are searched for repeated literals pair by pair.
constexpr int short_clause = 16;

const char* const too_many_clauses = "more than %lld clauses";
const char* const unused_variables = "variable %lld leaves more than %lld variables unused (the instance has %lld literals)";

template <class T>
T* allocate(long long count) {
  void* p = std::calloc(static_cast<std::size_t>(count), sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

InstanceBuilder::InstanceBuilder(StopState& stop, long long max_unused_variables)
    : stop_(stop), max_unused_variables_(max_unused_variables) {}

void InstanceBuilder::set_header(long long variables, long long top_weight, bool weights_in_file) {
  has_header_ = true;
  header_vars_ = variables;
  header_top_ = top_weight;
  weights_in_file_ = weights_in_file;
}

InstanceBuilder::Status InstanceBuilder::refuse(const std::string& what) {
  status_ = Status::malformed;
  error_ = what;
  return status_;
}

bool InstanceBuilder::add_soft_weight(long long weight) {
  if (soft_sum_ > max_soft_sum - weight) return false;
  soft_sum_ += weight;
  if (weight > max_soft_weight_) max_soft_weight_ = weight;
  return true;
}

bool InstanceBuilder::settle_literals(lit* first, int& length) {
  if (length <= short_clause) {
    int kept = 0;
    for (int i = 0; i < length; ++i) {
      bool repeated = false;
      for (int j = 0; j < kept; ++j) {
        if (first[j].var_no != first[i].var_no) continue;
        if (first[j].sense != first[i].sense) return false;
        repeated = true;
        break;
      }
      if (!repeated) first[kept++] = first[i];
    }
    length = kept;
    return true;
  }
  unsigned largest = 0;
  for (int i = 0; i < length; ++i) largest = std::max(largest, static_cast<unsigned>(first[i].var_no));
  // A mark per variable while the variables are few next to the literals
  // given; sorted keys otherwise.
  if (static_cast<long long>(largest) <= 4 * static_cast<long long>(pool_.size()) + max_unused_variables_) {
    if (mark_.size() <= largest) mark_.resize(static_cast<std::size_t>(largest) + 1 + mark_.size() / 2, 0);
    if (mark_stamp_ == INT_MAX) {
      std::fill(mark_.begin(), mark_.end(), 0);
      mark_stamp_ = 0;
    }
    const int stamp = ++mark_stamp_;
    int kept = 0;
    for (int i = 0; i < length; ++i) {
      const lit l = first[i];
      const int signed_stamp = l.sense ? stamp : -stamp;
      int& m = mark_[l.var_no];
      if (m == signed_stamp) continue;
      if (m == -signed_stamp) return false;
      m = signed_stamp;
      first[kept++] = l;
    }
    length = kept;
    return true;
  }
  keys_.clear();
  for (int i = 0; i < length; ++i) keys_.push_back(static_cast<uint64_t>(first[i].var_no) << 32 | static_cast<uint32_t>(i));
  std::sort(keys_.begin(), keys_.end());
  // Marks the repeats (all but the first record of a variable) by variable 0.
  for (std::size_t k = 1; k < keys_.size(); ++k) {
    if (keys_[k] >> 32 != keys_[k - 1] >> 32) continue;
    lit& repeat = first[keys_[k] & 0xffffffffu];
    if (repeat.sense != first[keys_[k - 1] & 0xffffffffu].sense) return false;
  }
  for (std::size_t k = 1; k < keys_.size(); ++k)
    if (keys_[k] >> 32 == keys_[k - 1] >> 32) first[keys_[k] & 0xffffffffu].var_no = 0;
  int kept = 0;
  for (int i = 0; i < length; ++i)
    if (first[i].var_no != 0) first[kept++] = first[i];
  length = kept;
  return true;
}

void InstanceBuilder::end_clause(bool hard, long long weight) {
  ++clauses_given_;
  if (!hard && weight == 0) {
    pool_.shrink_to(clause_start_);
    return;
  }
  if (hard) {
    ++nhard_;
  } else {
    ++nsoft_;
    if (nsoft_ == 1)
      cost_unit_ = weight;
    else if (weight != cost_unit_)
      weighted_ = 1;
  }
  int length = static_cast<int>(pool_.size() - clause_start_);
  if (!settle_literals(pool_.data() + clause_start_, length)) {  // a tautology
    pool_.shrink_to(clause_start_);
    return;
  }
  pool_.shrink_to(clause_start_ + static_cast<std::size_t>(length));
  pool_.push(lit{0u, 0u});
  weights_.push(hard ? -1 : weight);
  kept_literals_ += length;
  if (length == 1) ++unit_count_;
  if (length > max_len_) max_len_ = length;
  if (length < min_len_) min_len_ = length;
}

bool InstanceBuilder::add_clause(const int* literals, std::size_t count, bool hard, long long weight) {
  if (status_ != Status::ok) return false;
  if (clauses_given_ % clauses_per_poll == 0 && stop_.poll()) {
    status_ = Status::stopped;
    return false;
  }
  if (clauses_given_ == max_clauses) {
    char text[200];
    std::snprintf(text, sizeof text, too_many_clauses, max_clauses);
    refuse(text);
    return false;
  }
  if (!hard && weight > 0 && !add_soft_weight(weight)) {
    refuse(soft_sum_message);
    return false;
  }
  begin_clause();
  for (std::size_t i = 0; i < count; ++i) {
    const int l = literals[i];
    assert(l != 0 && l != INT_MIN && (l < 0 ? -l : l) <= max_variable);
    add_literal(static_cast<unsigned>(l < 0 ? -l : l), l > 0);
  }
  end_clause(hard, weight);
  return true;
}

InstanceBuilder::Status InstanceBuilder::finish() {
  if (status_ == Status::ok && max_var_ - literal_count_ > max_unused_variables_) {
    char text[200];
    std::snprintf(text, sizeof text, unused_variables, max_var_, max_unused_variables_, literal_count_);
    refuse(text);
  }
  return status_;
}

long long InstanceBuilder::listed_variables() const {
  return has_header_ && header_vars_ <= max_listed_variables ? header_vars_ : max_var_;
}

void InstanceBuilder::hand_over(Rambler& r) {
  r.nvars = static_cast<int>(max_var_);
  r.listed_vars = static_cast<int>(listed_variables());
  r.weights_in_file = weights_in_file_ ? 1 : 0;
  if (has_header_) {
    r.top_weight = header_top_;
  } else if (soft_sum_ < LLONG_MAX) {
    // Without a header the top weight lies above every soft weight: the
    // sum of them plus one where that fits.
    r.top_weight = soft_sum_ + 1;
  } else {
    // The sum takes the whole range: LLONG_MAX is above every soft weight
    // unless one soft clause holds it all; then nothing else is soft, and
    // any other value tells the hard clauses apart.
    r.top_weight = max_soft_weight_ < LLONG_MAX ? LLONG_MAX : LLONG_MAX - 1;
  }
  r.nhard = nhard_;
  r.nsoft = nsoft_;
  r.weighted = weighted_;
  r.cost_unit = cost_unit_;
  r.unit_count = unit_count_;
  r.max_clause_len = max_len_;
  r.min_clause_len = min_len_;
  r.nclauses = static_cast<int>(weights_.size());
  // A dropped tautology's weight stays in the sum (normalised away when
  // all soft weights are equal).
  r.soft_weight_sum = soft_sum_;
  for (std::size_t c = 0; c < weights_.size(); ++c)
    if (weights_[c] < 0) weights_[c] = r.top_weight;
  r.kept_literals = kept_literals_;
  r.clause_capacity = static_cast<long long>(r.nclauses) + 10;
  r.literal_capacity = static_cast<long long>(pool_.size());
  r.input_weight = weights_.release(10);
  r.clause_pool = pool_.release(0);
}

InstanceBuilder::Status InstanceBuilder::build(Rambler& r) {
  if (status_ != Status::ok) return status_;
  hand_over(r);
  // The lists of hard and of soft clauses, sized by the clause lines of
  // each kind.
  r.hard_capacity = static_cast<long long>(r.nhard) + 1;
  r.soft_capacity = static_cast<long long>(r.nsoft) + 1;
  r.allocate_arrays(true);
  // The clauses lie one after the other, each ended by its sentinel.
  lit* l = r.clause_pool;
  for (int c = 0; c < r.nclauses; ++c) {
    if (c % clauses_per_poll == 0 && stop_.poll()) return Status::stopped;
    r.clause_lits[c] = l;
    for (; l->var_no != 0; ++l) ++r.var_occ[l->var_no];
    ++l;
  }
  r.clause_lits[r.nclauses] = l;

  // All soft weights equal: count each soft clause as 1 inside and report
  // costs times the common weight.
  if (r.weighted == 0) {
    r.soft_weight_sum = 0;
    for (int c = 0; c < r.nclauses; ++c) {
      if (r.input_weight[c] == r.top_weight) continue;
      r.input_weight[c] = 1;
      ++r.soft_weight_sum;
    }
  } else {
    r.cost_unit = 1;
  }
  if (r.nsoft == 0) r.cost_unit = 1;
  // The unit clauses in clause order; the empty clauses.
  for (int c = 0, k = 0; c < r.nclauses; ++c) {
    const int length = r.clause_length(c);
    if (length == 1) r.unit_clauses[k++] = c;
    if (length != 0) continue;
    if (r.input_weight[c] == r.top_weight)
      ++r.empty_hard_count;
    else
      r.cost_floor += r.input_weight[c];
  }

  // Occurrence lists, ordered by clause index.
  occurrence* next = r.occurrence_pool;
  for (int v = 1; v <= r.nvars; ++v) {
    r.var_lits[v] = next;
    next += r.var_occ[v] + 1;
    r.var_lits[v][r.var_occ[v]] = occurrence{no_clause, 0u};
  }
  int* fill = r.neighbor_mark;  // counts fill positions for a moment
  for (int c = 0; c < r.nclauses; ++c) {
    if (c % clauses_per_poll == 0 && stop_.poll()) return Status::stopped;
    for (lit* x = r.clause_lits[c]; x->var_no != 0; ++x)
      r.var_lits[x->var_no][fill[x->var_no]++] = occurrence{static_cast<unsigned>(c), x->sense};
  }

  r.build_neighbor_relation();
  if (stop_.poll()) return Status::stopped;
  r.best_feasible = 0;
  r.best_cost = r.soft_weight_sum < LLONG_MAX ? r.soft_weight_sum + 1 : LLONG_MAX;  // no cost is above it
  return Status::ok;
}

long long Rambler::array_entries(ArrayCount count) const {
  switch (count) {
    case ArrayCount::clauses: return clause_capacity;
    case ArrayCount::variables: return static_cast<long long>(nvars) + 10;
    case ArrayCount::hard_list: return hard_capacity;
    case ArrayCount::soft_list: return soft_capacity;
    case ArrayCount::occurrences: return kept_literals + nvars + 10;
    case ArrayCount::units: return static_cast<long long>(unit_count) + 1;
    case ArrayCount::literals: return literal_capacity;
    case ArrayCount::built: break;
  }
  assert(false && "an array sized by its builder has no count in the table");
  return 0;
}

void Rambler::allocate_arrays(bool with_instance) {
#define RAMBLER_ALLOCATE(type, member, count, life)                                                  \
  static_assert(ArrayLife::life != ArrayLife::own || ArrayCount::count != ArrayCount::built,        \
                "an array of the engine's own has a count in the table");                           \
  if (ArrayLife::life == ArrayLife::own ||                                                           \
      (with_instance && ArrayLife::life == ArrayLife::instance && ArrayCount::count != ArrayCount::built && \
       ArrayCount::count != ArrayCount::literals))                                                   \
    member = allocate<type>(array_entries(ArrayCount::count));
  RAMBLER_ARRAYS(RAMBLER_ALLOCATE)
#undef RAMBLER_ALLOCATE
  soft_unsat_pos = hard_unsat_pos;
}

void Rambler::build_neighbor_relation() {
  // Neighbours in first-encounter order; neighbor_mark[u] == v marks u as
  // already listed for v. A variable gets an explicit list when it has at
  // most explicit_neighbors_per_occurrence neighbours per occurrence; the
  // lists go into one buffer sized by the bound sum, over the variables, of
  // the smaller of that limit and the sum of len - 1 over its clauses.
  const long long per_occurrence = tunables::explicit_neighbors_per_occurrence;
  long long capacity = 1;
  for (int v = 1; v <= nvars; ++v) {
    long long bound = 0;
    for (occurrence* o = var_lits[v]; o->clause_no != no_clause; ++o) bound += clause_length(o->clause_no) - 1;
    capacity += std::min(bound, per_occurrence * var_occ[v]);
  }
  long long used = 0;
  std::free(neighbor_pool);
  neighbor_pool = static_cast<int*>(std::malloc(static_cast<std::size_t>(capacity) * sizeof(int)));
  if (neighbor_pool == nullptr) throw std::bad_alloc();
  bool any_produced = false;
  for (int v = 1; v <= nvars; ++v) neighbor_mark[v] = 0;
  for (int v = 1; v <= nvars; ++v) {
    if ((v & 1023) == 0 && stop.poll()) return;
    const long long limit = per_occurrence * var_occ[v];
    int* list = neighbor_pool + used;
    long long count = 0;
    neighbor_mark[v] = v;
    for (occurrence* o = var_lits[v]; o->clause_no != no_clause && count <= limit; ++o) {
      if (o[1].clause_no != no_clause) __builtin_prefetch(clause_lits[o[1].clause_no]);
      for (lit* l = clause_lits[o->clause_no]; l->var_no != 0; ++l) {
        int u = l->var_no;
        if (neighbor_mark[u] == v) continue;
        neighbor_mark[u] = v;
        if (++count > limit) break;
        list[count - 1] = u;
      }
    }
    if (count > limit) {
      neighbors[v] = nullptr;
      neighbor_count[v] = 0;
      any_produced = true;
      continue;
    }
    neighbors[v] = list;
    neighbor_count[v] = static_cast<int>(count);
    used += count;
  }
  assert(used < capacity);
  for (int v = 1; v <= nvars; ++v) neighbor_mark[v] = 0;
  neighbor_stamp = 0;
  if (int* trimmed = static_cast<int*>(std::realloc(neighbor_pool, static_cast<std::size_t>(used + 1) * sizeof(int)))) {
    for (int v = 1; v <= nvars; ++v)
      if (neighbors[v] != nullptr) neighbors[v] = trimmed + (neighbors[v] - neighbor_pool);
    neighbor_pool = trimmed;
  }
  if (any_produced) produced_neighbors = allocate<int>(static_cast<long long>(nvars) + 10);
}

int Rambler::produce_neighbors(int v) {
  if (neighbor_stamp == INT_MAX) {
    for (int u = 1; u <= nvars; ++u) neighbor_mark[u] = 0;
    neighbor_stamp = 0;
  }
  const int stamp = ++neighbor_stamp;
  int count = 0;
  neighbor_mark[v] = stamp;
  for (occurrence* o = var_lits[v]; o->clause_no != no_clause; ++o) {
    for (const lit* l = clause_lits[o->clause_no]; l->var_no != 0; ++l) {
      const int u = l->var_no;
      if (neighbor_mark[u] == stamp) continue;
      neighbor_mark[u] = stamp;
      produced_neighbors[count++] = u;
    }
  }
  return count;
}

void Rambler::free_memory() {
#define RAMBLER_FREE(type, member, count, life)                                  \
  if (!(instance_borrowed && ArrayLife::life == ArrayLife::instance)) std::free(member); \
  member = nullptr;
  RAMBLER_ARRAYS(RAMBLER_FREE)
#undef RAMBLER_FREE
  soft_unsat_pos = nullptr;
  instance_borrowed = false;  // the borrowed arrays stay their reader's
}
