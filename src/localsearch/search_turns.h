// The search of a run after the instance is read (set-up, tries, steps) as
// an object that runs in turns: each turn goes on for a budget of work and
// stops at a point between two flips, and the next goes on exactly where
// it stopped, so that several searches can take turns on one thread. An
// unbounded turn is the whole search.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rambler.h"

class Decimation;

class LocalSearchTurns {
 public:
  // The search of `r`, which must have read its instance; `working` is the
  // run's scratch assignment, kept between turns.
  LocalSearchTurns(Rambler& r, std::vector<int>& working);
  ~LocalSearchTurns();
  LocalSearchTurns(const LocalSearchTurns&) = delete;
  LocalSearchTurns& operator=(const LocalSearchTurns&) = delete;

  // Runs until the search ends or until `budget` more work (work()) is
  // done; 0 is no bound. True when the search has ended (end() says how).
  // Throws std::bad_alloc when the local search's own memory runs out;
  // the search has ended then.
  bool run(uint64_t budget);
  bool ended() const { return ended_; }
  RunEnd end() const { return end_; }

  // The work of the search so far: flip_work and the SAT side's work.
  uint64_t work() const;

 private:
  enum class Phase { set_up, try_start, in_try };
  bool advance(uint64_t budget);
  bool set_up();
  bool start_try();
  bool stopped();
  bool finish(RunEnd end);

  Rambler& r_;
  std::vector<int>& working_;
  std::unique_ptr<Decimation> decimation_;
  Phase phase_ = Phase::set_up;
  bool ended_ = false;
  RunEnd end_ = RunEnd::stopped;
  bool started_ = false;  // the first try starts from the given assignment
  unsigned long long period_ = 0;  // steps between two improvement blocks
  int since_improve_ = 1;
};
