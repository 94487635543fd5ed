// The table of the local-search engine's arrays: each array's element type,
// member name, entry count and life, one line each. The engine declares its
// array members from it, and its allocation, the sharing of an instance
// with a threaded worker and the freeing all walk it, so an array added to
// the table is allocated, shared and freed with the others.
#pragma once

// How many entries an array has.
enum class ArrayCount {
  clauses,      // clause_capacity: one per clause, a few spare
  variables,    // nvars + 10: one per variable (numbered from 1), a few spare
  hard_list,    // hard_capacity: a list of hard clauses, each once at most
  soft_list,    // soft_capacity: a list of soft clauses, each once at most
  occurrences,  // kept_literals + nvars + 10: every occurrence and an end record per variable
  units,        // unit_count + 1: one per unit clause
  literals,     // literal_capacity: laid out like clause_pool
  built,        // sized by the code that builds it
};

// Who owns an array and when it is allocated.
enum class ArrayLife {
  instance,   // part of the instance, only read (the search and decimation): a worker borrows its reader's
  own,        // every engine's own, allocated zeroed with the instance
  on_demand,  // every engine's own, allocated where first needed
};

// X(element type, member, ArrayCount, ArrayLife), in the order of
// allocation. An array of `own` life has a count from the table; an
// `on_demand` one with such a count is allocated for a worker when its
// reader has it.
#define RAMBLER_ARRAYS(X)                                                                            \
  /* The clauses lie one after the other in clause_pool, each ended by its */                         \
  /* sentinel record; clause_lits[nclauses] is the end of the last one. */                            \
  X(lit*, clause_lits, clauses, instance)                                                             \
  X(long long, clause_weight, clauses, own)                                                           \
  /* Times each soft clause was picked in the try; it stops at */                                      \
  /* pick_count_cap, and an empty clause's is pick_count_empty. */                                     \
  X(uint32_t, pick_count, clauses, own)                                                               \
  X(int, true_count, clauses, own)                                                                    \
  /* The exclusive or of each clause's true variables: its one true */                                 \
  /* variable when it has one. */                                                                     \
  X(int, witness, clauses, own)                                                                       \
  /* A clause is in one falsified list at most: this position array serves */                         \
  /* both, soft_unsat_pos is the same array. */                                                       \
  X(int, hard_unsat_pos, clauses, own)                                                                \
  X(occurrence*, var_lits, variables, instance)                                                       \
  X(int, var_occ, variables, instance)                                                                \
  X(occurrence, occurrence_pool, occurrences, instance) /* backing of the occurrence lists */         \
  /* The neighbours of a variable (the other variables of its clauses, in the */                      \
  /* order first met along its occurrence list and each clause's literals as */                       \
  /* read) are listed explicitly when the list is short next to the variable's */                     \
  /* occurrences; otherwise neighbors[v] is null and the list is produced at */                       \
  /* each flip from the variable's clauses, so that no list grows with the */                         \
  /* square of a clause's length. */                                                                  \
  X(int*, neighbors, variables, instance)                                                             \
  X(int, neighbor_count, variables, instance) /* for explicitly listed variables */                   \
  X(int, neighbor_mark, variables, own) /* neighbor_mark[u] == neighbor_stamp: u already produced */  \
  X(int, neighbor_buf, variables, own)  /* also holds a clause's literals while reading */            \
  X(long long, score, variables, own)                                                                 \
  X(long long, last_flip, variables, own)                                                             \
  X(int, cur_assign, variables, own)                                                                  \
  X(char, best_assign, variables, own)                                                                \
  X(char, local_assign, variables, own)                                                               \
  X(int, good_vars, variables, own)                                                                   \
  X(int, good_mark, variables, own) /* position in good_vars, -1 when absent */                       \
  X(int, hard_unsat, hard_list, own)                                                                  \
  /* The clauses of weight above 1: a clause is listed exactly while its */                           \
  /* weight is above 1. */                                                                            \
  X(int, raised_hard, hard_list, own)                                                                 \
  X(int, soft_unsat, soft_list, own)                                                                  \
  X(int, raised_soft, soft_list, own)                                                                 \
  X(int, tie_buf, soft_list, own)                                                                     \
  X(int, unit_clauses, units, instance) /* the clauses of one literal, in clause order */             \
  X(lit, clause_pool, literals, instance) /* in the order read */                                     \
  X(long long, input_weight, built, instance)                                                         \
  X(int, neighbor_pool, built, instance) /* backing of the neighbour lists */                         \
  X(int, produced_neighbors, variables, on_demand) /* the list produced last */                       \
  /* Of an instance with more than one soft weight (prepare_soft_rise). */                            \
  X(SoftRise, soft_rise, built, on_demand)
