// Model polishing: occurrence lists, true-literal counts and the descent.
#include "ModelPolish.h"

#include <algorithm>

namespace pelorus {

using Kestrel::l_True;
using Kestrel::lbool;
using Kestrel::Lit;
using Kestrel::toInt;

void ModelPolisher::build() {
  built_ = true;
  const int clauses = n_hard_ + formula_->nSoft();
  auto literals = [&](int c) -> const ClauseLits& {
    return c < n_hard_ ? formula_->hard_clauses[c].clause : formula_->soft_clauses[c - n_hard_].clause;
  };
  start_.assign(2 * static_cast<size_t>(n_vars_) + 1, 0);
  // A literal repeated in a clause occurs once; last_clause tells whether
  // it has been met in the clause at hand.
  std::vector<int> last_clause(2 * static_cast<size_t>(n_vars_), -1);
  auto each_distinct = [&](auto&& visit) {
    std::fill(last_clause.begin(), last_clause.end(), -1);
    for (int c = 0; c < clauses; c++)
      for (const Lit p : literals(c)) {
        if (Kestrel::var(p) >= n_vars_ || last_clause[toInt(p)] == c) continue;
        last_clause[toInt(p)] = c;
        visit(p, c);
      }
  };
  each_distinct([&](Lit p, int) { start_[toInt(p) + 1]++; });
  for (size_t l = 1; l < start_.size(); l++) start_[l] += start_[l - 1];
  occurrences_.resize(start_.back());
  std::vector<int> next(start_.begin(), start_.end() - 1);
  each_distinct([&](Lit p, int c) { occurrences_[next[toInt(p)]++] = c; });
  true_count_.assign(clauses, 0);
  marks_.assign(clauses, 0);
}

int64_t ModelPolisher::gain(Lit p) {
  int64_t change = 0;
  ++stamp_;
  for (int i = start_[toInt(p)]; i < start_[toInt(p) + 1]; i++) {
    const int c = occurrences_[i];
    marks_[c] = stamp_;  // a clause with both p and ~p stays satisfied
    if (c >= n_hard_ && true_count_[c] == 0) change += static_cast<int64_t>(formula_->soft_clauses[c - n_hard_].weight);
  }
  for (int i = start_[toInt(~p)]; i < start_[toInt(~p) + 1]; i++) {
    const int c = occurrences_[i];
    if (true_count_[c] != 1 || marks_[c] == stamp_) continue;
    if (c < n_hard_) return -1;
    change -= static_cast<int64_t>(formula_->soft_clauses[c - n_hard_].weight);
  }
  visits_ += static_cast<uint64_t>(start_[toInt(p) + 1] - start_[toInt(p)] + start_[toInt(~p) + 1] - start_[toInt(~p)]);
  return change;
}

uint64_t ModelPolisher::polishCopy(const Kestrel::vec<lbool>& from, Kestrel::vec<lbool>& into, uint64_t work) {
  into.clear();
  for (int v = 0; v < n_vars_ && v < from.size(); v++) into.push(from[v]);
  return polish(into, work);
}

uint64_t ModelPolisher::polish(Kestrel::vec<lbool>& model, uint64_t work) {
  if (!built_) build();
  const int clauses = n_hard_ + formula_->nSoft();
  // True literals of each clause, each distinct literal once (literals of
  // other variables are not counted: a clause true by them alone reads as
  // falsified, and a hard one leaves the model as it is).
  std::fill(true_count_.begin(), true_count_.end(), 0);
  for (int v = 0; v < n_vars_ && v < model.size(); v++) {
    if (model[v] == Kestrel::l_Undef) continue;
    const Lit p = Kestrel::mkLit(v, model[v] != l_True);
    for (int i = start_[toInt(p)]; i < start_[toInt(p) + 1]; i++) true_count_[occurrences_[i]]++;
  }
  uint64_t cost = 0;
  bool feasible = true;
  for (int c = 0; c < clauses; c++) {
    if (true_count_[c] > 0) continue;
    if (c < n_hard_) feasible = false;
    else cost += formula_->soft_clauses[c - n_hard_].weight;
  }
  visits_ = static_cast<uint64_t>(occurrences_.size()) + static_cast<uint64_t>(clauses);
  if (!feasible) return cost;
  bool flipped = true;
  while (flipped && visits_ < work && cost > 0) {
    flipped = false;
    falsified_.clear();
    for (int s = 0; s < formula_->nSoft(); s++)
      if (true_count_[n_hard_ + s] == 0 && formula_->soft_clauses[s].weight > 0) falsified_.push_back(s);
    visits_ += static_cast<uint64_t>(formula_->nSoft());
    for (const int s : falsified_) {
      if (visits_ >= work) break;
      if (true_count_[n_hard_ + s] != 0) continue;  // satisfied by a flip of this pass
      for (const Lit p : formula_->soft_clauses[s].clause) {
        if (Kestrel::var(p) >= n_vars_) continue;
        const int64_t change = gain(p);
        if (change <= 0) continue;
        model[Kestrel::var(p)] = Kestrel::sign(p) ? Kestrel::l_False : l_True;
        for (int i = start_[toInt(p)]; i < start_[toInt(p) + 1]; i++) true_count_[occurrences_[i]]++;
        for (int i = start_[toInt(~p)]; i < start_[toInt(~p) + 1]; i++) true_count_[occurrences_[i]]--;
        cost -= static_cast<uint64_t>(change);
        flipped = true;
        break;
      }
    }
  }
  return cost;
}

}  // namespace pelorus
