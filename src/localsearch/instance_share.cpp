// A second local search on an instance read once: the arrays of the
// instance, which the search and decimation only read, are shared with the
// Rambler that read it; the search state is its own, as the table of the
// engine's arrays (engine_arrays.h) says.
#include <cstdlib>
#include <cstring>
#include <new>

#include "rambler.h"

namespace {

// The storage comes from calloc, so it has to be released with free, and memcpy requires T to be
// trivially copyable. With a null source the elements stay zero.
template <class T>
T* copy_of(const T* from, long long count) {
  T* to = static_cast<T*>(std::calloc(static_cast<std::size_t>(count), sizeof(T)));
  if (to == nullptr) throw std::bad_alloc();
  if (from != nullptr) std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(T));
  return to;
}

template <class T>
T* zeroed(long long count) {
  return copy_of<T>(nullptr, count);
}

}  // namespace

void Rambler::share_instance_of(const Rambler& from) {
  nvars = from.nvars;
  listed_vars = from.listed_vars;
  kept_literals = from.kept_literals;
  nclauses = from.nclauses;
  nhard = from.nhard;
  nsoft = from.nsoft;
  top_weight = from.top_weight;
  weights_in_file = from.weights_in_file;
  weighted = from.weighted;
  soft_weight_sum = from.soft_weight_sum;
  max_clause_len = from.max_clause_len;
  min_clause_len = from.min_clause_len;
  unit_count = from.unit_count;
  cost_unit = from.cost_unit;
  cost_floor = from.cost_floor;
  empty_hard_count = from.empty_hard_count;
  clause_capacity = from.clause_capacity;
  literal_capacity = from.literal_capacity;
  hard_capacity = from.hard_capacity;
  soft_capacity = from.soft_capacity;

  instance_borrowed = true;
#define RAMBLER_SHARE(type, member, count, life)                                                       \
  if (ArrayLife::life == ArrayLife::instance)                                                          \
    member = from.member;                                                                              \
  else if (ArrayLife::life == ArrayLife::on_demand && ArrayCount::count != ArrayCount::built &&        \
           from.member != nullptr)                                                                     \
    member = zeroed<type>(array_entries(ArrayCount::count));
  RAMBLER_ARRAYS(RAMBLER_SHARE)
#undef RAMBLER_SHARE
  allocate_arrays(false);
  neighbor_stamp = 0;
  best_feasible = 0;
  best_cost = from.best_cost;
}
