// The best solution that the workers of a threaded run share, as the local
// search of one worker sees it: it offers each new best of its own and, at
// the start of each try, takes the run's when that is cheaper.
#pragma once

class BestExchange {
 public:
  virtual ~BestExchange() = default;

  // A new best of worker `worker`, found by `by`: `cost` in the instance's
  // weights, values[v] for v = 1..nvars. It becomes the run's best when it
  // is cheaper.
  virtual void offer(long long cost, const char* values, int nvars, int worker, const char* by) = 0;

  // Copies the run's best into `values` (nvars + 1 entries, index 0 unused)
  // when it is newer than version `seen` and cheaper than `than`; returns
  // whether it did and sets `seen` and `cost`.
  virtual bool take(unsigned long long& seen, long long than, long long& cost, char* values, int nvars) = 0;
};
