// drift-lin: the hybrid that improves with the linear SAT-UNSAT search.
#include <cstdio>

#include "algorithms/Alg_LinearSU.h"
#include "bridge.h"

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
    lsu_->loadFormula(formula);
    return lsu_->my_getSolver(weighted);
  }

  std::vector<int> improve(Kestrel::vec<Kestrel::Lit>& assumptions, int budget, int) override {
    std::printf("c LSU\n");
    if (bound_too_large_) return {-1};
    lsu_->my_search(budget, assumptions);
    if (lsu_->boundTooLarge) {
      bound_too_large_ = true;
      std::printf("c the cost bound is too large to encode: linear search off for this run\n");
    }
    return last_solution(0);
  }

  std::vector<int> last_solution(int) override { return lsu_->my_getModel(); }

  void set_upper_bound(uint64_t) override {}

  std::vector<int> complete_step(int, int) override { return {-1}; }

  int proof() const override { return pelorus::_UNKNOWN_; }

 private:
  pelorus::LinearSU* lsu_ = nullptr;
  bool bound_too_large_ = false;
};

}  // namespace

ImprovementAlgorithm* make_improvement_algorithm() { return new LinearSearchImprovement; }
