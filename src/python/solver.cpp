// The Solver of the Python module: conversions from Python values, the
// solve without the GIL, its callbacks and its stop.
#include "solver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <utility>

namespace drift::python {

namespace {

// How often a solve takes the GIL to look for Ctrl-C and to call a stop
// callable: often enough to stop at once for a person, seldom enough that
// a thread running Python code beside the solve slows it little.
constexpr auto kPythonPollInterval = std::chrono::milliseconds(10);

[[noreturn]] void throw_value_error(const std::string& message) { throw py::value_error(message); }

// Python's integer value of `value` (anything with __index__; TypeError
// otherwise), with `overflow` set to -1 or 1 when it leaves 64 bits.
long long index_value(py::handle value, int& overflow) {
  py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  long long result = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (result == -1 && PyErr_Occurred()) throw py::error_already_set();
  return result;
}

std::string shown(py::handle value) { return py::repr(value).cast<std::string>(); }

int to_literal(py::handle value) {
  int overflow = 0;
  long long literal = index_value(value, overflow);
  if (overflow != 0 || literal == 0 || literal <= INT32_MIN || literal > INT32_MAX) {
    throw_value_error("bad literal " + shown(value) +
                      ": a literal is a non-zero integer from -2147483647 to 2147483647");
  }
  return static_cast<int>(literal);
}

std::vector<int> to_literals(py::handle values) {
  std::vector<int> literals;
  for (py::handle value : py::iter(values)) literals.push_back(to_literal(value));
  return literals;
}

uint64_t to_weight(py::handle value) {
  int overflow = 0;
  long long small = index_value(value, overflow);
  if (overflow == 0 && small >= 1) return static_cast<uint64_t>(small);
  if (overflow > 0) {
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    unsigned long long large = PyLong_AsUnsignedLongLong(index.ptr());
    if (!PyErr_Occurred()) return large;
    PyErr_Clear();
  }
  throw_value_error("bad weight " + shown(value) + ": a weight is an integer from 1 to 2**64 - 1");
}

// An integer keyword argument from `low` to `high`.
int64_t to_integer(py::handle value, const char* name, int64_t low, int64_t high) {
  int overflow = 0;
  long long result = index_value(value, overflow);
  if (overflow != 0 || result < low || result > high) {
    throw_value_error(std::string("bad ") + name + " " + shown(value) + ": it is an integer from " +
                      std::to_string(low) + " to " + std::to_string(high));
  }
  return result;
}

Algorithm to_algorithm(const std::string& name) {
  if (name == "linear") return Algorithm::linear;
  if (name == "correction_sets") return Algorithm::correction_sets;
  if (name == "local_search") return Algorithm::local_search;
  throw_value_error("unknown algorithm '" + name + "': it is 'linear', 'correction_sets' or 'local_search'");
}

py::list literal_list(const std::vector<int>& literals) {
  py::list list(literals.size());
  for (size_t i = 0; i < literals.size(); ++i) list[i] = py::int_(literals[i]);
  return list;
}

bool on_main_thread() {
  py::object main = py::module_::import("threading").attr("main_thread")();
  return main.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

// Marks the solver busy while it is in a call that runs without the GIL.
// Declared before the GIL is released, so that it ends with the GIL held.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

// The first exception that a callback raised (or Ctrl-C): it ends the solve
// and solve() raises it again.
class CallbackFailure {
 public:
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  void set(std::exception_ptr error) {
    if (failed()) return;
    error_ = std::move(error);
    failed_.store(true, std::memory_order_release);
  }
  void rethrow() const {
    if (failed()) std::rethrow_exception(error_);
  }

 private:
  std::atomic<bool> failed_{false};
  std::exception_ptr error_;
};

}  // namespace

void PySolver::check_idle() const {
  if (busy_) throw std::runtime_error("this Solver is solving: it takes no other call until the solve returns");
}

void PySolver::add_hard(const py::object& clause) {
  check_idle();
  solver_.add_hard(to_literals(clause));
}

void PySolver::add_soft(const py::object& clause, const py::object& weight) {
  check_idle();
  std::vector<int> literals = to_literals(clause);
  solver_.add_soft(literals, to_weight(weight));
}

void PySolver::assume(const py::object& literal) {
  check_idle();
  solver_.assume(to_literal(literal));
}

void PySolver::read(const py::object& path) {
  check_idle();
  py::object os = py::module_::import("os");
  py::object display = os.attr("fspath")(path);
  std::string name = os.attr("fsencode")(display).cast<std::string>();
  // A file that cannot be opened is Python's OSError with the system's
  // reason; what the reader finds wrong inside a file is a ValueError.
  int error = 0;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
  } else {
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) error = EISDIR;
    ::close(fd);
  }
  if (error != 0) {
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, display.ptr());
    throw py::error_already_set();
  }
  BusyScope busy(busy_);
  py::gil_scoped_release unlocked;
  solver_.read(name);
}

