// The MaxSAT formula: clause storage, copying, and folding of
// pseudo-Boolean input into soft and hard clauses.
#include "MaxSATFormula.h"

#include "core/Solver.h"

#include <algorithm>
#include <cassert>

namespace pelorus {

// Clause literals are copied into chunks owned by the store, and the hard and soft records keep
// only views into them, so the store must outlive each view. Pseudo-Boolean records arrive as
// owned pointers: addPBConstraint sorts them into clauses, Cards and PBs, and convertPBtoMaxSAT
// turns the objective into weighted unit clauses. The free functions at the end read the result,
// testing a clause against a model or passing hard clauses to a solver.
LiteralStore::~LiteralStore() {
  for (int i = 0; i < chunks_.size(); i++) delete[] chunks_[i];
}

void LiteralStore::reserve(int64_t literals) {
  // When the room is too small, a new chunk is started and the rest of the old one stays unused;
  // the old chunk is kept because views point into it.
  if (literals <= room_) return;
  // The slot first: a chunk is never allocated without one to hold it.
  chunks_.push(nullptr);
  chunks_.last() = new Lit[literals];
  next_ = chunks_.last();
  room_ = literals;
}

ClauseLits LiteralStore::add(const vec<Lit>& lits) {
  // A first clause of 3 literals opens a chunk of 65536 and leaves room for 65533; a clause longer
  // than the minimum gets a chunk of exactly its size.
  if (lits.size() > room_) reserve(std::max<int64_t>(lits.size(), kMinChunk));
  Lit* stored = next_;
  for (int i = 0; i < lits.size(); i++) stored[i] = lits[i];
  next_ += lits.size();
  room_ -= lits.size();
  return ClauseLits(stored, lits.size());
}

MaxSATFormula::~MaxSATFormula() {
  delete objective_function;
  for (int i = 0; i < cardinality_constraints.size(); i++) delete cardinality_constraints[i];
  for (int i = 0; i < pb_constraints.size(); i++) delete pb_constraints[i];
}

// Copies neither relaxation nor assumption literals, nor pseudo-Boolean records or names. All
// current variables, including those added after loading, become initial variables of the copy.
MaxSATFormula* MaxSATFormula::copyMaxSATFormula() {
  assert(format == _FORMAT_MAXSAT_);
  MaxSATFormula* copy = new MaxSATFormula();
  copy->setInitialVars(n_vars);
  copy->n_vars = n_vars;
  vec<Lit> clause;
  for (int i = 0; i < nSoft(); i++) {
    soft_clauses[i].clause.copyTo(clause);
    copy->addSoftClause(soft_clauses[i].weight, clause);
  }
  for (int i = 0; i < nHard(); i++) {
    hard_clauses[i].clause.copyTo(clause);
    copy->addHardClause(clause);
  }
  copy->setProblemType(problem_type);
  copy->updateSumWeights(sum_soft_weight);
  copy->setMaximumWeight(max_soft_weight);
  // Set last because the two calls above ignore a value equal to the hard weight: with a weight
  // sum of 10 and a hard weight of 10, setting it earlier would leave the copy's sum at 0.
  copy->setHardWeight(hard_weight);
  return copy;
}

void MaxSATFormula::reserve(int hard, int soft, int64_t literals) {
  // capacity takes a total, so the current size is added to the announced count.
  hard_clauses.capacity(hard_clauses.size() + hard);
  soft_clauses.capacity(soft_clauses.size() + soft);
  this->literals.reserve(literals);
}

void MaxSATFormula::addHardClause(const vec<Lit>& lits) {
  const ClauseLits stored = literals.add(lits);
  hard_clauses.push();
  hard_clauses.last().clause = stored;
}

void MaxSATFormula::addSoftClause(uint64_t weight, const vec<Lit>& lits) {
  // The literals are stored before the record is pushed, so a failed allocation there leaves no
  // record without its clause.
  const ClauseLits stored = literals.add(lits);
  soft_clauses.push();
  Soft& soft = soft_clauses.last();
  soft.clause = stored;
  soft.weight = weight;
}

void MaxSATFormula::addSoftClause(uint64_t weight, const vec<Lit>& lits, const vec<Lit>& vars) {
  addSoftClause(weight, lits);
  for (int i = 0; i < vars.size(); i++) soft_clauses.last().relaxation_vars.push(vars[i]);
}

// The reference is good only until the next soft clause is added, since the vector may reallocate.
Soft& MaxSATFormula::getSoftClause(int pos) {
  assert(pos < nSoft());
  return soft_clauses[pos];
}

Hard& MaxSATFormula::getHardClause(int pos) {
  assert(pos < nHard());
  return hard_clauses[pos];
}

void MaxSATFormula::addObjFunction(PBObjFunction* of) {
  delete objective_function;
  objective_function = of;
}

void MaxSATFormula::addPBConstraint(PB* p) {
  // In at-least form a clause is easy to spot: x + y <= 1 becomes ~x + ~y >= 1, the hard clause
  // (~x or ~y).
  if (p->_sign) p->changeSign();  // look at the at-least form first
  if (p->isClause()) {
    addHardClause(p->_lits);
    delete p;
    return;
  }
  // Back to at-most form for storage: 2x + y >= 2 becomes 2~x + ~y <= 1 and is kept as a PB.
  p->changeSign();
  if (p->isCardinality()) {
    cardinality_constraints.push(new Card(p->_lits, p->_rhs));
    delete p;
  } else {
    pb_constraints.push(p);
  }
}

void MaxSATFormula::convertPBtoMaxSAT() {
  assert(objective_function != NULL);
  vec<Lit> unit;
  for (int i = 0; i < objective_function->_lits.size(); i++) {
    assert(objective_function->_coeffs[i] > 0);
    unit.clear();
    // Negated because the objective is minimised: the unit clause is falsified, and its weight
    // paid, exactly when the literal is true. For 3x + 2y the clauses are ~x with weight 3 and ~y
    // with weight 2.
    unit.push(~objective_function->_lits[i]);
    addSoftClause(objective_function->_coeffs[i], unit);
    updateSumWeights(objective_function->_coeffs[i]);
    setMaximumWeight(objective_function->_coeffs[i]);
  }
  problem_type = (max_soft_weight == 1) ? _UNWEIGHTED_ : _WEIGHTED_;
}

void MaxSATFormula::newVarName(const std::string& name) {
  // A repeated name keeps its first index and creates no variable, so the two maps stay inverse to
  // each other.
  if (_nameToIndex.count(name) != 0) return;
  int id = n_vars;
  newVar();
  _nameToIndex[name] = id;
  _indexToName[id] = name;
}

int MaxSATFormula::varID(const std::string& name) const {
  auto it = _nameToIndex.find(name);
  return it == _nameToIndex.end() ? -1 : it->second;
}

bool satisfiedBy(const ClauseLits& lits, const vec<Kestrel::lbool>& model) {
  for (const Lit p : lits) {
    assert(var(p) < model.size());
    // The xor flips the variable's value for a negated literal, so ~x counts as true when x is
    // false. An empty clause never gets here and is unsatisfied.
    if ((model[var(p)] ^ sign(p)) == Kestrel::l_True) return true;
  }
  return false;
}

int64_t hardLiterals(const MaxSATFormula& formula, int count) {
  int64_t literals = 0;
  for (int i = 0; i < count; i++) literals += formula.hard_clauses[i].clause.size();
  return literals;
}

// count must not exceed nHard(). Adding stops at the first clause the solver rejects, so later
// ones are not passed on.
bool addHardClauses(Kestrel::Solver& S, const MaxSATFormula& formula, int count) {
  for (int i = 0; i < count; i++) {
    const ClauseLits& c = formula.hard_clauses[i].clause;
    if (!S.addClause(c.begin(), c.size())) return false;
  }
  return true;
}

}  // namespace pelorus
