// The command line: options, operands, and which of the two forms is meant.
#pragma once

#include "cli/batch.h"

// Fills `options` from the command line; -1 to go on, otherwise the exit
// status (0 after --help or --version, 2 on wrong usage, with the message given).
int ParseArguments(int argc, char** argv, Options& options);
