// drift-cor: the hybrid with correction-set enumeration.
#include "program.h"

const char* const program_name = "drift-cor";
const unsigned test_improvement_period = 0;
