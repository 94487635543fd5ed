// What one solve of a Solver leaves to the later ones, and when it still
// holds. Hard clauses are only ever added, so
//  - a proof that no assignment satisfies the hard clauses under the
//    assumptions A holds for every later solve whose assumptions include A;
//  - a proved optimum (or a lower bound a solve was given) under A is a lower
//    bound of every later solve whose assumptions include A as long as no
//    soft weight was lowered since: added hard clauses and assumptions only
//    remove assignments, and added soft clauses and raised weights only add
//    to the cost of each assignment;
//  - clauses the SAT side learnt from the hard clauses under A (the
//    assumptions are hard unit clauses of that run) are implied in every
//    later solve whose assumptions include A;
//  - a known assignment that satisfies every hard clause and assumption of
//    the next solve is its start, and when it costs no more than a lower
//    bound that holds there, it is optimal there: that solve is answered
//    without a run. The proofs of several
//    solves are kept, so that assumptions that come back find theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "clause_store.h"
#include "drift/drift.h"

namespace drift {

// What carries over, filled with the defaults of a table (incremental.cpp)
// that holds each one's name, default and range.
struct IncrementalTuning {
  // Proofs kept (optima and refutations, each with its assumptions and,
  // for an optimum, its model); the oldest go first.
  std::size_t max_proofs;
  // Known models checked against every hard clause in the plan of a solve
  // (those that satisfy its assumptions, newest first).
  std::size_t max_models_checked;
  // Implied clauses carried to the next runs, counted in literals over all
  // the groups kept; the oldest groups go first.
  std::size_t max_implied_literals;
  // Groups of implied clauses (one per solve, each with its assumptions).
  std::size_t max_implied_groups;

  // Every member at its table default.
  IncrementalTuning();

  // Sets the setting `name` (as "incremental.NAME") to `value`. False, with
  // the reason in `error`, for an unknown name or a value that is no whole
  // number within its range; nothing changes then.
  bool set(const std::string& name, double value, std::string& error);
};

// What a solve starts from.
struct SolvePlan {
  // Answered without a run: the status and, for an optimum, the cost and model.
  bool answered = false;
  Status status = Status::unknown;
  int64_t cost = -1;
  std::vector<char> model;

  // For the run: a start assignment (empty: none), a lower bound of the cost
  // (0: none) and clauses the hard clauses and assumptions imply.
  std::vector<char> start;
  long long lower_bound = 0;
  std::vector<std::vector<int>> implied;
};

class Carryover {
 public:
  // A soft weight went down: lower bounds proved before no longer hold.
  void weight_lowered();

  // The limits of the next plans and records (the defaults until set).
  void set_tuning(const IncrementalTuning& tuning) { tuning_ = tuning; }

  // The plan of a solve of `clauses` under `assumptions` (sorted, no repeats).
  SolvePlan plan(const ClauseStore& clauses, const std::vector<int>& assumptions) const;

  // Records what that solve ended with; `implied` are the clauses its run
  // learnt from the hard clauses and assumptions (none for an answer
  // without a run).
  void record(const std::vector<int>& assumptions, const SolvePlan& plan, Status status, int64_t cost,
              const std::vector<char>& model, std::vector<std::vector<int>> implied);

 private:
  struct Proof {
    bool refutation = false;       // else an optimum
    std::vector<int> assumptions;  // sorted: it holds under every superset
    long long cost = 0;            // of an optimum: a lower bound there
    std::vector<char> model;       // of an optimum
  };
  struct ImpliedGroup {
    std::vector<int> assumptions;  // sorted
    std::vector<std::vector<int>> clauses;
    std::size_t literals = 0;
  };
  static bool holds_under(const std::vector<int>& proved_under, const std::vector<int>& assumptions);

  std::vector<Proof> proofs_;          // oldest first
  std::vector<char> model_;            // the best assignment of the latest solve that had one
  std::vector<ImpliedGroup> implied_;  // oldest first
  IncrementalTuning tuning_;
};

}  // namespace drift
