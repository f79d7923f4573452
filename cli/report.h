// What the user is told at the end of a run, and the exit status.
#pragma once

#include <vector>

#include "cli/batch.h"

// Writes the failures, warnings and (with --verbose) every file's fate in
// document order, then the counts; returns the exit status.
int Report(const std::vector<Job>& jobs, const std::vector<Outcome>& outcomes, const Options& options);
