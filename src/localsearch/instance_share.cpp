// A second local search on an instance read once: the arrays that the search
// only reads are shared with the Rambler that read it, the clause pool
// (which decimation reorders) and the search state are its own.
#include <cstdlib>
#include <cstring>
#include <new>

#include "rambler.h"

namespace {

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
  var_lits = from.var_lits;
  var_occ = from.var_occ;
  occurrence_pool = from.occurrence_pool;
  neighbors = from.neighbors;
  neighbor_count = from.neighbor_count;
  neighbor_pool = from.neighbor_pool;
  input_weight = from.input_weight;
  unit_clauses = from.unit_clauses;
  clause_vars_as_read = from.clause_vars_as_read;

  const long long nc = clause_capacity, nv = static_cast<long long>(nvars) + 10;
  clause_pool = copy_of(from.clause_pool, literal_capacity);
  clause_lits = zeroed<lit*>(nc);
  for (int c = 0; c <= nclauses; ++c) clause_lits[c] = clause_pool + (from.clause_lits[c] - from.clause_pool);
  allocate_clause_state(nc);
  allocate_falsified_lists();
  allocate_variable_state(nv);
  neighbor_stamp = 0;
  if (from.produced_neighbors != nullptr) produced_neighbors = zeroed<int>(nv);
  best_feasible = 0;
  best_cost = from.best_cost;
}
