#pragma once

#include <cstdint>

#include "filter/state.h"
#include "filter/streams.h"

// Symbol fonts take the text's bytes as they stand: YA always, YD, YQ and YR
// only for a TYM printer.
inline bool IsSymbolFont(uint16_t fontNumber, int16_t versionFlags)
{
    if (fontNumber < 625 || fontNumber > 642)
        return false;
    if (fontNumber == 625)
        return true;
    bool tymPrinter = (versionFlags & noTymPrinter) == 0;
    return tymPrinter && (fontNumber == 628 || fontNumber == 641 || fontNumber == 642);
}

// Scans the whole source for font changes and writes the font table group
// with the face names of `section` in the fonts INI file at `iniPath`; the
// source is back at its first byte afterwards. With `lastStyleLine`, the same
// pass notes where the last line that may define a style begins (-1: none).
// The standard dialect gives each entry its character set, from the symbol
// fonts of `versionFlags`.
void WriteFontTable(ImportState& state, SourceStream& source, OutputStream& output, const char* section,
                    const char* iniPath, int64_t* lastStyleLine = nullptr, int16_t versionFlags = 0);
