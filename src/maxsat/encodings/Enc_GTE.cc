// Generalized totalizer. The inputs, sorted by weight, are split in halves
// recursively; a node has one output per distinct partial sum of its inputs
// up to its bound, the bound collecting every larger sum.
#include "encodings/Enc_GTE.h"

#include <algorithm>
#include <cassert>

namespace pelorus {

GTE::GTE() : current_pb_rhs(0), nb_variables(0), nb_clauses(0) {}

void GTE::encode(Solver* S, vec<Lit>& lits, vec<uint64_t>& coeffs, uint64_t rhs) {
  if (rhs > kMaxEncodableValue) failEncoding(kOverflowMessage);
  assert(lits.size() == coeffs.size());
  hasEncoding = false;
  // Outputs of an earlier encoding belong to other literals; tightening
  // must not reach them.
  pb_oliterals.clear();
  nb_variables = 0;
  nb_clauses = 0;

  int kept = 0;
  for (int i = 0; i < lits.size(); i++) {
    const uint64_t w = coeffs[i];
    if (w == 0) continue;
    if (w > kMaxEncodableValue) failEncoding(kOverflowMessage);
    if (w > rhs) {
      addUnitClause(S, ~lits[i]);
      continue;
    }
    lits[kept] = lits[i];
    coeffs[kept] = w;
    kept++;
  }
  lits.shrink(lits.size() - kept);
  coeffs.shrink(coeffs.size() - kept);
  if (kept < 2) return;

  weightedlitst iliterals;
  iliterals.capacity(kept);
  for (int i = 0; i < kept; i++) iliterals.push(wlitt{lits[i], coeffs[i]});
  // Stable, so that equal weights keep their input order.
  std::stable_sort(&iliterals[0], &iliterals[0] + kept, less_than_wlitt());

  encodeLeq(rhs + 1, S, iliterals, 0, kept, pb_oliterals);

  for (auto it = pb_oliterals.rbegin(); it != pb_oliterals.rend() && it->first > rhs; ++it)
    addUnitClause(S, ~it->second);

  current_pb_rhs = rhs;
  hasEncoding = true;
}

Lit GTE::getNewLit(Solver* S) {
  nb_variables++;
  return newLiteral(S);
}

Lit GTE::get_var(Solver* S, wlit_mapt& oliterals, uint64_t weight) {
  auto it = oliterals.find(weight);
  if (it != oliterals.end()) return it->second;
  const Lit p = getNewLit(S);
  oliterals.emplace(weight, p);
  return p;
}

bool GTE::encodeLeq(uint64_t k, Solver* S, const weightedlitst& iliterals, int begin, int end,
                    wlit_mapt& oliterals) {
  const int size = end - begin;
  if (size <= 0 || k == 0) return false;
  if (size == 1) {
    oliterals.emplace(iliterals[begin].weight, iliterals[begin].lit);
    return true;
  }

  const int middle = begin + size / 2;
  // Weights are below 2^31 and there are fewer than 2^31 of them.
  uint64_t lsum = 0, rsum = 0;
  for (int i = begin; i < middle; i++) lsum += iliterals[i].weight;
  for (int i = middle; i < end; i++) rsum += iliterals[i].weight;
  const uint64_t lk = std::min(k, lsum);
  const uint64_t rk = std::min(k, rsum);

  wlit_mapt loutputs, routputs;
  if (!encodeLeq(lk, S, iliterals, begin, middle, loutputs)) return false;
  if (!encodeLeq(rk, S, iliterals, middle, end, routputs)) return false;

  assert(!loutputs.empty());
  for (const auto& l : loutputs) {
    addBinaryClause(S, ~l.second, get_var(S, oliterals, std::min(l.first, k)));
    nb_clauses++;
  }
  assert(!routputs.empty());
  for (const auto& r : routputs) {
    addBinaryClause(S, ~r.second, get_var(S, oliterals, std::min(r.first, k)));
    nb_clauses++;
  }
  for (const auto& l : loutputs) {
    for (const auto& r : routputs) {
      // Both weights are at most k <= 2^31 - 1, so the sum cannot wrap.
      addTernaryClause(S, ~l.second, ~r.second, get_var(S, oliterals, std::min(l.first + r.first, k)));
      nb_clauses++;
    }
  }
  return true;
}

void GTE::update(Solver* S, uint64_t rhs) {
  assert(hasEncoding);
  for (auto it = pb_oliterals.rbegin(); it != pb_oliterals.rend(); ++it) {
    if (it->first > current_pb_rhs) continue;
    if (it->first <= rhs) break;
    addUnitClause(S, ~it->second);
  }
  current_pb_rhs = rhs;
}

}  // namespace pelorus
