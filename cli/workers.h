// Converts the listed files on several threads and shows how far it got.
#pragma once

#include <vector>

#include "cli/batch.h"

// Lists the files of the run and converts them while the listing goes on;
// one outcome per job, in the walk's order. The messages and the traces (to
// --trace) go out in that order as soon as every earlier job is done.
std::vector<Outcome> RunJobs(const Options& options);
