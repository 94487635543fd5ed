// Linear SAT-UNSAT search: every soft clause gets a relaxation literal; after
// each model of cost c the relaxation literals are bounded so that only
// models of cost below c remain, until the solver fails. Lexicographic
// weights may instead be optimised one weight level after the other.
#pragma once

#include <cstdint>
#include <vector>

#include "Encoder.h"
#include "MaxSAT.h"

namespace pelorus {

// Tunables of the cost bound's encoding.
struct LinearSUTuning {
  // Memory the cost bound's encoding may take. A bound whose estimated
  // encoding is larger is not built.
  static constexpr uint64_t kMaxBoundEncodingBytes = uint64_t(8) << 30;
  // Measured memory of the encodings, per sequential weight counter
  // register and per modulo totalizer clause (variables included).
  static constexpr uint64_t kBytesPerCounterRegister = 300;
  static constexpr uint64_t kBytesPerTotalizerClause = 64;
};

// Upper bound on the clauses of a modulo totalizer over `n` literals for
// the first bound `rhs` (1 <= rhs < n), its tree and its output clauses.
uint64_t estimateMTotalizerClauses(uint64_t n, uint64_t rhs);

class LinearSU : public MaxSAT {
 public:
  LinearSU(int verb = _VERBOSITY_MINIMAL_, bool bmo = true, int enc = _CARD_MTOTALIZER_, int pb = _PB_SWC_);
  ~LinearSU() override;

  // Hybrid entries: each returns to its caller and never ends the process.
  // Builds the solver over every hard clause and every relaxed soft clause;
  // the weighted cost is bounded over all soft clauses at once.
  Solver* my_getSolver(bool weightedProblem);
  // Searches under `assumptions` within `budget` conflicts for models
  // cheaper than every earlier one. Returns _OPTIMUM_ when no cheaper model
  // exists under the assumptions (or cost 0 was reached), _UNSATISFIABLE_
  // when there never was a model, _UNKNOWN_ when the budget ran out or the
  // bound could not be built (then boundTooLarge is set).
  int my_search(int budget, vec<Lit>& assumptions);
  int my_normalSearch(int budget, vec<Lit>& assumptions);
  // -1, then one value (1 true, 0 false) per solver variable from the
  // solver's most recent model (this search's or the caller's own calls);
  // only -1 while the search has never found a model.
  std::vector<int> my_getModel();

  // Standard entry: optimises to the end, prints the answer, ends the process.
  void search() override;

  void printConfiguration(bool bmo, int ptype);

  Solver* solver = nullptr;
  Encoder encoder;
  int encoding;
  int pb_encoding;
  bool bmoMode;
  bool allFalse = false;
  vec<Lit> objFunction;
  vec<uint64_t> coeffs;
  bool is_bmo = false;
  // Set when a model's cost bound would be too large to encode; the hybrid
  // entries then search no more.
  bool boundTooLarge = false;

  // Bounds later models to cost below `cost`, the best cost of the run
  // (found here or elsewhere); a bound at or above the current one changes
  // nothing.
  void setUpperBound(uint64_t cost);
  // Set when a call under the bound failed with no assumption in its final
  // conflict: no model costs less than ubCost.
  bool provedOptimal = false;
  // Set when a call failed with no assumption in its final conflict before
  // any bound existed: the hard clauses have no model.
  bool provedUnsatisfiable = false;

 protected:
  void initRelaxation();
  Solver* rebuildSolver(uint64_t min_weight = 1);
  Solver* rebuildBMO(vec<vec<Lit>>& functions, vec<int>& rhs, uint64_t currentWeight);
  void normalSearch();
  void bmoSearch();
  void print_LinearSU_configuration();

 private:
  // The common weight of all soft clauses, 0 when they differ (or are 0).
  uint64_t commonWeight();
  // Estimated memory of the encoding that the bound below `cost` would add
  // now; 0 when nothing new would be built, UINT64_MAX when unencodable.
  uint64_t newBoundBytes(uint64_t cost);
  // Restricts later models of `solver` to cost below `cost` (> 0).
  void tightenBound(uint64_t cost);
  void encodeWeightedBound(uint64_t rhs);
  // The SAT-UNSAT loop on `solver` under `assumptions`; cost lines start
  // with `costPrefix`. Returns an answer code as my_search does.
  int linearSearch(vec<Lit>& assumptions, const char* costPrefix);
  // Saves the solver's model and ends the process without an optimality
  // proof (the bound cannot be encoded, or the search was stopped).
  [[noreturn]] void endWithModel(uint64_t cost);

  // Weight of the falsified soft clauses of weight `weight` (empty clauses
  // of other weights do not count, unlike the filter of computeCostModel).
  uint64_t levelCost(vec<lbool>& currentModel, uint64_t weight);

  uint64_t unitWeight = 0;  // commonWeight() once relaxed
  bool relaxed = false;
  bool bounded = false;     // a cost bound is in the solver
  // Records what a failed call proved (nothing while an assumption took part).
  void noteFailure();
};

}  // namespace pelorus
