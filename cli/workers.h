// Converts the listed files on several threads and shows how far it got.
#pragma once

#include <vector>

#include "cli/batch.h"

// One outcome per job, in the jobs' order. The traces go to --trace in that
// order as soon as every earlier job is done.
std::vector<Outcome> RunJobs(const std::vector<Job>& jobs, const Options& options);
