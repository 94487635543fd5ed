// One weighted partial MaxSAT instance: variables, hard clauses, soft clauses
// with weights, the weight bookkeeping fed by the caller, and room for
// pseudo-Boolean input (objective, cardinality and PB constraints).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "FormulaPB.h"
#include "MaxTypes.h"
#include "core/SolverTypes.h"
#include "mtl/Vec.h"

namespace Kestrel {
class Solver;
}

namespace pelorus {

using Kestrel::Lit;
using Kestrel::lit_Undef;
using Kestrel::mkLit;
using Kestrel::vec;

// The literals of one clause, read-only, inside the formula's literal store
// (valid for the formula's life: the store never moves what it holds).
class ClauseLits {
 public:
  ClauseLits() = default;
  ClauseLits(const Lit* lits, int size) : lits_(lits), size_(size) {}
  int size() const { return size_; }
  const Lit& operator[](int i) const { return lits_[i]; }
  const Lit* begin() const { return lits_; }
  const Lit* end() const { return lits_ + size_; }
  void copyTo(vec<Lit>& out) const {
    out.clear();
    for (int i = 0; i < size_; i++) out.push(lits_[i]);
  }

 private:
  const Lit* lits_ = nullptr;
  int size_ = 0;
};

// The relaxation literals of a soft clause: the algorithms here append one,
// which is held in place; further ones go to a list of their own.
class RelaxationLits {
 public:
  RelaxationLits() = default;
  ~RelaxationLits() { delete more_; }
  RelaxationLits(const RelaxationLits&) = delete;
  RelaxationLits& operator=(const RelaxationLits&) = delete;
  int size() const { return size_; }
  Lit operator[](int i) const { return i == 0 ? first_ : (*more_)[i - 1]; }
  void push(Lit p) {
    if (size_ == 0) {
      first_ = p;
    } else {
      if (more_ == nullptr) more_ = new vec<Lit>();
      more_->push(p);
    }
    size_++;
  }

 private:
  Lit first_ = lit_Undef;
  int size_ = 0;
  vec<Lit>* more_ = nullptr;
};

// One soft clause. `assumption_var` is the literal an algorithm assumes to
// enforce the clause; `relaxation_vars` are appended to the clause when an
// algorithm hands it to the SAT solver.
struct Soft {
  ClauseLits clause;
  uint64_t weight = 0;
  Lit assumption_var = lit_Undef;
  RelaxationLits relaxation_vars;
};

struct Hard {
  ClauseLits clause;
};

// Append-only store of clause literals in chunks that never move, so that a
// clause's view stays valid while clauses are added. A chunk holds at least
// kMinChunk literals, or what reserve() announced, so few chunks exist.
class LiteralStore {
 public:
  LiteralStore() = default;
  ~LiteralStore();
  LiteralStore(const LiteralStore&) = delete;
  LiteralStore& operator=(const LiteralStore&) = delete;
  // Room for `literals` more literals in one chunk (a hint; no effect on
  // what is stored).
  void reserve(int64_t literals);
  ClauseLits add(const vec<Lit>& lits);

 private:
  static constexpr int64_t kMinChunk = 1 << 16;
  vec<Lit*> chunks_;
  Lit* next_ = nullptr;  // free room of the last chunk
  int64_t room_ = 0;
};

class MaxSATFormula {
 public:
  MaxSATFormula() = default;
  ~MaxSATFormula();
  MaxSATFormula(const MaxSATFormula&) = delete;
  MaxSATFormula& operator=(const MaxSATFormula&) = delete;

  // A new formula over this one's variables with copies of its clauses
  // (literals and weights) and its weight bookkeeping.
  MaxSATFormula* copyMaxSATFormula();

  void newVar() { n_vars++; }
  // The literal of the next variable (sign true = negated); creates it.
  Lit newLiteral(bool sign = false) {
    Lit p = mkLit(n_vars, sign);
    n_vars++;
    return p;
  }

  int nVars() const { return n_vars; }
  int nSoft() const { return soft_clauses.size(); }
  int nHard() const { return hard_clauses.size(); }
  int nInitialVars() const { return n_initial_vars; }
  void setInitialVars(int vars) { n_initial_vars = vars; }

  // Room for clauses about to be added: counts and their literals in all
  // (hints that only save reallocation).
  void reserve(int hard, int soft, int64_t literals);
  void addHardClause(const vec<Lit>& lits);
  void addSoftClause(uint64_t weight, const vec<Lit>& lits);
  void addSoftClause(uint64_t weight, const vec<Lit>& lits, const vec<Lit>& vars);

  Soft& getSoftClause(int pos);
  Hard& getHardClause(int pos);

  void setProblemType(int type) { problem_type = type; }
  int getProblemType() const { return problem_type; }

  // The weight sum and the maximum only follow what callers feed here;
  // adding clauses leaves them alone. The hard weight never counts.
  void updateSumWeights(uint64_t weight) {
    if (weight != hard_weight) sum_soft_weight += weight;
  }
  uint64_t getSumWeights() const { return sum_soft_weight; }
  void setMaximumWeight(uint64_t weight) {
    if (weight > max_soft_weight && weight != hard_weight) max_soft_weight = weight;
  }
  uint64_t getMaximumWeight() const { return max_soft_weight; }
  void setHardWeight(uint64_t weight) { hard_weight = weight; }
  uint64_t getHardWeight() const { return hard_weight; }

  // Pseudo-Boolean input. The formula owns the records it is given.
  PBObjFunction* getObjFunction() { return objective_function; }
  void addObjFunction(PBObjFunction* of);
  int nCard() const { return cardinality_constraints.size(); }
  Card* getCardinalityConstraint(int pos) { return cardinality_constraints[pos]; }
  int nPB() const { return pb_constraints.size(); }
  PB* getPBConstraint(int pos) { return pb_constraints[pos]; }
  // Stores `p` as a hard clause, a Card or a PB (the last two in at-most
  // form); takes ownership of `p`.
  void addPBConstraint(PB* p);
  // Folds the objective into unit soft clauses and sets the problem type.
  void convertPBtoMaxSAT();

  // Names of pseudo-Boolean input: a name gets the next variable index
  // unless it already has one.
  void newVarName(const std::string& name);
  int varID(const std::string& name) const;  // -1 when unknown
  const std::map<int, std::string>& getIndexToName() const { return _indexToName; }

  void setFormat(int form) { format = form; }
  int getFormat() const { return format; }

  vec<Soft> soft_clauses;
  vec<Hard> hard_clauses;
  LiteralStore literals;
  PBObjFunction* objective_function = nullptr;
  vec<Card*> cardinality_constraints;
  vec<PB*> pb_constraints;
  uint64_t hard_weight = UINT64_MAX;
  int problem_type = _UNWEIGHTED_;
  int n_vars = 0;
  int n_initial_vars = 0;
  uint64_t sum_soft_weight = 0;
  uint64_t max_soft_weight = 0;
  std::map<std::string, int> _nameToIndex;
  std::map<int, std::string> _indexToName;
  int format = _FORMAT_MAXSAT_;
};

// True when some literal of `lits` is true in `model` (one value per variable).
bool satisfiedBy(const ClauseLits& lits, const vec<Kestrel::lbool>& model);

// The literals of the first `count` hard clauses of `formula`; adding those
// clauses to `S` in order (false once `S` is unsatisfiable).
int64_t hardLiterals(const MaxSATFormula& formula, int count);
bool addHardClauses(Kestrel::Solver& S, const MaxSATFormula& formula, int count);

}  // namespace pelorus
