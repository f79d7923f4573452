#pragma once

#include "filter/state.h"
#include "filter/streams.h"

constexpr int styleNameSize = 34;  // 33 bytes and a terminator

// Parses a ruler definition from the source into `format`; a quoted style
// name goes into `name` (styleNameSize bytes). The trace shows what it read.
void ReadRuler(ImportState& state, SourceStream& source, ParaFormat& format, char* name);
