// Base class of the MaxSAT algorithms: owns the formula once loaded, keeps
// the best model and the cost bounds, and offers SAT solver creation, one SAT
// call under assumptions, model saving, model costs, the lexicographic
// weight test, and the answer, statistics and configuration printouts,
// which go to the progress stream its owner sets (the details of each step
// to a trace stream of their own).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "MaxSATFormula.h"
#include "MaxTypes.h"
#include "core/Solver.h"

namespace pelorus {

using Kestrel::l_False;
using Kestrel::l_True;
using Kestrel::l_Undef;
using Kestrel::lbool;
using Kestrel::Solver;

// Width of the settings lines, the frame included.
constexpr int kSettingsLineWidth = 107;

class MaxSAT {
 public:
  MaxSAT() = default;
  virtual ~MaxSAT();
  MaxSAT(const MaxSAT&) = delete;
  MaxSAT& operator=(const MaxSAT&) = delete;

  // Runs the whole optimisation, prints its answer and returns the answer
  // code (_OPTIMUM_, _SATISFIABLE_, _UNSATISFIABLE_, _UNKNOWN_, or
  // _ERROR_ after an encoding failure); each algorithm provides its own.
  virtual int search();

  // Where every line of the algorithm goes (progress, answers, statistics,
  // settings); null: nowhere. Standard output until set.
  void setProgressOutput(std::FILE* out) {
    progress = out;
    trace_out = out;
  }
  std::FILE* progressOutput() const { return progress; }
  // Where the trace lines go instead (the details of each step, and the
  // settings lines after their first time): set after setProgressOutput,
  // which makes them go with the rest; null: nowhere.
  void setTraceOutput(std::FILE* out) { trace_out = out; }

  // Takes `maxsat` over; the upper bound starts at its weight sum.
  void loadFormula(MaxSATFormula* maxsat);
  void setInitialTime(double initial) { initialTime = initial; }

  // Every SAT solver the algorithm creates from now on asks
  // `terminate(state)` whether to stop (Solver::setTerminate); null: none.
  // The tunables of the SAT solvers it creates from now on.
  void setSATOptions(const Kestrel::SolverOptions& options) { sat_options = options; }
  void setTerminate(void* state, int (*terminate)(void* state)) {
    terminate_state = state;
    terminate_callback = terminate;
  }
  Solver* newSATSolver();
  void newSATVariable(Solver* S);
  // A new solver with every formula variable and the hard clauses.
  Solver* newSolverWithHardClauses();
  // Adds to S each soft clause of weight at least `minWeight`, extended by
  // its relaxation literals.
  void addRelaxedSoftClauses(Solver* S, uint64_t minWeight = 0);
  // One SAT call under `assumptions`; counts nothing and sets no budget.
  lbool searchSATSolver(Solver* S, vec<Lit>& assumptions, bool pre = false);
  lbool searchSATSolver(Solver* S, bool pre = false);

  // Keeps the values of the first nInitialVars() variables.
  void saveModel(vec<lbool>& currentModel);
  // Weight of the soft clauses that `currentModel` falsifies; with a weight
  // filter only the non-empty clauses of that weight count.
  uint64_t computeCostModel(vec<lbool>& currentModel, uint64_t weight = UINT64_MAX);
  // Whether each distinct weight is at least the sum of all lighter soft
  // clauses; with `cache` the distinct weights stay in orderWeights.
  bool isBMO(bool cache = true);
  static bool greaterThan(uint64_t i, uint64_t j) { return i > j; }
  // Adds to S the clause that excludes `model` on the initial variables.
  void blockModel(Solver* S);

  void printModel();
  // The algorithm's statistics block (comment lines).
  virtual void printStats();
  // The status line of an answer and, with a model, the model line; at a
  // verbosity above minimal the statistics block first.
  void printAnswer(int type);
  void print_Card_configuration(int encoding);
  void print_PB_configuration(int encoding);
  void print_AMO_configuration(int encoding);

  Soft& getSoftClause(int pos) { return maxsat_formula->getSoftClause(pos); }
  Hard& getHardClause(int pos) { return maxsat_formula->getHardClause(pos); }
  int64_t getOffSet() const { return off_set; }
  MaxSATFormula* getMaxSATFormula() { return maxsat_formula; }
  void setPrintModel(bool model) { print_model = model; }
  bool getPrintModel() const { return print_model; }
  uint64_t getUB() const { return ubCost; }
  uint64_t getLB() const { return lbCost; }

  vec<lbool> model;
  int nbCores = 0;
  int nbSymmetryClauses = 0;
  uint64_t sumSizeCores = 0;
  int nbSatisfiable = 0;
  uint64_t ubCost = 0;
  uint64_t lbCost = 0;
  int64_t off_set = 0;
  MaxSATFormula* maxsat_formula = nullptr;
  double initialTime = 0;
  int verbosity = _VERBOSITY_MINIMAL_;
  bool print_model = false;
  std::vector<uint64_t> orderWeights;
  void* terminate_state = nullptr;
  Kestrel::SolverOptions sat_options;  // of every SAT solver it creates
  int (*terminate_callback)(void*) = nullptr;

 protected:
  // An answer as it is reported: unknown with a model is satisfiable.
  int settledAnswer(int type) const { return type == _UNKNOWN_ && model.size() > 0 ? _SATISFIABLE_ : type; }
  // Prints one settings line: prefix, value right-aligned, blanks, frame.
  void printSettingsLine(const char* prefix, int width, const char* value) const;
  // printf to the progress stream; nothing when it is null.
  void say(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // printf to the trace stream; nothing when it is null.
  void trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // printf of a settings line: to the progress stream until the settings
  // have been shown once (settingsShown), then to the trace stream.
  void saySettings(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // A cost line: "o " lines (the standard search's answers) to the progress
  // stream, the hybrid entries' "c o " lines to the trace stream.
  void sayCost(const char* prefix, int64_t cost) const;
  bool settingsShown = false;
  void flushProgress() const;
  // Prints the text of an encoding failure and "s UNKNOWN"; returns _ERROR_.
  int reportEncodingError(const char* what) const;

 private:
  std::FILE* progress = stdout;
  std::FILE* trace_out = stdout;
};

}  // namespace pelorus
