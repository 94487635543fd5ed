// Totalizer. Every node of a binary tree over the inputs has one unary
// output per input below it; output k is forced true when at least k + 1 of
// those inputs are. Node clauses stop at the first bound plus one.
#include "encodings/Enc_Totalizer.h"

#include <algorithm>
#include <cassert>

#include "MaxTypes.h"

namespace pelorus {

namespace {
const char* const kNoStrategyMessage = "Error: No incremental strategy.";
}

// The -1 bound means that no tree has been built. While blocking is lit_Undef, node clauses are
// added without an extra literal, so the other strategies share the same clause code.
Totalizer::Totalizer(int strategy)
    : blocking(lit_Undef),
      hasEncoding(false),
      incremental_strategy(strategy),
      current_cardinality_rhs(-1),
      joinMode(false),
      n_clauses(0),
      n_variables(0) {}

Lit Totalizer::newCountedLiteral(Solver* S) {
  n_variables++;
  return newLiteral(S);
}

// Runs from the inputs to an unbounded root: it creates the root outputs, lets toCNF hang the tree
// below them and records the inputs in ilits. The early returns leave hasEncoding false and the
// outputs empty, and update asserts that flag.
void Totalizer::build(Solver* S, const vec<Lit>& lits, int64_t rhs) {
  cardinality_outlits.clear();
  hasEncoding = false;

  if (rhs == 0) {
    for (int i = 0; i < lits.size(); i++) addUnitClause(S, ~lits[i]);
    return;
  }
  assert(rhs >= 1 && rhs <= lits.size());
  // A bound equal to the input count forbids nothing, so no tree is needed. Once a build has
  // completed, the incremental strategies still get one, because a later update needs its outputs.
  if (rhs == lits.size() && (incremental_strategy == _INCREMENTAL_NONE_ || !joinMode)) return;

  if (lits.size() == 1) {
    // A single input is its own count; there is no tree to build.
    cardinality_outlits.push(lits[0]);
  } else {
    for (int i = 0; i < lits.size(); i++) cardinality_outlits.push(newCountedLiteral(S));
  }
  lits.copyTo(cardinality_inlits);
  // Must be set before toCNF, since adder reads it to decide where the node clauses stop.
  current_cardinality_rhs = rhs;

  if (incremental_strategy == _INCREMENTAL_BLOCKING_) {
    const Lit fresh = newCountedLiteral(S);
    // The previous tree's literal is only queued here; the next update makes it true, which
    // satisfies every clause that carries it.
    if (blocking != lit_Undef) disable_lits.push(blocking);
    blocking = fresh;
  }

  if (lits.size() == 1)
    cardinality_inlits.clear();
  else
    toCNF(S, cardinality_outlits);
  assert(cardinality_inlits.size() == 0);

  joinMode = true;
  hasEncoding = true;
  lits.copyTo(ilits);
}

// Splits the outputs of one node over two children, 5 into 2 and 3 for instance, and recurses
// until a child covers one input. Such a leaf takes its literal from the end of
// cardinality_inlits, so the caller must fill that list with exactly one literal per leaf, and it
// ends empty.
void Totalizer::toCNF(Solver* S, vec<Lit>& lits) {
  assert(lits.size() > 1);
  const int n = lits.size();
  const int h = n / 2;
  vec<Lit> left, right;
  for (int i = 0; i < n; i++) {
    const bool isLeft = i < h;
    const int childSize = isLeft ? h : n - h;
    vec<Lit>& child = isLeft ? left : right;
    if (childSize > 1) {
      child.push(newCountedLiteral(S));
    } else {
      assert(cardinality_inlits.size() > 0);
      child.push(cardinality_inlits.last());
      cardinality_inlits.pop();
    }
  }
  if (left.size() > 1) toCNF(S, left);
  if (right.size() > 1) toCNF(S, right);
  adder(S, left, right, lits);
}

// The clauses of one node for the counts i + j with from < i + j <= to.
void Totalizer::addNodeClauses(Solver* S, const vec<Lit>& left, const vec<Lit>& right,
                               const vec<Lit>& output, int64_t from, int64_t to) {
  // Only the pairs with from < i + j <= to are visited, so a node costs
  // what it adds, not the square of its size.
  for (int64_t i = 0; i <= left.size() && i <= to; i++) {
    // With 2 left and 1 right outputs, from = 0 and to = 2, the pairs (0,1), (1,0), (1,1) and
    // (2,0) get clauses; (2,1) counts 3 and is left out until a later extension.
    const int64_t jFirst = std::max<int64_t>(0, from + 1 - i);
    const int64_t jLast = std::min<int64_t>(right.size(), to - i);
    for (int64_t j = jFirst; j <= jLast; j++) {
      if (i + j == 0) continue;
      const int li = static_cast<int>(i), rj = static_cast<int>(j);
      if (li == 0)
        addBinaryClause(S, ~right[rj - 1], output[rj - 1], blocking);
      else if (rj == 0)
        addBinaryClause(S, ~left[li - 1], output[li - 1], blocking);
      else
        addTernaryClause(S, ~left[li - 1], ~right[rj - 1], output[li + rj - 1], blocking);
      n_clauses++;
    }
  }
}

void Totalizer::adder(Solver* S, vec<Lit>& left, vec<Lit>& right, vec<Lit>& output) {
  assert(output.size() == left.size() + right.size());
  // Keeps a copy of the node together with the bound its clauses reach, so that incremental can
  // later add just the missing counts.
  if (incremental_strategy == _INCREMENTAL_ITERATIVE_) {
    totalizerIterative_left.push();
    left.copyTo(totalizerIterative_left.last());
    totalizerIterative_right.push();
    right.copyTo(totalizerIterative_right.last());
    totalizerIterative_output.push();
    output.copyTo(totalizerIterative_output.last());
    totalizerIterative_rhs.push(current_cardinality_rhs);
  }
  // One count past the bound is needed because the output at index rhs, meaning at least rhs + 1,
  // is the first one a bound negates.
  addNodeClauses(S, left, right, output, 0, current_cardinality_rhs + 1);
}

// Extends each recorded node on its own, since joined nodes may have reached different bounds.
// Going from 2 to 4 adds the counts 4 and 5; a bound no larger than the recorded one gives an
// empty range and no clause.
void Totalizer::incremental(Solver* S, int64_t rhs) {
  for (int z = 0; z < totalizerIterative_rhs.size(); z++) {
    addNodeClauses(S, totalizerIterative_left[z], totalizerIterative_right[z], totalizerIterative_output[z],
                   totalizerIterative_rhs[z] + 1, rhs + 1);
    if (rhs > totalizerIterative_rhs[z]) totalizerIterative_rhs[z] = rhs;
  }
}

// For rhs = 2 and five outputs, the outputs at 2, 3 and 4 are fixed false for good. A negative
// bound fixes them all.
void Totalizer::addOutputUnits(Solver* S, int64_t rhs) {
  for (int64_t k = rhs < 0 ? 0 : rhs; k < cardinality_outlits.size(); k++)
    addUnitClause(S, ~cardinality_outlits[static_cast<int>(k)]);
}

void Totalizer::update(Solver* S, int64_t rhs, vec<Lit>& lits, vec<Lit>& assumptions) {
  assert(hasEncoding);
  switch (incremental_strategy) {
    case _INCREMENTAL_NONE_:
      addOutputUnits(S, rhs);
      break;
    case _INCREMENTAL_BLOCKING_: {
      assumptions.clear();
      for (int i = 0; i < disable_lits.size(); i++) addUnitClause(S, disable_lits[i]);
      // Without new literals the tree is rebuilt over the last ones.
      vec<Lit> inputs;
      (lits.size() > 0 ? lits : ilits).copyTo(inputs);
      // The inputs are a separate copy because build overwrites ilits. With rhs = 0 it leaves no
      // outputs, so the units below add nothing and the earlier blocking literal is assumed again.
      build(S, inputs, rhs);
      if (blocking != lit_Undef) assumptions.push(~blocking);
      addOutputUnits(S, rhs);
      break;
    }
    case _INCREMENTAL_ITERATIVE_:
      // Has to come before the assumptions: negating an output has no effect on the inputs until
      // the clauses that force it exist.
      incremental(S, rhs);
      [[fallthrough]];  // the bound itself is assumed, as in weakening
    case _INCREMENTAL_WEAKENING_:
      assumptions.clear();
      // Assumptions instead of unit clauses keep the bound retractable, so a later call may choose
      // a larger one.
      for (int64_t k = rhs < 0 ? 0 : rhs; k < cardinality_outlits.size(); k++)
        assumptions.push(~cardinality_outlits[static_cast<int>(k)]);
      break;
    default:
      failEncoding(kNoStrategyMessage);
  }
}

// Joins the root outputs `other` with this encoding's root under a new root.
void Totalizer::mergeRoots(Solver* S, vec<Lit>& other, int64_t rhs) {
  vec<Lit> root;
  for (int i = 0; i < cardinality_outlits.size() + other.size(); i++) root.push(newCountedLiteral(S));
  const int64_t saved = current_cardinality_rhs;
  // adder takes its limit from this member and records it for the new node, so it is swapped in
  // for the call. Afterwards the larger of both bounds stays.
  current_cardinality_rhs = rhs;
  adder(S, cardinality_outlits, other, root);
  current_cardinality_rhs = saved > rhs ? saved : rhs;
  root.moveTo(cardinality_outlits);
}

// Builds a separate tree over the new literals, or uses a single literal as its own root, and then
// merges the roots. It enforces no bound; update has to follow, and it also extends the older
// nodes to the new bound.
void Totalizer::join(Solver* S, const vec<Lit>& lits, int64_t rhs) {
  assert(incremental_strategy == _INCREMENTAL_ITERATIVE_);
  assert(hasEncoding);
  if (lits.size() == 0) return;
  vec<Lit> outputs;
  if (lits.size() == 1) {
    outputs.push(lits[0]);
  } else {
    for (int i = 0; i < lits.size(); i++) outputs.push(newCountedLiteral(S));
    lits.copyTo(cardinality_inlits);
    const int64_t saved = current_cardinality_rhs;
    current_cardinality_rhs = rhs;
    toCNF(S, outputs);
    current_cardinality_rhs = saved;
    assert(cardinality_inlits.size() == 0);
  }
  mergeRoots(S, outputs, rhs);
  for (int i = 0; i < lits.size(); i++) ilits.push(lits[i]);
}

// Copies the node records of tot so that later extensions here reach its tree too. Its literals
// are used directly in S, so both encodings must live in the same solver.
void Totalizer::add(Solver* S, Totalizer& tot, int64_t rhs) {
  assert(incremental_strategy == _INCREMENTAL_ITERATIVE_ && tot.incremental_strategy == _INCREMENTAL_ITERATIVE_);
  assert(hasEncoding && tot.hasEncoding);
  for (int z = 0; z < tot.totalizerIterative_rhs.size(); z++) {
    totalizerIterative_left.push();
    tot.totalizerIterative_left[z].copyTo(totalizerIterative_left.last());
    totalizerIterative_right.push();
    tot.totalizerIterative_right[z].copyTo(totalizerIterative_right.last());
    totalizerIterative_output.push();
    tot.totalizerIterative_output[z].copyTo(totalizerIterative_output.last());
    totalizerIterative_rhs.push(tot.totalizerIterative_rhs[z]);
  }
  vec<Lit> other;
  tot.cardinality_outlits.copyTo(other);
  mergeRoots(S, other, rhs);
  for (int i = 0; i < tot.ilits.size(); i++) ilits.push(tot.ilits[i]);
}

}  // namespace pelorus
