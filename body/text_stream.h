#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// Converts the source from its current position to its end into RTF body text.
void ConvertStream(ImportState& state, SourceStream& source, OutputStream& output);

// Writes text of the document (DOS code page) as the standard dialect writes
// text: bytes above 0x7F converted as in the current font, control bytes and
// DEL as escapes of their own value, backslash and braces escaped.
void WriteDosText(OutputStream& output, const char* text, size_t length, const FormatState& format);
