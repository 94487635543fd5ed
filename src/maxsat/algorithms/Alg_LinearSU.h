// Linear SAT-UNSAT search: every soft clause gets a relaxation literal; after
// each model of cost c the relaxation literals are bounded so that only
// models of cost below c remain, until the solver fails. Lexicographic
// weights may instead be optimised one weight level after the other. When
// one bound over all soft clauses would be too large to encode, the hybrid
// entries go on by weight levels: lexicographic levels one at a time, other
// weights under a bound over scaled-down weights. Each model the search
// finds may be polished by a greedy descent (ModelPolisher) before the next
// call; the cheaper of the two is recorded and the next bound follows it.
// Diverse weights may be searched in strata: under the bound over all soft
// clauses, a retractable bound first asks each model to lower the cost of
// the heaviest clauses alone; when no model can, the next stratum takes in
// lighter ones, and after the last the bound over all clauses is left alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Encoder.h"
#include "encodings/Enc_Totalizer.h"
#include "MaxSAT.h"
#include "ModelPolish.h"

namespace pelorus {

// Tunables of the cost bound's encoding.
struct LinearSUTuning {
  // Memory the cost bound's encoding may take. A bound whose estimated
  // encoding is larger is not built. The hybrid entries allow
  // bound_bytes_per_literal per literal of the solver's clauses, at least
  // min_bound_encoding_bytes, so that the bound never takes much more memory
  // than the instance itself.
  uint64_t max_bound_encoding_bytes;
  uint64_t min_bound_encoding_bytes;
  uint64_t bound_bytes_per_literal;
  // Measured memory of the encodings, per sequential weight counter
  // register and per modulo totalizer clause (variables included).
  uint64_t bytes_per_counter_register;
  uint64_t bytes_per_totalizer_clause;
  // Memory the scaled bound of the weight levels may take: its scale is
  // free, so it stays small enough for quick SAT calls.
  uint64_t max_scaled_bound_bytes;
  // A scale that keeps less than this share (in percent) of the total
  // weight bounds too little to be worth a search.
  uint64_t min_scaled_weight_percent;
  // The scaled bound of the weight levels: models within it that are no
  // cheaper than the best are blocked, at most this many per search and
  // this many literals in all.
  uint64_t max_blocked_models_per_call;
  uint64_t max_blocked_literals;
  // Occurrence visits of the greedy descent from each model the search
  // finds (0: none); the polished model is kept when it is cheaper.
  uint64_t polish_work;
  // The strata of diverse weights (0: none): the first takes the soft
  // clauses of the heaviest weight, each next one those of at least the
  // heaviest weight at most the last one's divided by this (1: the next
  // lighter weight); the lightest weight ends them.
  uint64_t stratum_divisor;

  // Every member at its table default (Alg_LinearSU.cc holds each one's
  // name, default and range).
  LinearSUTuning();

  // Sets the setting `name` (as "lsu.NAME") to the whole number `value`.
  // False, with the reason in `error`, for an unknown name or a value out
  // of its range; nothing changes then.
  bool set(const std::string& name, double value, std::string& error);
};

// Upper bound on the clauses of a modulo totalizer over `n` literals for
// the first bound `rhs` (1 <= rhs < n), its tree and its output clauses.
uint64_t estimateMTotalizerClauses(uint64_t n, uint64_t rhs);
// Upper bound on the clauses of a totalizer over `n` literals whose node
// clauses stop at the count `rhs` + 1 (1 <= rhs < n).
uint64_t estimateTotalizerClauses(uint64_t n, uint64_t rhs);

class LinearSU : public MaxSAT {
 public:
  LinearSU(int verb = _VERBOSITY_MINIMAL_, bool bmo = true, int enc = _CARD_MTOTALIZER_, int pb = _PB_SWC_);
  ~LinearSU() override;

