#pragma once

#include "filter/streams.h"

// Scans the whole source for font changes and writes the font table group
// with the face names of `section` in the fonts INI file at `iniPath`; the
// source is back at its first byte afterwards. With `lastStyleLine`, the same
// pass notes where the last line that may define a style begins (-1: none).
void WriteFontTable(SourceStream& source, OutputStream& output, const char* section, const char* iniPath,
                    int64_t* lastStyleLine = nullptr);
