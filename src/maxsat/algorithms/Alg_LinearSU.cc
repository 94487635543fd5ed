// Linear SAT-UNSAT search with its hybrid entries (budget, assumptions,
// return to the caller) and its standard entries (to the end of the search).
#include "algorithms/Alg_LinearSU.h"

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>

namespace pelorus {

namespace {

const char* const kBoundTooLargeLine = "c the cost bound is too large to encode\n";

uint64_t saturatingProduct(uint64_t a, uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// Memory of a modulo totalizer over n literals for the first bound k.
uint64_t cardinalityBytes(uint64_t n, uint64_t k) {
  if (k == 0 || k >= n) return 0;  // unit clauses, or no constraint at all
  return saturatingProduct(estimateMTotalizerClauses(n, k), LinearSUTuning::kBytesPerTotalizerClause);
}

}  // namespace

namespace {

// Pairs (i, j) with 0 <= i <= a, 0 <= j <= b and i + j <= limit.
double pairsUpTo(double a, double b, double limit) {
  const double last = std::min(a, limit);
  if (last < 0) return 0;
  // i up to limit - b pairs with every j; later i with limit - i + 1 of them.
  const double full = limit - b < 0 ? 0 : std::min(last, limit - b) + 1;
  const double from = full, count = last - from + 1;
  double pairs = full * (b + 1);
  if (count > 0) pairs += count * (limit + 1) - (from + last) * count / 2;
  return pairs;
}

}  // namespace

uint64_t estimateMTotalizerClauses(uint64_t n, uint64_t rhs) {
  assert(rhs >= 1 && rhs < n);
  // The rules of the encoding: modulus m near the square root of the bound;
  // a node over p inputs has min(p, m - 1) lower and p / m upper digits (a
  // leaf one lower digit and the sentinel); each pair of child digits gives
  // at most one lower-digit clause and, when the node has upper digits and
  // the pair's sum stays within ceil((rhs + 1) / m), two upper-digit ones.
  const double m = std::ceil(std::sqrt(static_cast<double>(rhs) + 1.0));
  const double cur = static_cast<double>(rhs) + 1;
  const double upperLimit = std::ceil(cur / m);
  auto lowerList = [m](double inputs) { return inputs == 1 ? 1.0 : std::min(inputs, m - 1); };
  auto upperList = [m](double inputs) { return std::max(1.0, std::floor(inputs / m)); };  // sentinel counts
  // The tree has nodes of at most two sizes per level: (size, count) pairs.
  std::vector<std::pair<uint64_t, double>> level{{n, 1.0}}, next;
  auto addNode = [&next](uint64_t size, double count) {
    if (size < 2) return;
    for (auto& node : next)
      if (node.first == size) {
        node.second += count;
        return;
      }
    next.emplace_back(size, count);
  };
  double clauses = std::floor(static_cast<double>(n) / m) + m;  // the bound on the root outputs
  while (!level.empty()) {
    next.clear();
    for (const auto& node : level) {
      const uint64_t first = node.first / 2, second = node.first - first;
      double perNode = (lowerList(first) + 1) * (lowerList(second) + 1);
      if (std::floor(static_cast<double>(node.first) / m) >= 1)
        perNode += 2 * pairsUpTo(upperList(first), upperList(second), upperLimit);
      clauses += node.second * perNode;
      addNode(first, node.second);
      addNode(second, node.second);
    }
    level.swap(next);
  }
  return clauses >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(clauses);
}

LinearSU::LinearSU(int verb, bool bmo, int enc, int pb)
    : encoder(_INCREMENTAL_NONE_, enc, _AMO_LADDER_, pb), encoding(enc), pb_encoding(pb), bmoMode(bmo) {
  verbosity = verb;
}

LinearSU::~LinearSU() { delete solver; }

uint64_t LinearSU::commonWeight() {
  if (maxsat_formula->nSoft() == 0) return 0;
  const uint64_t weight = maxsat_formula->getSoftClause(0).weight;
  for (int i = 1; i < maxsat_formula->nSoft(); i++)
    if (maxsat_formula->getSoftClause(i).weight != weight) return 0;
  return weight;
}

void LinearSU::initRelaxation() {
  if (relaxed) return;
  relaxed = true;
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    Lit l = maxsat_formula->newLiteral(false);
    Soft& soft = maxsat_formula->getSoftClause(i);
    soft.relaxation_vars.push(l);
    objFunction.push(l);
    coeffs.push(soft.weight);
  }
  unitWeight = commonWeight();
}

Solver* LinearSU::rebuildSolver(uint64_t min_weight) {
  std::unique_ptr<Solver> S(newSolverWithHardClauses());

  for (int i = 0; i < maxsat_formula->nPB(); i++) {
    PB* pb = maxsat_formula->getPBConstraint(i);
    assert(maxsat_formula->getPBConstraint(i)->_sign);
    Encoder enc(_INCREMENTAL_NONE_, _CARD_MTOTALIZER_, _AMO_LADDER_, _PB_GTE_);
    enc.encodePB(S.get(), pb->_lits, pb->_coeffs, static_cast<uint64_t>(pb->_rhs));
  }
  for (int i = 0; i < maxsat_formula->nCard(); i++) {
    Card* card = maxsat_formula->getCardinalityConstraint(i);
    Encoder enc(_INCREMENTAL_NONE_, _CARD_MTOTALIZER_, _AMO_LADDER_, _PB_GTE_);
    if (card->_rhs == 1)
      enc.encodeAMO(S.get(), card->_lits);
    else
      enc.encodeCardinality(S.get(), card->_lits, card->_rhs);
  }

  addRelaxedSoftClauses(S.get(), min_weight);
  return S.release();
}

Solver* LinearSU::rebuildBMO(vec<vec<Lit>>& functions, vec<int>& rhs, uint64_t currentWeight) {
  assert(functions.size() == rhs.size());
  std::unique_ptr<Solver> S(rebuildSolver(currentWeight));
  objFunction.clear();
  coeffs.clear();
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    const Soft& soft = maxsat_formula->getSoftClause(i);
    if (soft.weight != currentWeight) continue;
    objFunction.push(soft.relaxation_vars[0]);
    coeffs.push(soft.weight);
  }
  for (int j = 0; j < functions.size(); j++) encoder.encodeCardinality(S.get(), functions[j], rhs[j]);
  return S.release();
}

