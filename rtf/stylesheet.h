#pragma once

#include "filter/state.h"
#include "filter/streams.h"
#include "source/layout_file.h"

// Writes the stylesheet group from the document's own definitions
// (layout nullptr) or from a layout file, and fills the style table.
// The source is back at its first byte afterwards.
void WriteStylesheet(SourceStream& source, OutputStream& output, ImportState& state, const LayoutLocation* layout);
