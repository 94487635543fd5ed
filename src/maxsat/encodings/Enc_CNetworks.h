// Cardinality networks: at most rhs of a literal list through sorting
// networks built of half sorters, half mergers and simplified mergers over
// blocks of the smallest power of two above the bound; tightened by unit
// clauses on the sorted outputs.
#pragma once

#include <cstdint>

#include "encodings/Encodings.h"

namespace pelorus {

class CNetworks : public Encodings {
 public:
  CNetworks();

  // Encodes into S that at most `rhs` (>= 0) of `lits` (non-empty) are true.
  void encode(Solver* S, const vec<Lit>& lits, int64_t rhs);
  // Tightens to the smaller bound `rhs`.
  void update(Solver* S, int64_t rhs);

  int64_t current_cardinality_rhs;
  vec<Lit> cardinality_outlits;

 protected:
  void CN_encode(Solver* S, vec<Lit>& a_s, vec<Lit>& c_s, int64_t rhs);
  void CN_hsort(Solver* S, vec<Lit>& a_s, vec<Lit>& c_s);
  void CN_hmerge(Solver* S, vec<Lit>& a_s, vec<Lit>& b_s, vec<Lit>& c_s);
  void CN_smerge(Solver* S, vec<Lit>& a_s, vec<Lit>& b_s, vec<Lit>& c_s);

 private:
  void comparator(Solver* S, Lit x, Lit y, Lit lo, Lit hi);
  void newLiterals(Solver* S, int count, vec<Lit>& out);
  static void splitEvenOdd(const vec<Lit>& in, vec<Lit>& even, vec<Lit>& odd);
};

}  // namespace pelorus
