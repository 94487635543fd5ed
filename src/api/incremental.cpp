// What carries over from one solve to the next: the plan of a solve and the
// record of what it found.
#include "incremental.h"

#include <algorithm>
#include <cassert>
#include <set>
#include <string>

#include "tunable_check.h"

namespace drift {

namespace {

struct IncrementalTuningSpec {
  const char* name;
  std::size_t IncrementalTuning::*member;
  std::size_t default_value;
  std::size_t min;
  std::size_t max;
};

constexpr std::size_t kInt32Max = 2147483647;
constexpr IncrementalTuningSpec kTuningTable[] = {
    {"incremental.max_proofs", &IncrementalTuning::max_proofs, 32, 0, 1 << 20},
    {"incremental.max_models_checked", &IncrementalTuning::max_models_checked, 4, 0, 1 << 20},
    {"incremental.max_implied_literals", &IncrementalTuning::max_implied_literals, 2000000, 0, kInt32Max},
    {"incremental.max_implied_groups", &IncrementalTuning::max_implied_groups, 8, 0, 1 << 20},
};

}  // namespace

IncrementalTuning::IncrementalTuning() {
  for (const IncrementalTuningSpec& spec : kTuningTable) this->*spec.member = spec.default_value;
}

bool IncrementalTuning::set(const std::string& name, double value, std::string& error) {
  for (const IncrementalTuningSpec& spec : kTuningTable) {
    if (name != spec.name) continue;
    if (!whole_tunable_fits(name, value, static_cast<long long>(spec.min), spec.max, error)) return false;
    this->*spec.member = static_cast<std::size_t>(value);
    return true;
  }
  return unknown_tunable(name, error);
}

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

void Carryover::weight_lowered() {
  proofs_.erase(std::remove_if(proofs_.begin(), proofs_.end(), [](const Proof& p) { return !p.refutation; }),
                proofs_.end());
}

SolvePlan Carryover::plan(const ClauseStore& clauses, const std::vector<int>& assumptions) const {
  SolvePlan plan;
  for (const Proof& p : proofs_)
    if (p.refutation && holds_under(p.assumptions, assumptions)) {
      plan.answered = true;
      plan.status = Status::infeasible;
      return plan;
    }
  bool bounded = false;
  for (const Proof& p : proofs_)
    if (!p.refutation && holds_under(p.assumptions, assumptions) && p.cost >= plan.lower_bound) {
      plan.lower_bound = p.cost;
      bounded = true;
    }
  // The models known, newest first: one that satisfies everything and costs
  // no more than the bound is optimal; else the cheapest of those that
  // satisfy everything is the start. A model that breaks a hard clause or
  // an assumption is no start: a run that begins by repairing it took
  // several times as long as a fresh one on some instances (weighted set
  // cover) and saved little on others.
  std::vector<const std::vector<char>*> models;
  if (!model_.empty()) models.push_back(&model_);
  for (auto p = proofs_.rbegin(); p != proofs_.rend(); ++p)
    if (!p->refutation) models.push_back(&p->model);
  const std::vector<char>* start = nullptr;
  uint64_t start_cost = 0;
  std::size_t checked = 0;
  for (const std::vector<char>* m : models) {
    if (!satisfies_all(*m, assumptions)) continue;
    if (checked++ == tuning_.max_models_checked) break;
    if (!clauses.satisfies_hard(*m)) continue;
    const uint64_t cost = clauses.cost(*m);
    assert(!bounded || cost >= static_cast<uint64_t>(plan.lower_bound));  // else the bound was no bound
    if (bounded && cost <= static_cast<uint64_t>(plan.lower_bound)) {
      plan.answered = true;
      plan.status = Status::optimum;
      plan.cost = static_cast<int64_t>(cost);
      plan.model = *m;
      return plan;
    }
    if (start == nullptr || cost < start_cost) {
      start = m;
      start_cost = cost;
    }
  }
  if (start != nullptr) plan.start = *start;
  for (const ImpliedGroup& group : implied_)
    if (holds_under(group.assumptions, assumptions))
      plan.implied.insert(plan.implied.end(), group.clauses.begin(), group.clauses.end());
  return plan;
}

void Carryover::record(const std::vector<int>& assumptions, const SolvePlan& plan, Status status, int64_t cost,
                       const std::vector<char>& model, std::vector<std::vector<int>> implied) {
  // An answer without a run repeats a proof kept already.
  if (!plan.answered && (status == Status::infeasible || status == Status::optimum)) {
    Proof p;
    p.refutation = status == Status::infeasible;
    p.assumptions = assumptions;
    p.cost = p.refutation ? 0 : cost;
    if (!p.refutation) p.model = model;
    proofs_.push_back(std::move(p));
    while (proofs_.size() > tuning_.max_proofs) proofs_.erase(proofs_.begin());
  }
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
  while (!implied_.empty() && (implied_.size() > tuning_.max_implied_groups ||
                               literals > tuning_.max_implied_literals)) {
    literals -= implied_.front().literals;
    implied_.erase(implied_.begin());
  }
}

}  // namespace drift
