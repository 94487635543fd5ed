// The exit statuses of the programs: the verdict of the final report, an
// input the run cannot use (unreadable or malformed file, bad option), or an
// output it could not write. A run that memory ran out for reports as a
// stopped one: its best solution, or "s UNKNOWN" with status_unknown.
#pragma once

constexpr int status_satisfiable = 10;
constexpr int status_unsatisfiable = 20;
constexpr int status_optimum = 30;
constexpr int status_unknown = 40;
// The status line of a run that ends without a solution and without a
// proof (status_unknown).
inline constexpr char unknown_line[] = "s UNKNOWN\n";
constexpr int status_input_error = 255;
constexpr int status_output_error = 255;
