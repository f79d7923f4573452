// Finding the next byte of a buffer that needs attention, a vector or a word
// at a time; the text runs of the body are built from the same kernels.
// Where the processor has AVX2 the wide path runs, where it has SSE2 the
// vector path, otherwise the word path; all give the same answers, and tests
// can choose any of them, or the byte loop alone.
#pragma once

#include <cstddef>

enum class ScanPath {
    byteLoop,  // no scan runs ahead: every byte takes the converters' own loops
    word,      // a machine word at a time
    vector,    // sixteen bytes at a time (SSE2)
    wide,      // thirty-two bytes at a time (AVX2)
};

// The paths this processor (and its system) can take, the byte loop first;
// at most four, returns how many.
int AvailableScanPaths(ScanPath* paths);
// The path a conversion that asks for `path` takes: the best path there is
// below one that this processor lacks.
ScanPath AvailableScanPath(ScanPath path);

// Text bytes that go out as they are: printable ASCII except '&', '\', '{'
// and '}'.
constexpr bool IsPlainTextByte(unsigned c)
{
    return c >= 0x20 && c < 0x7F && c != '&' && c != '\\' && c != '{' && c != '}';
}

// The bytes after which an open control word needs a space: ASCII letters
// and digits.
constexpr bool IsAsciiLetterOrDigit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The scans below take the word path when the byte loop is chosen; their
// callers look at the conversion's path and do not call them then.

// Buffers handed to the scans below have this many bytes of room past the
// range given, which they may read and overwrite.
constexpr size_t scanPadding = 64;

// The number of plain text bytes at the start of bytes[0..count), which are
// copied to `out` on the way; `out` has room for count + scanPadding bytes,
// and those past the plain ones may be overwritten.
size_t CopyPlainText(ScanPath path, const char8_t* bytes, size_t count, char8_t* out);

// The index of the first line feed in bytes[0..count) that another line feed
// or a '#' follows, or count - 1 when there is none before the last byte
// (whose successor is not known); 0 for an empty range.
size_t FindLineFeedPair(ScanPath path, const char8_t* bytes, size_t count);
