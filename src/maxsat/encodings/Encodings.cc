// Clause operations, variable creation and the failure of the encodings.
#include "encodings/Encodings.h"

#include <cassert>

namespace pelorus {

const char kOverflowMessage[] = "c Overflow in the Encoding";

void failEncoding(const char* line) { throw EncodingError(line); }

// A blocking literal b turns (x or y) into (x or y or b): the clause binds while b is assumed
// false and is satisfied once b is true.
void Encodings::addScratchClause(Solver* S, Lit blocking) {
  if (blocking != lit_Undef) clause.push(blocking);
  // The solver may throw while a stop request is pending; the scratch clause
  // must be empty again for the next call either way.
  try {
    S->addClause(clause);
  } catch (...) {
    clause.clear();
    throw;
  }
  clause.clear();
}

// The variables must already exist in the solver, so auxiliary literals are created before any
// clause that mentions them. The same holds for the longer clauses.
void Encodings::addUnitClause(Solver* S, Lit a, Lit blocking) {
  assert(clause.size() == 0);
  assert(a != lit_Undef);
  assert(var(a) < S->nVars());
  clause.push(a);
  addScratchClause(S, blocking);
}

void Encodings::addBinaryClause(Solver* S, Lit a, Lit b, Lit blocking) {
  assert(clause.size() == 0);
  assert(a != lit_Undef && b != lit_Undef);
  assert(var(a) < S->nVars() && var(b) < S->nVars());
  clause.push(a);
  clause.push(b);
  addScratchClause(S, blocking);
}

void Encodings::addTernaryClause(Solver* S, Lit a, Lit b, Lit c, Lit blocking) {
  assert(clause.size() == 0);
  assert(a != lit_Undef && b != lit_Undef && c != lit_Undef);
  assert(var(a) < S->nVars() && var(b) < S->nVars() && var(c) < S->nVars());
  clause.push(a);
  clause.push(b);
  clause.push(c);
  addScratchClause(S, blocking);
}

void Encodings::addQuaternaryClause(Solver* S, Lit a, Lit b, Lit c, Lit d, Lit blocking) {
  assert(clause.size() == 0);
  assert(a != lit_Undef && b != lit_Undef && c != lit_Undef && d != lit_Undef);
  assert(var(a) < S->nVars() && var(b) < S->nVars() && var(c) < S->nVars() &&
         var(d) < S->nVars());
  clause.push(a);
  clause.push(b);
  clause.push(c);
  clause.push(d);
  addScratchClause(S, blocking);
}

void Encodings::requireVariableRoom(Solver* S, uint64_t count) {
  uint64_t used = static_cast<uint64_t>(S->nVars());
  // Subtracting from the limit avoids a sum that could wrap for a huge count, provided the
  // variables in use do not exceed the limit. With 1073741820 used, 4 more fit and 5 fail.
  if (count > static_cast<uint64_t>(kMaxSolverVariables) - used) failEncoding(kOverflowMessage);
}

void Encodings::newSATVariable(Solver* S) {
  // Checked first, so that on failure the solver has gained no variable.
  requireVariableRoom(S, 1);
  S->newVar(true, true);
}

Lit Encodings::newLiteral(Solver* S) {
  // Read before the creation, because the new variable takes the current count as its index.
  Var v = S->nVars();
  newSATVariable(S);
  assert(S->nVars() == v + 1);
  return mkLit(v, false);
}

}  // namespace pelorus
