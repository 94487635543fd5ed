// drift-lin: the hybrid that improves with the linear SAT-UNSAT search; its
// complete steps alternate between that search and the core-guided one.
#include <cstdio>

#include "algorithms/Alg_LinearSU.h"
#include "bridge.h"
#include "core_search.h"

namespace {

class LinearSearchImprovement : public ImprovementAlgorithm {
 public:
  // Frees the algorithm and its solver; the formula stays with the caller.
  ~LinearSearchImprovement() override {
    if (lsu_ != nullptr) lsu_->maxsat_formula = nullptr;
    delete lsu_;
  }

  Kestrel::Solver* build(pelorus::MaxSATFormula* formula, bool weighted) override {
    lsu_ = new pelorus::LinearSU(pelorus::_VERBOSITY_MINIMAL_, true, pelorus::_CARD_MTOTALIZER_,
                                 pelorus::_PB_SWC_);
    lsu_->setTerminate(terminate_state, terminate);
    lsu_->setSATOptions(sat_options);
    lsu_->setTuning(lsu_tuning);
    lsu_->setProgressOutput(out);
    lsu_->setTraceOutput(trace_out);
    lsu_->loadFormula(formula);
    core_.build(formula, out, terminate_state, terminate, sat_options, core_tuning);
    return lsu_->my_getSolver(weighted);
  }

  std::vector<int> improve(Kestrel::vec<Kestrel::Lit>& assumptions, int budget, int) override {
    trace("c LSU\n");
    if (bound_too_large_) return {-1};
    lsu_->my_search(budget, assumptions);
    note_bound_too_large();
    return last_solution(0);
  }

  std::vector<int> last_solution(int) override { return lsu_->my_getModel(); }

  void set_upper_bound(uint64_t cost) override {
    if (!bound_given_ || cost < given_bound_) {
      bound_given_ = true;
      given_bound_ = cost;
    }
    core_.set_upper_bound(cost);
    if (bound_too_large_) return;
    lsu_->setUpperBound(cost);
    note_bound_too_large();
  }

  // Every other step is the core-guided search's (while it can go on):
  // it proves where lower bounds from cores do, the linear search where
  // bounding from above does. Once the core-guided search has gone on as a
  // linear search on what its cores left, every step is its.
  std::vector<int> complete_step(int budget, int64_t propagations, int nvars) override {
    core_turn_ = !core_turn_;
    if (core_.live() && (core_turn_ || bound_too_large_ || core_.boosted()))
      return core_.step(budget, propagations, nvars);
    return linear_step(budget);
  }

  void guide_own_solvers(const Kestrel::vec<Kestrel::lbool>& best) override {
    core_.guide_phases(best);
    if (!bound_too_large_) lsu_->guideStrata(best);
  }

  uint64_t own_propagations() const override { return core_.propagations(); }
  uint64_t own_conflicts() const override { return core_.conflicts(); }
  uint64_t lower_bound() const override { return core_.lower_bound(); }

  // The search's clauses are the hard clauses, the blocking clauses of the
  // bridge and (once bounded) a bound below ubCost. A refutation under the
  // bound proves the run's best optimal as long as that bound is not below
  // the best cost the run was given (else the search holds a cheaper model
  // the run has not adopted yet); one before any bound says that no model
  // is left outside the blocked ones. The core-guided search proves on its
  // own terms.
  int proof() const override {
    const int core = core_.proof();
    if (core != pelorus::_UNKNOWN_) return core;
    if (lsu_ == nullptr) return pelorus::_UNKNOWN_;
    if (lsu_->provedOptimal && bound_given_ && lsu_->ubCost >= given_bound_) return pelorus::_OPTIMUM_;
    if (lsu_->provedUnsatisfiable) return bound_given_ ? pelorus::_OPTIMUM_ : pelorus::_UNSATISFIABLE_;
    return pelorus::_UNKNOWN_;
  }

 private:
  // The linear search without assumptions: each model it finds is cheaper
  // than the bound, and a failure with no assumption in the final conflict
  // is a proof.
  std::vector<int> linear_step(int budget) {
    if (bound_too_large_) return {-1};
    const int models = lsu_->nbSatisfiable;
    Kestrel::vec<Kestrel::Lit> none;
    lsu_->my_search(budget, none);
    note_bound_too_large();
    if (lsu_->nbSatisfiable == models) return {-1};
    return last_solution(0);
  }

  void note_bound_too_large() {
    if (bound_too_large_ || !lsu_->boundTooLarge) return;
    bound_too_large_ = true;
    say("c the cost bound is too large to encode: linear search off for this run\n");
  }

  pelorus::LinearSU* lsu_ = nullptr;
  CoreSearch core_;  // reads the formula, which outlives the algorithm
  bool core_turn_ = false;
  bool bound_too_large_ = false;
  bool bound_given_ = false;  // the run has a best cost: given_bound_
  uint64_t given_bound_ = 0;
};

}  // namespace

ImprovementAlgorithm* make_linear_search_improvement() { return new LinearSearchImprovement; }
