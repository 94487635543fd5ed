// Sequential weight counter. Register i (1 .. n) holds k = rhs literals
// s_i[1 .. k]; s_i[j] is forced true when the coefficients of the true
// literals among the first i sum to at least j, and overflow clauses forbid
// a sum above k. The plain encoding numbers its register variables
// consecutively, so it computes their literals instead of storing them.
#include "encodings/Enc_SWC.h"

#include <cassert>

namespace pelorus {

SWC::SWC()
    : current_pb_rhs(-1),
      previous_lit_blocking(lit_Undef),
      current_lit_blocking(lit_Undef),
      seq_auxiliary_inc(nullptr),
      seq_size(0),
      nb_variables(0),
      nb_clauses(0) {}

SWC::~SWC() { delete[] seq_auxiliary_inc; }

// Keeps, in input order, the pairs that take part in the encoding. A pair
// whose coefficient exceeds the bound is fixed false: by a unit clause, or,
// in the incremental variant (`assumptions` given), by an assumption.
void SWC::filterPairs(Solver* S, vec<Lit>& lits, vec<uint64_t>& coeffs, uint64_t rhs,
                      vec<Lit>* assumptions) {
  assert(lits.size() == coeffs.size());
  int kept = 0;
  for (int i = 0; i < lits.size(); i++) {
    const Lit x = lits[i];
    const uint64_t w = coeffs[i];
    if (w == 0) continue;
    if (w > kMaxEncodableValue) failEncoding(kOverflowMessage);
    if (w > rhs) {
      if (assumptions == nullptr) {
        addUnitClause(S, ~x);
      } else {
        unit_lits.push(x);
        unit_coeffs.push(w);
        assumptions->push(~x);
      }
      continue;
    }
    lits[kept] = x;
    coeffs[kept] = w;
    kept++;
  }
  lits.shrink(lits.size() - kept);
  coeffs.shrink(coeffs.size() - kept);
}

void SWC::encode(Solver* S, vec<Lit>& lits, vec<uint64_t>& coeffs, uint64_t rhs) {
  if (rhs > kMaxEncodableValue) failEncoding(kOverflowMessage);
  hasEncoding = false;
  nb_variables = 0;
  nb_clauses = 0;

  filterPairs(S, lits, coeffs, rhs, nullptr);
  const int n = lits.size();
  if (n <= 1) return;

  const int64_t k = static_cast<int64_t>(rhs);
  // n < 2^31 and k < 2^31, so the product cannot wrap in 64 bits.
  requireVariableRoom(S, static_cast<uint64_t>(n) * static_cast<uint64_t>(k));
  const int64_t base = S->nVars();
  for (int64_t v = 0; v < static_cast<int64_t>(n) * k; v++) newSATVariable(S);
  nb_variables = static_cast<int>(static_cast<int64_t>(n) * k);
  assert(S->nVars() == base + static_cast<int64_t>(n) * k);
  auto s = [base, k](int64_t i, int64_t j) {
    return mkLit(static_cast<Var>(base + (i - 1) * k + (j - 1)), false);
  };

  pb_outlits.clear();
  for (int64_t j = 1; j <= k; j++) pb_outlits.push(s(n, j));

  for (int64_t i = 1; i <= n; i++) {
    const Lit x = lits[static_cast<int>(i - 1)];
    const int64_t w = static_cast<int64_t>(coeffs[static_cast<int>(i - 1)]);
    for (int64_t j = 1; j <= k; j++) {
      if (i == 1) {
        if (j <= w) {
          addBinaryClause(S, ~x, s(1, j));
          nb_clauses++;
        }
        continue;
      }
      addBinaryClause(S, ~s(i - 1, j), s(i, j));
      nb_clauses++;
      if (j <= w) {
        addBinaryClause(S, ~x, s(i, j));
        nb_clauses++;
      }
      if (j <= k - w) {
        addTernaryClause(S, ~s(i - 1, j), ~x, s(i, j + w));
        nb_clauses++;
      }
    }
    if (i >= 2) {
      addBinaryClause(S, ~s(i - 1, k + 1 - w), ~x);
      nb_clauses++;
    }
  }

  hasEncoding = true;
  current_pb_rhs = static_cast<int64_t>(rhs);
}

void SWC::update(Solver* S, uint64_t rhs) {
  if (rhs > kMaxEncodableValue) failEncoding(kOverflowMessage);
  assert(current_pb_rhs != -1);
  for (int64_t t = static_cast<int64_t>(rhs); t < current_pb_rhs; t++) addUnitClause(S, ~pb_outlits[static_cast<int>(t)]);
  current_pb_rhs = static_cast<int64_t>(rhs);
}

// Incremental variant ------------------------------------------------------

// Clauses of one register `current` after `previous` (null for the first)
// for literal x of coefficient w; the overflow clause carries `blocking`.
void SWC::addRegisterClauses(Solver* S, const vec<Lit>* previous, const vec<Lit>& current, Lit x,
                             uint64_t w, int64_t k, Lit blocking) {
  const int64_t wi = static_cast<int64_t>(w);
  for (int64_t j = 1; j <= k; j++) {
    if (previous == nullptr) {
      if (j <= wi) {
        addBinaryClause(S, ~x, current[static_cast<int>(j - 1)]);
        nb_clauses++;
      }
      continue;
    }
    addBinaryClause(S, ~(*previous)[static_cast<int>(j - 1)], current[static_cast<int>(j - 1)]);
    nb_clauses++;
    if (j <= wi) {
      addBinaryClause(S, ~x, current[static_cast<int>(j - 1)]);
      nb_clauses++;
    }
    if (j <= k - wi) {
      addTernaryClause(S, ~(*previous)[static_cast<int>(j - 1)], ~x, current[static_cast<int>(j + wi - 1)]);
      nb_clauses++;
    }
  }
  if (previous != nullptr) {
    addBinaryClause(S, ~(*previous)[static_cast<int>(k - wi)], ~x, blocking);
    nb_clauses++;
  }
}

void SWC::encode(Solver* S, vec<Lit>& lits, vec<uint64_t>& coeffs, uint64_t rhs,
                 vec<Lit>& assumptions, int size) {
  if (rhs > kMaxEncodableValue) failEncoding(kOverflowMessage);
  hasEncoding = false;
  nb_variables = 0;
  nb_clauses = 0;
  unit_lits.clear();
  unit_coeffs.clear();
  lits_inc.clear();
  coeffs_inc.clear();

  filterPairs(S, lits, coeffs, rhs, &assumptions);
  const int n = lits.size();
  if (n == 0) return;
  assert(size >= n);

  const int64_t k = static_cast<int64_t>(rhs);
  requireVariableRoom(S, static_cast<uint64_t>(n) * static_cast<uint64_t>(k) + 1);
  delete[] seq_auxiliary_inc;
  seq_auxiliary_inc = nullptr;
  seq_auxiliary_inc = new vec<Lit>[size];
  seq_size = size;
  for (int i = 0; i < n; i++)
    for (int64_t j = 0; j < k; j++) {
      seq_auxiliary_inc[i].push(newLiteral(S));
      nb_variables++;
    }

  previous_lit_blocking = lit_Undef;
  current_lit_blocking = newLiteral(S);
  assumptions.push(~current_lit_blocking);

  for (int i = 0; i < n; i++)
    addRegisterClauses(S, i == 0 ? nullptr : &seq_auxiliary_inc[i - 1], seq_auxiliary_inc[i], lits[i],
                       coeffs[i], k, current_lit_blocking);

  lits.copyTo(lits_inc);
  coeffs.copyTo(coeffs_inc);
  seq_auxiliary_inc[n - 1].copyTo(pb_outlits);
  current_pb_rhs = static_cast<int64_t>(rhs);
  hasEncoding = true;
}

void SWC::updateAssumptions(vec<Lit>& assumptions) {
  assumptions.push(~current_lit_blocking);
  for (int i = 0; i < unit_lits.size(); i++) assumptions.push(~unit_lits[i]);
}

// The bound may move anywhere up to the register width: it is guarded by a
// fresh blocking literal, and pairs set aside earlier whose coefficient now
// fits are added to the chain.
void SWC::update(Solver* S, uint64_t rhs, vec<Lit>& assumptions) {
  if (rhs > kMaxEncodableValue) failEncoding(kOverflowMessage);
  assert(hasEncoding);
  const int64_t k = pb_outlits.size();
  assert(static_cast<int64_t>(rhs) <= k);

  previous_lit_blocking = current_lit_blocking;
  current_lit_blocking = newLiteral(S);
  current_pb_rhs = static_cast<int64_t>(rhs);
  const int n = lits_inc.size();
  if (static_cast<int64_t>(rhs) < k) {
    addBinaryClause(S, ~pb_outlits[static_cast<int>(rhs)], current_lit_blocking);
  } else {
    for (int i = 1; i < n; i++)
      addBinaryClause(S, ~seq_auxiliary_inc[i - 1][static_cast<int>(k - static_cast<int64_t>(coeffs_inc[i]))], ~lits_inc[i],
                      current_lit_blocking);
  }

  vec<Lit> fitting;
  vec<uint64_t> fittingCoeffs;
  int kept = 0;
  for (int i = 0; i < unit_lits.size(); i++) {
    if (unit_coeffs[i] <= rhs) {
      fitting.push(unit_lits[i]);
      fittingCoeffs.push(unit_coeffs[i]);
    } else {
      unit_lits[kept] = unit_lits[i];
      unit_coeffs[kept] = unit_coeffs[i];
      kept++;
    }
  }
  unit_lits.shrink(unit_lits.size() - kept);
  unit_coeffs.shrink(unit_coeffs.size() - kept);
  join(S, fitting, fittingCoeffs, assumptions);
}

// Appends literals to the chain kept by the incremental encode; afterwards
// `assumptions` holds exactly the current assumptions.
void SWC::join(Solver* S, vec<Lit>& lits, vec<uint64_t>& coeffs, vec<Lit>& assumptions) {
  assert(hasEncoding);
  assert(lits.size() == coeffs.size());
  const int64_t k = pb_outlits.size();
  const uint64_t rhs = static_cast<uint64_t>(current_pb_rhs);
  bool grown = false;
  for (int i = 0; i < lits.size(); i++) {
    const uint64_t w = coeffs[i];
    if (w == 0) continue;
    if (w > kMaxEncodableValue) failEncoding(kOverflowMessage);
    if (w > rhs) {
      unit_lits.push(lits[i]);
      unit_coeffs.push(w);
      continue;
    }
    const int n = lits_inc.size();
    if (n == seq_size) {
      const int bigger = seq_size < 4 ? 4 : seq_size + seq_size / 2;
      vec<Lit>* registers = new vec<Lit>[bigger];
      for (int r = 0; r < n; r++) seq_auxiliary_inc[r].moveTo(registers[r]);
      delete[] seq_auxiliary_inc;
      seq_auxiliary_inc = registers;
      seq_size = bigger;
    }
    requireVariableRoom(S, static_cast<uint64_t>(k));
    for (int64_t j = 0; j < k; j++) {
      seq_auxiliary_inc[n].push(newLiteral(S));
      nb_variables++;
    }
    addRegisterClauses(S, n == 0 ? nullptr : &seq_auxiliary_inc[n - 1], seq_auxiliary_inc[n], lits[i], w, k,
                       current_lit_blocking);
    lits_inc.push(lits[i]);
    coeffs_inc.push(w);
    grown = true;
  }
  if (grown) {
    seq_auxiliary_inc[lits_inc.size() - 1].copyTo(pb_outlits);
    if (static_cast<int64_t>(rhs) < k)
      addBinaryClause(S, ~pb_outlits[static_cast<int>(rhs)], current_lit_blocking);
  }
  assumptions.clear();
  updateAssumptions(assumptions);
}

}  // namespace pelorus
