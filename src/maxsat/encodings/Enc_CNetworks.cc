// Cardinality networks from odd-even merging: the inputs, padded with false
// filler to a multiple of the block size p (the smallest power of two above
// the bound), are sorted block by block and merged by simplified mergers that
// keep only the first p outputs. Only clauses that force outputs up exist.
#include "encodings/Enc_CNetworks.h"

#include <cassert>

namespace pelorus {

CNetworks::CNetworks() : current_cardinality_rhs(-1) {}

void CNetworks::newLiterals(Solver* S, int count, vec<Lit>& out) {
  for (int i = 0; i < count; i++) out.push(newLiteral(S));
}

// Positions 0, 2, 4, ... of `in` go to `even`, the others to `odd`.
void CNetworks::splitEvenOdd(const vec<Lit>& in, vec<Lit>& even, vec<Lit>& odd) {
  for (int i = 0; i < in.size(); i++) (i % 2 == 0 ? even : odd).push(in[i]);
}

// x, y in; lo receives the larger value (or), hi the smaller (and).
void CNetworks::comparator(Solver* S, Lit x, Lit y, Lit lo, Lit hi) {
  addTernaryClause(S, ~x, ~y, hi);
  addBinaryClause(S, ~x, lo);
  addBinaryClause(S, ~y, lo);
}

void CNetworks::encode(Solver* S, const vec<Lit>& lits, int64_t rhs) {
  assert(rhs >= 0);
  assert(lits.size() > 0);
  // A new encoding replaces the outputs, so the old ones can no longer be
  // tightened, even when this call builds nothing.
  hasEncoding = false;
  current_cardinality_rhs = rhs;
  cardinality_outlits.clear();

  if (rhs == 0) {
    for (int i = 0; i < lits.size(); i++) addUnitClause(S, ~lits[i]);
    return;
  }

  // The network needs more than rhs variables; refuse before p can wrap.
  if (rhs >= kMaxSolverVariables) failEncoding(kOverflowMessage);
  int64_t p = 1;
  while (p <= rhs) p *= 2;
  const int64_t n = lits.size();
  const int64_t filler = ((n + p - 1) / p) * p - n;
  requireVariableRoom(S, static_cast<uint64_t>(filler + p));

  vec<Lit> inputs;
  lits.copyTo(inputs);
  vec<Lit> units;
  for (int64_t i = 0; i < filler; i++) {
    const Lit f = newLiteral(S);
    inputs.push(f);
    units.push(~f);
  }
  newLiterals(S, static_cast<int>(p), cardinality_outlits);
  for (int64_t k = rhs; k < p; k++) units.push(~cardinality_outlits[static_cast<int>(k)]);

  CN_encode(S, inputs, cardinality_outlits, p);

  for (int i = 0; i < units.size(); i++) addUnitClause(S, units[i]);
  hasEncoding = true;
}

// Blocks of `rhs` inputs: the first block is sorted, the rest is encoded in
// turn, and the two sorted lists are merged keeping rhs + 1 outputs. Done
// with an explicit stack so that long inputs with small blocks cannot
// exhaust the call stack; the order of variables and clauses is that of the
// recursive definition.

void CNetworks::CN_encode(Solver* S, vec<Lit>& a_s, vec<Lit>& c_s, int64_t rhs) {
  assert(a_s.size() % rhs == 0);
  assert(c_s.size() == rhs);
  const int p = static_cast<int>(rhs);
  const int levels = a_s.size() / p - 1;

  // Level l sorts block l into y[l], encodes the rest into x[l] and merges
  // both into merged[l], whose first p literals are the outputs of level
  // l - 1 (the given outputs at level 0).
  vec<vec<Lit> > y(levels), x(levels), merged(levels);
  const vec<Lit>* outputs = &c_s;
  for (int l = 0; l < levels; l++) {
    vec<Lit> first;
    for (int i = 0; i < p; i++) {
      first.push(a_s[l * p + i]);
      y[l].push(newLiteral(S));
      x[l].push(newLiteral(S));
    }
    outputs->copyTo(merged[l]);
    merged[l].push(newLiteral(S));
    CN_hsort(S, first, y[l]);
    outputs = &x[l];
  }
  vec<Lit> last;
  for (int i = levels * p; i < a_s.size(); i++) last.push(a_s[i]);
  vec<Lit> lastOutputs;
  outputs->copyTo(lastOutputs);
  CN_hsort(S, last, lastOutputs);
  for (int l = levels - 1; l >= 0; l--) CN_smerge(S, y[l], x[l], merged[l]);
}

void CNetworks::CN_hsort(Solver* S, vec<Lit>& a_s, vec<Lit>& c_s) {
  assert(a_s.size() == c_s.size());
  if (a_s.size() == 2) {
    // A literal listed twice is allowed: its comparator clauses stay exact.
    vec<Lit> a, b;
    a.push(a_s[0]);
    b.push(a_s[1]);
    CN_hmerge(S, a, b, c_s);
    return;
  }
  const int h = a_s.size() / 2;
  vec<Lit> first, second, x, y;
  for (int i = 0; i < h; i++) {
    first.push(a_s[i]);
    x.push(newLiteral(S));
    y.push(newLiteral(S));
  }
  for (int i = h; i < a_s.size(); i++) second.push(a_s[i]);
  CN_hsort(S, first, y);
  CN_hsort(S, second, x);
  CN_hmerge(S, y, x, c_s);
}

void CNetworks::CN_hmerge(Solver* S, vec<Lit>& a_s, vec<Lit>& b_s, vec<Lit>& c_s) {
  assert(a_s.size() == b_s.size());
  assert(a_s.size() * 2 == c_s.size());
  const int n = a_s.size();
  if (n == 1) {
    comparator(S, a_s[0], b_s[0], c_s[0], c_s[1]);
    return;
  }
  vec<Lit> aEven, aOdd, bEven, bOdd;
  splitEvenOdd(a_s, aEven, aOdd);
  splitEvenOdd(b_s, bEven, bOdd);
  vec<Lit> d, e;
  d.push(c_s[0]);
  newLiterals(S, n - 1, d);
  newLiterals(S, n - 1, e);
  e.push(c_s[2 * n - 1]);
  for (int i = 1; i < n; i++) comparator(S, d[i], e[i - 1], c_s[2 * i - 1], c_s[2 * i]);
  CN_hmerge(S, aEven, bEven, d);
  CN_hmerge(S, aOdd, bOdd, e);
}

void CNetworks::CN_smerge(Solver* S, vec<Lit>& a_s, vec<Lit>& b_s, vec<Lit>& c_s) {
  assert(a_s.size() == b_s.size());
  assert(a_s.size() + 1 == c_s.size());
  const int n = a_s.size();
  if (n == 1) {
    comparator(S, a_s[0], b_s[0], c_s[0], c_s[1]);
    return;
  }
  vec<Lit> aEven, aOdd, bEven, bOdd;
  splitEvenOdd(a_s, aEven, aOdd);
  splitEvenOdd(b_s, bEven, bOdd);
  vec<Lit> d, e;
  d.push(c_s[0]);
  newLiterals(S, n / 2, d);
  newLiterals(S, n / 2 + 1, e);
  for (int j = 1; j <= n / 2; j++) comparator(S, d[j], e[j - 1], c_s[2 * j - 1], c_s[2 * j]);
  CN_smerge(S, aEven, bEven, d);
  CN_smerge(S, aOdd, bOdd, e);
}

void CNetworks::update(Solver* S, int64_t rhs) {
  assert(current_cardinality_rhs != -1);
  assert(cardinality_outlits.size() != 0 && rhs < cardinality_outlits.size());
  for (int64_t k = rhs; k < current_cardinality_rhs; k++)
    addUnitClause(S, ~cardinality_outlits[static_cast<int>(k)]);
  current_cardinality_rhs = rhs;
}

}  // namespace pelorus
