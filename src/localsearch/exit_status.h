// The exit statuses of the programs: the verdict of the final report, an
// input the run cannot use (unreadable or malformed file, bad option, no
// memory for the local search), or an output it could not write.
#pragma once

constexpr int status_satisfiable = 10;
constexpr int status_unsatisfiable = 20;
constexpr int status_optimum = 30;
constexpr int status_unknown = 40;
constexpr int status_input_error = 255;
constexpr int status_output_error = 255;
