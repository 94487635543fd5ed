// drift-cor: the hybrid that improves by enumerating minimal correction sets.
#include <cstdio>

#include "algorithms/Alg_BLS.h"
#include "bridge.h"

namespace {

class CorrectionSetImprovement : public ImprovementAlgorithm {
 public:
  // Frees the algorithm and its solver; the formula stays with the caller.
  ~CorrectionSetImprovement() override {
    if (mcs_ != nullptr) mcs_->maxsat_formula = nullptr;
    delete mcs_;
  }

  Kestrel::Solver* build(pelorus::MaxSATFormula* formula, bool) override {
    // Its defaults (BLSTuning) are drift-cor's settings.
    mcs_ = new pelorus::BLS();
    mcs_->loadFormula(formula);
    return mcs_->my_getSolver();
  }

  std::vector<int> improve(Kestrel::vec<Kestrel::Lit>& assumptions, int budget,
                           int nvars) override {
    std::printf("c MCSs\n");
    std::vector<int> result{-1};
    mcs_->_conflictBudget = budget;
    std::printf("c Search MCS\n");
    mcs_->my_search(assumptions);
    auto cost = static_cast<long long>(mcs_->_smallestCost);
    std::printf("c Cost: %lld\n", cost);
    if (cost >= 0) {
      auto model = mcs_->getSmallestModel();
      std::printf("c model size: %d\n", static_cast<int>(model.size()));
      append_values(model, nvars, result);
    }
    return result;
  }

  std::vector<int> last_solution(int nvars) override {
    std::vector<int> result{-1};
    std::printf("c cost: %lld\n", static_cast<long long>(mcs_->_smallestCost));
    auto model = mcs_->getSmallestModel();
    if (model.size() > 0) append_values(model, nvars, result);
    return result;
  }

  void set_upper_bound(uint64_t) override {}

  std::vector<int> complete_step(int, int) override { return {-1}; }

  int proof() const override { return pelorus::_UNKNOWN_; }

 private:
  // The model lists v + 1 or -(v + 1) per formula variable v.
  static void append_values(const std::vector<int>& model, int nvars, std::vector<int>& out) {
    for (int i = 0; i < nvars; ++i) out.push_back(i < static_cast<int>(model.size()) && model[i] > 0);
  }

  pelorus::BLS* mcs_ = nullptr;
};

}  // namespace

ImprovementAlgorithm* make_improvement_algorithm() { return new CorrectionSetImprovement; }
