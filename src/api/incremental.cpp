// What carries over from one solve to the next: the plan of a solve and the
// record of what it found.
#include "incremental.h"

#include <algorithm>
#include <cassert>
#include <set>

namespace drift {

bool Carryover::holds_under(const std::vector<int>& proved_under, const std::vector<int>& assumptions) {
  return std::includes(assumptions.begin(), assumptions.end(), proved_under.begin(), proved_under.end());
}

static bool satisfies_all(const std::vector<char>& values, const std::vector<int>& literals) {
  for (int l : literals) {
    const std::size_t v = static_cast<std::size_t>(l < 0 ? -l : l);
    const bool value = v < values.size() && values[v] != 0;
    if (value != (l > 0)) return false;
  }
  return true;
}

SolvePlan Carryover::plan(const ClauseStore& clauses, const std::vector<int>& assumptions) const {
  SolvePlan plan;
  if (refutation_.known && holds_under(refutation_.assumptions, assumptions)) {
    plan.answered = true;
    plan.status = Status::infeasible;
    return plan;
  }
  const bool bounded = bound_.known && holds_under(bound_.assumptions, assumptions);
  if (bounded) plan.lower_bound = bound_.value;
  if (!model_.empty() && bounded && satisfies_all(model_, assumptions) && clauses.satisfies_hard(model_)) {
    const uint64_t cost = clauses.cost(model_);
    assert(cost >= static_cast<uint64_t>(bound_.value));  // else the bound was no bound
    if (cost <= static_cast<uint64_t>(bound_.value)) {
      plan.answered = true;
      plan.status = Status::optimum;
      plan.cost = static_cast<int64_t>(cost);
      plan.model = model_;
      return plan;
    }
  }
  plan.start = model_;
  for (const ImpliedGroup& group : implied_)
    if (holds_under(group.assumptions, assumptions))
      plan.implied.insert(plan.implied.end(), group.clauses.begin(), group.clauses.end());
  return plan;
}

void Carryover::record(const std::vector<int>& assumptions, const SolvePlan& plan, Status status, int64_t cost,
                       const std::vector<char>& model, std::vector<std::vector<int>> implied) {
  if (status == Status::infeasible) {
    refutation_ = Proof{true, assumptions, 0};
  } else if (status == Status::optimum) {
    bound_ = Proof{true, assumptions, cost};
  }  // otherwise an earlier bound stays, for the supersets of its assumptions
  if (!model.empty()) model_ = model;

  // The new clauses, without those the run was given already.
  std::set<std::vector<int>> given;
  for (const std::vector<int>& c : plan.implied) {
    std::vector<int> key = c;
    std::sort(key.begin(), key.end());
    given.insert(std::move(key));
  }
  ImpliedGroup group{assumptions, {}, 0};
  for (std::vector<int>& c : implied) {
    std::vector<int> key = c;
    std::sort(key.begin(), key.end());
    if (given.count(key) != 0) continue;
    group.literals += c.size();
    group.clauses.push_back(std::move(c));
  }
  if (group.clauses.empty()) return;
  implied_.push_back(std::move(group));
  std::size_t literals = 0;
  for (const ImpliedGroup& g : implied_) literals += g.literals;
  while (!implied_.empty() && (implied_.size() > incremental_tuning.max_implied_groups ||
                               literals > incremental_tuning.max_implied_literals)) {
    literals -= implied_.front().literals;
    implied_.erase(implied_.begin());
  }
}

}  // namespace drift
