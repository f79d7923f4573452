#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// The field-variable block after an '&'; returns the byte to dispatch.
int ConvertFieldVariable(ImportState& state, int c, SourceStream& source, OutputStream& output);
