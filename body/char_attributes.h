#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// Reads the font code after 0x01, sets the font and writes \f.
void WriteFontChange(SourceStream& source, OutputStream& output, ImportState& state);
// Handles one character-attribute control byte (0x01, 0x04, 0x06, 0x07, 0x08,
// 0x0B, 0x0F, 0x14, 0x15) with its parameter bytes.
void ConvertAttributeByte(int c, SourceStream& source, OutputStream& output, ImportState& state, LineFlags& flags);
