// Core-guided lower-bound search (OLL): on a SAT solver of its own it
// assumes every soft clause satisfied, turns each unsatisfiable core into a
// lower-bound increase plus a lazily extended totalizer over the core, and
// works down the weights level by level (stratification). Every model it
// meets is a solution; a model met with all levels assumed is optimal. The
// search runs in resumable steps with conflict budgets and proves optimality
// against an upper bound given from outside or its own best model.
//
// Core boosting: after a set number of conflicts the search may go on as a
// linear SAT-UNSAT search on what the cores left, the residual weights of
// its terms bounded below the best cost minus the lower bound. Each model it
// finds may be polished by a greedy descent (ModelPolisher) before it is
// kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Encoder.h"
#include "MaxSATFormula.h"
#include "ModelPolish.h"
#include "core/SolverOptions.h"
#include "MaxTypes.h"
#include "core/Solver.h"

namespace pelorus {

// Settings of the core-guided search, filled with the defaults of a table
// (Alg_CoreBound.cc) that holds each one's name, default, range and meaning.
struct CoreBoundTuning {
  // Instances with more literals (hard and soft clauses together) get no
  // core-guided search: its solver would hold a second copy of them.
  int64_t max_literals;
  int64_t trim_rounds;      // re-solves of a core on its own literals, at most
  int64_t trim_conflicts;   // conflicts of one such re-solve
  // Propagations a step may use per conflict of its budget.
  int64_t propagations_per_conflict;
  // Conflicts of the core-guided phase, after which the search goes on as a
  // linear search on the reformulated instance (0: never).
  int64_t boost_conflicts;
  // Occurrence visits of the greedy descent from each model the search
  // finds (0: none); the polished model is kept when it is cheaper.
  int64_t polish_work;
  // The stratification: once every term of the current weight level and
  // above is in, the next level takes the terms of at least the heaviest
  // weight at most the level's weight divided by this (1: the next lighter
  // weight), so that diverse weights take fewer levels.
  int64_t level_divisor;

  // Memory the linear phase's encodings may take (its totalizer outputs and
  // its cost bound); above it the search stays core-guided.
  static constexpr uint64_t kMaxLinearPhaseBytes = uint64_t(64) << 20;
  static constexpr uint64_t kBytesPerEncodedPair = 64;  // a clause of a totalizer or a counter register, near enough

  // Every member at its table default.
  CoreBoundTuning();

  // Sets the setting `name` (as "core.NAME") to `value`. False, with the
  // reason in `error`, for an unknown name or a value that is no whole
  // number within its range; nothing changes then.
  bool set(const std::string& name, double value, std::string& error);
};

class CoreBound {
 public:
  // Searches the formula's first `nVars` variables, its first `nHard` hard
  // clauses and all its soft clauses (their literals, not their relaxation
  // variables). Reads `formula` only, first at the first step; the formula
  // must outlive this object. Above `tuning.max_literals` it searches nothing.
  CoreBound(const MaxSATFormula* formula, int nVars, int nHard, const CoreBoundTuning& tuning = CoreBoundTuning());
  ~CoreBound();
  CoreBound(const CoreBound&) = delete;
  CoreBound& operator=(const CoreBound&) = delete;

  // The tunables of its SAT solver, created at the first step.
  void setSATOptions(const Kestrel::SolverOptions& options) { sat_options_ = options; }

  // Its SAT solver asks `terminate(state)` whether to stop
  // (Solver::setTerminate); set before the first step.
  void setTerminate(void* state, int (*terminate)(void* state)) {
    terminate_state_ = state;
    terminate_callback_ = terminate;
  }
  // The cost of a known model: a proof needs no lower bound beyond it.
  void setUpperBound(uint64_t cost);

  // Goes on with the search for at most `budget` conflicts and
  // tuning.propagations_per_conflict times as many propagations, or
  // `propagationCap` if that is fewer (the solver is built at the first
  // call). True when the search holds a model cheaper than every upper
  // bound known at the call (bestModel()).
  bool step(int64_t budget, int64_t propagationCap = INT64_MAX);
  // Sets the saved phases of its solver to `values` (one per searched
  // variable) and those of the soft clauses' violation variables to whether
  // the clause is falsified there, so that the next step starts next to
  // that assignment. Nothing before the first step.
  void guidePhases(const Kestrel::vec<Kestrel::lbool>& values);
  // Propagations of its solver so far.
  uint64_t propagations() const { return solver_ == nullptr ? 0 : solver_->propagations; }
  // Conflicts of its solver so far.
  uint64_t conflicts() const { return solver_ == nullptr ? 0 : solver_->conflicts; }

  // _OPTIMUM_ once no model is cheaper than the upper bound or the best
  // model, _UNSATISFIABLE_ once the hard clauses are proved to have no
  // model, _UNKNOWN_ otherwise.
  int proof() const;

  uint64_t lowerBound() const { return lower_bound_; }
  uint64_t bestCost() const { return best_cost_; }  // UINT64_MAX: no model yet
  // Values of the searched variables in the cheapest model found.
  const Kestrel::vec<Kestrel::lbool>& bestModel() const { return best_model_; }
  // True when the instance is above the size limit or a stop request
  // unwound a step: the search makes no further progress.
  bool off() const { return off_; }
  bool tooLarge() const { return too_large_; }
  // True once the search has gone on as a linear search on the
  // reformulated instance.
  bool linearPhase() const { return linear_; }

