#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// Converts the source from its current position to its end into RTF body text.
void ConvertStream(SourceStream& source, OutputStream& output, ImportState& state, LineFlags& flags);
