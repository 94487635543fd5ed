// The Solver of the Python module: a drift::Solver with Python's values
// checked and converted on the way in, the last result kept as Python sees
// it, and the solve run without the GIL (taken back for the callbacks and
// for polling Ctrl-C).
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drift/drift.h"

namespace drift::python {

namespace py = pybind11;

// The keyword arguments of solve().
struct SolveArguments {
  py::object assumptions;     // an iterable of literals, or None
  py::object time_limit;      // seconds; 0 or None is none
  std::string algorithm;
  py::object seed;            // the numbers are checked by solve()
  py::object flip_budget;     // 0 or None is none
  py::object conflict_budget;
  py::object threads;         // workers, 1..64
  py::object on_improvement;  // callable(cost, model), or None
  py::object stop;            // callable() -> bool, or None
  py::object max_unused_variables;  // None: the library's default
  py::object tunables;              // a dict of name to number, or None
};

class PySolver {
 public:
  // Python's values are taken as they come: integers are anything with
  // __index__, clauses any iterable of them.
  void add_hard(const py::object& clause);
  int64_t add_soft(const py::object& clause, const py::object& weight);  // the soft clause's number
  void set_weight(const py::object& soft, const py::object& weight);
  void assume(const py::object& literal);
  void read(const py::object& path);
  std::string solve(const SolveArguments& arguments);

  std::string status() const { return to_string(status_); }
  // None while there is no solution.
  py::object cost() const;
  py::object model() const;
  bool value(const py::object& var) const;

  int num_vars() const;
  int64_t num_hard() const;
  int64_t num_soft() const;

 private:
  // Refuses every call while a solve or a read runs (from another thread
  // or from a callback of the solve).
  void check_idle() const;

  drift::Solver solver_;
  bool busy_ = false;  // read and written with the GIL held
  Status status_ = Status::unknown;
  std::optional<int64_t> cost_;
  std::vector<int> model_;  // literals of variables 1..n; empty without a solution
};

}  // namespace drift::python