Solver* LinearSU::my_getSolver(bool) {
  // Weighted or not, the solver holds every soft clause: the hybrid entries
  // bound the cost over all of them, never level by level.
  initRelaxation();
  solver = rebuildSolver(1);
  return solver;
}

uint64_t LinearSU::newBoundBytes(uint64_t cost) {
  if (unitWeight != 0) {
    if (encoder.hasCardEncoding()) return 0;
    return cardinalityBytes(static_cast<uint64_t>(objFunction.size()), cost / unitWeight - 1);
  }
  if (encoder.hasPBEncoding()) return 0;
  const uint64_t rhs = cost - 1;
  uint64_t kept = 0;
  for (int i = 0; i < coeffs.size(); i++)
    if (coeffs[i] != 0 && coeffs[i] <= rhs) kept++;
  if (kept < 2) return 0;  // unit clauses at most
  if (rhs > kMaxEncodableValue) return UINT64_MAX;
  return saturatingProduct(saturatingProduct(kept, rhs), LinearSUTuning::kBytesPerCounterRegister);
}

void LinearSU::encodeWeightedBound(uint64_t rhs) {
  // Literals heavier than the bound are fixed here, so that the counter only
  // sees coefficients it can encode.
  vec<Lit> lits;
  vec<uint64_t> weights;
  for (int i = 0; i < objFunction.size(); i++) {
    if (coeffs[i] == 0) continue;
    if (coeffs[i] > rhs) {
      solver->addClause(~objFunction[i]);
    } else {
      lits.push(objFunction[i]);
      weights.push(coeffs[i]);
    }
  }
  if (lits.size() >= 2) encoder.encodePB(solver, lits, weights, rhs);
}

void LinearSU::tightenBound(uint64_t cost) {
  assert(cost > 0);
  if (unitWeight != 0) {
    const int64_t rhs = static_cast<int64_t>(cost / unitWeight) - 1;
    if (encoder.hasCardEncoding())
      encoder.updateCardinality(solver, rhs);
    else
      encoder.encodeCardinality(solver, objFunction, rhs);
  } else if (encoder.hasPBEncoding()) {
    encoder.updatePB(solver, cost - 1);
  } else {
    encodeWeightedBound(cost - 1);
  }
}