  // Hybrid entries: each returns to its caller.
  // Builds the solver over every hard clause and every relaxed soft clause;
  // the weighted cost is bounded over all soft clauses at once while that
  // bound can be encoded, else by weight levels (see below).
  Solver* my_getSolver(bool weightedProblem);
  // Searches under `assumptions` within `budget` conflicts for models
  // cheaper than every earlier one. Returns _OPTIMUM_ when no cheaper model
  // exists under the assumptions (or cost 0 was reached), _UNSATISFIABLE_
  // when there never was a model, _UNKNOWN_ when the budget ran out or the
  // bound could not be built (then boundTooLarge is set).
  //
  // When one bound over all soft clauses would take more than
  // maxBoundEncodingBytes, the search goes on by weight levels instead:
  // - lexicographic weights: one weight level at a time, the heavier levels
  //   fixed at their proven optimum counts; a model then only has to beat
  //   the current level's best count (its true cost is recorded when it is
  //   the cheapest seen), and a level is closed when, with no caller
  //   assumption involved, no model has a lower count there;
  // - other weights: the cost bound over the weights divided by a scale
  //   (rounded down), which every model cheaper than the bound satisfies;
  //   models within it may cost more than the best one.
  // Either way a failure with no caller assumption involved still proves
  // that nothing is cheaper than ubCost (provedOptimal).
  int my_search(int budget, vec<Lit>& assumptions);
  int my_normalSearch(int budget, vec<Lit>& assumptions);
  // -1, then one value (1 true, 0 false) per solver variable from the
  // solver's most recent model (this search's or the caller's own calls);
  // only -1 while the search has never found a model (the weight levels
  // also offer models that are not the cheapest).
  std::vector<int> my_getModel();

  // Standard entry: optimises to the end, prints the answer and returns
  // its code.
  int search() override;

  // The settings box, printed by every my_search and search: the first
  // one to the progress stream, the later ones to the trace stream.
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
  // Set when not even the weight-level bounds can be encoded; the hybrid
  // entries then search no more.
  bool boundTooLarge = false;
  // Its settings; setTuning also resets maxBoundEncodingBytes to the
  // settings' limit.
  LinearSUTuning tuning;
  void setTuning(const LinearSUTuning& t) {
    tuning = t;
    maxBoundEncodingBytes = t.max_bound_encoding_bytes;
  }
  // Memory the bound encodings of the hybrid entries may take, all levels
  // together.
  uint64_t maxBoundEncodingBytes = tuning.max_bound_encoding_bytes;
  // Whether the hybrid entries work by weight levels (lexicographic levels
  // or a scaled bound).
  bool levelMode() const { return mode != Mode::whole; }

  // Bounds later models to cost below `cost`, the best cost of the run
  // (found here or elsewhere); a bound at or above the current one changes
  // nothing.
  void setUpperBound(uint64_t cost);
  // Values of the instance's variables of a solution found elsewhere (the
  // run's best): the current stratum's bound drops below its weight there
  // when that is tighter (nothing without strata).
  void guideStrata(const vec<lbool>& values);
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
  int normalSearch();
  int bmoSearch();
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
  // with `costPrefix`. When `levelsAllowed`, a bound too large to encode
  // moves the search to weight levels. Returns an answer code as my_search does.
  int linearSearch(vec<Lit>& assumptions, const char* costPrefix, bool levelsAllowed);
  // Saves the solver's model and answers _SATISFIABLE_ without an
  // optimality proof (the bound cannot be encoded).
  int finishWithModel(uint64_t cost);

  // Weight of the falsified soft clauses of weight `weight` (empty clauses
  // of other weights do not count, unlike the filter of computeCostModel).
  uint64_t levelCost(vec<lbool>& currentModel, uint64_t weight);

  uint64_t unitWeight = 0;  // commonWeight() once relaxed
  bool relaxed = false;
  bool bounded = false;     // ubCost is the cost of a model and bounds later ones
  // Records what a failed call proved (nothing while an assumption took part).
  void noteFailure();

