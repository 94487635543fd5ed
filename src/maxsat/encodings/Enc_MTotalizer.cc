// Modulo totalizer. A count c is held as c = m * U + L (0 <= L < m) by two
// unary lists per tree node: upper digits (U) and lower digits (L), joined
// by one carry literal per node. Clauses only force outputs up.
#include "encodings/Enc_MTotalizer.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cmath>

namespace pelorus {

namespace {

// Builds an at-most-rhs constraint as a binary tree over the inputs and tightens it with clauses
// at the root. encode creates the root digits and toCNF walks down from them: buildChild makes the
// digits of both halves, adder links them to the parent, and single inputs are taken from
// cardinality_inlits. The sentinel h0, an undefined literal, marks a node without upper digits.
// update touches the root only and needs a finished encode.
bool isPresent(Lit p) { return p != lit_Undef && p != lit_Error; }

}  // namespace

MTotalizer::MTotalizer() : h0(lit_Undef), modulo(-1), current_cardinality_rhs(-1) {}

// A bound of 0 becomes unit clauses and a bound equal to the input count adds none; both leave
// hasEncoding false, so update must not follow.
void MTotalizer::encode(Solver* S, const vec<Lit>& lits, int64_t rhs) {
  assert(lits.size() > 0);
  hasEncoding = false;
  cardinality_upoutlits.clear();
  cardinality_lwoutlits.clear();

  if (rhs == 0) {
    for (int i = 0; i < lits.size(); i++) addUnitClause(S, ~lits[i]);
    return;
  }
  assert(rhs >= 1 && rhs <= lits.size());
  if (rhs == lits.size()) return;

  // For rhs = 5 this gives ceil(sqrt(6)) = 3. A later encode on the same object keeps the first
  // modulus, whatever its rhs.
  if (modulo == -1) modulo = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(rhs) + 1.0)));
  const int m = modulo;
  assert(m >= 2);
  const int n = lits.size();

  for (int i = 0; i < n / m; i++) cardinality_upoutlits.push(newLiteral(S));
  for (int i = 0; i < m - 1; i++) cardinality_lwoutlits.push(newLiteral(S));

  lits.copyTo(cardinality_inlits);
  // Holds the first forbidden count, not the bound; adder reads it, so it must be set before
  // toCNF.
  current_cardinality_rhs = rhs + 1;
  if (cardinality_upoutlits.size() == 0) cardinality_upoutlits.push(h0);

  toCNF(S, m, cardinality_upoutlits, cardinality_lwoutlits, n);
  assert(cardinality_inlits.size() == 0);

  // Raised only once the tree is complete, so that an interrupted build is
  // encoded afresh by the next call instead of being tightened.
  hasEncoding = true;
  update(S, rhs);
}

void MTotalizer::buildChild(Solver* S, int64_t inputs, int mod, vec<Lit>& upper, vec<Lit>& lower) {
  if (inputs == 1) {
    upper.push(h0);
    assert(cardinality_inlits.size() > 0);
    lower.push(cardinality_inlits.last());
    cardinality_inlits.pop();
    return;
  }
  // With mod 3, 4 inputs get 1 upper and 2 lower digits; 2 inputs get no upper digit.
  for (int64_t i = 0; i < inputs / mod; i++) upper.push(newLiteral(S));
  const int64_t lowers = std::min<int64_t>(inputs, mod - 1);
  for (int64_t i = 0; i < lowers; i++) lower.push(newLiteral(S));
}

void MTotalizer::toCNF(Solver* S, int mod, vec<Lit>& ublits, vec<Lit>& lwlits, int64_t rhs) {
  assert(rhs > 1);
  const int64_t split = rhs / 2;

  vec<Lit> lupper, llower, rupper, rlower;
  buildChild(S, split, mod, lupper, llower);
  buildChild(S, rhs - split, mod, rupper, rlower);
  if (lupper.size() == 0) lupper.push(h0);
  if (rupper.size() == 0) rupper.push(h0);

  // The second child is the left operand of the adder.
  adder(S, mod, ublits, lwlits, rupper, rlower, lupper, llower);

  if (split > 1) toCNF(S, mod, lupper, llower, split);
  if (rhs - split > 1) toCNF(S, mod, rupper, rlower, rhs - split);
}

void MTotalizer::addPresentLiterals(Solver* S, Lit a, Lit b, Lit c, Lit d) {
  present.clear();
  const Lit all[4] = {a, b, c, d};
  for (Lit p : all)
    if (isPresent(p)) present.push(p);
  // A lone literal must not become a unit clause: when 2 + 2 inputs meet under mod 3, both
  // children hold only h0, and the pair (1, 0) in adder would otherwise force upper[0] and ban the
  // carry.
  if (present.size() < 2) return;
  S->addClause(present);
}

