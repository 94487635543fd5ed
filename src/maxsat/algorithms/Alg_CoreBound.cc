// Core-guided lower-bound search: solver set-up, the resumable step, model
// and core handling, core trimming, stratification levels and the lazily
// extended totalizers.
//
// The objective is kept as lower_bound_ plus the weight of every true term
// (the terms of pending cores included).
// A core C whose lightest term weighs w says that at least one of C is true,
// so  sum over C of w * t  =  w + w * (number of true terms of C, minus one),
// and the latter is the sum of the totalizer outputs "at least k of C" for k
// from 2 on, each of weight w. The totalizer clauses only force outputs up
// (k inputs true imply output k), which keeps the least cost of every
// assignment of the formula's variables unchanged. Output k + 1 becomes a
// term once output k has been in a core; before that it is false in the
// cheapest extension of a model in which output k is false.
//
// The linear phase (core boosting). Once the pending cores have their
// totalizers, every assignment's least cost is lower_bound_ plus the
// residual weights of its true terms, counting the outputs that are no
// terms yet at their totalizer's weight. A model cheaper than a bound B
// then has at most K + (B - 1 - lower_bound_) / w inputs of a totalizer of
// weight w true, K being its highest output that is a term (each further
// output costs w), so the outputs up to that count become terms and the
// next output is fixed false. The residual cost of the terms is then
// bounded below B - lower_bound_ and the search goes on without
// assumptions: each model it finds costs less than B (its true cost is at
// most its residual cost plus the lower bound), and a refutation proves
// that nothing costs less than B.
#include "algorithms/Alg_CoreBound.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include "EncodingError.h"
#include "algorithms/Alg_LinearSU.h"
#include "tunable_check.h"