  // The weight-level search of the hybrid entries.
  enum class Mode { whole, lexicographic, scaled };
  Mode mode = Mode::whole;
  struct WeightLevel {
    uint64_t weight = 0;
    std::vector<Lit> lits;               // relaxation literals of this weight
    std::unique_ptr<Totalizer> counter;  // built with the level's first bound
    int64_t builtFor = -1;               // counts up to builtFor + 1 are encoded
    int64_t bestCount = -1;              // lowest count of a model here, -1 none
  };
  std::vector<WeightLevel> levels;
  size_t level = 0;            // the level being optimised; those before are fixed
  uint64_t fixedCost = 0;      // the fixed levels' optimum cost
  uint64_t scale = 1;          // divisor of the weights in the scaled bound
  uint64_t scaledRhs = 0;      // the scaled bound when it was encoded
  uint64_t blockedLiterals = 0;  // in the models the scaled search blocked
  vec<lbool> offeredModel;     // the solver's model of the last cheaper model
  bool offerThisCall = false;  // whether this call found a cheaper model
  uint64_t levelBytes = 0;     // estimated memory of the level encodings so far

  // Records a model of the solver: its true cost (of its polished version
  // when that is cheaper), and it as the best model when cheaper than every
  // earlier one.
  void recordModel(const char* costPrefix);
  // The solver's model, of cost `cost`, or its polished version when that
  // is cheaper (`cost` is then lowered to its cost). The polisher works on
  // the instance's variables and hard clauses only, and only when the
  // formula has no PB or cardinality constraints.
  vec<lbool>& polishedSolverModel(uint64_t& cost);
  // The strata. Stratum k holds the soft clauses of weight at least
  // strata[k]; while it is on, its literal is assumed, and for each of its
  // soft clauses a literal g with (not literal or not relaxation or g) joins
  // a bound on the weights divided by strata[k] (rounded down) over the g,
  // below that weight of the best model: retracted (its literal false for
  // good) once a call under it fails on it alone. The bound over all soft
  // clauses stays in place, so a failure without the stratum's literal is a
  // proof as before.
  std::vector<uint64_t> strata;
  size_t stratum = 0;
  bool strataBuilt = false;
  Lit stratumLit = lit_Undef;          // lit_Undef: no stratum bound now
  std::vector<int> stratumSoft;        // its soft clauses
  vec<Lit> stratumGuards;              // their literals g
  std::unique_ptr<Encoder> stratumEncoder;
  uint64_t stratumRhs = UINT64_MAX;    // the bound now (UINT64_MAX: not encoded yet)
  uint64_t strataBytes = 0;            // estimated memory of their encodings so far
  void buildStrata();
  // The stratum's weight of `values`, the weights divided by strata[stratum].
  uint64_t stratumCost(const vec<lbool>& values) const;
  // Bounds the current stratum's weight below that of `values` (starting
  // the stratum when none is on); moves on when that weight is 0 or the
  // bound would not fit.
  void tightenStratum(const vec<lbool>& values);
  // Retracts the current stratum's bound and moves to the next stratum.
  void closeStratum();
  // Ends the strata for good (the bound over all soft clauses alone).
  void dropStrata();
  std::unique_ptr<ModelPolisher> polisher;  // made with the relaxation
  vec<lbool> polished;
  // solver->solves when `polished` was made from the solver's model; the
  // solver's most recent model is then read as the polished one.
  uint64_t polishedAtSolve = UINT64_MAX;
  // Switches to the weight-level search; false when it cannot be encoded
  // either.
  bool enterLevelMode();
  // The sorted distinct weights with their counts, when lexicographic.
  bool lexicographicLevels();
  // The scaled bound below `cost`; false when it would be too large.
  bool encodeScaledBound(uint64_t cost);
  // The literal that, assumed or added, keeps the count of level `l` at
  // most `count`; lit_Undef when that needs no constraint. Builds the
  // level's counter when it is missing (false when too large).
  bool countLiteral(size_t l, int64_t count, Lit& out);
  // The bound on the count of level `l` that a model cheaper than ubCost
  // needs when the heavier levels cost `prefixCost`; INT64_MAX when there
  // is no best cost, -1 when no such model can exist.
  int64_t countBelowBest(size_t l, uint64_t prefixCost) const;
  // Fixes the current level's count at `count` and moves to the next one.
  bool fixLevel(int64_t count);
  int levelSearch(vec<Lit>& assumptions, const char* costPrefix);
  int scaledSearch(vec<Lit>& assumptions, const char* costPrefix);
  void noteProof();
};

}  // namespace pelorus
