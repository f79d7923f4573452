// What the user is told of each file and at the end of a run, and the exit
// status.
#pragma once

#include <string>
#include <vector>

#include "cli/batch.h"

// The lines of one file's fate: the failure and warnings (and with
// --verbose what became of it) for standard error, the line of --dry-run
// for standard output.
void DescribeOutcome(const Job& job, const Outcome& outcome, const Options& options, std::string& errors,
                     std::string& listed);

// Writes the counts of the run; returns the exit status: 128 + the signal's
// number after an interruption (`interrupting`, 0 when none came).
int Report(const std::vector<Outcome>& outcomes, const Options& options, int interrupting);