 private:
  Kestrel::SolverOptions sat_options_;
  // A literal whose truth costs `weight`: the violation literal of a soft
  // clause, or output k ("at least k inputs true") of a totalizer.
  struct Term {
    Kestrel::Lit lit;
    uint64_t weight;     // what is left of it after the cores it was in
    int totalizer;       // -1 for a soft clause's literal
    int output;          // k for a totalizer output
    bool successor_on;   // output k + 1 has become a term
  };
  // A node of a totalizer: outputs[k - 1] is implied by "at least k of the
  // leaves below are true", built up to some bound.
  struct Node {
    int left = -1, right = -1;  // -1 for a leaf
    int leaves = 0;
    std::vector<Kestrel::Lit> outputs;
  };
  struct Totalizer {
    int root;
    uint64_t weight;  // of each of its outputs from the second on
  };
  // A core whose totalizer is still to be built.
  struct PendingCore {
    std::vector<Kestrel::Lit> leaves;
    uint64_t weight;
  };

  void build();
  void addTerm(Kestrel::Lit lit, uint64_t weight, int totalizer, int output);
  // The cost of the solver's model over the formula's soft clauses.
  uint64_t costOfModel() const;
  void onModel();
  // Keeps the solver's model, whose cost is `cost`, or its polished
  // version, whichever is cheaper, as the best model when it is cheaper
  // than that.
  void recordModel(uint64_t cost);
  void onCore();
  // Builds the totalizers of the pending cores and makes their second
  // outputs, and the successors of the outputs met in cores, terms. False
  // when nothing was pending.
  bool bringInPendingTerms();
  // Shrinks `core` (term indices) by re-solving on its literals alone.
  void trimCore(std::vector<int>& core);
  // Whether the step's conflicts and propagations are not used up.
  bool withinLimits() const;
  // Budgets of one solver call: at most `conflicts`, within the step's.
  void setBudgets(int64_t conflicts);
  // Maps the solver's final conflict to term indices; false when it is empty.
  bool conflictTerms(std::vector<int>& core) const;
  bool lowerLevel();
  int buildTree(const std::vector<Kestrel::Lit>& leaves, int from, int to);
  void extend(int node, int bound);
  Kestrel::Lit newLit();
  bool proved() const;
  // The linear phase: enters it below `bound` (the cost of a known model,
  // above the lower bound) when its encodings fit; false when they do not,
  // and the search then stays core-guided.
  bool enterLinearPhase(uint64_t bound);
  // Bounds the residual cost of later models below `bound` - lower_bound_.
  void tightenLinearBound(uint64_t bound);
  // Notes that the linear phase's clauses leave no model cheaper than
  // `bound`.
  void refutedBelow(uint64_t bound);
  // One call of the linear phase; false when it ran out of budget.
  bool linearSolve(int64_t budget);

  const MaxSATFormula* formula_;
  const int n_vars_;
  const int n_hard_;
  const CoreBoundTuning tuning_;
  ModelPolisher polisher_;
  Kestrel::vec<Kestrel::lbool> polished_;
  Kestrel::Solver* solver_ = nullptr;
  void* terminate_state_ = nullptr;
  int (*terminate_callback_)(void*) = nullptr;
  std::vector<Term> terms_;
  std::vector<int> term_of_lit_;  // by Kestrel::toInt, -1 for none
  std::vector<Node> nodes_;
  std::vector<Totalizer> totalizers_;
  std::vector<PendingCore> pending_cores_;
  std::vector<int> pending_successors_;  // totalizer output terms met in a core
  Kestrel::vec<Kestrel::Lit> assumptions_;
  int64_t conflict_limit_ = 0;     // solver counts at which the step ends
  int64_t propagation_limit_ = 0;
  uint64_t level_ = 0;  // terms of at least this weight are assumed false
  uint64_t lower_bound_ = 0;
  uint64_t upper_bound_ = UINT64_MAX;
  uint64_t best_cost_ = UINT64_MAX;
  Kestrel::vec<Kestrel::lbool> best_model_;
  bool unsatisfiable_ = false;
  bool optimal_ = false;  // the best model is optimal
  bool off_ = false;
  bool too_large_ = false;
  // The linear phase: its objective (the terms of nonzero residual weight),
  // whether they all weigh the same (a cardinality bound then), its
  // encoder and the residual cost its bound allows now (UINT64_MAX: none).
  bool linear_ = false;
  bool boost_refused_ = false;  // the encodings would not fit
  Kestrel::vec<Kestrel::Lit> objective_lits_;
  Kestrel::vec<uint64_t> objective_weights_;
  uint64_t common_weight_ = 0;  // 0: weights differ
  bool bound_encoded_ = false;
  uint64_t allowed_ = UINT64_MAX;
  Encoder encoder_{_INCREMENTAL_NONE_, _CARD_MTOTALIZER_, _AMO_LADDER_, _PB_SWC_};
};

}  // namespace pelorus
