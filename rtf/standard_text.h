// Text as the standard dialect writes it: nothing but printable ASCII stands
// raw in the RTF, so that every reader takes the file whatever code page it
// guesses.
#pragma once

#include <cstddef>
#include <string>

#include "filter/streams.h"

// Writes ANSI (Windows code page 1252) bytes: backslash and braces with a
// backslash before them, control bytes and bytes above 0x7E as "\'xx".
void WriteAnsiText(OutputStream& output, const char* text, size_t length);
void WriteAnsiText(OutputStream& output, const char* text);

// Writes UTF-8 text: characters of code page 1252 as WriteAnsiText writes
// them, any other as "\uN?" (N signed 16-bit, '?' for readers without
// Unicode). A byte that is no part of a UTF-8 sequence stands for itself.
void WriteUtf8Text(OutputStream& output, const std::string& text);

// Font sizes the readers take: 1 to 1,638 pt, in half-points.
constexpr long smallestFontSize = 2;
constexpr long largestFontSize = 3276;

// The half-points clamped to what readers take; `clamped` tells whether the
// size changed.
long ReaderFontSize(long halfPoints, bool& clamped);
