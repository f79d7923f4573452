// Finding the next byte of a buffer that needs attention, a vector or a word
// at a time. Where the processor has SSE2 the vector path runs, otherwise the
// word path; both give the same answers, and tests can choose either.
#pragma once

#include <cstddef>

enum class ScanPath { word, vector };

// True when this processor can take the vector path.
bool VectorPathAvailable();
// The path the scans take now.
ScanPath CurrentScanPath();
// Makes the scans take `path` (the word path when no vector unit is there);
// returns the path taken before.
ScanPath SelectScanPath(ScanPath path);

// Text bytes that go out as they are: printable ASCII except '&', '\', '{'
// and '}'.
constexpr bool IsPlainTextByte(unsigned c)
{
    return c >= 0x20 && c < 0x7F && c != '&' && c != '\\' && c != '{' && c != '}';
}

// The number of plain text bytes at the start of bytes[0..count).
size_t PlainTextLength(const char8_t* bytes, size_t count);
