// Generalized totalizer: the pseudo-Boolean constraint sum(coeffs[i] *
// lits[i]) <= rhs as a tree whose nodes have one output per reachable
// partial sum, capped at the node's bound; tightened by unit clauses on the
// root outputs.
#pragma once

#include <cstdint>
#include <map>

#include "encodings/Encodings.h"

namespace pelorus {

struct wlitt {
  Lit lit;
  uint64_t weight;
};

struct less_than_wlitt {
  bool operator()(const wlitt& a, const wlitt& b) const { return a.weight < b.weight; }
};

typedef vec<wlitt> weightedlitst;

// Weight -> output literal, ascending by weight.
typedef std::map<uint64_t, Lit> wlit_mapt;

class GTE : public Encodings {
 public:
  GTE();

  // Encodes into S; filters `lits` and `coeffs` in place.
  void encode(Solver* S, vec<Lit>& lits, vec<uint64_t>& coeffs, uint64_t rhs);
  // Tightens to the bound `rhs`.
  void update(Solver* S, uint64_t rhs);

  vec<Lit> pb_outlits;  // unused
  uint64_t current_pb_rhs;
  wlit_mapt pb_oliterals;
  vec<Lit> unit_lits;         // unused
  vec<uint64_t> unit_coeffs;  // unused
  int nb_variables;
  int nb_clauses;

 protected:
  // Builds the node over iliterals[begin, end) with outputs capped at k into
  // `oliterals`; false when it built nothing.
  bool encodeLeq(uint64_t k, Solver* S, const weightedlitst& iliterals, int begin, int end,
                 wlit_mapt& oliterals);
  Lit get_var(Solver* S, wlit_mapt& oliterals, uint64_t weight);
  Lit getNewLit(Solver* S);
};

}  // namespace pelorus
