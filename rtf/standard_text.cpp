/*
 * Turns ANSI or UTF-8 text into RTF made of printable ASCII, and clamps font sizes. ANSI text goes
 * out in runs of plain bytes, broken by single escaped ones. UTF-8 text is decoded one sequence at
 * a time: a character with a code page 1252 byte takes the same escape path as ANSI text, any
 * other becomes Unicode control words. Nothing is kept between calls; the output stream is the
 * only thing changed.
 */
#include "rtf/standard_text.h"

#include <cstdint>
#include <cstring>

namespace {

// The characters of code page 1252 at 0x80..0x9F; 0 where it has none.
const uint16_t windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The code page 1252 byte of a character, or -1.
int Windows1252Byte(uint32_t character)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<int>(character);
    // U+20AC matches entry 0 and gives 0x80. U+0081 matches none and gives -1, so it is written as
    // a Unicode escape.
    for (int i = 0; i < 32; ++i) {
        if (windows1252High[i] != 0 && windows1252High[i] == character)
            return 0x80 + i;
    }
    return -1;
}

void WriteHex(OutputStream& output, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    char escape[4] = {'\\', '\'', hex[c >> 4], hex[c & 0x0F]};
    WriteBytes(output, escape, 4);
}

// Printable ASCII but the backslash and the braces.
bool IsPlainAnsi(unsigned char c)
{
    return c >= 0x20 && c <= 0x7E && c != '\\' && c != '{' && c != '}';
}

void WriteAnsiByte(OutputStream& output, unsigned char c)
{
    if (c < 0x20 || c > 0x7E) {
        WriteHex(output, c);
        return;
    }
    if (c == '\\' || c == '{' || c == '}')
        WriteByte(output, '\\');
    WriteByte(output, c);
}

// Decodes one UTF-8 sequence at `text`; returns its length, 0 when the bytes
// are no whole, shortest sequence.
size_t DecodeUtf8(const unsigned char* text, size_t left, uint32_t& character)
{
    unsigned char lead = text[0];
    // Continuation bytes and the leads 0xC0 and 0xC1 get length 0; the latter could only start
    // overlong forms, so two-byte sequences need no check of their value below.
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || length > left || lead >= 0xF5)
        return 0;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC
    // gives 2, then 0x82, then 0x20AC.
    character = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        character = (character << 6) | (text[i] & 0x3F);
    }
    bool shortest = (length == 3 && character >= 0x800) || (length == 4 && character >= 0x10000) || length == 2;
    if (!shortest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return 0;
    return length;
}

// "\uN?" for one UTF-16 unit.
void WriteUnicodeUnit(OutputStream& output, uint32_t unit)
{
    // RTF takes a signed 16-bit number here, so 0xFFFD is written as -3.
    WriteFormat(output, "\\u%d?", static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(unit))));
}

void WriteUnicode(OutputStream& output, uint32_t character)
{
    if (character < 0x10000) {
        WriteUnicodeUnit(output, character);
        return;
    }
    // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which gives 0xD83D and
    // 0xDE00.
    character -= 0x10000;
    WriteUnicodeUnit(output, 0xD800 + (character >> 10));
    WriteUnicodeUnit(output, 0xDC00 + (character & 0x3FF));
}

}  // namespace

void WriteAnsiText(OutputStream& output, const char* text, size_t length)
{
    // Runs of bytes that stand as they are go in one piece.
    size_t i = 0;
    while (i < length) {
        size_t plainEnd = i;
        while (plainEnd < length && IsPlainAnsi(static_cast<unsigned char>(text[plainEnd])))
            ++plainEnd;
        // The run is empty when an escaped byte comes first or follows another.
        WriteBytes(output, text + i, plainEnd - i);
        if (plainEnd == length)
            break;
        WriteAnsiByte(output, static_cast<unsigned char>(text[plainEnd]));
        i = plainEnd + 1;
    }
}

void WriteAnsiText(OutputStream& output, const char* text)
{
    WriteAnsiText(output, text, strlen(text));
}

void WriteUtf8Text(OutputStream& output, const std::string& text)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t character = 0;
        // ASCII skips the decoder and shares the single-byte path with broken sequences.
        size_t length = bytes[i] < 0x80 ? 0 : DecodeUtf8(bytes + i, text.size() - i, character);
        if (length == 0) {
            WriteAnsiByte(output, bytes[i]);
            // Only one byte is passed over, so a valid sequence right after a stray byte is still
            // decoded.
            ++i;
            continue;
        }
        int ansi = Windows1252Byte(character);
        if (ansi >= 0)
            WriteAnsiByte(output, static_cast<unsigned char>(ansi));
        else
            WriteUnicode(output, character);
        i += length;
    }
}

long ReaderFontSize(long halfPoints, bool& clamped)
{
    long size = halfPoints < smallestFontSize ? smallestFontSize
                : halfPoints > largestFontSize ? largestFontSize
                                               : halfPoints;
    // Set on both outcomes, so the caller's earlier value does not matter: 1 gives 2 and true, 24
    // stays 24 and gives false.
    clamped = size != halfPoints;
    return size;
}
