// The range check of a tunable set by name and its messages, shared by every
// table of tunables (local search, bridge, MaxSAT layer, library).
#pragma once

#include <string>

namespace drift {

// Whether `value` is a whole number from `min` to `max`; otherwise the
// reason goes to `error`.
bool whole_tunable_fits(const std::string& name, double value, long long min, unsigned long long max,
                        std::string& error);

// Whether `value` is a number from `min` to `max`; otherwise the reason goes
// to `error`.
bool real_tunable_fits(const std::string& name, double value, double min, double max, std::string& error);

// Puts the message of a name that no table knows into `error`; false.
bool unknown_tunable(const std::string& name, std::string& error);

}  // namespace drift
