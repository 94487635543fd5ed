// The Python module drift: the names, arguments and documentation of its
// Solver, and the library's errors as Python's exceptions.
#include <pybind11/pybind11.h>

#include <cstring>

#include "drift/drift.h"
#include "solver.h"

namespace py = pybind11;
using drift::python::PySolver;
using drift::python::SolveArguments;

namespace {

// A raw string reaches Python unchanged, with its line breaks and the indentation of the example.
// The literal ends at the first closing parenthesis followed directly by a double quote, so the
// text must not contain that pair; its examples quote with single quotes. The exceptions promised
// here come from three places: to_integer raises the TypeError and the ValueError for a number
// that does not fit, PySolver::read raises the OSError, and the translator below turns
// drift::Error into ValueError.
const char* kModuleDoc = R"(drift: an anytime solver for weighted partial MaxSAT.

Literals are non-zero integers: v is variable v true, -v is it false. A hard
clause must be satisfied; a soft clause of weight w costs w when it is
falsified. solve() looks for an assignment that satisfies every hard clause
at the least cost:

    solver = drift.Solver()
    solver.add_hard([1, 2])
    solver.add_soft([-1], 3)
    solver.solve()        # 'optimum'
    solver.cost, solver.model

Bad input raises ValueError (TypeError for a value that is no integer, and
for True and False), a file that cannot be opened OSError.)";

// Several statements here repeat values held elsewhere and must change with them: the defaults are
// those of the py::arg list of solve, the algorithm names are those to_algorithm accepts, and the
// 25 ms is kPythonPollInterval. For a limit given as None, PySolver::solve leaves the field of
// Options at its default.
const char* kSolveDoc = R"(Solves the clauses added so far and returns the status.

assumptions: literals assumed true in this solve only, with those of
  assume() since the last solve.
time_limit: wall-clock seconds; None (or 0) is none.
algorithm: 'linear' (linear SAT-UNSAT search beside the local search),
  'correction_sets' (correction-set search beside the local search) or
  'local_search' (the local search alone, which never proves optimality:
  give it a limit).
seed: 1 to 2**32 - 1; the same seed and clauses repeat the same search.
flip_budget, conflict_budget: work limits of the local search (flips) and of
  the SAT side (conflicts); None (or 0) is none. On one thread the first
  limit reached ends the solve; a budget repeats exactly, a time limit does not.
  'local_search' has no SAT side: a conflict budget with it is a ValueError.
  With threads > 1 each local-search worker has the flip budget and the
  complete-search worker the conflict budget, each its own; the solve ends
  when every worker with a budget has spent it.
threads: workers on the instance, 1 to 64 (more than 1: local searches with
  their own seeds and the complete search on threads of their own, sharing
  their best solution; such a solve does not repeat exactly).
on_improvement: called as on_improvement(cost, model) for every new best
  solution, model a list of literals.
stop: called without arguments during the solve, about every 25 ms;
  a true result ends the solve.
max_unused_variables: memory grows with the largest variable, so a largest
  variable more than this (None: 2**19) above the number of literals of the
  clauses and assumptions is a ValueError before anything is allocated.
tunables: a dict of tunables by name to their values: the SAT side's,
  Kestrel's (kestrel.NAME), the local search's (search.NAME), the SAT
  side's searches' (core.NAME, bls.NAME, lsu.NAME) and what carries over
  between solves (incremental.NAME), as the reference lists them; an unknown name or a value out of range is a
  ValueError.

The solve runs without the GIL, so other Python threads run meanwhile
(two Solvers may solve at once in two threads); the callbacks take it.
An exception raised in a callback, or Ctrl-C (KeyboardInterrupt), ends the
solve soon and is raised by solve(); the best solution found until then is
kept in status, cost and model. The status is 'optimum', 'feasible' (a
solution not proved optimal), 'infeasible' (the hard clauses and the
assumptions have no solution) or 'unknown' (stopped before any solution).)";

}  // namespace