std::string PySolver::solve(const SolveArguments& arguments) {
  check_idle();
  Options options;
  options.algorithm = to_algorithm(arguments.algorithm);
  options.seed = static_cast<unsigned>(to_integer(arguments.seed, "seed", 1, UINT32_MAX));
  if (!(arguments.time_limit >= 0)) {
    throw_value_error("bad time_limit " + std::to_string(arguments.time_limit) +
                      ": it is a number of seconds, 0 for none");
  }
  options.time_limit = std::isinf(arguments.time_limit) ? 0 : arguments.time_limit;
  options.flip_budget = static_cast<uint64_t>(to_integer(arguments.flip_budget, "flip_budget", 0, INT64_MAX));
  options.conflict_budget =
      static_cast<uint64_t>(to_integer(arguments.conflict_budget, "conflict_budget", 0, INT64_MAX));
  std::vector<int> assumptions;
  if (!arguments.assumptions.is_none()) assumptions = to_literals(arguments.assumptions);
  for (int literal : assumptions) solver_.assume(literal);

  CallbackFailure failure;
  const py::object& on_improvement = arguments.on_improvement;
  if (!on_improvement.is_none()) {
    options.on_improvement = [&](int64_t cost, const Assignment& model) {
      if (failure.failed()) return;
      py::gil_scoped_acquire locked;
      try {
        on_improvement(cost, literal_list(model.literals()));
      } catch (...) {
        failure.set(std::current_exception());
      }
    };
  }
  const py::object& stop = arguments.stop;
  // Python runs signal handlers in the main thread only.
  bool poll_signals = on_main_thread();
  auto next_poll = std::chrono::steady_clock::now();
  options.stop = [&]() {
    if (failure.failed()) return true;
    if (!poll_signals && stop.is_none()) return false;
    auto now = std::chrono::steady_clock::now();
    if (now < next_poll) return false;
    next_poll = now + kPythonPollInterval;
    py::gil_scoped_acquire locked;
    try {
      if (poll_signals && PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (!stop.is_none()) {
        int truth = PyObject_IsTrue(stop().ptr());
        if (truth < 0) throw py::error_already_set();
        if (truth > 0) return true;
      }
    } catch (...) {
      failure.set(std::current_exception());
      return true;
    }
    return failure.failed();
  };

  Result result;
  {
    BusyScope busy(busy_);
    py::gil_scoped_release unlocked;
    result = solver_.solve(options);
  }
  status_ = result.status;
  cost_.reset();
  model_.clear();
  if (result.cost >= 0) {
    cost_ = result.cost;
    model_ = result.model.literals();
  }
  failure.rethrow();
  return to_string(status_);
}

py::object PySolver::cost() const {
  if (!cost_) return py::none();
  return py::int_(*cost_);
}

py::object PySolver::model() const {
  if (!cost_) return py::none();
  return literal_list(model_);
}

bool PySolver::value(const py::object& var) const {
  if (!cost_) throw_value_error(std::string("no solution to read: the last solve ended '") + to_string(status_) + "'");
  int overflow = 0;
  long long index = index_value(var, overflow);
  if (overflow != 0 || index < 1 || index > static_cast<long long>(model_.size())) {
    throw_value_error("variable " + shown(var) + " is out of range: the solution has variables 1 to " +
                      std::to_string(model_.size()));
  }
  return model_[index - 1] > 0;
}

int PySolver::num_vars() const {
  check_idle();
  return solver_.num_vars();
}

int64_t PySolver::num_hard() const {
  check_idle();
  return solver_.num_hard();
}

int64_t PySolver::num_soft() const {
  check_idle();
  return solver_.num_soft();
}

}  // namespace drift::python
