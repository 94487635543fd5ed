// Decimation: builds the start assignment of a try by unit propagation with
// two priorities (hard units before soft units) and random decisions that
// take their value from a hint, without conflict handling or backtracking.
// It counts the not-yet-false literals of each clause and only reads the
// clauses, which it shares with the search (and a portfolio's workers with
// each other).
#pragma once

#include "rambler.h"

class Decimation {
 public:
  // Draws from `random`; unit_prosess polls `stop`.
  Decimation(occurrence** var_lits, int* var_occ, const lit* const* clause_lits, long long* input_weight,
             long long top_weight, RandomGenerator& random, StopState& stop);
  Decimation(const Decimation&) = delete;
  Decimation& operator=(const Decimation&) = delete;
  ~Decimation();

  void make_space(int nclauses, int nvars);
  // Resets for a new try and offers every unit clause (`units` holds their
  // indices). `unread` is kept but never read; `hint` gives the value of
  // every decided variable.
  void init(char* unread, const char* hint, const int* units, int unit_count);
  // Offers the only literal of clause c not yet false (its only free one).
  void push_unit_clause_to_queue(int c);
  // Assigns every variable; `fixed` then holds the assignment. Returns early
  // (with variables left free) when a stop is requested.
  void unit_prosess();
  void assign(int v, int value);
  void remove_unassigned_var(int v);
  int choose_sense(int v) const { return hint_[v] != 0 ? 1 : 0; }
  void hunit_propagation();
  void sunit_propagation();
  void random_propagation();
  void free_memory();

  // Per variable: its value, or -1 while free; the sense of its hard (soft)
  // unit, -1 without one, -2 when both senses were offered.
  signed char* fixed = nullptr;
  signed char* hard_sense = nullptr;
  signed char* soft_sense = nullptr;
  lit* hard_queue = nullptr;
  lit* soft_queue = nullptr;
  int hard_head = 0, hard_tail = 0, soft_head = 0, soft_tail = 0;
  int* free_vars = nullptr;
  int* free_pos = nullptr;
  int free_count = 0;
  // Per clause: the literals not yet false, or -1 once a literal is true.
  int* clause_open = nullptr;

 private:
  // Queues unit l unless its variable already has a unit of this kind; a
  // contrary one marks the variable as offered both senses.
  void offer_unit(lit l, signed char* sense_of, lit* queue, int& tail);
  // Assigns the variable of a queued unit, unless already assigned; one
  // offered both senses takes the hint's value.
  void take_unit(lit l, const signed char* sense_of);

  occurrence** var_lits_;
  int* var_occ_;
  const lit* const* clause_lits_;
  long long* input_weight_;
  long long top_weight_;
  int nclauses_ = 0;
  int nvars_ = 0;
  char* unread_ = nullptr;
  const char* hint_ = nullptr;
  RandomGenerator& random_;
  StopState& stop_;
};