// The body runs when Python imports the module, and the name drift must match the name of the
// extension file, or the import finds no init function. A call from Python goes through the
// bindings below into PySolver, which converts the values and calls the library; errors travel
// back as C++ exceptions that pybind11 or the translator turns into Python ones.
PYBIND11_MODULE(drift, module) {
  module.doc() = kModuleDoc;
  // "drift VERSION"
  const char* version = drift::version();
  const char* space = std::strchr(version, ' ');
  // The pointer is moved one past the space, so "drift 1.2" would give "1.2". Without a space
  // strchr returns null, and the whole string is used instead of an offset from null.
  module.attr("__version__") = space ? space + 1 : version;

  // Python's own errors thrown by PySolver, such as py::value_error and py::error_already_set,
  // need no case here because pybind11 handles them. An exception that is not a drift::Error
  // leaves this function again, and pybind11 offers it to the translators registered earlier; that
  // is how the std::runtime_error of check_idle becomes a RuntimeError.
  py::register_exception_translator([](std::exception_ptr error) {
    try {
      // An exception_ptr reveals its type only when rethrown and caught. The test is needed
      // because rethrowing a null pointer is undefined behaviour.
      if (error) std::rethrow_exception(error);
    } catch (const drift::Error& bad_input) {
      PyErr_SetString(PyExc_ValueError, bad_input.what());
    }
  });

  // The clause, weight and literal parameters are plain py::object, so to_integer decides what is
  // accepted and words the error, instead of pybind11 rejecting the call with a general signature
  // message. The counts call check_idle and therefore raise while another thread is solving on
  // this object, whereas cost, model and value read the result kept from the last solve.
  py::class_<PySolver>(module, "Solver", "A weighted partial MaxSAT instance and the result of its last solve.")
      .def(py::init<>())
      .def("add_hard", &PySolver::add_hard, py::arg("clause"),
           "Adds a hard clause, an iterable of literals; an empty clause makes the instance infeasible.")
      .def("add_soft", &PySolver::add_soft, py::arg("clause"), py::arg("weight"),
           "Adds a soft clause that costs weight when it is falsified (the weights may sum to at most 2**63 - 1) and "
           "returns its number for set_weight(): 0, 1, ... in the order added, the clauses of files included.")
      .def("set_weight", &PySolver::set_weight, py::arg("soft"), py::arg("weight"),
           "Changes the weight of soft clause number soft.")
      .def("assume", &PySolver::assume, py::arg("literal"), "Assumes literal true in the next solve only.")
      .def("read", &PySolver::read, py::arg("path"),
           "Adds the clauses of a WCNF (or CNF) file, plain or compressed with gzip, xz or bzip2. OSError when it "
           "cannot be opened, ValueError (with the file and line) when it is malformed.")
      .def(
          "solve",
          [](PySolver& solver, py::object assumptions, py::object time_limit, std::string algorithm, py::object seed,
             py::object flip_budget, py::object conflict_budget, py::object threads, py::object on_improvement,
             py::object stop, py::object max_unused_variables, py::object tunables) {
            // The fields are filled by position, in the order SolveArguments declares them. Most
            // are Python objects, so exchanging flip_budget and conflict_budget would still
            // compile and swap the two limits. The lambda's parameters must likewise follow the
            // order of the py::arg list below, where everything after assumptions is keyword-only.
            SolveArguments arguments{std::move(assumptions),     time_limit,           std::move(algorithm),
                                     std::move(seed),            std::move(flip_budget), std::move(conflict_budget),
                                     std::move(threads),         std::move(on_improvement), std::move(stop),
                                     std::move(max_unused_variables), std::move(tunables)};
            // The callbacks built in PySolver::solve refer to the objects inside arguments, so it
            // has to live until this call returns. The GIL is held on entry and released only
            // around the library's solve. When a callback failed, the exception leaves here after
            // status, cost and model have been stored.
            return solver.solve(arguments);
          },
          py::arg("assumptions") = py::none(), py::kw_only(), py::arg("time_limit") = py::none(),
          py::arg("algorithm") = "linear", py::arg("seed") = 1, py::arg("flip_budget") = py::none(),
          py::arg("conflict_budget") = py::none(), py::arg("threads") = 1, py::arg("on_improvement") = py::none(),
          py::arg("stop") = py::none(), py::arg("max_unused_variables") = py::none(),
          py::arg("tunables") = py::none(), kSolveDoc)
      .def_property_readonly("status", &PySolver::status,
                             "The last solve's status: 'optimum', 'feasible', 'infeasible' or 'unknown' "
                             "('unknown' before the first solve).")
      .def_property_readonly("cost", &PySolver::cost,
                             "The cost of the last solve's best solution; None when it found none.")
      .def_property_readonly("model", &PySolver::model,
                             "The last solve's best solution as the list [±1, ±2, ..., ±n] of the literals it makes "
                             "true; None when it found none.")
      .def("value", &PySolver::value, py::arg("var"),
           "The value of variable var (1 to n) in the last solve's best solution; ValueError when there is none "
           "or var is out of range.")
      .def_property_readonly("num_vars", &PySolver::num_vars,
                             "The largest variable of any clause or assumption so far.")
      .def_property_readonly("num_hard", &PySolver::num_hard, "The hard clauses so far.")
      .def_property_readonly("num_soft", &PySolver::num_soft, "The soft clauses so far.");
}
