// The programs' final report of a run: the statistics block, the last "o"
// line, the "v" line and the one "s" line, or the error lines of an input
// that could not be read; and the exit status that goes with it.
#pragma once

#include <cstdio>

#include "run.h"

// Prints the report of `outcome` (a run on the instance `path`) to
// standard output and returns the exit status. The answer lines (o, v and
// s) go to `answer_copy` as well, unless it is null.
int print_final_report(const Run& run, const RunOutcome& outcome, const char* path,
                       std::FILE* answer_copy = nullptr);
