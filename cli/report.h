// What the user is told of each file and at the end of a run, and the exit
// status.
#pragma once

#include <cstddef>
#include <string>

#include "cli/batch.h"

// The lines of one file's fate: the failure and warnings (and with
// --verbose what became of it) for standard error, the line of --dry-run
// for standard output.
void DescribeOutcome(const Job& job, const Outcome& outcome, const Options& options, std::string& errors,
                     std::string& listed);

// How many files of a run came to each end, counted as they are told.
struct Tally {
    size_t converted = 0;
    size_t failed = 0;
    size_t notDocuments = 0;
    size_t notRegular = 0;
    size_t outsideRoot = 0;
    size_t upToDate = 0;
    size_t wouldConvert = 0;
    size_t notStarted = 0;
    size_t warnings = 0;
};

void Count(Tally& tally, const Outcome& outcome);

// Writes the counts of the run; returns the exit status: 128 + the signal's
// number after an interruption (`interrupting`, 0 when none came).
int Report(const Tally& counts, const Options& options, int interrupting);
