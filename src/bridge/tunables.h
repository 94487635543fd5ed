// The bridge's tunables: the budgets of its SAT calls, the split of the run
// between the two searches and the learnt clauses handed to the next run. A
// plain struct of values, filled with the defaults of one table that holds
// each value's name, default, range and meaning.
#pragma once

#include <cstdint>
#include <string>

struct BridgeTunables {
  uint64_t first_conflicts;
  uint64_t conflict_growth;
  uint64_t max_conflicts;
  uint64_t max_propagations_per_call;
  uint64_t propagations_per_budget_conflict;
  uint64_t start_share;
  uint64_t min_share;
  uint64_t max_share;
  uint64_t work_per_propagation;
  uint64_t work_per_conflict;
  uint64_t kept_sixteenths;
  uint64_t min_work_per_conflict;
  uint64_t repair_conflicts;
  uint64_t repair_retry_conflicts;
  uint64_t improvement_conflicts;
  uint64_t max_implied_clauses;
  uint64_t max_implied_length;
  uint64_t max_implied_lbd;
  uint64_t first_worker_improves;
  uint64_t portfolio_workers;
  uint64_t portfolio_turn_work;
  uint64_t portfolio_min_share;
  uint64_t portfolio_kept_sixteenths;
  uint64_t portfolio_idle_sixteenths;

  // Every member at its table default.
  BridgeTunables();

  // Sets the tunable `name` to `value`. False, with the reason in `error`,
  // for an unknown name or a value that is no whole number within its range;
  // nothing changes then.
  bool set(const std::string& name, double value, std::string& error);
};

// One entry of the table.
struct BridgeTunableSpec {
  const char* name;
  uint64_t BridgeTunables::*member;
  uint64_t default_value;
  uint64_t min;
  uint64_t max;
  const char* meaning;
};

struct BridgeTunableTable {
  const BridgeTunableSpec* entries;
  int size;
  const BridgeTunableSpec* begin() const { return entries; }
  const BridgeTunableSpec* end() const { return entries + size; }
  const BridgeTunableSpec* find(const std::string& name) const;  // nullptr if none
};
BridgeTunableTable bridgeTunableTable();
