// Linear SAT-UNSAT search with its hybrid entries (budget, assumptions,
// return to the caller) and its standard entries (to the end of the search).
#include "algorithms/Alg_LinearSU.h"

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "tunable_check.h"

namespace pelorus {

namespace {

const char* const kBoundTooLargeLine = "c the cost bound is too large to encode\n";
const char* const kProvedOptimalLine = "c linear search proved its bound optimal\n";
const char* const kProvedUnsatisfiableLine = "c linear search proved the hard clauses unsatisfiable\n";
const char* const kLexicographicLevelsLine = "c linear search by lexicographic weight levels\n";
const char* const kScaledBoundLine = "c linear search with the weights divided by %" PRIu64 "\n";
const char* const kStratumLine = "c linear search stratum %zu: weights from %" PRIu64 "\n";

uint64_t saturatingProduct(uint64_t a, uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// Memory of a modulo totalizer over n literals for the first bound k, at
// `clause_bytes` per clause.
uint64_t cardinalityBytes(uint64_t n, uint64_t k, uint64_t clause_bytes) {
  if (k == 0 || k >= n) return 0;  // unit clauses, or no constraint at all
  return saturatingProduct(estimateMTotalizerClauses(n, k), clause_bytes);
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

uint64_t estimateTotalizerClauses(uint64_t n, uint64_t rhs) {
  assert(rhs >= 1 && rhs < n);
  // A node over p inputs splits into p / 2 and the rest; it has one clause
  // per pair of child counts (i, j) with 1 <= i + j <= rhs + 1, and one
  // variable per input below it (counted as a clause).
  std::vector<std::pair<uint64_t, double>> level{{n, 1.0}}, next;
  double clauses = 0;
  while (!level.empty()) {
    next.clear();
    for (const auto& node : level) {
      const uint64_t first = node.first / 2, second = node.first - first;
      const double pairs = pairsUpTo(static_cast<double>(first), static_cast<double>(second),
                                     static_cast<double>(rhs) + 1) - 1;
      clauses += node.second * (pairs + static_cast<double>(node.first));
      for (uint64_t size : {first, second}) {
        if (size < 2) continue;
        bool merged = false;
        for (auto& other : next)
          if (other.first == size) other.second += node.second, merged = true;
        if (!merged) next.emplace_back(size, node.second);
      }
    }
    level.swap(next);
  }
  return clauses >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(clauses);
}

namespace {

// One setting, a whole number: its name, member, default and range.
struct LinearSUTuningSpec {
  const char* name;
  uint64_t LinearSUTuning::*member;
  uint64_t default_value;
  uint64_t min;
  uint64_t max;
};

constexpr uint64_t kMebibyte = uint64_t(1) << 20;
constexpr uint64_t kTebibyte = uint64_t(1) << 40;

constexpr LinearSUTuningSpec kTuningTable[] = {
    {"lsu.max_bound_encoding_bytes", &LinearSUTuning::max_bound_encoding_bytes, uint64_t(8) << 30, 0, kTebibyte},
    {"lsu.min_bound_encoding_bytes", &LinearSUTuning::min_bound_encoding_bytes, 64 * kMebibyte, 0, kTebibyte},
    {"lsu.bound_bytes_per_literal", &LinearSUTuning::bound_bytes_per_literal, 128, 0, 1000000},
    {"lsu.bytes_per_counter_register", &LinearSUTuning::bytes_per_counter_register, 300, 1, 1000000},
    {"lsu.bytes_per_totalizer_clause", &LinearSUTuning::bytes_per_totalizer_clause, 64, 1, 1000000},
    {"lsu.max_scaled_bound_bytes", &LinearSUTuning::max_scaled_bound_bytes, 64 * kMebibyte, 0, kTebibyte},
    {"lsu.min_scaled_weight_percent", &LinearSUTuning::min_scaled_weight_percent, 50, 0, 100},
    {"lsu.max_blocked_models_per_call", &LinearSUTuning::max_blocked_models_per_call, 16, 0, 1000000},
    {"lsu.max_blocked_literals", &LinearSUTuning::max_blocked_literals, uint64_t(1) << 26, 0, uint64_t(1) << 40},
    // Measured on one thread against the search without them (wins / ties /
    // losses of the final cost, drift-lin): polishing every model at 10^6
    // visits changed nothing beyond noise (1/77/1 on 79 instances at 10 s,
    // 0/8/0 on 8 Evaluation instances at 60 s), and neither did strata of
    // weights divided by 10 on top of polishing (1/77/1 at 10 s, both on
    // instances where the strata never start; 0/8/0 at 60 s): on weighted
    // instances the bound over all soft clauses rarely fits, and the scaled
    // bound or no linear search takes over. So both are off.
    {"lsu.polish_work", &LinearSUTuning::polish_work, 0, 0, uint64_t(1) << 40},
    {"lsu.stratum_divisor", &LinearSUTuning::stratum_divisor, 0, 0, uint64_t(1) << 30},
};

}  // namespace

LinearSUTuning::LinearSUTuning() {
  for (const LinearSUTuningSpec& spec : kTuningTable) this->*spec.member = spec.default_value;
}

bool LinearSUTuning::set(const std::string& name, double value, std::string& error) {
  for (const LinearSUTuningSpec& spec : kTuningTable) {
    if (name != spec.name) continue;
    if (!drift::whole_tunable_fits(name, value, static_cast<long long>(spec.min), spec.max, error)) return false;
    this->*spec.member = static_cast<uint64_t>(value);
    return true;
  }
  return drift::unknown_tunable(name, error);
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
  if (maxsat_formula->nPB() == 0 && maxsat_formula->nCard() == 0)
    polisher.reset(new ModelPolisher(maxsat_formula, maxsat_formula->nInitialVars(), maxsat_formula->nHard()));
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
  const uint64_t relative =
      saturatingProduct(solver->stats[Kestrel::clauses_literals], tuning.bound_bytes_per_literal);
  maxBoundEncodingBytes = std::min(maxBoundEncodingBytes, std::max(relative, tuning.min_bound_encoding_bytes));
  return solver;
}

uint64_t LinearSU::newBoundBytes(uint64_t cost) {
  if (unitWeight != 0) {
    if (encoder.hasCardEncoding()) return 0;
    return cardinalityBytes(static_cast<uint64_t>(objFunction.size()), cost / unitWeight - 1,
                            tuning.bytes_per_totalizer_clause);
  }
  if (encoder.hasPBEncoding()) return 0;
  const uint64_t rhs = cost - 1;
  uint64_t kept = 0;
  for (int i = 0; i < coeffs.size(); i++)
    if (coeffs[i] != 0 && coeffs[i] <= rhs) kept++;
  if (kept < 2) return 0;  // unit clauses at most
  if (rhs > kMaxEncodableValue) return UINT64_MAX;
  return saturatingProduct(saturatingProduct(kept, rhs), tuning.bytes_per_counter_register);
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

vec<lbool>& LinearSU::polishedSolverModel(uint64_t& cost) {
  if (polisher == nullptr || tuning.polish_work == 0 || cost == 0) return solver->model;
  const uint64_t after = polisher->polishCopy(solver->model, polished, tuning.polish_work);
  if (after >= cost) return solver->model;
  cost = after;
  polishedAtSolve = solver->solves;
  return polished;
}

void LinearSU::recordModel(const char* costPrefix) {
  nbSatisfiable++;
  uint64_t cost = computeCostModel(solver->model);
  vec<lbool>& kept = polishedSolverModel(cost);
  if (!bounded || cost < ubCost) {
    saveModel(kept);
    kept.copyTo(offeredModel);
    offerThisCall = true;
    sayCost(costPrefix, static_cast<int64_t>(cost) + off_set);
    flushProgress();
    ubCost = cost;
    bounded = true;
  }
}

void LinearSU::buildStrata() {
  strataBuilt = true;
  strata.clear();
  if (tuning.stratum_divisor == 0 || unitWeight != 0) return;
  std::vector<uint64_t> weights;
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    const Soft& soft = maxsat_formula->getSoftClause(i);
    if (soft.weight != 0 && soft.clause.size() > 0) weights.push_back(soft.weight);
  }
  if (weights.empty()) return;
  std::sort(weights.begin(), weights.end(), std::greater<uint64_t>());
  weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
  const uint64_t lightest = weights.back();
  uint64_t threshold = weights.front();
  while (threshold > lightest) {
    strata.push_back(threshold);
    const uint64_t limit = tuning.stratum_divisor == 1 ? threshold - 1 : threshold / tuning.stratum_divisor;
    uint64_t next = lightest;  // the heaviest weight at most the limit
    for (uint64_t w : weights)
      if (w <= limit) {
        next = w;
        break;
      }
    threshold = next;
  }
}

uint64_t LinearSU::stratumCost(const vec<lbool>& values) const {
  uint64_t cost = 0;
  for (int i : stratumSoft) {
    const Soft& soft = maxsat_formula->getSoftClause(i);
    if (!satisfiedBy(soft.clause, values)) cost += soft.weight / strata[stratum];
  }
  return cost;
}

void LinearSU::tightenStratum(const vec<lbool>& values) {
  while (stratum < strata.size()) {
    if (stratumLit == lit_Undef) {
      stratumSoft.clear();
      for (int i = 0; i < maxsat_formula->nSoft(); i++) {
        const Soft& soft = maxsat_formula->getSoftClause(i);
        if (soft.weight >= strata[stratum] && soft.clause.size() > 0) stratumSoft.push_back(i);
      }
      stratumRhs = UINT64_MAX;
    }
    const uint64_t cost = stratumCost(values);
    if (cost == 0) {
      closeStratum();
      continue;
    }
    const uint64_t rhs = cost - 1;
    if (rhs >= stratumRhs) return;  // no tighter
    if (stratumRhs == UINT64_MAX) {
      uint64_t kept = 0;
      for (int i : stratumSoft) {
        const uint64_t w = maxsat_formula->getSoftClause(i).weight / strata[stratum];
        if (w <= rhs) kept++;
      }
      const uint64_t bytes = rhs > kMaxEncodableValue
                                 ? UINT64_MAX
                                 : saturatingProduct(saturatingProduct(kept, rhs), tuning.bytes_per_counter_register);
      if (bytes > tuning.max_scaled_bound_bytes || strataBytes + bytes > tuning.max_scaled_bound_bytes) {
        dropStrata();
        return;
      }
      strataBytes += bytes;
      if (stratumLit == lit_Undef) {
        trace(kStratumLine, stratum + 1, strata[stratum]);
        stratumLit = mkLit(solver->newVar());
        stratumGuards.clear();
        for (int i : stratumSoft) {
          const Lit g = mkLit(solver->newVar());
          stratumGuards.push(g);
          solver->addClause(~stratumLit, ~maxsat_formula->getSoftClause(i).relaxation_vars[0], g);
        }
      }
      vec<Lit> lits;
      vec<uint64_t> weights;
      for (size_t k = 0; k < stratumSoft.size(); k++) {
        const uint64_t w = maxsat_formula->getSoftClause(stratumSoft[k]).weight / strata[stratum];
        if (w > rhs) {
          solver->addClause(~stratumGuards[static_cast<int>(k)]);
        } else {
          lits.push(stratumGuards[static_cast<int>(k)]);
          weights.push(w);
        }
      }
      stratumEncoder.reset(new Encoder(_INCREMENTAL_NONE_, _CARD_MTOTALIZER_, _AMO_LADDER_, _PB_SWC_));
      if (lits.size() >= 2) stratumEncoder->encodePB(solver, lits, weights, rhs);  // one alone fits
    } else if (stratumEncoder->hasPBEncoding()) {
      stratumEncoder->updatePB(solver, rhs);
    } else {
      // No counter (a guard or none left under the bound): fix the guards
      // heavier than the new bound.
      for (size_t k = 0; k < stratumSoft.size(); k++)
        if (maxsat_formula->getSoftClause(stratumSoft[k]).weight / strata[stratum] > rhs)
          solver->addClause(~stratumGuards[static_cast<int>(k)]);
    }
    stratumRhs = rhs;
    return;
  }
}

void LinearSU::guideStrata(const vec<lbool>& values) {
  if (solver == nullptr || mode != Mode::whole || boundTooLarge || values.size() < maxsat_formula->nInitialVars()) return;
  if (!strataBuilt) buildStrata();
  if (stratum < strata.size()) tightenStratum(values);
}

void LinearSU::closeStratum() {
  if (stratumLit != lit_Undef) solver->addClause(~stratumLit);
  stratumLit = lit_Undef;
  stratumEncoder.reset();
  stratumRhs = UINT64_MAX;
  stratum++;
}

void LinearSU::dropStrata() {
  while (stratum < strata.size()) closeStratum();
}

int LinearSU::linearSearch(vec<Lit>& assumptions, const char* costPrefix, bool levelsAllowed) {
  const bool noObjective =
      maxsat_formula->getFormat() == _FORMAT_PB_ && maxsat_formula->getObjFunction() == nullptr;
  if (!strataBuilt && !noObjective) buildStrata();
  // A call that fails on the stratum's literal together with the caller's
  // assumptions goes on without the stratum; the stratum stays.
  bool stratumThisCall = true;
  vec<Lit> withStratum;
  for (;;) {
    const bool underStratum = stratumThisCall && stratumLit != lit_Undef;
    assumptions.copyTo(withStratum);
    if (underStratum) withStratum.push(stratumLit);
    lbool r = searchSATSolver(solver, withStratum);
    if (r == l_True) {
      uint64_t cost = computeCostModel(solver->model);
      if (cost > 0 && newBoundBytes(cost) > maxBoundEncodingBytes) {
        if (!levelsAllowed || unitWeight != 0) {  // one weight: no levels to split into
          boundTooLarge = true;
          return _UNKNOWN_;
        }
        dropStrata();
        nbSatisfiable--;  // recordModel counts the call
        recordModel(costPrefix);
        if (ubCost == 0) {  // its polished version: nothing is cheaper
          trace("c lsu-optf\n");
          return _OPTIMUM_;
        }
        if (!enterLevelMode()) {
          boundTooLarge = true;
          return _UNKNOWN_;
        }
        return mode == Mode::lexicographic ? levelSearch(assumptions, costPrefix)
                                           : scaledSearch(assumptions, costPrefix);
      }
      nbSatisfiable++;
      if (!noObjective) saveModel(polishedSolverModel(cost));
      else saveModel(solver->model);
      if (!noObjective) {
        sayCost(costPrefix, static_cast<int64_t>(cost) + off_set);
        flushProgress();
      }
      if (cost == 0) {
        ubCost = 0;
        trace(noObjective ? "c lsu-sat\n" : "c lsu-optf\n");
        return noObjective ? _SATISFIABLE_ : _OPTIMUM_;
      }
      tightenBound(cost);
      ubCost = cost;
      bounded = true;
      if (stratum < strata.size()) tightenStratum(solver->model);
      continue;
    }
    if (r == l_False && underStratum) {
      bool stratumInvolved = false, callerInvolved = false;
      for (int i = 0; i < solver->conflict.size(); i++) {
        if (solver->conflict[i] == ~stratumLit)
          stratumInvolved = true;
        else
          callerInvolved = true;
      }
      if (stratumInvolved) {
        nbCores++;
        if (callerInvolved)
          stratumThisCall = false;
        else
          closeStratum();  // no model lowers the stratum's weight further: the next one
        if (model.size() > 0 && stratum < strata.size() && stratumLit == lit_Undef) tightenStratum(model);
        continue;
      }
    }
    nbCores++;
    if (r == l_False) noteFailure();
    if (r == l_Undef) trace("c conflict budget is gone!\n");
    if (model.size() > 0) {
      trace("c lsu-optf\n");
      return r == l_Undef ? _UNKNOWN_ : _OPTIMUM_;
    }
    assert(nbSatisfiable == 0);
    trace("c lsu-unsat\n");
    return r == l_Undef ? _UNKNOWN_ : _UNSATISFIABLE_;
  }
}

void LinearSU::setUpperBound(uint64_t cost) {
  if (boundTooLarge || (bounded && cost >= ubCost)) return;
  if (cost == 0) return;  // nothing is cheaper; the caller knows it is optimal
  if (mode == Mode::whole && newBoundBytes(cost) <= maxBoundEncodingBytes) {
    tightenBound(cost);
    ubCost = cost;
    bounded = true;
    return;
  }
  ubCost = cost;
  bounded = true;
  if (mode == Mode::whole) {
    if (!enterLevelMode()) boundTooLarge = true;
  } else if (mode == Mode::scaled) {
    if (!encodeScaledBound(cost)) boundTooLarge = true;
  }
  // The lexicographic search reads ubCost before each call.
}

void LinearSU::noteProof() {
  if (bounded) {
    provedOptimal = true;
    trace("%s", kProvedOptimalLine);
  } else {
    provedUnsatisfiable = true;
    trace("%s", kProvedUnsatisfiableLine);
  }
}

void LinearSU::noteFailure() {
  if (solver->conflict.size() > 0) return;
  noteProof();
}

int LinearSU::my_search(int budget, vec<Lit>& assumptions) {
  printConfiguration(false, maxsat_formula->getProblemType());
  return my_normalSearch(budget, assumptions);
}

int LinearSU::my_normalSearch(int budget, vec<Lit>& assumptions) {
  if (boundTooLarge) return _UNKNOWN_;
  solver->setConfBudget(budget);
  offerThisCall = false;
  switch (mode) {
    case Mode::lexicographic:
      return levelSearch(assumptions, "c o ");
    case Mode::scaled:
      return scaledSearch(assumptions, "c o ");
    default:
      return linearSearch(assumptions, "c o ", true);
  }
}

// Weight levels -------------------------------------------------------------
//
// Lexicographic weights (each weight at least the total of all lighter
// soft clauses): the levels are optimised from the heaviest down. Level p is
// closed at count k when a model with the closed levels at their counts has
// count k there, and a call with count at most k - 1 failed with no caller
// assumption involved; then "count of p <= k" is added for good. Why a
// failure proves that nothing is cheaper than ubCost (the cheapest model
// seen, here or by the caller):
// - every model that has a closed level above its count compares, at the
//   first such level, at least one clause of that weight more against all
//   lighter ones less than a model M* found at the current level (whose
//   closed levels are at their counts), so it costs at least cost(M*) >=
//   ubCost; the added count bounds drop only such models;
// - the current level's bound is the lower of its best count - 1 and the
//   count that a model cheaper than ubCost may have there; so a failure
//   under the second (or under no bound at all) leaves no model cheaper
//   than ubCost, and after the last level the best model found is optimal.
// Clauses that others add for good (blocking a model the run already has)
// drop only models that cost at least ubCost; the argument holds for what
// is left.

bool LinearSU::lexicographicLevels() {
  levels.clear();
  std::vector<std::pair<uint64_t, int>> order;  // (weight, soft clause)
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    const uint64_t w = maxsat_formula->getSoftClause(i).weight;
    if (w != 0) order.emplace_back(w, i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const std::pair<uint64_t, int>& a, const std::pair<uint64_t, int>& b) { return a.first > b.first; });
  for (const auto& entry : order) {
    if (levels.empty() || levels.back().weight != entry.first) {
      levels.emplace_back();
      levels.back().weight = entry.first;
    }
    levels.back().lits.push_back(maxsat_formula->getSoftClause(entry.second).relaxation_vars[0]);
  }
  // Each weight must reach the total of all lighter clauses (saturating).
  unsigned __int128 lighter = 0;
  for (size_t l = levels.size(); l-- > 0;) {
    if (static_cast<unsigned __int128>(levels[l].weight) < lighter) return false;
    lighter += static_cast<unsigned __int128>(levels[l].weight) * levels[l].lits.size();
  }
  return levels.size() >= 2;
}

bool LinearSU::enterLevelMode() {
  if (unitWeight != 0) return false;  // a single weight level: nothing to split
  if (lexicographicLevels()) {
    mode = Mode::lexicographic;
    level = 0;
    fixedCost = 0;
    say("%s", kLexicographicLevelsLine);
    return true;
  }
  levels.clear();
  mode = Mode::scaled;
  scale = 0;
  return !bounded || encodeScaledBound(ubCost);
}

int64_t LinearSU::countBelowBest(size_t l, uint64_t prefixCost) const {
  if (!bounded) return INT64_MAX;
  if (ubCost <= prefixCost) return -1;
  const uint64_t count = (ubCost - 1 - prefixCost) / levels[l].weight;
  const uint64_t size = levels[l].lits.size();
  return static_cast<int64_t>(std::min(count, size));
}

bool LinearSU::countLiteral(size_t l, int64_t count, Lit& out) {
  WeightLevel& current = levels[l];
  const int64_t n = static_cast<int64_t>(current.lits.size());
  out = lit_Undef;
  if (count >= n) return true;
  if (n == 1) {
    out = ~current.lits[0];
    return true;
  }
  if (!current.counter || count > current.builtFor) {
    // Counts up to one above the bound, so that the level can still be
    // held or closed at the count one above it; a later higher bound
    // extends the counter.
    const int64_t rhs = std::min<int64_t>(n - 1, std::max<int64_t>(1, count + 1));
    const uint64_t un = static_cast<uint64_t>(n);
    const uint64_t lists = current.counter ? 0 : saturatingProduct(un, 64 - __builtin_clzll(un));  // node lists kept
    const uint64_t before = current.counter ? estimateTotalizerClauses(un, static_cast<uint64_t>(current.builtFor)) : 0;
    const uint64_t bytes = saturatingProduct(estimateTotalizerClauses(un, static_cast<uint64_t>(rhs)) - before + lists,
                                             tuning.bytes_per_totalizer_clause);
    if (bytes > maxBoundEncodingBytes || levelBytes + bytes > maxBoundEncodingBytes) return false;
    levelBytes += bytes;
    try {
      if (!current.counter) {
        vec<Lit> inputs;
        for (Lit x : current.lits) inputs.push(x);
        current.counter.reset(new Totalizer(_INCREMENTAL_ITERATIVE_));
        current.counter->build(solver, inputs, rhs);
      } else {
        vec<Lit> none, unused;
        current.counter->update(solver, rhs, none, unused);
      }
    } catch (...) {  // a stop request: a counter half built is never used
      current.counter.reset();
      throw;
    }
    current.builtFor = rhs;
  }
  out = ~current.counter->outputs()[static_cast<int>(count)];
  return true;
}

bool LinearSU::fixLevel(int64_t count) {
  WeightLevel& current = levels[level];
  if (count == 0) {
    for (Lit x : current.lits) solver->addClause(~x);
  } else {
    Lit bound;
    if (!countLiteral(level, count, bound)) return false;
    if (bound != lit_Undef) solver->addClause(bound);
  }
  fixedCost += static_cast<uint64_t>(count) * current.weight;
  lbCost = fixedCost;
  current.counter.reset();  // its clauses stay in the solver
  level++;
  if (verbosity > 0) trace("c LB : %-12" PRIu64 "\n", lbCost);
  return true;
}

// Under the caller's assumptions a level can rarely be closed; the search
// then holds the current level at the lowest count this call found (by an
// assumption) and goes on with the next lighter level, down to the last,
// so that the model it offers is the best it can find under the
// assumptions. Only the current level's failures prove anything.
int LinearSU::levelSearch(vec<Lit>& assumptions, const char* costPrefix) {
  vec<Lit> withBound, held;  // held: this call's counts of levels level .. q - 1
  size_t q = level;          // the level searched now
  uint64_t heldCost = 0;
  int64_t callBest = -1;     // lowest count at q in this call
  auto answer = [this]() {
    trace(model.size() > 0 ? "c lsu-optf\n" : "c lsu-unsat\n");
    return model.size() > 0 ? _OPTIMUM_ : _UNSATISFIABLE_;
  };
  for (;;) {
    if (bounded && ubCost == 0) {
      trace("c lsu-optf\n");
      return _OPTIMUM_;
    }
    if (level == levels.size()) {
      if (!provedOptimal) noteProof();
      trace("c lsu-optf\n");
      return _OPTIMUM_;
    }
    const bool permanent = q == level;
    WeightLevel& current = levels[q];
    const int64_t belowBest = countBelowBest(q, fixedCost + heldCost);
    if (belowBest < 0) {
      if (permanent) noteProof();  // the closed levels alone cost ubCost
      return answer();
    }
    const int64_t levelBest = permanent ? current.bestCount : callBest;
    const int64_t bound = levelBest < 0 ? belowBest : std::min(belowBest, levelBest - 1);
    Lit boundLit = lit_Undef;
    if (bound != INT64_MAX && !countLiteral(q, bound, boundLit)) {
      boundTooLarge = true;
      trace("%s", kBoundTooLargeLine);
      return _UNKNOWN_;
    }
    assumptions.copyTo(withBound);
    for (int i = 0; i < held.size(); i++) withBound.push(held[i]);
    if (boundLit != lit_Undef) withBound.push(boundLit);
    const lbool r = searchSATSolver(solver, withBound);
    if (r == l_True) {
      recordModel(costPrefix);
      const int64_t count = static_cast<int64_t>(levelCost(solver->model, current.weight) / current.weight);
      callBest = count;
      if (permanent && (current.bestCount < 0 || count < current.bestCount)) current.bestCount = count;
      if (permanent && count == 0) {
        if (!fixLevel(0)) {
          boundTooLarge = true;
          return _UNKNOWN_;
        }
        q = level;
        callBest = -1;
      }
      if (permanent || count > 0) continue;
    } else {
      nbCores++;
      if (r == l_Undef) {
        trace("c conflict budget is gone!\n");
        trace(model.size() > 0 ? "c lsu-optf\n" : "c lsu-unsat\n");
        return _UNKNOWN_;
      }
      bool callerInvolved = false;
      for (int i = 0; i < solver->conflict.size(); i++)
        if (boundLit == lit_Undef || solver->conflict[i] != ~boundLit) callerInvolved = true;
      if (!permanent && solver->conflict.size() > 0) callerInvolved = true;
      if (!callerInvolved) {
        if (permanent && current.bestCount >= 0 && bound == current.bestCount - 1 && bound < belowBest) {
          if (!fixLevel(current.bestCount)) {
            boundTooLarge = true;
            return _UNKNOWN_;
          }
          q = level;
          callBest = -1;
          continue;
        }
        noteProof();
        return answer();
      }
    }
    // Failed under the caller's assumptions (or the held counts), or count
    // 0 below the current level: hold this level at the call's best and go
    // on with the next one.
    if (callBest < 0 || q + 1 == levels.size()) return answer();
    Lit hold;
    if (!countLiteral(q, callBest, hold)) {
      boundTooLarge = true;
      trace("%s", kBoundTooLargeLine);
      return _UNKNOWN_;
    }
    if (hold != lit_Undef) held.push(hold);
    heldCost += static_cast<uint64_t>(callBest) * current.weight;
    q++;
    callBest = -1;
  }
}

// Other weights: with the weights divided by `scale` and rounded down, a
// model of cost c has a scaled cost of at most floor(c / scale); so every
// model cheaper than ubCost keeps the scaled cost at most
// floor((ubCost - 1) / scale). That bound drops no model cheaper than
// ubCost: its failure with no caller assumption involved is a proof. The
// scale is the smallest power of two whose counter fits in memory.

bool LinearSU::encodeScaledBound(uint64_t cost) {
  assert(cost > 0);
  const uint64_t rhsTotal = cost - 1;
  const uint64_t limit = std::min(maxBoundEncodingBytes, tuning.max_scaled_bound_bytes);
  const uint64_t room = limit > levelBytes ? limit - levelBytes : 0;
  auto bytesFor = [&](uint64_t d) {
    const uint64_t rhs = rhsTotal / d;
    uint64_t kept = 0;
    for (int i = 0; i < coeffs.size(); i++)
      if (coeffs[i] / d != 0 && coeffs[i] / d <= rhs) kept++;
    if (kept < 2) return uint64_t(0);
    if (rhs > kMaxEncodableValue) return UINT64_MAX;
    return saturatingProduct(saturatingProduct(kept, rhs), tuning.bytes_per_counter_register);
  };
  if (scale != 0 && encoder.hasPBEncoding() && (rhsTotal / scale) * 4 > scaledRhs) {
    // Too little tighter for a finer scale to fit: tighten the bound in place.
    const int64_t rhs = static_cast<int64_t>(rhsTotal / scale);
    if (rhs < encoder.swc.current_pb_rhs) encoder.updatePB(solver, static_cast<uint64_t>(rhs));
    return true;
  }
  uint64_t d = 1;
  while (bytesFor(d) > room && d < (uint64_t(1) << 62)) d *= 2;
  const bool fits = bytesFor(d) <= room;
  if (scale != 0 && (!fits || d * 4 > scale)) {
    // Not much finer than the bound in place: tighten that one.
    const uint64_t rhs = rhsTotal / scale;
    if (encoder.hasPBEncoding()) {
      if (static_cast<int64_t>(rhs) < encoder.swc.current_pb_rhs) encoder.updatePB(solver, rhs);
      return true;
    }
    d = scale;  // no counter yet: fixed literals only, encoded afresh
  } else if (!fits) {
    return false;
  } else if (scale == 0) {
    // The first scale must keep enough of the weight to bound anything.
    unsigned __int128 total = 0, kept = 0;
    for (int i = 0; i < coeffs.size(); i++) {
      total += coeffs[i];
      kept += (coeffs[i] / d) * static_cast<unsigned __int128>(d);
    }
    if (kept * 100 < total * tuning.min_scaled_weight_percent) return false;
  }
  if (scale != d) say(kScaledBoundLine, d);
  scale = d;
  levelBytes += bytesFor(d);
  const uint64_t rhs = rhsTotal / d;
  scaledRhs = rhs;
  vec<Lit> lits;
  vec<uint64_t> weights;
  for (int i = 0; i < objFunction.size(); i++) {
    const uint64_t w = coeffs[i] / d;
    if (w == 0) continue;
    if (w > rhs) {
      solver->addClause(~objFunction[i]);
    } else {
      lits.push(objFunction[i]);
      weights.push(w);
    }
  }
  if (lits.size() >= 2) encoder.encodePB(solver, lits, weights, rhs);
  return true;
}

int LinearSU::scaledSearch(vec<Lit>& assumptions, const char* costPrefix) {
  uint64_t blockedThisCall = 0;
  for (;;) {
    if (bounded && ubCost == 0) {
      trace("c lsu-optf\n");
      return _OPTIMUM_;
    }
    const lbool r = searchSATSolver(solver, assumptions);
    if (r == l_True) {
      const uint64_t before = ubCost;
      const bool hadBest = bounded;
      recordModel(costPrefix);
      if (hadBest && ubCost >= before) {
        // Within the scaled bound but no cheaper: blocked (it costs at
        // least ubCost, so no proof depends on it) while the room lasts.
        const uint64_t n = static_cast<uint64_t>(maxsat_formula->nInitialVars());
        if (++blockedThisCall > tuning.max_blocked_models_per_call ||
            blockedLiterals + n > tuning.max_blocked_literals)
          return _UNKNOWN_;
        blockedLiterals += n;
        vec<Lit> block;
        for (int v = 0; v < static_cast<int>(n); v++) block.push(mkLit(v, solver->model[v] == l_True));
        solver->addClause(block);
        continue;
      }
      if (ubCost > 0 && !encodeScaledBound(ubCost)) {
        boundTooLarge = true;
        trace("%s", kBoundTooLargeLine);
        return _UNKNOWN_;
      }
      continue;
    }
    nbCores++;
    if (r == l_False) noteFailure();
    if (r == l_Undef) trace("c conflict budget is gone!\n");
    trace(model.size() > 0 ? "c lsu-optf\n" : "c lsu-unsat\n");
    if (r == l_Undef) return _UNKNOWN_;
    return model.size() > 0 ? _OPTIMUM_ : _UNSATISFIABLE_;
  }
}

std::vector<int> LinearSU::my_getModel() {
  std::vector<int> values{-1};
  if (levelMode()) {
    // The weight levels find models that cost more than the best one too;
    // only a call's cheaper model is offered.
    if (!offerThisCall) return values;
    for (int v = 0; v < solver->nVars(); v++)
      values.push_back(v < offeredModel.size() && offeredModel[v] == l_True ? 1 : 0);
    return values;
  }
  // Models that cost no less than the best (the weight levels find such)
  // count too.
  if (model.size() == 0 && nbSatisfiable == 0) return values;
  // The solver's most recent model: of the last satisfiable call, this
  // search's or the caller's own, its polished version when this search
  // polished it. Variables created after it count as false.
  const vec<lbool>& last = solver->model;
  const bool polishedLast = polishedAtSolve == solver->solves;
  for (int v = 0; v < solver->nVars(); v++) {
    const vec<lbool>& from = polishedLast && v < polished.size() ? polished : last;
    values.push_back(v < from.size() && from[v] == l_True ? 1 : 0);
  }
  return values;
}

int LinearSU::finishWithModel(uint64_t cost) {
  nbSatisfiable++;
  saveModel(solver->model);
  ubCost = cost;
  say("o %" PRId64 "\n", static_cast<int64_t>(cost) + off_set);
  trace("%s", kBoundTooLargeLine);
  printAnswer(_SATISFIABLE_);
  flushProgress();
  return _SATISFIABLE_;
}

int LinearSU::normalSearch() {
  initRelaxation();
  solver = rebuildSolver(1);
  vec<Lit> none;
  int code = linearSearch(none, "o ", false);
  if (boundTooLarge) return finishWithModel(computeCostModel(solver->model));
  if (code == _UNKNOWN_ && model.size() > 0) code = _SATISFIABLE_;  // stopped early
  printAnswer(code);
  flushProgress();
  return code;
}

uint64_t LinearSU::levelCost(vec<lbool>& currentModel, uint64_t weight) {
  uint64_t cost = 0;
  for (int i = 0; i < maxsat_formula->nSoft(); i++) {
    const Soft& soft = maxsat_formula->getSoftClause(i);
    if (soft.weight == weight && !satisfiedBy(soft.clause, currentModel)) cost += weight;
  }
  return cost;
}

int LinearSU::bmoSearch() {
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
    if (verbosity > 0) trace("c LB : %-12" PRIu64 "\n", lbCost);
    local = 0;
  };

  int code;
  for (;;) {
    lbool r = searchSATSolver(solver, none);
    if (r == l_True) {
      const uint64_t c = levelCost(solver->model, w);
      if (c > 0 && local == 0 &&
          cardinalityBytes(static_cast<uint64_t>(objFunction.size()), c / w - 1, tuning.bytes_per_totalizer_clause) >
              tuning.max_bound_encoding_bytes)
        return finishWithModel(computeCostModel(solver->model));
      nbSatisfiable++;
      if (w == last) {
        saveModel(solver->model);
        say("o %" PRId64 "\n", off_set + static_cast<int64_t>(lbCost + c));
        flushProgress();
        ubCost = c + lbCost;
        if (c == 0) {
          code = _OPTIMUM_;
          break;
        }
      } else if (verbosity > 0) {
        trace("c BMO-UB : %-12" PRIu64 "\t (Function %d/%d)\n", c, p + 1, levels);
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
  flushProgress();
  return code;
}

int LinearSU::search() {
  if (maxsat_formula->getProblemType() == _WEIGHTED_) is_bmo = isBMO(true);
  printConfiguration(bmoMode, maxsat_formula->getProblemType());
  try {
    if (maxsat_formula->getProblemType() == _WEIGHTED_ && bmoMode && is_bmo && !orderWeights.empty())
      return bmoSearch();
    return normalSearch();
  } catch (const EncodingError& e) {
    return reportEncodingError(e.what());
  }
}

void LinearSU::print_LinearSU_configuration() { printSettingsLine("c |  Algorithm: ", 23, "LinearSU"); }

void LinearSU::printConfiguration(bool bmo, int ptype) {
  saySettings("c ==========================================[ Solver Settings ]============================================\n");
  saySettings("c |%*s|\n", kSettingsLineWidth - 4, "");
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
  saySettings("c |%*s|\n", kSettingsLineWidth - 4, "");
  settingsShown = true;  // every later box goes to the trace
}

}  // namespace pelorus
