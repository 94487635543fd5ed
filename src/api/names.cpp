// The small pieces of the API: status names, the version, Assignment.
#include <stdexcept>
#include <string>

#include "drift/drift.h"

namespace drift {

const char* to_string(Status status) {
  switch (status) {
    case Status::unknown: return "unknown";
    case Status::feasible: return "feasible";
    case Status::optimum: return "optimum";
    case Status::infeasible: return "infeasible";
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  return "unknown";
}

// The two literals are joined at compile time, so DRIFT_VERSION must expand to a string literal.
const char* version() { return "drift " DRIFT_VERSION; }

bool Assignment::value(int var) const {
  // Index 0 of values_ is unused, so 0 is refused as well as numbers past the end.
  if (var < 1 || var > num_vars())
    throw std::out_of_range("variable " + std::to_string(var) + " out of range 1.." + std::to_string(num_vars()));
  return values_[static_cast<std::size_t>(var)] != 0;
}

// Entry i belongs to variable i + 1, as the unused index 0 is left out.
std::vector<int> Assignment::literals() const {
  std::vector<int> out;
  out.reserve(static_cast<std::size_t>(num_vars()));
  for (int v = 1; v <= num_vars(); ++v) out.push_back(literal(v));
  return out;
}

}  // namespace drift
