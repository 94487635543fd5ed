// Working state of the local-search walk that rephasing may run in stable
// mode (Walk.cc): the irredundant clauses restricted to their open literals,
// their occurrence lists, true-literal counts and the falsified ones. The
// buffers persist across walks so that a walk allocates nothing once they
// have grown to the formula's size.
#pragma once

#include <cstdint>

#include "core/SolverTypes.h"
#include "mtl/Vec.h"

namespace Kestrel {

struct WalkState {
  // Clauses in `lits`: clause c spans [start[c], start[c + 1]).
  vec<Lit> lits;
  vec<int> start;
  // Occurrences by literal index: literal l in occs[occStart[l], occStart[l + 1]).
  vec<int> occStart;
  vec<int> occs;
  vec<int> trueCount;   // by clause: its literals true under `value`
  vec<int> falsified;   // clauses with no true literal
  vec<int> falsifiedAt; // by clause: its index in `falsified`, or -1
  vec<char> value;      // by variable: 1 = true
  vec<char> fixed;      // by variable: 1 = set by a level-0 unit or an assumption
  vec<char> bestValue;  // the assignment with the fewest falsified clauses so far
  vec<Var> flipsSinceBest;
  vec<Lit> candidates;
  vec<double> scores;
  vec<double> breakScore;  // by break count, capped at its size - 1
  uint64_t rng = 0x9e3779b97f4a7c15ULL;

  uint64_t nextRandom() {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
  }
  double nextUnit() { return static_cast<double>(nextRandom() >> 11) * (1.0 / 9007199254740992.0); }
};

}  // namespace Kestrel
