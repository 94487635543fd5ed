// drift-ls: the local search alone, with the SAT-based steps switched off.
#include "program.h"

const char* const program_name = "drift-ls";
const unsigned test_improvement_period = 0;
