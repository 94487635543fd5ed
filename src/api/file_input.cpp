// The clauses of an instance file, as the instance reader keeps them: the
// reader hands them to a builder, whose kept clauses go into the store (no
// engine is built).
#include "file_input.h"

#include <vector>

#include "drift/drift.h"
#include "instance_builder.h"
#include "instance_reader.h"
#include "messages.h"

namespace drift {

ClauseStore read_clause_file(const std::string& path) {
  StopState stop;  // never requested: a read runs to its end
  InstanceBuilder builder(stop, default_max_unused_variables);
  std::string error;
  // The file and its buffer are freed before the store is filled, unlike
  // before a build of the engine: the store's growing vectors are then
  // served from the heap (a read and one-flip solve of in201 took 10% less).
  switch (InstanceFile().parse(path.c_str(), stop, builder, error)) {
    case Rambler::ReadStatus::ok: break;
    case Rambler::ReadStatus::cannot_open: throw_error(message::open_failed, path.c_str(), error.c_str());
    case Rambler::ReadStatus::malformed: throw Error(error);
    case Rambler::ReadStatus::stopped: throw Error(path + ": reading stopped");
  }
  ClauseStore store;
  store.declare_variables(static_cast<int>(builder.listed_variables()));
  std::vector<int> clause;
  builder.each_clause([&](const lit* first, const lit* end, bool hard, long long weight) {
    clause.clear();
    for (const lit* l = first; l != end; ++l)
      clause.push_back(l->sense ? static_cast<int>(l->var_no) : -static_cast<int>(l->var_no));
    if (hard)
      store.add_hard(clause.data(), clause.size());
    else
      store.add_soft(clause.data(), clause.size(), static_cast<uint64_t>(weight));
  });
  return store;
}

}  // namespace drift
