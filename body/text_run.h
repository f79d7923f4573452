// A run of text converted in one go: plain bytes copied by the kernels, the
// bytes above 0x7F as their escapes, and the line ends, tabs, backslashes and
// braces that a run takes itself. The byte loop of the text stream writes the
// same bytes through the same rules, one byte at a time.
#pragma once

#include <cstddef>

#include "filter/byte_scan.h"

// A line end inside a run goes on in it when the first byte of the next
// line, bytes[n + 2], is in the range and cannot begin a command: it is
// neither `lineStop` (the command character; -1 while a header or footer
// capture waits for the line end, which then goes on in no run) nor '#'.
inline bool LineEndGoesOn(const char8_t* bytes, size_t n, size_t count, int lineStop)
{
    if (lineStop < 0 || n + 2 >= count)
        return false;
    unsigned next = bytes[n + 2];
    return static_cast<int>(next) != lineStop && next != '#';
}

// The soft line end 0x8D 0x0A joins its lines with one space, none after a
// space; an open control word gets its own space first. Writes the spaces at
// `o` and returns the end.
inline char8_t* JoinSoftLineEnd(char8_t* o, bool controlWordOpen, bool afterSpace)
{
    if (controlWordOpen)
        *o++ = ' ';
    if (!afterSpace)
        *o++ = ' ';
    return o;
}

// The bytes a paragraph end of a run may take in the output, all of which
// the scan copies at once.
constexpr size_t paragraphEndRoom = 32;

// Converts text the way a run of ordinary characters goes out: plain bytes
// as they are, and every byte above 0x7F but 0x8D and 0xFF as its four-byte
// escape, escapes[byte - 0x80]; stops at the first other byte and returns the
// number of bytes taken. `out` has room for four bytes per byte and the
// padding; `written` gets the number of bytes written there.
// With a `lineStop` of 0 or more, a soft line end (0x8D 0x0A) after a byte
// taken in the same call joins the lines where LineEndGoesOn lets it.
size_t ConvertTextBytes(ScanPath path, const char8_t* bytes, size_t count, char8_t* out, size_t& written,
                        const char (*escapes)[4], int lineStop = -1);

// A text scan that also converts the control bytes of a run of text itself,
// carrying what a run needs to know from one call to the next.
struct TextScan {
    const char (*escapes)[4] = nullptr;
    int lineStop = -1;
    // The scan path the conversion takes (never the byte loop here).
    ScanPath path = ScanPath::word;
    // Tabs as "\tab", backslashes and braces with a backslash before them.
    bool controlBytes = false;
    // With these bytes (paragraphEndRoom of them readable), the DOS line end
    // (CR and the byte after it) too, where LineEndGoesOn lets it.
    const char* paragraphEnd = nullptr;
    size_t paragraphEndLength = 0;
    // With `takeOther`, a byte that the scan does not convert itself is
    // offered to it first: it takes the byte at bytes[at] with what belongs
    // to it, writes their text at `o` and moves `o` past it, sets
    // controlWordOpen as that text leaves it, and returns the index after
    // them; or it returns `at` for a byte that ends the scan. The scan then
    // goes on as after a control byte.
    size_t (*takeOther)(void* context, size_t at, char8_t*& o) = nullptr;
    void* otherContext = nullptr;
    // Carried: the last thing written was a control word, which the next
    // letter, digit or space is set apart from by a space; the last text byte
    // taken was a space (control bytes leave it as it was).
    bool controlWordOpen = false;
    bool lastWasSpace = false;
    // Of the last call: the bytes written; where they end (which is where
    // `takeOther` left the output); the paragraph ends written; the last
    // bytes taken were one.
    size_t written = 0;
    char8_t* end = nullptr;
    size_t paragraphEnds = 0;
    bool endsWithParagraph = false;
};

// ConvertTextBytes with the control bytes that `scan` allows; stops at the
// first byte that it does not convert, and at a soft line end right after a
// control byte. `out` has room for twelve bytes per byte and the padding,
// which is more than paragraphEndRoom.
size_t ConvertText(const char8_t* bytes, size_t count, char8_t* out, TextScan& scan);