namespace pelorus {

using Kestrel::l_False;
using Kestrel::l_True;
using Kestrel::l_Undef;
using Kestrel::lbool;
using Kestrel::Lit;
using Kestrel::mkLit;
using Kestrel::toInt;
using Kestrel::var;

namespace {

struct CoreBoundTuningSpec {
  const char* name;
  int64_t CoreBoundTuning::*member;
  int64_t default_value;
  int64_t min;
  int64_t max;
};

constexpr int64_t kInt32Max = 2147483647;
constexpr CoreBoundTuningSpec kTuningTable[] = {
    {"core.max_literals", &CoreBoundTuning::max_literals, 600000, 0, INT64_MAX},
    {"core.trim_rounds", &CoreBoundTuning::trim_rounds, 3, 0, 1000},
    {"core.trim_conflicts", &CoreBoundTuning::trim_conflicts, 1000, 1, kInt32Max},
    {"core.propagations_per_conflict", &CoreBoundTuning::propagations_per_conflict, 2000, 1, int64_t(1) << 30},
    // Measured on one thread against the search without them (wins / ties /
    // losses of the final cost): boosting after 5000 conflicts changed
    // little (drift-lin 0/8/0, drift-cor 1/7/0 on 8 Evaluation instances
    // at 60 s; on top of polishing 5/69/5 and 6/71/2 on 79 instances at
    // 10 s), so it is off; polishing paid (18/58/3 and 21/54/4 at 10 s,
    // 3/5/0 and 2/5/1 at 60 s); levels divided by 8 lost on weighted
    // instances (2/20/5 in both hybrids at 10 s), so they stay one weight
    // at a time.
    {"core.boost_conflicts", &CoreBoundTuning::boost_conflicts, 0, 0, INT64_MAX},
    {"core.polish_work", &CoreBoundTuning::polish_work, 1000000, 0, INT64_MAX},
    {"core.level_divisor", &CoreBoundTuning::level_divisor, 1, 1, int64_t(1) << 30},
};

}  // namespace

CoreBoundTuning::CoreBoundTuning() {
  for (const CoreBoundTuningSpec& spec : kTuningTable) this->*spec.member = spec.default_value;
}

bool CoreBoundTuning::set(const std::string& name, double value, std::string& error) {
  for (const CoreBoundTuningSpec& spec : kTuningTable) {
    if (name != spec.name) continue;
    if (!drift::whole_tunable_fits(name, value, spec.min, static_cast<uint64_t>(spec.max), error)) return false;
    this->*spec.member = value >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(value);
    return true;
  }
  return drift::unknown_tunable(name, error);
}

CoreBound::CoreBound(const MaxSATFormula* formula, int nVars, int nHard, const CoreBoundTuning& tuning)
    : formula_(formula), n_vars_(nVars), n_hard_(nHard), tuning_(tuning), polisher_(formula, nVars, nHard) {}

CoreBound::~CoreBound() { delete solver_; }

void CoreBound::setUpperBound(uint64_t cost) { upper_bound_ = std::min(upper_bound_, cost); }

bool CoreBound::proved() const {
  const uint64_t bound = std::min(upper_bound_, best_cost_);
  return optimal_ || (bound != UINT64_MAX && lower_bound_ >= bound);
}

int CoreBound::proof() const {
  if (unsatisfiable_) return _UNSATISFIABLE_;
  return proved() ? _OPTIMUM_ : _UNKNOWN_;
}

Lit CoreBound::newLit() {
  const Kestrel::Var v = solver_->newVar();
  term_of_lit_.resize(2 * static_cast<size_t>(v + 1), -1);
  return mkLit(v);
}

void CoreBound::addTerm(Lit lit, uint64_t weight, int totalizer, int output) {
  const int known = term_of_lit_[toInt(lit)];
  if (known >= 0) {  // a soft unit over a literal that another one has already
    terms_[known].weight += weight;
    return;
  }
  term_of_lit_[toInt(lit)] = static_cast<int>(terms_.size());
  terms_.push_back({lit, weight, totalizer, output, false});
}

void CoreBound::build() {
  const int64_t hard_literals = hardLiterals(*formula_, n_hard_);
  int64_t literals = hard_literals, relaxed_literals = 0;
  int relaxed = 0, terms = 0;  // soft clauses that get a violation variable; all terms
  for (int i = 0; i < formula_->nSoft(); i++) {
    const Soft& soft = formula_->soft_clauses[i];
    literals += soft.clause.size();
    if (soft.weight == 0 || soft.clause.size() == 0) continue;
    terms++;
    if (soft.clause.size() > 1) {
      relaxed++;
      relaxed_literals += soft.clause.size() + 1;
    }
  }
  if (literals > tuning_.max_literals) {
    too_large_ = off_ = true;
    return;
  }

  solver_ = new Kestrel::Solver(sat_options_);
  solver_->setTerminate(terminate_state_, terminate_callback_);
  solver_->reserveVars(n_vars_ + relaxed);
  solver_->reserveClauses(n_hard_ + relaxed, hard_literals + relaxed_literals);
  terms_.reserve(terms);
  for (int v = 0; v < n_vars_; v++) solver_->newVar();
  term_of_lit_.assign(2 * static_cast<size_t>(n_vars_), -1);
  if (!addHardClauses(*solver_, *formula_, n_hard_)) {
    unsatisfiable_ = true;
    return;
  }
  Kestrel::vec<Lit> clause;
  // Each soft clause C costs when its violation literal is true: the
  // negated literal of a unit, otherwise a fresh b with the clause C or b.
  for (int i = 0; i < formula_->nSoft(); i++) {
    const Soft& soft = formula_->soft_clauses[i];
    if (soft.weight == 0) continue;
    if (soft.clause.size() == 0) {
      lower_bound_ += soft.weight;
    } else if (soft.clause.size() == 1) {
      addTerm(~soft.clause[0], soft.weight, -1, 0);
    } else {
      const Lit b = newLit();
      soft.clause.copyTo(clause);
      clause.push(b);
      solver_->addClause(clause);
      addTerm(b, soft.weight, -1, 0);
    }
  }
  for (const Term& t : terms_) level_ = std::max(level_, t.weight);
  if (!solver_->okay()) unsatisfiable_ = true;
}

void CoreBound::guidePhases(const Kestrel::vec<lbool>& values) {
  if (solver_ == nullptr || off_ || unsatisfiable_) return;
  for (int v = 0; v < n_vars_ && v < values.size(); v++) solver_->setSavedPhase(v, values[v] == l_True);
  // build() gives the soft clauses of two or more literals their violation
  // variables first, one after the other from n_vars_ on.
  Kestrel::Var b = n_vars_;
  for (int i = 0; i < formula_->nSoft(); i++) {
    const Soft& soft = formula_->soft_clauses[i];
    if (soft.weight == 0 || soft.clause.size() < 2) continue;
    solver_->setSavedPhase(b++, !satisfiedBy(soft.clause, values));
  }
}

bool CoreBound::withinLimits() const {
  return static_cast<int64_t>(solver_->conflicts) < conflict_limit_ &&
         static_cast<int64_t>(solver_->propagations) < propagation_limit_;
}

void CoreBound::setBudgets(int64_t conflicts) {
  solver_->setConfBudget(std::min(conflicts, conflict_limit_ - static_cast<int64_t>(solver_->conflicts)));
  solver_->setPropBudget(propagation_limit_ - static_cast<int64_t>(solver_->propagations));
}

bool CoreBound::step(int64_t budget, int64_t propagationCap) {
  const uint64_t bound_at_call = std::min(upper_bound_, best_cost_);
  if (off_ || unsatisfiable_ || proved() || budget <= 0) return false;
  try {
    if (solver_ == nullptr) build();
    if (!off_ && !unsatisfiable_) {
      // Calls that fail on their assumptions alone take no conflict, and
      // on large instances each one propagates every assumption: the step
      // also ends after its share of propagations.
      conflict_limit_ = static_cast<int64_t>(solver_->conflicts) + budget;
      propagation_limit_ = static_cast<int64_t>(solver_->propagations) +
                           std::min(propagationCap, budget * tuning_.propagations_per_conflict);
      while (!off_ && !unsatisfiable_ && !proved() && withinLimits()) {
        const uint64_t bound = std::min(upper_bound_, best_cost_);
        if (!linear_ && !boost_refused_ && tuning_.boost_conflicts > 0 && bound != UINT64_MAX &&
            static_cast<int64_t>(solver_->conflicts) >= tuning_.boost_conflicts)
          enterLinearPhase(bound);
        if (linear_) {
          if (!linearSolve(budget)) break;
          continue;
        }
        assumptions_.clear();
        for (const Term& t : terms_)
          if (t.weight > 0 && t.weight >= level_) assumptions_.push(~t.lit);
        setBudgets(budget);
        const lbool answer = solver_->solveLimited(assumptions_);
        if (answer == l_Undef) break;
        if (answer == l_True)
          onModel();
        else
          onCore();
      }
    }
  } catch (const Kestrel::Interrupted&) {
    // A clause or a variable of a totalizer may be missing; the bound holds
    // without them, and the search ends here.
    off_ = true;
  } catch (const EncodingError&) {
    off_ = true;  // the same for a cost bound that could not be encoded
  }
  if (solver_ != nullptr) solver_->budgetOff();
  return best_cost_ < bound_at_call;
}

uint64_t CoreBound::costOfModel() const {
  const Kestrel::vec<lbool>& model = solver_->model;
  uint64_t cost = 0;
  for (int i = 0; i < formula_->nSoft(); i++) {
    const Soft& soft = formula_->soft_clauses[i];
    if (!satisfiedBy(soft.clause, model)) cost += soft.weight;
  }
  return cost;
}

void CoreBound::recordModel(uint64_t cost) {
  if (tuning_.polish_work > 0 && cost > 0) {
    const uint64_t work = static_cast<uint64_t>(tuning_.polish_work);
    const uint64_t polished = polisher_.polishCopy(solver_->model, polished_, work);
    if (polished < cost && polished < best_cost_) {
      best_cost_ = polished;
      polished_.copyTo(best_model_);
      return;
    }
  }
  if (cost < best_cost_) {
    best_cost_ = cost;
    best_model_.clear();
    for (int v = 0; v < n_vars_; v++) best_model_.push(solver_->model[v]);
  }
}

void CoreBound::onModel() {
  const uint64_t cost = costOfModel();
  recordModel(cost);
  assert(cost >= lower_bound_);
  if (cost <= lower_bound_) {
    optimal_ = true;
    return;
  }
  // With every term assumed false a model costs exactly the lower bound, so
  // terms are left to come in whenever the model costs more: those of the
  // cores since the last model, or else a lighter level.
  if (!bringInPendingTerms() && !lowerLevel()) off_ = true;
}

bool CoreBound::lowerLevel() {
  // The next level is the heaviest weight at most level_ / level_divisor,
  // or the lightest one when none is that light; with divisor 1 the next
  // lighter weight.
  const uint64_t most = level_ / static_cast<uint64_t>(tuning_.level_divisor);
  uint64_t next = 0, lightest = UINT64_MAX;
  for (const Term& t : terms_) {
    if (t.weight == 0 || t.weight >= level_) continue;
    lightest = std::min(lightest, t.weight);
    if (t.weight <= most && t.weight > next) next = t.weight;
  }
  if (lightest == UINT64_MAX) return false;
  level_ = next > 0 ? next : lightest;
  return true;
}

bool CoreBound::conflictTerms(std::vector<int>& core) const {
  core.clear();
  // The final conflict holds the negations of the failed assumptions, that
  // is the terms' own literals.
  for (int i = 0; i < solver_->conflict.size(); i++) {
    const int t = term_of_lit_[toInt(solver_->conflict[i])];
    assert(t >= 0);
    core.push_back(t);
  }
  return !core.empty();
}

void CoreBound::trimCore(std::vector<int>& core) {
  std::vector<int> smaller;
  for (int round = 0; round < tuning_.trim_rounds && core.size() > 1; round++) {
    if (!withinLimits()) return;
    assumptions_.clear();
    for (auto it = core.rbegin(); it != core.rend(); ++it) assumptions_.push(~terms_[*it].lit);
    setBudgets(tuning_.trim_conflicts);
    if (solver_->solveLimited(assumptions_) != l_False) return;
    if (!conflictTerms(smaller)) {
      unsatisfiable_ = true;
      return;
    }
    const bool shrunk = smaller.size() < core.size();
    core.swap(smaller);
    if (!shrunk) return;
  }
}

void CoreBound::onCore() {
  std::vector<int> core;
  if (!conflictTerms(core)) {
    unsatisfiable_ = true;  // no assumption in the conflict: the hard clauses alone
    return;
  }
  trimCore(core);
  if (unsatisfiable_) return;

  uint64_t weight = UINT64_MAX;
  for (int t : core) weight = std::min(weight, terms_[t].weight);
  lower_bound_ += weight;
  for (int t : core) terms_[t].weight -= weight;
  // The terms that the core brings in are left out of the assumptions until
  // the next model: the cores found meanwhile are disjoint on the lightest
  // terms, and each still holds once the terms come in.
  if (core.size() > 1) {
    std::vector<Lit> leaves;
    for (int t : core) leaves.push_back(terms_[t].lit);
    pending_cores_.push_back({std::move(leaves), weight});
  }
  for (int t : core) {
    if (terms_[t].totalizer < 0 || terms_[t].successor_on) continue;
    terms_[t].successor_on = true;
    pending_successors_.push_back(t);
  }
  if (core.size() == 1 && !solver_->addClause(terms_[core[0]].lit)) unsatisfiable_ = true;
}

bool CoreBound::bringInPendingTerms() {
  if (pending_cores_.empty() && pending_successors_.empty()) return false;
  // A stop request may unwind this part way; the search is off then.
  for (PendingCore& core : pending_cores_) {
    const int root = buildTree(core.leaves, 0, static_cast<int>(core.leaves.size()));
    extend(root, 2);
    const int totalizer = static_cast<int>(totalizers_.size());
    totalizers_.push_back({root, core.weight});
    addTerm(nodes_[root].outputs[1], core.weight, totalizer, 2);
  }
  pending_cores_.clear();
  for (int t : pending_successors_) {
    const int totalizer = terms_[t].totalizer;
    const int next = terms_[t].output + 1;
    const int root = totalizers_[totalizer].root;
    if (next > nodes_[root].leaves) continue;
    extend(root, next);
    addTerm(nodes_[root].outputs[next - 1], totalizers_[totalizer].weight, totalizer, next);
  }
  pending_successors_.clear();
  return true;
}

int CoreBound::buildTree(const std::vector<Lit>& leaves, int from, int to) {
  Node node;
  if (to - from == 1) {
    node.leaves = 1;
    node.outputs.push_back(leaves[from]);
  } else {
    const int middle = from + (to - from) / 2;
    node.left = buildTree(leaves, from, middle);
    node.right = buildTree(leaves, middle, to);
    node.leaves = to - from;
  }
  nodes_.push_back(std::move(node));
  return static_cast<int>(nodes_.size()) - 1;
}

void CoreBound::extend(int node, int bound) {
  const int target = std::min(bound, nodes_[node].leaves);
  const int built = static_cast<int>(nodes_[node].outputs.size());
  if (built >= target) return;
  const int left = nodes_[node].left, right = nodes_[node].right;
  extend(left, target);
  extend(right, target);
  for (int k = built; k < target; k++) {
    const Lit output = newLit();
    nodes_[node].outputs.push_back(output);
  }
  // i of the left leaves and j of the right ones true imply output i + j;
  // the sums up to `built` have their clauses already.
  const std::vector<Lit>& l = nodes_[left].outputs;
  const std::vector<Lit>& r = nodes_[right].outputs;
  const std::vector<Lit>& out = nodes_[node].outputs;
  Kestrel::vec<Lit> clause;
  for (int i = 0; i <= static_cast<int>(l.size()) && i <= target; i++) {
    const int lowest = std::max(0, built + 1 - i);
    const int highest = std::min(static_cast<int>(r.size()), target - i);
    for (int j = lowest; j <= highest; j++) {
      clause.clear();
      if (i > 0) clause.push(~l[i - 1]);
      if (j > 0) clause.push(~r[j - 1]);
      clause.push(out[i + j - 1]);
      solver_->addClause(clause);
    }
  }
}

bool CoreBound::enterLinearPhase(uint64_t bound) {
  bringInPendingTerms();
  const uint64_t allowed = bound - 1 - lower_bound_;
  std::vector<int> highest(totalizers_.size(), 1);
  for (const Term& t : terms_)
    if (t.totalizer >= 0) highest[t.totalizer] = std::max(highest[t.totalizer], t.output);
  // What the outputs and the bound would take, before anything is built.
  std::vector<int> top(totalizers_.size());
  double pairs = 0;
  for (size_t z = 0; z < totalizers_.size(); z++) {
    const int leaves = nodes_[totalizers_[z].root].leaves;
    const uint64_t more = allowed / totalizers_[z].weight;
    top[z] = static_cast<int>(std::min<uint64_t>(leaves, highest[z] + std::min<uint64_t>(more, leaves)));
    const double target = std::min(leaves, top[z] + 1);
    pairs += leaves * target * std::max(1.0, std::log2(static_cast<double>(leaves)));
  }
  uint64_t objective = 0, common = 0, total = 0;
  bool same = true;
  for (size_t z = 0; z < totalizers_.size(); z++) objective += top[z] - highest[z];
  for (const Term& t : terms_) {
    if (t.weight == 0 || t.weight > allowed) continue;
    objective++;
    total += t.weight;
    if (common == 0) common = t.weight;
    same = same && t.weight == common;
  }
  for (size_t z = 0; z < totalizers_.size(); z++) {
    if (top[z] == highest[z]) continue;
    total += (top[z] - highest[z]) * totalizers_[z].weight;
    same = same && totalizers_[z].weight == common;
  }
  if (same && common != 0 && allowed / common >= 1 && allowed / common < objective)
    pairs += static_cast<double>(estimateMTotalizerClauses(objective, allowed / common));
  else if (!same && allowed < total)
    pairs += static_cast<double>(objective) * static_cast<double>(allowed);
  if (pairs * CoreBoundTuning::kBytesPerEncodedPair > static_cast<double>(CoreBoundTuning::kMaxLinearPhaseBytes)) {
    boost_refused_ = true;
    return false;
  }

  for (size_t z = 0; z < totalizers_.size(); z++) {
    const int root = totalizers_[z].root;
    const int leaves = nodes_[root].leaves;
    extend(root, std::min(leaves, top[z] + 1));
    for (int k = highest[z] + 1; k <= top[z]; k++)
      addTerm(nodes_[root].outputs[k - 1], totalizers_[z].weight, static_cast<int>(z), k);
    if (top[z] < leaves && !solver_->addClause(~nodes_[root].outputs[top[z]])) refutedBelow(bound);
  }
  objective_lits_.clear();
  objective_weights_.clear();
  common_weight_ = 0;
  bool equal = true;
  for (const Term& t : terms_) {
    if (t.weight == 0) continue;
    if (t.weight > allowed) {
      if (!solver_->addClause(~t.lit)) refutedBelow(bound);
      continue;
    }
    objective_lits_.push(t.lit);
    objective_weights_.push(t.weight);
    if (common_weight_ == 0) common_weight_ = t.weight;
    equal = equal && t.weight == common_weight_;
  }
  if (!equal) common_weight_ = 0;
  linear_ = true;
  allowed_ = UINT64_MAX;
  tightenLinearBound(bound);
  return true;
}

void CoreBound::refutedBelow(uint64_t bound) {
  // The clauses of the linear phase drop only assignments that cost at
  // least `bound`, the cost of a known model: the optimum is that cost.
  lower_bound_ = std::max(lower_bound_, bound);
}

void CoreBound::tightenLinearBound(uint64_t bound) {
  if (bound <= lower_bound_) return;
  const uint64_t allowed = bound - 1 - lower_bound_;
  if (allowed >= allowed_) return;
  allowed_ = allowed;
  const int n = objective_lits_.size();
  if (n == 0) return;
  if (common_weight_ != 0) {
    const uint64_t rhs = allowed / common_weight_;
    if (rhs >= static_cast<uint64_t>(n)) return;  // no bound yet
    if (!bound_encoded_) {
      encoder_.encodeCardinality(solver_, objective_lits_, static_cast<int64_t>(rhs));
      bound_encoded_ = true;
    } else if (encoder_.hasCardEncoding()) {
      encoder_.updateCardinality(solver_, static_cast<int64_t>(rhs));
    }  // else the bound was 0: every term is false already
    return;
  }
  // Terms heavier than the bound are fixed false, so that the counter only
  // sees coefficients it can encode.
  uint64_t total = 0;
  for (int i = 0; i < n; i++) {
    if (objective_weights_[i] > allowed) {
      if (!solver_->addClause(~objective_lits_[i])) refutedBelow(bound);
    } else {
      total += objective_weights_[i];
    }
  }
  if (bound_encoded_) {
    encoder_.updatePB(solver_, allowed);
    return;
  }
  if (total <= allowed) return;  // no bound yet
  Kestrel::vec<Lit> lits;
  Kestrel::vec<uint64_t> weights;
  for (int i = 0; i < n; i++) {
    if (objective_weights_[i] > allowed) continue;
    lits.push(objective_lits_[i]);
    weights.push(objective_weights_[i]);
  }
  encoder_.encodePB(solver_, lits, weights, allowed);
  bound_encoded_ = true;
}

bool CoreBound::linearSolve(int64_t budget) {
  const uint64_t bound = std::min(upper_bound_, best_cost_);
  tightenLinearBound(bound);
  if (proved()) return true;
  assumptions_.clear();
  setBudgets(budget);
  const lbool answer = solver_->solveLimited(assumptions_);
  if (answer == l_Undef) return false;
  if (answer == l_False) {
    refutedBelow(bound);  // without assumptions
    return true;
  }
  const uint64_t cost = costOfModel();
  assert(cost < bound);
  recordModel(cost);
  if (cost <= lower_bound_) optimal_ = true;
  return true;
}

}  // namespace pelorus
