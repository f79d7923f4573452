#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// The page-number block of header and footer text; returns the current byte.
int ConvertPageNumber(int c, SourceStream& source, OutputStream& output, LineFlags& flags);
