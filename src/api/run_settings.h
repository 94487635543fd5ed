// How the library's Options become the settings of a run, and how a run's
// verdict becomes a Status.
#pragma once

#include "drift/drift.h"
#include "incremental.h"
#include "run.h"

namespace drift {

// The limits, the seed, the algorithm and the stop request of `options`;
// the callbacks and the incremental fields are the Solver's to fill. Throws
// Error on a seed of 0, a time limit that is negative or not a number, a
// thread count out of range or a conflict budget with the local search
// alone; a limit of infinity (or of more than 10^9 seconds) is none.
// The tunables named "incremental.NAME" go to `incremental`.
RunSettings run_settings(const Options& options, IncrementalTuning& incremental);

// The status of a run's verdict (input_error and out_of_memory are not
// statuses; they map to unknown).
Status status_of(RunVerdict verdict);

}  // namespace drift
