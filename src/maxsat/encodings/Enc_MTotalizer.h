// Modulo totalizer: at most rhs of a literal list, counted in the mixed
// radix (upper digit, lower digit) of a modulus near the square root of the
// first bound; later bounds tighten the encoding through its root outputs.
#pragma once

#include <cstdint>

#include "encodings/Encodings.h"

namespace pelorus {

class MTotalizer : public Encodings {
 public:
  MTotalizer();

  // Encodes into S that at most `rhs` (0 .. lits.size()) of `lits` are true.
  void encode(Solver* S, const vec<Lit>& lits, int64_t rhs);
  // Tightens the last encoding to the smaller bound `rhs`.
  void update(Solver* S, int64_t rhs);

  void setModulo(int m) { modulo = m; }
  int getModulo() const { return modulo; }

  Lit h0;  // sentinel: the only element of an upper-digit list without digits
  int modulo;
  vec<Lit> cardinality_inlits;
  vec<Lit> cardinality_upoutlits;
  vec<Lit> cardinality_lwoutlits;
  int64_t current_cardinality_rhs;

 protected:
  void toCNF(Solver* S, int mod, vec<Lit>& ublits, vec<Lit>& lwlits, int64_t rhs);
  void adder(Solver* S, int mod, vec<Lit>& upper, vec<Lit>& lower, vec<Lit>& lupper,
             vec<Lit>& llower, vec<Lit>& rupper, vec<Lit>& rlower);
  void encode_output(Solver* S, int64_t rhs);

 private:
  void buildChild(Solver* S, int64_t inputs, int mod, vec<Lit>& upper, vec<Lit>& lower);
  void addPresentLiterals(Solver* S, Lit a, Lit b, Lit c, Lit d);
  vec<Lit> present;  // scratch for clauses that leave out absent literals
};

}  // namespace pelorus
