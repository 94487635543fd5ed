// Parsing and help lines of named bool, int and double values.
#include "utils/Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Kestrel {

namespace {

// If `str` is "-" followed by `name` and "=", returns the text after it.
const char* matchValue(const char* name, const char* str) {
  if (str[0] != '-') return nullptr;
  const char* span = str + 1;
  size_t len = std::strlen(name);
  // strncmp stops at a terminating NUL, so a match proves that `str` holds at least `len`
  // characters after the dash and `span + len` stays inside it.
  if (std::strncmp(span, name, len) != 0) return nullptr;
  span += len;
  // Rejects a longer option that merely starts with `name`: for "var", "-var-decay=1" stops here
  // at the second '-'.
  if (*span != '=') return nullptr;
  return span + 1;
}

void printDescription(const char* description, bool verbose) {
  if (verbose) {
    std::fprintf(stderr, "\n        %s\n", description);
    std::fprintf(stderr, "\n");
  }
}

[[noreturn]] void rangeError(const char* name, const char* value_text, bool too_large) {
  throw OptionError(std::string("ERROR! value <") + value_text + "> is too " + (too_large ? "large" : "small") +
                    " for option \"" + name + "\".");
}

}  // namespace

bool parseBoolOption(const char* name, const char* str, bool& value) {
  if (str[0] != '-') return false;
  const char* span = str + 1;
  bool b = true;
  if (std::strncmp(span, "no-", 3) == 0) {
    b = false;
    span += 3;
  }
  // The whole remainder must equal `name`, so "-name=1" is not a bool form; `value` stays
  // untouched on a mismatch.
  if (std::strcmp(span, name) != 0) return false;
  value = b;
  return true;
}

void printBoolHelp(const char* name, const char* description, bool value, bool verbose) {
  std::fprintf(stderr, "  -%s, -no-%s", name, name);
  // Pads to 42 characters, where the int and double lines also put "(default" when their fields
  // fit. The cast keeps the subtraction signed: a 17-letter name gives -1 and no padding, where
  // size_t would wrap to a huge count.
  for (int i = 0; i < 33 - 2 * static_cast<int>(std::strlen(name)); i++) std::fprintf(stderr, " ");
  std::fprintf(stderr, "(default: %s)\n", value ? "on" : "off");
  printDescription(description, verbose);
}

bool parseIntOption(const char* name, const IntRange& range, const char* str, int32_t& value) {
  const char* text = matchValue(name, str);
  if (text == nullptr) return false;
  char* end;
  errno = 0;
  long parsed = std::strtol(text, &end, 10);
  // "-name=" and "-name=5x" both end here, returning false instead of throwing, so the caller may
  // still try the argument as something else.
  if (end == text || *end != '\0') return false;  // not a number: not this option's form
  int32_t tmp = static_cast<int32_t>(parsed);
  // Both ends are inclusive, and the store comes after both checks, so a throw leaves `value` as
  // it was.
  if (tmp > range.end) rangeError(name, text, true);
  if (tmp < range.begin) rangeError(name, text, false);
  value = tmp;
  return true;
}

void printIntHelp(const char* name, const char* description, const IntRange& range, int32_t value, bool verbose) {
  std::fprintf(stderr, "  -%-12s = %-8s [", name, "<int32>");
  // The extreme bounds print as four-letter words to fit the four-character column.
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
  printDescription(description, verbose);
}

bool parseDoubleOption(const char* name, const DoubleRange& range, const char* str, double& value) {
  const char* text = matchValue(name, str);
  if (text == nullptr) return false;
  char* end;
  double tmp = std::strtod(text, &end);
  if (end == text || *end != '\0') return false;
  // A bound itself passes only if inclusive: with range (0, 1], 1 is accepted while 0 is reported
  // as too small.
  if (tmp >= range.end && (!range.end_inclusive || tmp != range.end)) rangeError(name, text, true);
  if (tmp <= range.begin && (!range.begin_inclusive || tmp != range.begin)) rangeError(name, text, false);
  value = tmp;
  return true;
}

void printDoubleHelp(const char* name, const char* description, const DoubleRange& range, double value,
                     bool verbose) {
  // The bracket shape shows whether each bound is inclusive; bounds are rounded to two significant
  // digits.
  std::fprintf(stderr, "  -%-12s = %-8s %c%4.2g .. %4.2g%c (default: %g)\n", name, "<double>",
               range.begin_inclusive ? '[' : '(', range.begin, range.end, range.end_inclusive ? ']' : ')', value);
  printDescription(description, verbose);
}

}  // namespace Kestrel
