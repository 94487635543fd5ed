// drift-lin: the hybrid with the linear SAT-UNSAT search.
#include "program.h"

const char* const program_name = "drift-lin";
const unsigned test_improvement_period = 0;
