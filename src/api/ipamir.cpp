// The incremental C interface over drift::Solver. Its literals may be any
// int32 values but 0 and INT32_MIN; each variable met gets the next compact
// variable of the Solver. A soft literal l of weight w is the soft unit
// clause (-l) of weight w. A refused call leaves the state as it was and
// makes the next ipamir_solve print its message on standard error and
// return 40; that solve drops the assumptions as any solve does. A refused
// literal of a hard clause leaves out the whole clause, up to its 0.
#include "drift/ipamir.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "clause_store.h"
#include "drift/drift.h"
#include "messages.h"

namespace {

enum Answer { stopped_empty = 0, infeasible = 10, stopped_feasible = 20, optimal = 30, refused = 40 };

struct IpamirSolver {
  drift::Solver solver;
  std::unordered_map<int32_t, int> variable;  // outside variable -> Solver variable
  std::unordered_map<int32_t, int64_t> soft;  // outside soft literal -> soft clause number
  std::vector<int32_t> clause;                // the hard clause being added, as given
  bool dropping = false;                      // a literal of it was refused: it is left out
  std::vector<int> assumptions;               // for the next solve, refused or not
  std::string refusal;                        // the first refused call since the last solve
  int answer = refused;                       // of the last solve; nothing to read before one
  void* terminate_state = nullptr;
  int (*terminate)(void*) = nullptr;

  void refuse(const std::string& why) {
    if (refusal.empty()) refusal = why;
  }
  // The Solver literal of outside literal `lit`, with a new variable when
  // `create` and the variable is new; 0 when it is new and not created.
  int inside(int32_t lit, bool create) {
    const int32_t v = lit < 0 ? -lit : lit;
    auto found = variable.find(v);
    int x;
    if (found != variable.end()) {
      x = found->second;
    } else {
      if (!create) return 0;
      x = static_cast<int>(variable.size()) + 1;
      variable.emplace(v, x);
    }
    return lit < 0 ? -x : x;
  }
  bool has_solution() const { return answer == stopped_feasible || answer == optimal; }
};

IpamirSolver* as_solver(void* s) { return static_cast<IpamirSolver*>(s); }

}  // namespace

extern "C" {

const char* ipamir_signature(void) { return drift::version(); }

void* ipamir_init(void) { return new (std::nothrow) IpamirSolver(); }

void ipamir_release(void* solver) { delete as_solver(solver); }

void ipamir_add_hard(void* solver, int32_t lit_or_zero) {
  IpamirSolver& s = *as_solver(solver);
  try {
    if (lit_or_zero != 0) {
      if (s.dropping) return;
      if (lit_or_zero == INT32_MIN) {
        s.clause.clear();
        s.dropping = true;
        return s.refuse(drift::message::hard_smallest);
      }
      s.clause.push_back(lit_or_zero);
      return;
    }
    std::vector<int32_t> given;
    given.swap(s.clause);
    if (s.dropping) {
      s.dropping = false;
      return;
    }
    // The clause's variables are made once the clause is whole.
    std::vector<int> clause;
    clause.reserve(given.size());
    for (int32_t l : given) clause.push_back(s.inside(l, true));
    s.solver.add_hard(clause);
  } catch (const std::exception& e) {
    if (lit_or_zero != 0) {
      s.clause.clear();
      s.dropping = true;
    }
    s.refuse(e.what());
  }
}

void ipamir_add_soft_lit(void* solver, int32_t lit, uint64_t weight) {
  IpamirSolver& s = *as_solver(solver);
  try {
    if (lit == 0) return s.refuse(drift::message::soft_literal_zero);
    if (lit == INT32_MIN) return s.refuse(drift::message::soft_literal_smallest);
    auto found = s.soft.find(lit);
    if (found != s.soft.end()) {
      s.solver.set_weight(found->second, weight);
      return;
    }
    drift::ClauseStore::check_weight(weight);  // before a variable is made for it
    const int64_t number = s.solver.add_soft({-s.inside(lit, true)}, weight);
    s.soft.emplace(lit, number);
  } catch (const std::exception& e) {
    s.refuse(e.what());
  }
}

void ipamir_assume(void* solver, int32_t lit) {
  IpamirSolver& s = *as_solver(solver);
  try {
    if (lit == 0) return s.refuse(drift::message::assume_zero);
    if (lit == INT32_MIN) return s.refuse(drift::message::assume_smallest);
    s.assumptions.push_back(s.inside(lit, true));
  } catch (const std::exception& e) {
    s.refuse(e.what());
  }
}

int ipamir_solve(void* solver) {
  IpamirSolver& s = *as_solver(solver);
  if (s.refusal.empty() && (!s.clause.empty() || s.dropping)) s.refuse(drift::message::clause_not_ended);
  std::vector<int> assumptions;
  assumptions.swap(s.assumptions);
  if (!s.refusal.empty()) {
    std::fprintf(stderr, "%s%s\n", drift::message::ipamir_line_start, s.refusal.c_str());
    s.refusal.clear();
    return s.answer = refused;
  }
  drift::Options options;
  if (s.terminate != nullptr) {
    int (*terminate)(void*) = s.terminate;
    void* state = s.terminate_state;
    options.stop = [terminate, state] { return terminate(state) != 0; };
  }
  try {
    for (int l : assumptions) s.solver.assume(l);
    switch (s.solver.solve(options).status) {
      case drift::Status::unknown: return s.answer = stopped_empty;
      case drift::Status::feasible: return s.answer = stopped_feasible;
      case drift::Status::optimum: return s.answer = optimal;
      case drift::Status::infeasible: return s.answer = infeasible;
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s%s\n", drift::message::ipamir_line_start, drift::message::no_memory);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s%s\n", drift::message::ipamir_line_start, e.what());
  }
  return s.answer = refused;
}

uint64_t ipamir_val_obj(void* solver) {
  const IpamirSolver& s = *as_solver(solver);
  if (!s.has_solution()) return UINT64_MAX;
  return static_cast<uint64_t>(s.solver.result().cost);
}

int32_t ipamir_val_lit(void* solver, int32_t lit) {
  IpamirSolver& s = *as_solver(solver);
  if (!s.has_solution() || lit == 0 || lit == INT32_MIN) return 0;
  const int x = s.inside(lit, false);
  const drift::Assignment& model = s.solver.result().model;
  const int v = x < 0 ? -x : x;
  if (v == 0 || v > model.num_vars()) return 0;
  return model.value(v) == (x > 0) ? lit : -lit;
}

void ipamir_set_terminate(void* solver, void* state, int (*terminate)(void* state)) {
  IpamirSolver& s = *as_solver(solver);
  s.terminate = terminate;
  s.terminate_state = terminate != nullptr ? state : nullptr;
}

}  // extern "C"
