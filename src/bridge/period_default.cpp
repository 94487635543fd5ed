// The improvement period of shipped programs: stall_limit / 2.
#include "program.h"

const unsigned test_improvement_period = 0;
const unsigned long long test_step_limit = 0;
