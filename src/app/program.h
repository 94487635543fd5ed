// What sets one program of the tree apart from the others, and the program
// run that main hands over to.
#pragma once

#include "run.h"

struct Program {
  const char* name;                        // the banner: "c this is <name> solver"
  RunAlgorithm algorithm;
  unsigned long long improvement_period;   // 0 in shipped programs (stall limit / 2)
  unsigned long long flip_limit;           // 0 in shipped programs; test builds stop after it
  unsigned workers_on_one_thread;          // of a hybrid; 0 in shipped programs (the tunable's default)
};

// Defined by program.cpp, built once per program.
extern const Program program;

// The whole program: options, guards, banner, reading, search, final
// report. Returns the exit status.
int run_program(const Program& program, int argc, char** argv);
