// Decimation: unit propagation with priorities and hinted random decisions.
#include "decimation.h"

#include <cassert>
#include <cstdlib>


namespace {
constexpr int no_unit = -1;
constexpr int both_senses = -2;  // units of both senses were offered for the variable
// Assignments between two polls: the stop state looks at its callback and
// clock on every StopState::kPollsPerLook-th poll, so every 8192 assignments
// (a few milliseconds on a million clauses).
constexpr int assignments_per_poll = 64;
// Distinct from 0, which means that every literal of the clause is false.
constexpr int satisfied = -1;  // clause_open of a clause with a true literal
}  // namespace

Decimation::Decimation(occurrence** var_lits, int* var_occ, const lit* const* clause_lits, long long* input_weight,
                       long long top_weight, RandomGenerator& random, StopState& stop)
    : var_lits_(var_lits), var_occ_(var_occ), clause_lits_(clause_lits), input_weight_(input_weight),
      top_weight_(top_weight), random_(random), stop_(stop) {}

Decimation::~Decimation() { free_memory(); }

void Decimation::make_space(int nclauses, int nvars) {
  free_memory();
  nclauses_ = nclauses;
  nvars_ = nvars;
  std::size_t nv = static_cast<std::size_t>(nvars) + 10, nc = static_cast<std::size_t>(nclauses) + 10;
  fixed = new signed char[nv];
  hard_sense = new signed char[nv];
  soft_sense = new signed char[nv];
  // A variable enters each queue at most once per try, since offer_unit queues it only while its
  // sense is no_unit, so one slot per variable is enough.
  hard_queue = new lit[nv];
  soft_queue = new lit[nv];
  free_vars = new int[nv];
  free_pos = new int[nv];
  clause_open = new int[nc];
}

void Decimation::free_memory() {
  delete[] fixed;
  delete[] hard_sense;
  delete[] soft_sense;
  delete[] hard_queue;
  delete[] soft_queue;
  delete[] free_vars;
  delete[] free_pos;
  delete[] clause_open;
  // Nulling lets make_space and the destructor call this again without a double delete.
  fixed = hard_sense = soft_sense = nullptr;
  free_vars = free_pos = clause_open = nullptr;
  hard_queue = soft_queue = nullptr;
}

void Decimation::init(char* unread, const char* hint, const int* units, int unit_count) {
  unread_ = unread;
  hint_ = hint;
  hard_head = hard_tail = soft_head = soft_tail = 0;
  free_count = nvars_;
  for (int i = 0; i < nvars_; ++i) {
    free_vars[i] = i + 1;
    free_pos[i + 1] = i;
  }
  // Variable 0, of the end records, counts as free: a scan for a clause's
  // free literal stops at the clause's end.
  for (int v = 0; v <= nvars_; ++v) fixed[v] = hard_sense[v] = soft_sense[v] = no_unit;
  for (int c = 0; c < nclauses_; ++c) clause_open[c] = clause_length(clause_lits_, c);
  for (int i = 0; i < unit_count; ++i) push_unit_clause_to_queue(units[i]);
}

void Decimation::push_unit_clause_to_queue(int c) {
  // Every other literal is false: the clause's only free variable.
  const lit* l = clause_lits_[c];
  while (fixed[l->var_no] != no_unit) ++l;
  assert(l->var_no != 0);
  if (input_weight_[c] == top_weight_)
    offer_unit(*l, hard_sense, hard_queue, hard_tail);
  else if (hard_sense[l->var_no] == no_unit)
    offer_unit(*l, soft_sense, soft_queue, soft_tail);
}

void Decimation::offer_unit(lit l, signed char* sense_of, lit* queue, int& tail) {
  const int v = l.var_no;
  const int sense = l.sense ? 1 : 0;
  if (sense_of[v] == no_unit) {
    sense_of[v] = sense;
    queue[tail++] = l;
  } else if (sense_of[v] == 1 - sense) {
    sense_of[v] = both_senses;
  }
}

void Decimation::remove_unassigned_var(int v) {
  const int last = free_vars[--free_count];
  const int pos = free_pos[v];
  // The last entry fills the gap: removing 2 from {1, 2, 3, 4} gives {1, 4, 3}, with free_pos[4] =
  // 1.
  free_vars[pos] = last;
  free_pos[last] = pos;
}

void Decimation::assign(int v, int value) {
  assert(fixed[v] == no_unit);
  fixed[v] = value;
  remove_unassigned_var(v);
  for (occurrence* o = var_lits_[v]; o->clause_no != no_clause; ++o) {
    const int c = o->clause_no;
    const int open = clause_open[c];
    if (open == satisfied) continue;
    if (value == o->sense) {
      clause_open[c] = satisfied;
      continue;
    }
    if (open == 0) continue;
    clause_open[c] = open - 1;
    if (open - 1 == 1) push_unit_clause_to_queue(c);
  }
}

void Decimation::hunit_propagation() { take_unit(hard_queue[hard_head++], hard_sense); }

void Decimation::sunit_propagation() { take_unit(soft_queue[soft_head++], soft_sense); }

void Decimation::take_unit(lit l, const signed char* sense_of) {
  const int v = l.var_no;
  // The other queue or a random decision may have assigned the variable since it was queued.
  if (fixed[v] != no_unit) return;
  // The sense is looked up now, so a contrary unit offered after queueing still counts.
  assign(v, sense_of[v] == both_senses ? choose_sense(v) : (l.sense ? 1 : 0));
}

void Decimation::random_propagation() {
  // Needs free_count > 0, which the loop in unit_prosess ensures.
  const int v = free_vars[random_.next() % free_count];
  assign(v, choose_sense(v));
}

void Decimation::unit_prosess() {
  for (int n = 1; free_count > 0; ++n) {
    if (n % assignments_per_poll == 0 && stop_.poll()) return;
    // Checked anew each round, so hard units that arise from a soft or random assignment go before
    // any waiting soft unit.
    if (hard_head < hard_tail)
      hunit_propagation();
    else if (soft_head < soft_tail)
      sunit_propagation();
    else
      random_propagation();
  }
}
