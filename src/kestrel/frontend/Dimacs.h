// DIMACS CNF reading into a solver: a "p cnf VARS CLAUSES" header, comment
// lines starting with 'c', clauses of non-zero literals each ended by 0.
// Literals beyond the declared variable count, clauses before the header and
// a last clause without its 0 are rejected with a ParseError.
#pragma once

#include <string>

#include "core/Solver.h"
#include "utils/ParseUtils.h"

namespace Kestrel {

struct DimacsHeader {
  int vars = 0;
  int clauses = 0;
};

template <class B>
static void readClause(B& in, int maxVar, vec<Lit>& lits) {
  lits.clear();
  for (;;) {
    skipWhitespace(in);
    if (isEof(in)) throw ParseError{"end of file: the last clause is not ended by 0"};
    int parsed = parseInt(in);
    if (parsed == 0) return;
    int v = parsed < 0 ? -parsed : parsed;
    if (parsed == INT32_MIN || v > maxVar)
      throw ParseError{"line " + std::to_string(in.line()) + ": literal " + std::to_string(parsed) +
                       " exceeds the declared " + std::to_string(maxVar) + " variables"};
    lits.push(mkLit(v - 1, parsed < 0));
  }
}

// Reads the whole formula into `S`; returns the header. A clause count that
// differs from the header is accepted (`clausesRead` tells it).
template <class B>
static DimacsHeader parseDimacs(B& in, Solver& S, int& clausesRead) {
  DimacsHeader header;
  bool seenHeader = false;
  vec<Lit> lits;
  clausesRead = 0;
  for (;;) {
    skipWhitespace(in);
    if (isEof(in)) break;
    if (*in == 'c') {
      skipLine(in);
    } else if (*in == 'p') {
      if (seenHeader) throw ParseError{"line " + std::to_string(in.line()) + ": second problem line"};
      ++in;
      skipWhitespace(in);
      if (!eagerMatch(in, "cnf")) throw ParseError{"line " + std::to_string(in.line()) + ": expected \"p cnf\""};
      header.vars = parseInt(in);
      header.clauses = parseInt(in);
      if (header.vars < 0 || header.clauses < 0)
        throw ParseError{"line " + std::to_string(in.line()) + ": negative count in the problem line"};
      seenHeader = true;
      while (S.nVars() < header.vars) S.newVar();
    } else {
      if (!seenHeader) throw ParseError{"line " + std::to_string(in.line()) + ": clause before the problem line"};
      readClause(in, header.vars, lits);
      clausesRead++;
      S.addClause_(lits);
    }
  }
  if (!seenHeader) throw ParseError{"no problem line \"p cnf VARS CLAUSES\""};
  return header;
}

// Reads one list of assumption literals ended by 0.
template <class B>
static void parseAssumptions(B& in, int maxVar, vec<Lit>& lits) {
  for (;;) {
    skipWhitespace(in);
    if (*in == 'c')
      skipLine(in);
    else
      break;
  }
  if (isEof(in)) throw ParseError{"no assumption literals (an empty list is written as 0)"};
  readClause(in, maxVar, lits);
}

}  // namespace Kestrel
