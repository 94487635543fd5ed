// Ladder encoding of at-most-one: y_i is true once one of x_0 .. x_i is.
#include "encodings/Enc_Ladder.h"

#include <cassert>

namespace pelorus {

// Chains n - 1 fresh, consecutively numbered variables y along the list; a true input sets y from
// its own position on and excludes the y before it, so no second input fits.
void Ladder::encode(Solver* S, const vec<Lit>& lits) {
  assert(lits.size() != 0);
  const int n = lits.size();
  if (n == 1) return;

  requireVariableRoom(S, static_cast<uint64_t>(n - 1));
  const Var first = S->nVars();
  for (int i = 0; i < n - 1; i++) newSATVariable(S);
  auto y = [first](int i) { return mkLit(first + i, false); };

  for (int i = 0; i < n; i++) {
    const Lit x = lits[i];
    if (i == 0) {
      addBinaryClause(S, ~x, y(0));
    } else if (i < n - 1) {
      addBinaryClause(S, ~y(i - 1), y(i));
      addTernaryClause(S, x, ~y(i), y(i - 1));
      addBinaryClause(S, ~x, y(i));
      addBinaryClause(S, ~x, ~y(i - 1));
    } else {
      // With all inputs false this forces every y true, which stays satisfiable because y(0) never
      // demands x_0.
      addBinaryClause(S, x, y(n - 2));
      addBinaryClause(S, ~x, ~y(n - 2));
    }
  }
}

}  // namespace pelorus
