// One program of the tree, as its build defines it.
#include "program.h"

const Program program = {DRIFT_PROGRAM_NAME, RunAlgorithm::DRIFT_ALGORITHM, DRIFT_IMPROVEMENT_PERIOD,
                         DRIFT_FLIP_LIMIT, DRIFT_ONE_THREAD_WORKERS};
