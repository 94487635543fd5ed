// Model polishing: a greedy descent from a model of the hard clauses. It
// flips one variable at a time, the first it meets in a falsified soft
// clause whose flip lowers the weight of the falsified soft clauses and
// leaves every hard clause satisfied, until no such flip is left or its work
// budget is spent.
#pragma once

#include <cstdint>
#include <vector>

#include "MaxSATFormula.h"

namespace pelorus {

class ModelPolisher {
 public:
  // Over the formula's first `nVars` variables, its first `nHard` hard
  // clauses and all its soft clauses, read at the first polish; the formula
  // must outlive it.
  ModelPolisher(const MaxSATFormula* formula, int nVars, int nHard)
      : formula_(formula), n_vars_(nVars), n_hard_(nHard) {}

  // Polishes `model` (values of the first nVars variables) within `work`
  // occurrence visits and returns the cost of its soft clauses after. A
  // model that falsifies a hard clause is left as it is (its cost is
  // returned).
  uint64_t polish(Kestrel::vec<Kestrel::lbool>& model, uint64_t work);

  // Copies the first nVars values of `from` (a solver's model) into `into`
  // and polishes them there, as polish does.
  uint64_t polishCopy(const Kestrel::vec<Kestrel::lbool>& from, Kestrel::vec<Kestrel::lbool>& into, uint64_t work);

 private:
  void build();
  // Weight of the soft clauses made satisfied minus that of those made
  // falsified by setting `p` true (it is false now); -1 when a hard clause
  // would be falsified.
  int64_t gain(Kestrel::Lit p);

  const MaxSATFormula* formula_;
  const int n_vars_;
  const int n_hard_;
  bool built_ = false;
  // Occurrences by Kestrel::toInt of the literal: clause c < n_hard_ is
  // hard clause c, the others soft clause c - n_hard_. Laid out in one
  // array, the literal's from start_[l] to start_[l + 1].
  std::vector<int> start_;
  std::vector<int> occurrences_;
  std::vector<int> true_count_;  // of each clause, in the model being polished
  std::vector<int> falsified_;   // soft clauses falsified at the start of a pass
  std::vector<uint64_t> marks_;  // stamp_ on the clauses of the literal a gain sets true
  uint64_t stamp_ = 0;
  uint64_t visits_ = 0;
};

}  // namespace pelorus
