// Named option objects (bool, int, double) with a category, a description
// and a range. Each registers itself in one global list at construction;
// parse() reads its command-line form "-name", "-no-name" or "-name=value",
// help() writes its help line to standard error.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "mtl/Vec.h"

namespace Kestrel {

// A value outside an option's range; the text is the error line.
class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Option {
 public:
  const char* name;
  const char* description;
  const char* category;
  const char* type_name;

  // Every option constructed so far, in construction order.
  static vec<Option*>& getOptionList();

  Option(const char* name_, const char* desc_, const char* cate_, const char* type_);
  Option(const Option&) = delete;
  Option& operator=(const Option&) = delete;
  virtual ~Option() {}

  // True when `str` is this option's command-line form and the value was stored.
  // A value outside the range throws OptionError and stores nothing.
  virtual bool parse(const char* str) = 0;
  virtual void help(bool verbose = false) = 0;

 protected:
  // If `str` starts with "-" followed by the name and "=", returns the text after it.
  const char* matchValue(const char* str) const;
  void printDescription(bool verbose) const;
  [[noreturn]] void rangeError(const char* value_text, bool too_large) const;
};

struct IntRange {
  int begin;
  int end;
  IntRange(int b, int e) : begin(b), end(e) {}
};

struct DoubleRange {
  double begin;
  double end;
  bool begin_inclusive;
  bool end_inclusive;
  DoubleRange(double b, bool binc, double e, bool einc) : begin(b), end(e), begin_inclusive(binc), end_inclusive(einc) {}
};

class BoolOption : public Option {
  bool value;

 public:
  BoolOption(const char* c, const char* n, const char* d, bool v) : Option(n, d, c, "<bool>"), value(v) {}

  operator bool() const { return value; }
  operator bool&() { return value; }
  BoolOption& operator=(bool b) {
    value = b;
    return *this;
  }

  bool parse(const char* str) override;
  void help(bool verbose = false) override;
};

class IntOption : public Option {
 protected:
  IntRange range;
  int32_t value;

 public:
  IntOption(const char* c, const char* n, const char* d, int32_t def = 0, IntRange r = IntRange(INT32_MIN, INT32_MAX))
      : Option(n, d, c, "<int32>"), range(r), value(def) {}

  operator int32_t() const { return value; }
  operator int32_t&() { return value; }
  IntOption& operator=(int32_t x) {
    value = x;
    return *this;
  }

  bool parse(const char* str) override;
  void help(bool verbose = false) override;
};

class DoubleOption : public Option {
 protected:
  DoubleRange range;
  double value;

 public:
  DoubleOption(const char* c, const char* n, const char* d, double def = double(),
               DoubleRange r = DoubleRange(-HUGE_VAL, false, HUGE_VAL, false))
      : Option(n, d, c, "<double>"), range(r), value(def) {}

  operator double() const { return value; }
  operator double&() { return value; }
  DoubleOption& operator=(double x) {
    value = x;
    return *this;
  }

  bool parse(const char* str) override;
  void help(bool verbose = false) override;
};

}  // namespace Kestrel
