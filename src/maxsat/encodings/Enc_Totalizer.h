// Totalizer: at most rhs of a literal list, as a tree of unary counters
// pruned to the first bound; tightened by unit clauses on the root outputs,
// or incrementally by blocking, weakening (assumptions) or iterative
// extension of the pruned tree.
#pragma once

#include <cstdint>

#include "encodings/Encodings.h"

namespace pelorus {

class Totalizer : public Encodings {
 public:
  explicit Totalizer(int strategy);

  // Builds the tree for bound `rhs` (0 .. lits.size()) without the bound.
  void build(Solver* S, const vec<Lit>& lits, int64_t rhs);
  // Enforces the bound `rhs` as the incremental strategy says.
  void update(Solver* S, int64_t rhs, vec<Lit>& lits, vec<Lit>& assumptions);
  // Iterative strategy: adds the literals `lits` to the encoding.
  void join(Solver* S, const vec<Lit>& lits, int64_t rhs);
  // Iterative strategy on both: merges the encoding of `tot` into this one.
  void add(Solver* S, Totalizer& tot, int64_t rhs);

  bool hasCreatedEncoding() const { return hasEncoding; }
  void setIncremental(int strategy) { incremental_strategy = strategy; }
  int getIncremental() const { return incremental_strategy; }
  int getNbClauses() const { return n_clauses; }
  int getNbVariables() const { return n_variables; }
  void resetCounters() {
    n_clauses = 0;
    n_variables = 0;
  }
  vec<Lit>& lits() { return ilits; }
  vec<Lit>& outputs() { return cardinality_outlits; }

  vec<vec<Lit> > totalizerIterative_left;
  vec<vec<Lit> > totalizerIterative_right;
  vec<vec<Lit> > totalizerIterative_output;
  vec<int64_t> totalizerIterative_rhs;
  Lit blocking;
  bool hasEncoding;  // hides the base flag; the facade reads this one
  vec<Lit> ilits;
  vec<Lit> olits;  // unused
  vec<Lit> cardinality_inlits;
  vec<Lit> cardinality_outlits;
  int incremental_strategy;
  int64_t current_cardinality_rhs;
  vec<Lit> disable_lits;
  bool joinMode;
  int n_clauses;
  int n_variables;

 protected:
  void toCNF(Solver* S, vec<Lit>& lits);
  void adder(Solver* S, vec<Lit>& left, vec<Lit>& right, vec<Lit>& output);
  void incremental(Solver* S, int64_t rhs);

 private:
  Lit newCountedLiteral(Solver* S);
  void addNodeClauses(Solver* S, const vec<Lit>& left, const vec<Lit>& right,
                      const vec<Lit>& output, int64_t from, int64_t to);
  void addOutputUnits(Solver* S, int64_t rhs);
  void mergeRoots(Solver* S, vec<Lit>& other, int64_t rhs);
};

}  // namespace pelorus
