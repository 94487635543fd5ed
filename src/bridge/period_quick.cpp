// Test builds: run the improvement block every 2000 steps, so that short
// test runs go through every SAT-based step many times.
#include "program.h"

const unsigned test_improvement_period = 2000;
const unsigned long long test_step_limit = 0;
