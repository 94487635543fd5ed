// Ladder encoding of at-most-one constraints.
#pragma once

#include "encodings/Encodings.h"

namespace pelorus {

class Ladder : public Encodings {
 public:
  // Adds to S that at most one of `lits` (non-empty) is true.
  void encode(Solver* S, const vec<Lit>& lits);
};

}  // namespace pelorus
