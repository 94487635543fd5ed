// The clauses of an instance file, as the instance reader keeps them.
#include "file_input.h"

#include <vector>

#include "drift/drift.h"
#include "messages.h"
#include "rambler.h"

namespace drift {

namespace {

// Frees the reader's arrays however the reading ends.
struct ReaderArrays {
  Rambler& r;
  ~ReaderArrays() { r.free_memory(); }
};

}  // namespace

ClauseStore read_clause_file(const std::string& path) {
  Rambler r;
  ReaderArrays arrays{r};
  std::string error;
  switch (r.read_instance(path.c_str(), error)) {
    case Rambler::ReadStatus::ok: break;
    case Rambler::ReadStatus::cannot_open: throw_error(message::open_failed, path.c_str(), error.c_str());
    case Rambler::ReadStatus::malformed: throw Error(error);
    case Rambler::ReadStatus::stopped: throw Error(path + ": reading stopped");
  }
  ClauseStore store;
  store.declare_variables(r.listed_vars);
  std::vector<int> clause;
  for (int c = 0; c < r.nclauses; ++c) {
    clause.clear();
    for (const lit* l = r.clause_lits[c]; l->var_no != 0; ++l)
      clause.push_back(l->sense ? static_cast<int>(l->var_no) : -static_cast<int>(l->var_no));
    if (r.input_weight[c] == r.top_weight)
      store.add_hard(clause.data(), clause.size());
    else
      store.add_soft(clause.data(), clause.size(), static_cast<uint64_t>(r.input_weight[c] * r.cost_unit));
  }
  return store;
}

}  // namespace drift
