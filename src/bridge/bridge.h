// The hybrid bridge: the SAT-based side of a run, behind the hand-over
// points that the local-search driver calls (SatSide). The run owns it and
// hands it to its engine. What differs between the algorithms of a run is
// the MaxSAT algorithm, behind ImprovementAlgorithm.
#pragma once

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "MaxSATFormula.h"
#include "core/Solver.h"
#include "run.h"
#include "sat_side.h"
#include "schedule.h"

class Rambler;

// The MaxSAT algorithm that improves solutions; one implementation per
// algorithm of a run.
class ImprovementAlgorithm {
 public:
  // Frees the algorithm's own objects and its solver, never the formula.
  virtual ~ImprovementAlgorithm() = default;

  // Set by the bridge before build: where the algorithm's progress lines go
  // and where its trace lines go (the details of every step; null:
  // nowhere), and the stop callback that every SAT solver it creates asks
  // (Kestrel::Solver::setTerminate).
  std::FILE* out = nullptr;
  std::FILE* trace_out = nullptr;
  void* terminate_state = nullptr;
  int (*terminate)(void*) = nullptr;
  Kestrel::SolverOptions sat_options;  // of every SAT solver it creates
  pelorus::CoreBoundTuning core_tuning;  // of its core-guided search
  pelorus::BLSTuning bls_tuning;         // of its correction-set search
  pelorus::LinearSUTuning lsu_tuning;    // of its linear search
  void say(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
    if (out == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
  }
  void trace(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
    if (trace_out == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(trace_out, format, args);
    va_end(args);
  }

  // Takes the formula over and builds the SAT solver, which holds every hard
  // clause and every soft clause with its relaxation literal. The algorithm
  // owns the solver; the bridge uses it for its own calls.
  virtual Kestrel::Solver* build(pelorus::MaxSATFormula* formula, bool weighted) = 0;

  // One improvement search under `assumptions` with a conflict budget.
  // Returns a value list (element 0 is -1, element k the value of SAT
  // variable k - 1), or the list (-1) when it has no model to offer.
  virtual std::vector<int> improve(Kestrel::vec<Kestrel::Lit>& assumptions, int budget,
                                   int nvars) = 0;

  // The last model the algorithm saw, as a value list, for recovery when a
  // run is stopped in the middle of a SAT-based step.
  virtual std::vector<int> last_solution(int nvars) = 0;

  // The best cost the run knows, in the formula's weights: from now on the
  // algorithm looks only for models cheaper than `cost`.
  virtual void set_upper_bound(uint64_t cost) = 0;

  // One step of the complete search (no local-search assumptions) within
  // `budget` conflicts and `propagations` propagations. Returns a value list
  // as improve does, or (-1). The bridge has already given the solver that
  // build returned that propagation budget; solvers of the algorithm's own
  // must keep to it as well.
  virtual std::vector<int> complete_step(int budget, int64_t propagations, int nvars) = 0;

  // Sets the saved phases of the algorithm's own SAT solvers (those besides
  // the one build returned) to `best`, the run's best assignment (one value
  // per formula variable of the instance), so that their next search starts
  // next to it.
  virtual void guide_own_solvers(const Kestrel::vec<Kestrel::lbool>& best) { (void)best; }

  // Propagations so far of the algorithm's own SAT solvers (those besides
  // the one build returned), which the schedule counts as SAT-side work.
  virtual uint64_t own_propagations() const { return 0; }
  // And their conflicts.
  virtual uint64_t own_conflicts() const { return 0; }

  // The highest lower bound of the cost that its searches have proved so
  // far, in the formula's weights (0: none).
  virtual uint64_t lower_bound() const { return 0; }

  // What the algorithm has proved so far: pelorus::_OPTIMUM_ when no model
  // is cheaper than the upper bound it was given (or than its own best,
  // which it has then handed back through improve or complete_step),
  // pelorus::_UNSATISFIABLE_ when the hard clauses have no model,
  // pelorus::_UNKNOWN_ otherwise.
  virtual int proof() const = 0;
};

// The formula of the instance the local search read: its variables, its hard
// clauses and its soft clauses with their weights, in the order read.
pelorus::MaxSATFormula* formula_of(const Rambler& r);

// The algorithms of the hybrid runs (algorithm_lin.cpp, algorithm_cor.cpp).
ImprovementAlgorithm* make_linear_search_improvement();
ImprovementAlgorithm* make_correction_set_improvement();

class Bridge : public SatSide {
 public:
  // The SAT side of `engine`'s run under `settings` (its algorithm, its
  // worker role, its conflict limit and the clauses it starts with), which
  // must outlive it. Nothing is built before start().
  Bridge(Rambler& engine, const RunSettings& settings);
  ~Bridge() override { release(); }
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  void start() override;
  void improvement_step(std::vector<int>& working) override;
  void complete_step(std::vector<int>& working) override;
  void recover_after_stop() override;
  uint64_t conflicts() const override;
  uint64_t work() const override;
  long long lower_bound() const override;

  // Frees the formula, the algorithm and its solver: the SAT side is off
  // for the rest of the run (every hand-over point then does nothing).
  void release();
  // Whether the SAT side is set up and on.
  bool running() const { return sat_solver != nullptr; }
  // Takes the implied clauses from the solver into implied_learnt unless
  // taken already.
  void take_implied_clauses();

  Rambler& engine;
  const RunAlgorithm kind;  // linear or correction_sets
  const WorkerRole role;
  const uint64_t conflict_limit;  // of the whole run; 0: none
  const std::vector<std::vector<int>>& implied;  // clauses the SAT side starts with
  const Kestrel::SolverOptions sat_options;       // of the SAT side's solvers
  const pelorus::CoreBoundTuning core_tuning;      // of its core-guided search
  const pelorus::BLSTuning bls_tuning;             // of its correction-set search
  const pelorus::LinearSUTuning lsu_tuning;        // of its linear search
  // The SAT solver's learnt clauses over the instance's variables, taken
  // before its first bound or blocking clause.
  std::vector<std::vector<int>> implied_learnt;
  bool implied_taken = false;
  // Set while one of its steps runs, so that a stop during it recovers the
  // model it was working from; and whether the solver's last call found a
  // model.
  bool in_sat_phase = false;
  bool sat_model_found = false;

  pelorus::MaxSATFormula* formula = nullptr;  // the bridge's; the algorithm works on it
  ImprovementAlgorithm* algorithm = nullptr;
  Kestrel::Solver* sat_solver = nullptr;      // owned by the algorithm
  // The best cost last given to the algorithm as its upper bound.
  long long bound = LLONG_MAX;
  // The cheapest cost of a blocked model that satisfies the hard clauses.
  // A proof covers only the models outside the blocking clauses, so it is
  // taken only while the best cost is not above this.
  long long blocked_floor = LLONG_MAX;
  // Set when a call on the hard clauses alone (before any model, so with no
  // bound and no blocking clause in the solver) came back unsatisfiable.
  bool hard_clauses_refuted = false;
  BridgeTunables tunables;
  CompleteSearchSchedule schedule;
  // The split of the run between the local search and the SAT side, and
  // what the bridge saw when it last handed the run back: the best cost
  // (LLONG_MAX while none is known), flip_work and the SAT side's work (in
  // flip_work units), so that each side is credited with its own gains and
  // work.
  WorkSplit split;
  long long seen_best = LLONG_MAX;
  uint64_t seen_flip_work = 0;
  uint64_t seen_sat_work = 0;
  // Once a solution is known, the improvement block waits until flip_work
  // reaches this, so that it keeps to the SAT side's share as the complete
  // steps do (each kind of step owes the local search for its own work).
  uint64_t improvement_due = 0;
  // The work of the SAT side before it was switched off (flip_work units).
  uint64_t released_work = 0;
  // The run's best assignment as SAT values, filled before each guided call.
  Kestrel::vec<Kestrel::lbool> best_values;
};