void MTotalizer::adder(Solver* S, int mod, vec<Lit>& upper, vec<Lit>& lower, vec<Lit>& lupper,
                       vec<Lit>& llower, vec<Lit>& rupper, vec<Lit>& rlower) {
  assert(upper.size() != 0);
  assert(lower.size() >= llower.size() && lower.size() >= rlower.size());

  const int64_t cur = current_cardinality_rhs;
  const int64_t M = modulo;
  const bool hasUpper = upper[0] != h0;
  // A node without upper digits has fewer than mod inputs, so its lower sum cannot reach mod.
  const Lit carry = hasUpper ? newLiteral(S) : lit_Undef;

  // Lower digits.
  // Pairs are skipped by their digit sum; the loops stop where every further
  // pair would be skipped, so a node costs what it adds.
  const int64_t lowerSumLimit = cur + 1 < M ? cur + 1 : INT64_MAX;
  for (int i = 0; i <= llower.size() && i <= lowerSumLimit; i++) {
    for (int j = 0; j <= rlower.size() && i + j <= lowerSumLimit; j++) {
      // Unary digits also trigger smaller pairs: under mod 3, digits 2 and 2 trigger (1, 1), which
      // asks for lower[1] although 4 leaves remainder 1. The carry, forced by (1, 2), satisfies
      // that clause instead.
      if (i + j < mod) {
        if (i == 0 && j == 0) continue;
        if (i == 0) {
          const Lit b = rlower[j - 1];
          if (carry == lit_Undef)
            addBinaryClause(S, ~b, lower[j - 1]);
          else
            addTernaryClause(S, ~b, lower[j - 1], carry);
        } else if (j == 0) {
          const Lit a = llower[i - 1];
          if (carry == lit_Undef)
            addBinaryClause(S, ~a, lower[i - 1]);
          else
            addTernaryClause(S, ~a, lower[i - 1], carry);
        } else {
          const Lit a = llower[i - 1];
          const Lit b = rlower[j - 1];
          if (carry == lit_Undef) {
            assert(i + j - 1 < lower.size());
            addTernaryClause(S, ~a, ~b, lower[i + j - 1]);
          } else {
            addQuaternaryClause(S, ~a, ~b, lower[i + j - 1], carry);
          }
        }
      } else if (i + j > mod) {
        assert(i + j > 0);
        addTernaryClause(S, ~llower[i - 1], ~rlower[j - 1], lower[(i + j) % mod - 1]);
      } else {
        assert(carry != lit_Undef);
        addTernaryClause(S, ~llower[i - 1], ~rlower[j - 1], carry);
      }
    }
  }

  if (!hasUpper) return;

  // Upper digits; absent literals (the sentinel) are left out of a clause.
  const int64_t ceiling = M * ((cur + M - 1) / M);
  const int64_t upperSumLimit = ceiling / mod;  // (i + j) * mod <= ceiling
  for (int i = 0; i <= lupper.size() && i <= upperSumLimit; i++) {
    for (int j = 0; j <= rupper.size() && i + j <= upperSumLimit; j++) {
      const Lit a = i == 0 ? lit_Undef : lupper[i - 1];
      const Lit b = j == 0 ? lit_Undef : rupper[j - 1];
      Lit c = lit_Undef;
      Lit d = lit_Undef;
      if (i + j == 0) {
        d = upper[0];
      } else if (i + j <= upper.size()) {
        c = upper[i + j - 1];
        if (i + j < upper.size()) d = upper[i + j];
      }
      const Lit na = isPresent(a) ? ~a : lit_Undef;
      const Lit nb = isPresent(b) ? ~b : lit_Undef;
      // The digits alone force upper[i + j - 1], the carry one more. At i + j = upper.size() the
      // second clause excludes the carry, since that total would exceed the node's inputs.
      if (isPresent(c)) addPresentLiterals(S, na, nb, c, lit_Undef);
      addPresentLiterals(S, ~carry, na, nb, d);
    }
  }
}

void MTotalizer::encode_output(Solver* S, int64_t rhs) {
  assert(hasEncoding);
  assert(cardinality_upoutlits.size() != 0 || cardinality_lwoutlits.size() != 0);
  const vec<Lit>& up = cardinality_upoutlits;
  const vec<Lit>& lw = cardinality_lwoutlits;
  const int64_t m = modulo;
  // Splits the first forbidden count into digits. With m = 3, rhs = 4 gives 5 = 1 * 3 + 2: up[1]
  // onwards is false and up[0] excludes lw[1]. For rhs = 5, 6 = 2 * 3 + 0 makes up[1] itself
  // false.
  const int64_t ulimit = (rhs + 1) / m;
  const int64_t llimit = (rhs + 1) - m * ulimit;
  assert(ulimit <= up.size());
  assert(llimit <= lw.size());

  for (int64_t k = ulimit; k < up.size(); k++)
    if (up[static_cast<int>(k)] != h0) addUnitClause(S, ~up[static_cast<int>(k)]);

  if (ulimit > 0 && llimit > 0) {
    for (int64_t k = llimit - 1; k < lw.size(); k++) addBinaryClause(S, ~up[static_cast<int>(ulimit - 1)], ~lw[static_cast<int>(k)]);
  } else if (ulimit > 0) {
    addUnitClause(S, ~up[static_cast<int>(ulimit - 1)]);
  } else {
    assert(llimit != 0);
    for (int64_t k = llimit - 1; k < lw.size(); k++) addUnitClause(S, ~lw[static_cast<int>(k)]);
  }
}

// The added clauses are permanent, so a larger rhs would not loosen the bound.
void MTotalizer::update(Solver* S, int64_t rhs) {
  assert(current_cardinality_rhs != -1);
  assert(hasEncoding);
  encode_output(S, rhs);
  current_cardinality_rhs = rhs + 1;
}

}  // namespace pelorus
