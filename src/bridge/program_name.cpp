// The program's name, given by the build of each program.
#include "program.h"

const char* const program_name = DRIFT_PROGRAM_NAME;
