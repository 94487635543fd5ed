// Command-line forms of named values (bool, int, double) with a range:
// parsing "-name", "-no-name" or "-name=value" into a caller's variable, and
// writing the help line of one value to standard error. Holds no state; the
// tables of names live with the structs whose members they describe.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace Kestrel {

// A value outside an option's range; the text is the error line.
class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IntRange {
  int begin;
  int end;
  constexpr IntRange(int b, int e) : begin(b), end(e) {}
};

struct DoubleRange {
  double begin;
  double end;
  bool begin_inclusive;
  bool end_inclusive;
  constexpr DoubleRange(double b, bool binc, double e, bool einc)
      : begin(b), end(e), begin_inclusive(binc), end_inclusive(einc) {}
};

// True when `arg` is the command-line form of the option `name` and `value` was
// stored. A value outside the range throws OptionError and stores nothing.
bool parseBoolOption(const char* name, const char* arg, bool& value);
bool parseIntOption(const char* name, const IntRange& range, const char* arg, int32_t& value);
bool parseDoubleOption(const char* name, const DoubleRange& range, const char* arg, double& value);

// The help line of an option showing `value` as its default; `verbose` adds the description.
void printBoolHelp(const char* name, const char* description, bool value, bool verbose);
void printIntHelp(const char* name, const char* description, const IntRange& range, int32_t value, bool verbose);
void printDoubleHelp(const char* name, const char* description, const DoubleRange& range, double value,
                     bool verbose);

}  // namespace Kestrel
