// The first exception that a user's callback raised during a solve: the
// solve is asked to stop and the exception goes on once the run has
// returned. The callbacks of a threaded solve run on the workers' threads,
// so any of them may set it; the first one is kept.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace drift {

class CallbackFailure {
 public:
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  void set(std::exception_ptr exception) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed()) return;
    exception_ = std::move(exception);
    failed_.store(true, std::memory_order_release);
  }
  void rethrow() const {
    if (failed()) std::rethrow_exception(exception_);
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> failed_{false};
  std::exception_ptr exception_;
};

}  // namespace drift
