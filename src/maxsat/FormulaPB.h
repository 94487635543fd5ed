// Records of pseudo-Boolean input: a linear constraint (PB), a cardinality
// constraint (Card) and a linear objective (PBObjFunction). Each copies the
// vectors it is built from.
#pragma once

#include <cstdint>

#include "core/SolverTypes.h"
#include "mtl/Vec.h"

namespace pelorus {

using Kestrel::Lit;
using Kestrel::vec;

// sum(_coeffs[i] * _lits[i]) <= _rhs when _sign is true (the at-most form
// that the encoders take), >= _rhs when it is false.
struct PB {
  PB(const vec<Lit>& lits, const vec<uint64_t>& coeffs, int64_t rhs, bool sign) : _rhs(rhs), _sign(sign) {
    coeffs.copyTo(_coeffs);
    lits.copyTo(_lits);
  }

  // Turns the constraint into the equivalent one of the other form by
  // negating every literal: sum a_i l_i >= k  <=>  sum a_i ~l_i <= sum a_i - k.
  void changeSign() {
    int64_t total = 0;
    for (int i = 0; i < _coeffs.size(); i++) total += static_cast<int64_t>(_coeffs[i]);
    for (int i = 0; i < _lits.size(); i++) _lits[i] = ~_lits[i];
    _rhs = total - _rhs;
    _sign = !_sign;
  }

  // The at-least form with bound 1 and unit coefficients is a clause.
  bool isClause() const { return !_sign && _rhs == 1 && isCardinality(); }

  bool isCardinality() const {
    for (int i = 0; i < _coeffs.size(); i++)
      if (_coeffs[i] != 1) return false;
    return true;
  }

  vec<uint64_t> _coeffs;
  vec<Lit> _lits;
  int64_t _rhs;
  bool _sign;
};

// At most _rhs of _lits are true.
struct Card {
  Card(const vec<Lit>& lits, int64_t rhs) : _rhs(rhs) { lits.copyTo(_lits); }

  vec<Lit> _lits;
  int64_t _rhs;
};

// Minimise sum(_coeffs[i] * _lits[i]) + _const.
struct PBObjFunction {
  PBObjFunction(const vec<Lit>& lits, const vec<uint64_t>& coeffs, int64_t c = 0) : _const(c) {
    coeffs.copyTo(_coeffs);
    lits.copyTo(_lits);
  }

  vec<uint64_t> _coeffs;
  vec<Lit> _lits;
  int64_t _const;
};

}  // namespace pelorus
