// The range check of a tunable set by name and its messages.
#include "tunable_check.h"

#include <cmath>

namespace drift {

namespace {

// Whole values print without decimals and others with the six of std::to_string: 3.0 gives "3",
// 0.5 gives "0.500000".
std::string number_text(double x) {
  return x == std::floor(x) ? std::to_string(static_cast<long long>(x)) : std::to_string(x);
}

}  // namespace

bool whole_tunable_fits(const std::string& name, double value, long long min, unsigned long long max,
                        std::string& error) {
  // Both ends are included. 2.5 passes a range of 0 to 10 but differs from its floor, 2, so it is
  // refused; NaN fails every comparison.
  if (value >= static_cast<double>(min) && value <= static_cast<double>(max) && value == std::floor(value))
    return true;
  error = "tunable \"" + name + "\" takes a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  return false;
}

bool real_tunable_fits(const std::string& name, double value, double min, double max, std::string& error) {
  if (value >= min && value <= max) return true;
  error = "tunable \"" + name + "\" takes a number from " + number_text(min) + " to " + number_text(max);
  return false;
}

// The constant false lets a caller return this call's result directly as its own failure.
bool unknown_tunable(const std::string& name, std::string& error) {
  error = "unknown tunable \"" + name + "\"";
  return false;
}

}  // namespace drift
