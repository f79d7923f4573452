#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// The bytes that switch a character attribute, each converted by
// ConvertAttributeByte with the parameter bytes after it.
constexpr bool IsAttributeByte(unsigned c)
{
    return c == 0x01 || c == 0x04 || c == 0x06 || c == 0x07 || c == 0x08 || c == 0x0B || c == 0x0F || c == 0x14 ||
           c == 0x15;
}

// Reads the font code after 0x01, sets the font and writes \f.
void WriteFontChange(ImportState& state, SourceStream& source, OutputStream& output);
// Handles one character-attribute control byte with its parameter bytes.
void ConvertAttributeByte(ImportState& state, int c, SourceStream& source, OutputStream& output);
