// The core-guided lower-bound search as one of the bridge's complete
// searches: built over the formula as loaded, stepped within the bridge's
// budgets, its improving models handed back as value lists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "MaxSATFormula.h"
#include "MaxTypes.h"
#include "algorithms/Alg_CoreBound.h"

class CoreSearch {
 public:
  CoreSearch() = default;
  CoreSearch(const CoreSearch&) = delete;
  CoreSearch& operator=(const CoreSearch&) = delete;
  ~CoreSearch() { delete bound_; }

  // The search sees the clauses as loaded now: the ones added later block
  // models, and leaving them out can only lower its bound.
  // Its note goes to `out` (null: nowhere); its solver asks `terminate`.
  void build(const pelorus::MaxSATFormula* formula, std::FILE* out, void* terminate_state, int (*terminate)(void*),
             const Kestrel::SolverOptions& sat_options, const pelorus::CoreBoundTuning& tuning) {
    bound_ = new pelorus::CoreBound(formula, formula->nVars(), formula->nHard(), tuning);
    bound_->setSATOptions(sat_options);
    bound_->setTerminate(terminate_state, terminate);
    out_ = out;
  }

  // False once it can make no progress (too large, stopped, proved).
  bool live() const {
    return bound_ != nullptr && !bound_->off() && !bound_->tooLarge() && bound_->proof() == pelorus::_UNKNOWN_;
  }

  // Whether it has gone on as a linear search on the reformulated instance.
  bool boosted() const { return bound_ != nullptr && bound_->linearPhase(); }

  void set_upper_bound(uint64_t cost) {
    if (bound_ != nullptr) bound_->setUpperBound(cost);
  }

  // One step; the model it found when it is cheaper than every bound known,
  // else (-1).
  std::vector<int> step(int budget, int64_t propagations, int nvars) {
    std::vector<int> result{-1};
    if (bound_ == nullptr) return result;
    const bool found = bound_->step(budget, propagations);
    if (bound_->tooLarge() && !size_noted_) {
      size_noted_ = true;
      if (out_ != nullptr) std::fprintf(out_, "c core-guided search off: the instance is too large\n");
    }
    if (bound_->linearPhase() && !boost_noted_) {
      boost_noted_ = true;
      if (out_ != nullptr)
        std::fprintf(out_, "c core-guided search goes on as a linear search on what its cores left, lower bound %llu\n",
                     static_cast<unsigned long long>(bound_->lowerBound()));
    }
    if (!found) return result;
    const Kestrel::vec<Kestrel::lbool>& model = bound_->bestModel();
    for (int v = 0; v < nvars; ++v) result.push_back(v < model.size() && model[v] == Kestrel::l_True);
    return result;
  }

  void guide_phases(const Kestrel::vec<Kestrel::lbool>& values) {
    if (bound_ != nullptr) bound_->guidePhases(values);
  }

  uint64_t propagations() const { return bound_ == nullptr ? 0 : bound_->propagations(); }
  uint64_t conflicts() const { return bound_ == nullptr ? 0 : bound_->conflicts(); }

  int proof() const { return bound_ == nullptr ? pelorus::_UNKNOWN_ : bound_->proof(); }
  uint64_t lower_bound() const { return bound_ == nullptr ? 0 : bound_->lowerBound(); }

 private:
  pelorus::CoreBound* bound_ = nullptr;
  bool size_noted_ = false;
  bool boost_noted_ = false;
  std::FILE* out_ = nullptr;
};
