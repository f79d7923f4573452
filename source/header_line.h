#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// Reads the document's header line (the source stands at offset 14) into the
// page setup, the printer bits and the layout name.
void ReadHeaderLine(ImportState& state, SourceStream& source);
