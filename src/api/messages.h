// The texts of the library's errors (drift::Error and the lines the
// incremental C interface prints), each written once.
#pragma once

namespace drift::message {

inline constexpr char zero_literal[] = "literal 0 in a clause (a clause is a list of non-zero literals)";
inline constexpr char smallest_literal[] = "literal -2147483648 (INT32_MIN) has no variable";
inline constexpr char variable_range[] = "variable %lld out of range 1..%lld";
// outcome_of passes a clause on as hard when its stored weight is 0, so a soft clause of weight 0
// would turn hard.
inline constexpr char zero_weight[] = "soft clause of weight 0 (weights are 1..2^63-1)";
inline constexpr char weight_range[] = "weight %llu out of range 1..2^63-1";
inline constexpr char weight_sum[] = "soft weights would sum to more than 2^63-1";
inline constexpr char unknown_soft[] = "no soft clause number %lld (there are %lld)";
inline constexpr char zero_seed[] = "seed 0 (seeds are 1..4294967295)";
// run_settings tests !(time_limit >= 0), so NaN gets this text as well as negative values.
inline constexpr char bad_time_limit[] = "time limit is not a non-negative number of seconds";
inline constexpr char thread_count[] = "thread count %d out of range 1..%d";
inline constexpr char conflict_budget_alone[] =
    "conflict budget with the local search alone, which has no SAT side to spend it (give a flip budget or a time "
    "limit)";
inline constexpr char zero_assumption[] = "assumption of literal 0";
inline constexpr char open_failed[] = "%s: %s";
// Takes the largest variable, the limit and the literal count, in that order: with 100, 50 and 10,
// 90 variables exceed the limit of 50.
inline constexpr char unused_variables[] =
    "variable %lld leaves more than %llu variables unused (%llu literals; Options::max_unused_variables)";

// The incremental C interface.
inline constexpr char ipamir_line_start[] = "drift ipamir: ";
// ipamir_solve keeps the open clause, so later solves are refused too until its 0 arrives.
inline constexpr char clause_not_ended[] = "hard clause not ended by 0 before ipamir_solve";
inline constexpr char soft_literal_zero[] = "ipamir_add_soft_lit with literal 0";
inline constexpr char soft_literal_smallest[] = "ipamir_add_soft_lit with literal INT32_MIN";
inline constexpr char assume_zero[] = "ipamir_assume with literal 0";
inline constexpr char assume_smallest[] = "ipamir_assume with literal INT32_MIN";
inline constexpr char hard_smallest[] = "ipamir_add_hard with literal INT32_MIN: the clause is left out, up to its 0";
inline constexpr char no_memory[] = "out of memory";

}  // namespace drift::message

#include <cstdarg>
#include <cstdio>

#include "drift/drift.h"

namespace drift {

// Throws Error with the message `format` filled in as printf fills it.
[[noreturn]] inline void throw_error(const char* format, ...) {
  // Longer messages are cut to 511 characters plus the null; a very long path in open_failed can
  // push out the reason after it.
  char text[512];
  va_list args;
  va_start(args, format);
  // The format alone decides how arguments are read, so callers cast to the exact type, as
  // Solver::solve does for %lld and %llu.
  std::vsnprintf(text, sizeof text, format, args);
  // Must precede the throw, which leaves the function.
  va_end(args);
  throw Error(text);
}

}  // namespace drift
