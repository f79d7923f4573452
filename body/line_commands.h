#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// The line-command block: handles the run of command lines that begins with
// the current byte `c` and returns the first byte after it.
int ConvertCommandLines(ImportState& state, int c, SourceStream& source, OutputStream& output);
