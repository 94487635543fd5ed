// drift-cor: the hybrid that improves by enumerating minimal correction sets
// and proves with a core-guided lower-bound search on a solver of its own.
#include <cstdio>

#include "algorithms/Alg_BLS.h"
#include "bridge.h"
#include "core_search.h"

namespace {

class CorrectionSetImprovement : public ImprovementAlgorithm {
 public:
  // Frees the algorithm and its solvers; the formula stays with the caller.
  ~CorrectionSetImprovement() override {
    if (mcs_ != nullptr) mcs_->maxsat_formula = nullptr;
    delete mcs_;
  }

  Kestrel::Solver* build(pelorus::MaxSATFormula* formula, bool) override {
    // BLSTuning's defaults are drift-cor's settings.
    mcs_ = new pelorus::BLS(0, static_cast<int>(bls_tuning.requested_mcs), pelorus::BLSTuning::kConflictBudget, false,
                            bls_tuning.partition_ratio, bls_tuning.partition_budget);
    mcs_->_polishWork = bls_tuning.polish_work;
    mcs_->setTerminate(terminate_state, terminate);
    mcs_->setSATOptions(sat_options);
    // Every line of the correction-set search tells the details of a step.
    mcs_->setProgressOutput(trace_out);
    mcs_->loadFormula(formula);
    core_.build(formula, out, terminate_state, terminate, sat_options, core_tuning);
    return mcs_->my_getSolver();
  }

  std::vector<int> improve(Kestrel::vec<Kestrel::Lit>& assumptions, int budget,
                           int nvars) override {
    trace("c MCSs\n");
    std::vector<int> result{-1};
    mcs_->_conflictBudget = budget;
    trace("c Search MCS\n");
    mcs_->my_search(assumptions);
    auto cost = static_cast<long long>(mcs_->_smallestCost);
    trace("c Cost: %lld\n", cost);
    if (cost >= 0) {
      auto model = mcs_->getSmallestModel();
      trace("c model size: %d\n", static_cast<int>(model.size()));
      append_values(model, nvars, result);
    }
    return result;
  }

  std::vector<int> last_solution(int nvars) override {
    std::vector<int> result{-1};
    trace("c cost: %lld\n", static_cast<long long>(mcs_->_smallestCost));
    auto model = mcs_->getSmallestModel();
    if (model.size() > 0) append_values(model, nvars, result);
    return result;
  }

  void set_upper_bound(uint64_t cost) override { core_.set_upper_bound(cost); }

  std::vector<int> complete_step(int budget, int64_t propagations, int nvars) override {
    return core_.step(budget, propagations, nvars);
  }

  void guide_own_solvers(const Kestrel::vec<Kestrel::lbool>& best) override { core_.guide_phases(best); }

  uint64_t own_propagations() const override { return core_.propagations(); }
  uint64_t own_conflicts() const override { return core_.conflicts(); }
  uint64_t lower_bound() const override { return core_.lower_bound(); }

  int proof() const override { return core_.proof(); }

 private:
  // The model lists v + 1 or -(v + 1) per formula variable v.
  static void append_values(const std::vector<int>& model, int nvars, std::vector<int>& out) {
    for (int i = 0; i < nvars; ++i) out.push_back(i < static_cast<int>(model.size()) && model[i] > 0);
  }

  pelorus::BLS* mcs_ = nullptr;
  CoreSearch core_;  // reads the formula, which outlives the algorithm
};

}  // namespace

ImprovementAlgorithm* make_correction_set_improvement() { return new CorrectionSetImprovement; }
