// Converts the listed files on several threads and shows how far it got.
#pragma once

#include "cli/batch.h"
#include "cli/report.h"

// Lists the files of the run and converts them while the listing goes on;
// returns how many came to each end. The messages and the traces (to
// --trace) go out in the walk's order as soon as every earlier job is done.
Tally RunJobs(const Options& options);
