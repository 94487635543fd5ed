// The tests' look inside the local-search engine: each part of its state by
// name, Inspect::nvars(r), and its inner steps, Inspect::flip(r, v), for the
// tests that check the search state itself.
#pragma once

#include <utility>

#include "rambler.h"

// Turns members of a Rambler into static functions that take the engine as first argument, so a
// test can read or set a field, index an array or run one inner step. Macros generate the
// functions: fields and arrays yield references to the engine's own storage, steps forward their
// arguments and result. The class keeps no state of its own, so a test sees the live engine, and a
// write through an accessor takes effect there at once.
class RamblerInspector {
 public:
// The two overloads carry constness through: on a mutable engine the reference can be assigned, as
// in Inspect::nvars(r) = 500, and on a const one it is read-only.
#define INSPECT_FIELD(member)                                        \
  static auto& member(Rambler& r) { return r.member; }               \
  static const auto& member(const Rambler& r) { return r.member; }
// Takes the four arguments of an entry in the engine's array list but uses only the name; the
// others are there to fit the shape of the list.
#define INSPECT_ARRAY(type, member, count, life) INSPECT_FIELD(member)
// R is deduced, so a const engine reaches only const steps, and decltype(auto) passes a returned
// reference on as a reference.
#define INSPECT_STEP(member)                                         \
  template <class R, class... A>                                     \
  static decltype(auto) member(R& r, A&&... a) {                     \
    return r.member(std::forward<A>(a)...);                          \
  }

  // An array added to this list gets its accessor without a line here.
  RAMBLER_ARRAYS(INSPECT_ARRAY)
  INSPECT_FIELD(nvars)
  INSPECT_FIELD(listed_vars)
  INSPECT_FIELD(nclauses)
  INSPECT_FIELD(nhard)
  INSPECT_FIELD(nsoft)
  INSPECT_FIELD(top_weight)
  INSPECT_FIELD(weights_in_file)
  INSPECT_FIELD(weighted)
  INSPECT_FIELD(soft_weight_sum)
  INSPECT_FIELD(max_clause_len)
  INSPECT_FIELD(min_clause_len)
  INSPECT_FIELD(unit_count)
  INSPECT_FIELD(cost_unit)
  INSPECT_FIELD(cost_floor)
  INSPECT_FIELD(empty_hard_count)
  INSPECT_FIELD(neighbor_stamp)
  INSPECT_FIELD(clause_capacity)
  INSPECT_FIELD(literal_capacity)
  INSPECT_FIELD(kept_literals)
  INSPECT_FIELD(hard_capacity)
  INSPECT_FIELD(soft_capacity)
  INSPECT_FIELD(good_count)
  INSPECT_FIELD(hard_unsat_size)
  INSPECT_FIELD(soft_unsat_pos)
  INSPECT_FIELD(soft_unsat_size)
  INSPECT_FIELD(raised_hard_count)
  INSPECT_FIELD(raised_soft_count)
  INSPECT_FIELD(hard_usat_nb)
  INSPECT_FIELD(soft_unsat_weight)
  INSPECT_FIELD(soft_weight_factor)
  INSPECT_FIELD(walk_prob)
  INSPECT_FIELD(good_random_prob)
  INSPECT_FIELD(smooth_prob)
  INSPECT_FIELD(sample_size)
  INSPECT_FIELD(hard_inc)
  INSPECT_FIELD(soft_weight_cap)
  INSPECT_FIELD(raised_hard_threshold)
  INSPECT_FIELD(max_tries)
  INSPECT_FIELD(max_flips)
  INSPECT_FIELD(stall_limit)
  INSPECT_FIELD(weighted_start_steps)
  INSPECT_FIELD(weighted_cap_steps)
  INSPECT_FIELD(weighted_step_scale)
  INSPECT_FIELD(weighted_rise_when_infeasible)
  INSPECT_FIELD(tries)
  INSPECT_FIELD(step)
  INSPECT_FIELD(best_feasible)
  INSPECT_FIELD(best_cost)
  INSPECT_FIELD(local_best_set)
  INSPECT_FIELD(local_best_cost)
  INSPECT_FIELD(instance_borrowed)
  INSPECT_FIELD(optimum_proven)
  INSPECT_FIELD(budget_spent)
  INSPECT_FIELD(complete_search_due)
  INSPECT_STEP(array_entries)
  INSPECT_STEP(allocate_arrays)
  INSPECT_STEP(build_neighbor_relation)
  INSPECT_STEP(produce_neighbors)
  INSPECT_STEP(flip)
  INSPECT_STEP(update_goodvarstack1)
  INSPECT_STEP(pick_var)
  INSPECT_STEP(increase_weights)
  INSPECT_STEP(smooth_weights)
  INSPECT_STEP(prepare_soft_rise)
  INSPECT_STEP(increase_soft_weights_by_step)
  INSPECT_STEP(smooth_soft_weights_by_step)
  INSPECT_STEP(soft_start_weight)
  INSPECT_STEP(settings)
  INSPECT_STEP(parameters)

#undef INSPECT_STEP
#undef INSPECT_ARRAY
#undef INSPECT_FIELD
};
using Inspect = RamblerInspector;
