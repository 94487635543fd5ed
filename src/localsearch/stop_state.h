// The stop state of a run: a request from any thread (an atomic flag), the
// flag of a signal handler, a callback of the caller and a wall-clock
// deadline. The run's code asks requested() where a test must be cheap and
// poll() where the caller's callback and the clock may be consulted; once
// either has seen a stop, every later test sees it too.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>

// The longest span of the run's clock, in seconds (about 30 years): a time
// limit or a period beyond it is taken as this long, so that every deadline
// stays within the clock's range.
inline constexpr double max_time_limit = 1e9;

class StopState {
 public:
  using Clock = std::chrono::steady_clock;

  // The callback and the clock are looked at on every this many poll()s.
  static constexpr int kPollsPerLook = 128;

  void request() { requested_.store(true, std::memory_order_relaxed); }

  bool requested() const {
    return requested_.load(std::memory_order_relaxed) || (signal_ != nullptr && *signal_ != 0);
  }

  bool poll() {
    if (requested()) return true;
    if (--countdown_ > 0) return false;
    countdown_ = kPollsPerLook;
    if ((has_deadline_ && Clock::now() >= deadline_) || (callback_ && callback_())) {
      request();
      return true;
    }
    return false;
  }

  // For Kestrel::Solver::setTerminate: `state` is a StopState.
  static int terminate(void* state) { return static_cast<StopState*>(state)->poll() ? 1 : 0; }

  // The flag of a signal handler and the signals whose handler sets it (a
  // wait for input waits with them unblocked).
  void set_signal(const volatile std::sig_atomic_t* flag, const sigset_t& signals) {
    signal_ = flag;
    signal_set_ = signals;
  }
  void set_callback(std::function<bool()> callback) { callback_ = std::move(callback); }
  void set_deadline(Clock::time_point when) {
    deadline_ = when;
    has_deadline_ = true;
  }
  const volatile std::sig_atomic_t* signal() const { return signal_; }
  const sigset_t& signal_set() const { return signal_set_; }

 private:
  std::atomic<bool> requested_{false};
  const volatile std::sig_atomic_t* signal_ = nullptr;
  sigset_t signal_set_{};
  std::function<bool()> callback_;
  bool has_deadline_ = false;
  Clock::time_point deadline_{};
  int countdown_ = kPollsPerLook;
};
