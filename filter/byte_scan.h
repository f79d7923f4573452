// Finding the next byte of a buffer that needs attention, a vector or a word
// at a time. Where the processor has AVX2 the wide path runs, where it has
// SSE2 the vector path, otherwise the word path; all give the same answers,
// and tests can choose any of them, or the byte loop alone.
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
// The path the scans take now.
ScanPath CurrentScanPath();
// Makes the scans take `path` (the best path there is below one that this
// processor lacks); returns the path taken before.
ScanPath SelectScanPath(ScanPath path);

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
// callers look at CurrentScanPath() and do not call them then.

// Buffers handed to the scans below have this many bytes of room past the
// range given, which they may read and overwrite.
constexpr size_t scanPadding = 64;

// The number of plain text bytes at the start of bytes[0..count), which are
// copied to `out` on the way; `out` has room for count + scanPadding bytes,
// and those past the plain ones may be overwritten.
size_t CopyPlainText(const char8_t* bytes, size_t count, char8_t* out);

// Converts text the way a run of ordinary characters goes out: plain bytes
// as they are, and every byte above 0x7F but 0x8D and 0xFF as its four-byte
// escape, escapes[byte - 0x80]; stops at the first other byte and returns the
// number of bytes taken. `out` has room for four bytes per byte and the
// padding; `written` gets the number of bytes written there.
// With a `lineStop` of 0 or more, a soft line end (0x8D 0x0A) after a byte
// taken in the same call joins the lines with a space (none after a space)
// when the byte after it is in the range and neither `lineStop` nor '#'.
size_t ConvertTextBytes(const char8_t* bytes, size_t count, char8_t* out, size_t& written,
                        const char (*escapes)[4], int lineStop = -1);

constexpr size_t paragraphEndRoom = 32;

// A text scan that also converts the control bytes of a run of text itself,
// carrying what a run needs to know from one call to the next.
struct TextScan {
    const char (*escapes)[4] = nullptr;
    int lineStop = -1;
    // Tabs as "\tab", backslashes and braces with a backslash before them.
    bool controlBytes = false;
    // With these bytes (paragraphEndRoom of them readable), the DOS line end
    // (CR and the byte after it) too, when the byte after them is in the
    // range and neither `lineStop` nor '#'.
    const char* paragraphEnd = nullptr;
    size_t paragraphEndLength = 0;
    // Carried: the last thing written was a control word, which the next
    // letter, digit or space is set apart from by a space; the last text byte
    // taken was a space (control bytes leave it as it was).
    bool controlWordOpen = false;
    bool lastWasSpace = false;
    // Of the last call: the bytes written; a paragraph end was written; the
    // last bytes taken were one.
    size_t written = 0;
    bool paragraphEnded = false;
    bool endsWithParagraph = false;
};

// ConvertTextBytes with the control bytes that `scan` allows; stops at the
// first byte that it does not convert, and at a soft line end right after a
// control byte. `out` has room for twelve bytes per byte and the padding,
// which is more than paragraphEndRoom.
size_t ConvertText(const char8_t* bytes, size_t count, char8_t* out, TextScan& scan);

// The index of the first line feed in bytes[0..count) that another line feed
// or a '#' follows, or count - 1 when there is none before the last byte
// (whose successor is not known); 0 for an empty range.
size_t FindLineFeedPair(const char8_t* bytes, size_t count);
