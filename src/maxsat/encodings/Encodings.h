// Base class of the clause encodings: the scratch clause, the encoding flag,
// the clause operations with an optional blocking literal, creation of
// auxiliary variables, and the failure shared by all encodings.
#pragma once

#include <cstdint>

#include "EncodingError.h"
#include "core/Solver.h"
#include "mtl/Vec.h"

namespace pelorus {

using Kestrel::Lit;
using Kestrel::lit_Error;
using Kestrel::lit_Undef;
using Kestrel::mkLit;
using Kestrel::Solver;
using Kestrel::Var;
using Kestrel::vec;

// Largest bound or coefficient the weighted encodings accept.
constexpr uint64_t kMaxEncodableValue = 2147483646;

// A literal word holds 2 * variable + sign in a signed 32-bit integer, so no
// encoding may let the solver grow beyond this many variables.
constexpr int64_t kMaxSolverVariables = int64_t(1) << 30;

// The line printed when a constraint is too large to be encoded.
extern const char kOverflowMessage[];

// Throws EncodingError with `line` as its text.
[[noreturn]] void failEncoding(const char* line);

class Encodings {
 public:
  Encodings() : hasEncoding(false) {}

  // Each adds the clause of its literal arguments, extended by `blocking`
  // (unchanged) when that is not lit_Undef. The solver's verdict is ignored.
  void addUnitClause(Solver* S, Lit a, Lit blocking = lit_Undef);
  void addBinaryClause(Solver* S, Lit a, Lit b, Lit blocking = lit_Undef);
  void addTernaryClause(Solver* S, Lit a, Lit b, Lit c, Lit blocking = lit_Undef);
  void addQuaternaryClause(Solver* S, Lit a, Lit b, Lit c, Lit d, Lit blocking = lit_Undef);

  // Creates one solver variable with the solver's defaults.
  void newSATVariable(Solver* S);
  // Creates one solver variable and returns its positive literal.
  Lit newLiteral(Solver* S);
  // Throws EncodingError with the overflow message unless `count` further
  // variables still fit into the solver.
  static void requireVariableRoom(Solver* S, uint64_t count);

  bool hasCreatedEncoding() const { return hasEncoding; }

  vec<Lit> clause;   // scratch clause, empty between calls
  bool hasEncoding;  // an encoding exists that update can tighten

 private:
  void addScratchClause(Solver* S, Lit blocking);
};

}  // namespace pelorus
