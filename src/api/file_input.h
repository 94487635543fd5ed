// Reading the clauses of a WCNF (or CNF) file with the instance reader the
// programs use.
#pragma once

#include <string>

#include "clause_store.h"

namespace drift {

// The clauses of the file at `path` ("-": standard input). Throws Error with
// the reader's message ("FILE:LINE: WHAT", or "FILE: REASON" when it cannot
// be opened).
ClauseStore read_clause_file(const std::string& path);

}  // namespace drift
