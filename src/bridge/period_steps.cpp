// Test builds that stop after a fixed number of flips: the improvement block
// every 10,000 steps, and the run ended after 100,000 flips with the final
// report, so that two builds can be compared flip for flip.
#include "program.h"

const unsigned test_improvement_period = 10000;
const unsigned long long test_step_limit = 100000;
