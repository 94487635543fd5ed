// The SAT-based side of a run as the local search's driver sees it: the
// points where the driver hands the run over to it. The run that owns both
// gives the driver one (Rambler::attach_sat_side); without one the local
// search runs alone. The driver calls it between flips only, every improvement
// period and when a complete step is due, never per flip.
#pragma once

#include <cstdint>
#include <vector>

class SatSide {
 public:
  virtual ~SatSide() = default;

  // Sets the SAT side up over the instance read, once the local search's own
  // arrays are made (it takes what memory is left) and before the first try.
  virtual void start() = 0;

  // Every improvement period: a first solution, the repair of an infeasible
  // assignment, or an improvement next to the current one. A model it
  // settles on is left in `working` (element 0 unused) and, when it is a new
  // best, taken over by the local search.
  virtual void improvement_step(std::vector<int>& working) = 0;

  // One step of the complete search, when the local search's work reaches
  // the point the SAT side sets (Rambler::set_complete_search_due; at its
  // maximum without one).
  virtual void complete_step(std::vector<int>& working) = 0;

  // After a stop request: when the stop came during one of its steps, the
  // model it was working from becomes the run's best if it is cheaper.
  virtual void recover_after_stop() = 0;

  // Its conflicts so far, and the lower bound of the cost that its proofs
  // have reached (in the local search's internal weights; 0: none).
  virtual uint64_t conflicts() const = 0;
  // Its work so far in the local search's flip_work units (propagations and
  // conflicts weighed), which never decreases.
  virtual uint64_t work() const = 0;
  virtual long long lower_bound() const = 0;
};
