// The Solver of the Python module: conversions from Python values, the
// solve without the GIL, its callbacks and its stop.
#include "solver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <limits>
#include <type_traits>
#include <utility>

#include "callback_failure.h"

namespace drift::python {

namespace {

// How often a solve takes the GIL to look for Ctrl-C and to call a stop
// callable: often enough to stop at once for a person, seldom enough that
// a thread running Python code beside the solve slows it little.
constexpr auto kPythonPollInterval = std::chrono::milliseconds(25);

[[noreturn]] void throw_value_error(const std::string& message) { throw py::value_error(message); }

std::string shown(py::handle value) { return py::repr(value).cast<std::string>(); }

// Python's integer `value` (anything with __index__ but a bool, else
// TypeError) as the C integer type the library takes; ValueError when it
// does not fit. What the library refuses within the type (a literal of 0, a
// weight of 0, ...) it refuses itself, with its own message.
template <typename Integer>
Integer to_integer(py::handle value, const char* what) {
  // True and False are integers to Python, but as a literal or a weight
  // they are a mistake.
  if (PyBool_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " " + shown(value) + " is a bool, not an integer");
  }
  py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  bool fits = false;
  Integer result = 0;
  if constexpr (std::is_signed_v<Integer>) {
    int overflow = 0;
    long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    fits = overflow == 0 && number >= std::numeric_limits<Integer>::min() &&
           number <= std::numeric_limits<Integer>::max();
    result = static_cast<Integer>(number);
  } else {
    unsigned long long number = PyLong_AsUnsignedLongLong(index.ptr());  // OverflowError below 0 too
    if (PyErr_Occurred()) {
      PyErr_Clear();
    } else {
      fits = number <= std::numeric_limits<Integer>::max();
      result = static_cast<Integer>(number);
    }
  }
  if (!fits) {
    throw_value_error(std::string(what) + " " + shown(value) + " does not fit in " +
                      (std::is_signed_v<Integer> ? "a signed " : "an unsigned ") +
                      std::to_string(std::numeric_limits<Integer>::digits + std::is_signed_v<Integer>) +
                      "-bit integer");
  }
  return result;
}

std::vector<int> to_literals(py::handle values) {
  std::vector<int> literals;
  for (py::handle value : py::iter(values)) literals.push_back(to_integer<int32_t>(value, "literal"));
  return literals;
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

}  // namespace

void PySolver::check_idle() const {
  if (busy_) {
    throw std::runtime_error("this Solver is busy in a solve or a read: it takes no other call until that returns");
  }
}

void PySolver::add_hard(const py::object& clause) {
  check_idle();
  solver_.add_hard(to_literals(clause));
}

int64_t PySolver::add_soft(const py::object& clause, const py::object& weight) {
  check_idle();
  std::vector<int> literals = to_literals(clause);
  return solver_.add_soft(literals, to_integer<uint64_t>(weight, "weight"));
}

void PySolver::set_weight(const py::object& soft, const py::object& weight) {
  check_idle();
  solver_.set_weight(to_integer<int64_t>(soft, "soft clause number"), to_integer<uint64_t>(weight, "weight"));
}

void PySolver::assume(const py::object& literal) {
  check_idle();
  solver_.assume(to_integer<int32_t>(literal, "literal"));
}

void PySolver::read(const py::object& path) {
  check_idle();
  py::object os = py::module_::import("os");
  py::object display = os.attr("fspath")(path);
  std::string name = os.attr("fsencode")(display).cast<std::string>();
  if (name == "-") name = "./-";  // a path, never standard input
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
  options.seed = to_integer<uint32_t>(arguments.seed, "seed");
  if (!arguments.time_limit.is_none()) {
    options.time_limit = PyFloat_AsDouble(arguments.time_limit.ptr());
    if (options.time_limit == -1 && PyErr_Occurred()) throw py::error_already_set();
  }
  if (!arguments.flip_budget.is_none()) {
    options.flip_budget = to_integer<uint64_t>(arguments.flip_budget, "flip_budget");
  }
  if (!arguments.conflict_budget.is_none()) {
    options.conflict_budget = to_integer<uint64_t>(arguments.conflict_budget, "conflict_budget");
  }
  options.threads = to_integer<int>(arguments.threads, "threads");
  if (!arguments.max_unused_variables.is_none()) {
    options.max_unused_variables = to_integer<uint64_t>(arguments.max_unused_variables, "max_unused_variables");
  }
  if (!arguments.tunables.is_none()) {
    for (const auto& item : py::cast<py::dict>(arguments.tunables))
      options.tunables[py::cast<std::string>(item.first)] = py::cast<double>(item.second);
  }
  if (!arguments.assumptions.is_none()) {
    std::vector<int> assumptions = to_literals(arguments.assumptions);
    // All or none: the library's checks on a scratch Solver first.
    drift::Solver scratch;
    for (int literal : assumptions) scratch.assume(literal);
    for (int literal : assumptions) solver_.assume(literal);
  }

  // The first exception of a callback, or Ctrl-C: it ends the solve and
  // solve() raises it again once the result is kept.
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
  int64_t index = to_integer<int64_t>(var, "variable");
  if (index < 1 || index > static_cast<int64_t>(model_.size())) {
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