int LinearSU::linearSearch(vec<Lit>& assumptions, const char* costPrefix) {
  const bool noObjective =
      maxsat_formula->getFormat() == _FORMAT_PB_ && maxsat_formula->getObjFunction() == nullptr;
  for (;;) {
    lbool r = searchSATSolver(solver, assumptions);
    if (r == l_True) {
      const uint64_t cost = computeCostModel(solver->model);
      if (cost > 0 && newBoundBytes(cost) > LinearSUTuning::kMaxBoundEncodingBytes) {
        boundTooLarge = true;
        return _UNKNOWN_;
      }
      nbSatisfiable++;
      saveModel(solver->model);
      if (!noObjective) {
        printf("%s%" PRId64 "\n", costPrefix, static_cast<int64_t>(cost) + off_set);
        fflush(stdout);
      }
      if (cost == 0) {
        ubCost = 0;
        printf(noObjective ? "c lsu-sat\n" : "c lsu-optf\n");
        return noObjective ? _SATISFIABLE_ : _OPTIMUM_;
      }
      tightenBound(cost);
      ubCost = cost;
      bounded = true;
      continue;
    }
    nbCores++;
    if (r == l_False) noteFailure();
    if (r == l_Undef) printf("c conflict budget is gone!\n");
    if (model.size() > 0) {
      printf("c lsu-optf\n");
      return r == l_Undef ? _UNKNOWN_ : _OPTIMUM_;
    }
    assert(nbSatisfiable == 0);
    printf("c lsu-unsat\n");
    return r == l_Undef ? _UNKNOWN_ : _UNSATISFIABLE_;
  }
}

void LinearSU::setUpperBound(uint64_t cost) {
  if (boundTooLarge || (bounded && cost >= ubCost)) return;
  if (cost == 0) return;  // nothing is cheaper; the caller knows it is optimal
  if (newBoundBytes(cost) > LinearSUTuning::kMaxBoundEncodingBytes) {
    boundTooLarge = true;
    return;
  }
  tightenBound(cost);
  ubCost = cost;
  bounded = true;
}

void LinearSU::noteFailure() {
  if (solver->conflict.size() > 0) return;
  if (bounded)
    provedOptimal = true;
  else
    provedUnsatisfiable = true;
}

int LinearSU::my_search(int budget, vec<Lit>& assumptions) {
  printConfiguration(false, maxsat_formula->getProblemType());
  return my_normalSearch(budget, assumptions);
}

int LinearSU::my_normalSearch(int budget, vec<Lit>& assumptions) {
  if (boundTooLarge) return _UNKNOWN_;
  solver->setConfBudget(budget);
  return linearSearch(assumptions, "c o ");
}

std::vector<int> LinearSU::my_getModel() {
  std::vector<int> values{-1};
  if (model.size() == 0) return values;
  // The solver's most recent model: of the last satisfiable call, this
  // search's or the caller's own. Variables created after it count as false.
  const vec<lbool>& last = solver->model;
  for (int v = 0; v < solver->nVars(); v++) values.push_back(v < last.size() && last[v] == l_True ? 1 : 0);
  return values;
}

void LinearSU::endWithModel(uint64_t cost) {
  nbSatisfiable++;
  saveModel(solver->model);
  ubCost = cost;
  printf("o %" PRId64 "\n", static_cast<int64_t>(cost) + off_set);
  printf("%s", kBoundTooLargeLine);
  printAnswer(_SATISFIABLE_);
  endProcess(_SATISFIABLE_);
}

void LinearSU::normalSearch() {
  initRelaxation();
  solver = rebuildSolver(1);
  vec<Lit> none;
  int code = linearSearch(none, "o ");
  if (boundTooLarge) endWithModel(computeCostModel(solver->model));
  if (code == _UNKNOWN_ && model.size() > 0) code = _SATISFIABLE_;  // stopped early
  printAnswer(code);
  endProcess(code);
}

uint64_t LinearSU::levelCost(vec<lbool>& currentModel, uint64_t weight) {
  uint64_t cost = 0;
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    const Soft& soft = maxsat_formula->getSoftClause(i);
    if (soft.weight == weight && !satisfiedBy(soft.clause, currentModel)) cost += weight;
  }
  return cost;
}

