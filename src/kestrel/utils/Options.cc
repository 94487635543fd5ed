// Parsing and help lines of the option objects, and the global option list.
#include "utils/Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Kestrel {

// The list is created on the first call, so options defined as globals in different source files
// can register themselves whatever order they are initialized in.
vec<Option*>& Option::getOptionList() {
  static vec<Option*> options;
  return options;
}

// The list keeps this object's address, so an option has to stay in place for as long as the list
// is used.
Option::Option(const char* name_, const char* desc_, const char* cate_, const char* type_)
    : name(name_), description(desc_), category(cate_), type_name(type_) {
  getOptionList().push(this);
}

// Returns the text after "-name=", pointing into `str`, or null. For an option named gap, "-gap=5"
// yields "5", while "-gapper=5" fails because no '=' follows the name.
const char* Option::matchValue(const char* str) const {
  if (str[0] != '-') return nullptr;
  const char* span = str + 1;
  size_t len = std::strlen(name);
  if (std::strncmp(span, name, len) != 0) return nullptr;
  span += len;
  if (*span != '=') return nullptr;
  return span + 1;
}

void Option::printDescription(bool verbose) const {
  if (verbose) {
    std::fprintf(stderr, "\n        %s\n", description);
    std::fprintf(stderr, "\n");
  }
}

// Always throws; the parse methods rely on this to leave `value` unchanged after a range error.
void Option::rangeError(const char* value_text, bool too_large) const {
  throw OptionError(std::string("ERROR! value <") + value_text + "> is too " + (too_large ? "large" : "small") +
                    " for option \"" + name + "\".");
}

// Accepts exactly "-name" or "-no-name". The whole rest must equal the name, so "-name=1" is
// refused.
bool BoolOption::parse(const char* str) {
  if (str[0] != '-') return false;
  const char* span = str + 1;
  bool b = true;
  if (std::strncmp(span, "no-", 3) == 0) {
    b = false;
    span += 3;
  }
  if (std::strcmp(span, name) != 0) return false;
  value = b;
  return true;
}

void BoolOption::help(bool verbose) {
  std::fprintf(stderr, "  -%s, -no-%s", name, name);
  // Pads to column 42: the text before takes 9 characters plus twice the name. Names longer than
  // 16 characters get no padding.
  for (int i = 0; i < 33 - 2 * static_cast<int>(std::strlen(name)); i++) std::fprintf(stderr, " ");
  std::fprintf(stderr, "(default: %s)\n", value ? "on" : "off");
  printDescription(verbose);
}

bool IntOption::parse(const char* str) {
  const char* text = matchValue(str);
  if (text == nullptr) return false;
  char* end;
  errno = 0;
  long parsed = std::strtol(text, &end, 10);
  // The first test catches text without digits, the second anything left after the number, as in
  // "12x".
  if (end == text || *end != '\0') return false;  // not a number: not this option's form
  int32_t tmp = static_cast<int32_t>(parsed);
  // Both ends of the range are allowed values.
  if (tmp > range.end) rangeError(text, true);
  if (tmp < range.begin) rangeError(text, false);
  value = tmp;
  return true;
}

void IntOption::help(bool verbose) {
  std::fprintf(stderr, "  -%-12s = %-8s [", name, type_name);
  // The extreme 32-bit values stand for no bound and are shown as words.
  if (range.begin == INT32_MIN)
    std::fprintf(stderr, "imin");
  else
    std::fprintf(stderr, "%4d", range.begin);
  std::fprintf(stderr, " .. ");
  if (range.end == INT32_MAX)
    std::fprintf(stderr, "imax");
  else
    std::fprintf(stderr, "%4d", range.end);
  std::fprintf(stderr, "] (default: %d)\n", value);
  printDescription(verbose);
}

bool DoubleOption::parse(const char* str) {
  const char* text = matchValue(str);
  if (text == nullptr) return false;
  char* end;
  double tmp = std::strtod(text, &end);
  if (end == text || *end != '\0') return false;
  // A bound itself passes only if marked inclusive: with the range (0, 1], the value 1 is accepted
  // and 0 is reported as too small.
  if (tmp >= range.end && (!range.end_inclusive || tmp != range.end)) rangeError(text, true);
  if (tmp <= range.begin && (!range.begin_inclusive || tmp != range.begin)) rangeError(text, false);
  value = tmp;
  return true;
}

void DoubleOption::help(bool verbose) {
  // Square brackets mark inclusive bounds and round ones exclusive, matching the tests in parse.
  std::fprintf(stderr, "  -%-12s = %-8s %c%4.2g .. %4.2g%c (default: %g)\n", name, type_name,
               range.begin_inclusive ? '[' : '(', range.begin, range.end, range.end_inclusive ? ']' : ')', value);
  printDescription(verbose);
}

}  // namespace Kestrel
