// Test builds that stop after a fixed number of flips: the improvement block
// every 25,000 steps, and the run ended after 300,000 flips with the final
// report, so that two builds can be compared flip for flip.
#include "program.h"

const unsigned test_improvement_period = 25000;
const unsigned long long test_step_limit = 300000;