void LinearSU::bmoSearch() {
  assert(orderWeights.size() > 0);
  initRelaxation();
  uint64_t w = orderWeights[0];
  const uint64_t last = orderWeights.back();
  const int levels = static_cast<int>(orderWeights.size());
  vec<vec<Lit>> functions;
  vec<int> rhs;
  solver = rebuildBMO(functions, rhs, w);
  ubCost = 0;
  uint64_t local = 0;
  int p = 0;
  vec<Lit> none;

  // Fixes the current level's count at `bound` and moves to the next level.
  auto freeze = [&](uint64_t bound) {
    functions.push();
    objFunction.copyTo(functions.last());
    rhs.push(static_cast<int>(bound));
    p++;
    w = orderWeights[p];
    delete solver;
    solver = nullptr;
    solver = rebuildBMO(functions, rhs, w);
    if (verbosity > 0) printf("c LB : %-12" PRIu64 "\n", lbCost);
    local = 0;
  };

  int code;
  for (;;) {
    lbool r = searchSATSolver(solver, none);
    if (r == l_True) {
      const uint64_t c = levelCost(solver->model, w);
      if (c > 0 && local == 0 &&
          cardinalityBytes(static_cast<uint64_t>(objFunction.size()), c / w - 1) >
              LinearSUTuning::kMaxBoundEncodingBytes)
        endWithModel(computeCostModel(solver->model));
      nbSatisfiable++;
      if (w == last) {
        saveModel(solver->model);
        printf("o %" PRId64 "\n", off_set + static_cast<int64_t>(lbCost + c));
        fflush(stdout);
        ubCost = c + lbCost;
        if (c == 0) {
          code = _OPTIMUM_;
          break;
        }
      } else if (verbosity > 0) {
        printf("c BMO-UB : %-12" PRIu64 "\t (Function %d/%d)\n", c, p + 1, levels);
      }
      if (c > 0) {
        if (local == 0)
          encoder.encodeCardinality(solver, objFunction, static_cast<int64_t>(c / w) - 1);
        else
          encoder.updateCardinality(solver, static_cast<int64_t>(c / w) - 1);
        local = c;
        continue;
      }
      freeze(0);
      continue;
    }
    nbCores++;
    if (r == l_Undef) {  // stopped
      code = model.size() > 0 ? _SATISFIABLE_ : _UNKNOWN_;
      break;
    }
    if (w == last) {
      if (model.size() > 0) {
        code = _OPTIMUM_;
      } else {
        assert(nbSatisfiable == 0);
        code = _UNSATISFIABLE_;
      }
      break;
    }
    lbCost += local;
    freeze(local / w);
  }
  printAnswer(code);
  endProcess(code);
}

void LinearSU::search() {
  if (maxsat_formula->getProblemType() == _WEIGHTED_) is_bmo = isBMO(true);
  printConfiguration(bmoMode, maxsat_formula->getProblemType());
  if (maxsat_formula->getProblemType() == _WEIGHTED_ && bmoMode && is_bmo && !orderWeights.empty())
    bmoSearch();
  else
    normalSearch();
}

void LinearSU::print_LinearSU_configuration() { printSettingsLine("c |  Algorithm: ", 23, "LinearSU"); }

void LinearSU::printConfiguration(bool bmo, int ptype) {
  printf("c ==========================================[ Solver Settings ]============================================\n");
  printf("c |%*s|\n", kSettingsLineWidth - 4, "");
  print_LinearSU_configuration();
  if (ptype == _WEIGHTED_) {
    printSettingsLine("c |  BMO strategy: ", 20, bmo ? "On" : "Off");
    if (bmo) printSettingsLine("c |  BMO search: ", 22, is_bmo ? "Yes" : "No");
  }
  // The line names the encoding that bounds the cost: a cardinality one for
  // equal weights and for the level-by-level search, else a PB one.
  const bool cardinality = maxsat_formula->nSoft() == 0 || commonWeight() != 0 || (ptype == _WEIGHTED_ && bmo && is_bmo);
  if (cardinality)
    print_Card_configuration(encoder.getCardEncoding());
  else
    print_PB_configuration(encoder.getPBEncoding());
  printf("c |%*s|\n", kSettingsLineWidth - 4, "");
}

}  // namespace pelorus
