// Correction-set search: each step finds a model of the hard clauses,
// greedily grows the set of satisfied soft clauses to a maximal satisfiable
// one, reports the soft clauses left over (a minimal correction set, whose
// weight is that model's cost) and blocks it with a hard clause. The
// cheapest model met is kept as the smallest model; the model that ends a
// step may be polished by a greedy descent (ModelPolisher) and is kept so
// when that makes it the cheapest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MaxSAT.h"
#include "ModelPolish.h"

namespace pelorus {

// Settings of the correction-set search, filled with the defaults of a table
// (Alg_BLS.cc) that holds each one's name, default and range.
struct BLSTuning {
  int64_t requested_mcs;     // sets one search enumerates at most
  double partition_ratio;    // soft clauses per distinct weight in a partition
  int64_t partition_budget;  // conflicts of one weight partition
  // Occurrence visits of the greedy descent from the model that ends each
  // step (0: none).
  int64_t polish_work;
  // Conflicts of one search when it runs on its own (negative: none); the
  // hybrid gives each search its budget instead.
  static constexpr int64_t kConflictBudget = 100000;

  // Every member at its table default.
  BLSTuning();

  // Sets the setting `name` (as "bls.NAME") to `value`. False, with the
  // reason in `error`, for an unknown name or a value out of its range (or
  // not whole for a whole-number setting); nothing changes then.
  bool set(const std::string& name, double value, std::string& error);
};

class BLS : public MaxSAT {
 public:
  BLS(int verb = 0, int requestedMCS = static_cast<int>(BLSTuning().requested_mcs),
      int64_t conflictBudget = BLSTuning::kConflictBudget, bool useLowerBound = false,
      double partitionRatio = BLSTuning().partition_ratio, int64_t partitionBudget = BLSTuning().partition_budget);
  ~BLS() override;

  // Hybrid entries: each returns to its caller.
  // Relaxes every soft clause and builds the solver over all clauses.
  Solver* my_getSolver();
  // Enumerates up to _requestedMCS correction sets under `assumptions`
  // within _conflictBudget conflicts; leaves the solver without a budget.
  void my_search(vec<Lit>& assumptions);
  bool my_findNextMCS(vec<Lit>& assumptions);
  // v + 1 or -(v + 1) per formula variable from the smallest model; empty
  // while there is none.
  std::vector<int> getSmallestModel();

  // Standard entry: the enumeration weight partition by weight partition;
  // prints the answer and returns its code.
  int search() override;
  // One step of that enumeration, within _conflictLimit; true when it
  // reported and blocked a correction set.
  bool findNextStratifiedMCS();

  void init();
  Solver* buildSolver();
  bool satisfiedSoft(int i);
  // Keeps all formula variables (relaxation and control ones included).
  void saveModel(vec<lbool>& currentModel);
  void saveSmallestModel(vec<lbool>& currentModel);
  // Adds the hard clause that some clause of `mcs` be satisfied.
  void addMCSClause(vec<int>& mcs);
  // The trace line of an outcome of the search (comment lines only; the
  // answer itself is MaxSAT::printAnswer's), with the statistics block
  // first when verbose.
  void printOutcome(int type);
  void printStats() override;

  Solver* solver = nullptr;
  int _verbosity;
  int _requestedMCS;
  bool _useLowerBound;
  int64_t _conflictBudget;
  vec<Lit> _assumptions;
  int _nbSatCalls = 0;
  int _nbSolverCalls = 0;
  int _nbMCS = 0;
  uint64_t _sumWeights = 0;
  uint64_t _smallestCost = UINT64_MAX;  // UINT64_MAX: no model yet
  uint64_t _lowerBound = 0;
  vec<lbool> _smallestModel;
  double _partitionRatio;
  int64_t _partitionBudget;
  int64_t _conflictLimit = -1;  // conflict count at which the search stops; -1 none
  vec<uint64_t> _partitionWeights;
  int64_t _polishWork = BLSTuning().polish_work;  // of each step's last model

 private:
  // Polishes the step's last model (`model`, over the instance's variables
  // and hard clauses) and keeps it as the smallest model when that makes it
  // cheaper than every earlier one. Only when the formula has no PB or
  // cardinality constraints.
  void polishLastModel(const char* costPrefix);
  std::unique_ptr<ModelPolisher> _polisher;  // made by init()
  vec<lbool> _polished;

  enum class Step { kFound, kNoModel, kOutOfBudget };
  // One correction-set step under `assumptions`; the stratified form grows
  // the satisfied set partition by partition, heaviest first.
  Step nextCorrectionSet(vec<Lit>& assumptions, bool stratified);
  // Soft clauses of partition p; all of them for p < 0 or without partitions.
  void initStratifiedUndefClauses(int p, vec<int>& undef);
  // One solver call under _assumptions that stops at conflict count `limit`.
  lbool solveUntil(int64_t limit);
  bool budgetExhausted() const;
};

}  // namespace pelorus
