// Sequential weight counter: the pseudo-Boolean constraint sum(coeffs[i] *
// lits[i]) <= rhs as a chain of unary registers, tightened by unit clauses on
// the last register. Also an incremental variant whose bound is guarded by
// a blocking literal that the caller assumes false.
#pragma once

#include <cstdint>

#include "encodings/Encodings.h"

namespace pelorus {

class SWC : public Encodings {
 public:
  SWC();
  ~SWC();

  // Encodes into S; filters `lits` and `coeffs` in place.
  void encode(Solver* S, vec<Lit>& lits, vec<uint64_t>& coeffs, uint64_t rhs);
  // Tightens to the bound `rhs`, not larger than the current one.
  void update(Solver* S, uint64_t rhs);

  // Incremental variant: keeps the registers for `size` literals in all,
  // appends to `assumptions` the negated literals that cannot be true and the
  // negated blocking literal under which the bound holds.
  void encode(Solver* S, vec<Lit>& lits, vec<uint64_t>& coeffs, uint64_t rhs, vec<Lit>& assumptions,
              int size);
  // Incremental variant: tightens the bound under a fresh blocking literal.
  void update(Solver* S, uint64_t rhs, vec<Lit>& assumptions);
  // Incremental variant: appends further literals to the kept chain.
  void join(Solver* S, vec<Lit>& lits, vec<uint64_t>& coeffs, vec<Lit>& assumptions);
  // Incremental variant: the assumptions under which the current bound holds.
  void updateAssumptions(vec<Lit>& assumptions);

  vec<Lit> pb_outlits;
  int64_t current_pb_rhs;
  Lit previous_lit_blocking;
  Lit current_lit_blocking;
  vec<Lit> unit_lits;
  vec<uint64_t> unit_coeffs;
  vec<Lit>* seq_auxiliary_inc;  // owned array of seq_size registers
  int seq_size;
  vec<Lit> lits_inc;
  vec<uint64_t> coeffs_inc;
  int nb_variables;
  int nb_clauses;

 private:
  SWC(const SWC&) = delete;
  SWC& operator=(const SWC&) = delete;
  void filterPairs(Solver* S, vec<Lit>& lits, vec<uint64_t>& coeffs, uint64_t rhs,
                   vec<Lit>* assumptions);
  void addRegisterClauses(Solver* S, const vec<Lit>* previous, const vec<Lit>& current, Lit x,
                          uint64_t w, int64_t k, Lit blocking);
};

}  // namespace pelorus
