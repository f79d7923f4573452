#include "body/char_attributes.h"

#include <cstdio>

#include "filter/diagnostics.h"
#include "rtf/para_format.h"
#include "rtf/standard_text.h"

namespace {

uint32_t Toggled(uint32_t attribute)
{
    return attribute == 0 ? 1 : 0;
}

// Bold and double strike share one RTF property: on while either is on.
void WriteBoldState(ImportState& state, OutputStream& output)
{
    const FormatState& format = state.format;
    if (format.bold != 0 || format.doubleStrike != 0) {
        Trace(state.trace, "Fett- oder Doppeldruck EIN\n");
        WriteBytes(output, "\\b", 2);
    } else {
        Trace(state.trace, "Fett- oder Doppeldruck AUS\n");
        WriteBytes(output, "\\b0", 3);
    }
}

// The two bytes after 0x07 (fewer at the end of the file) as a signed
// decimal number: leading white space, an optional sign, digits; 0 without.
int ReadSizeNumber(SourceStream& source)
{
    int digits[2];
    int count = 0;
    while (count < 2) {
        int c = ReadByte(source);
        if (c == endOfFile)
            break;
        digits[count++] = c;
    }
    int i = 0;
    while (i < count && IsWhiteSpace(digits[i]))
        ++i;
    bool negative = false;
    if (i < count && (digits[i] == '+' || digits[i] == '-')) {
        negative = digits[i] == '-';
        ++i;
    }
    int number = 0;
    for (; i < count && digits[i] >= '0' && digits[i] <= '9'; ++i)
        number = number * 10 + (digits[i] - '0');
    return negative ? -number : number;
}

void ConvertFontSize(ImportState& state, SourceStream& source, OutputStream& output)
{
    FormatState& format = state.format;
    int number = 2 * ReadSizeNumber(source);
    uint16_t size = static_cast<uint16_t>(number);
    // Readers take 1 to 1,638 pt: a size outside, a negative one above all,
    // is clamped in the standard dialect.
    bool clamped = false;
    if (StandardRtf(output))
        size = static_cast<uint16_t>(ReaderFontSize(number, clamped));
    if (clamped)
        Trace(state.trace, "Schriftgr\xF6\xDF" "e begrenzt: %d auf %u\n", number, static_cast<unsigned>(size));
    WriteControlWord(output, "\\fs", static_cast<long>(size));
    format.fontSize = size;
    // A larger size makes the line taller: its spacing is written anew.
    if (size > format.lineMaxSize) {
        format.lineMaxSize = size;
        WriteLineSpacing(state, output, format);
    }
    Trace(state.trace, "Schriftgr\xF6\xDF" "e\n");
}

// Colour index of a colour letter; any other byte is colour 1.
int ColourIndex(int letter)
{
    switch (letter) {
    case 'J':
        return 1;
    case 'K':
        return 5;
    case 'L':
        return 2;
    case 'M':
        return 3;
    case 'N':
        return 7;
    case 'O':
        return 6;
    case 'P':
        return 4;
    default:
        return 1;
    }
}

// Colours are written only for an LJ printer that is not a TYM printer.
// Switching a colour off goes back to colour 1; other colours' bits stay.
void ConvertColour(ImportState& state, SourceStream& source, OutputStream& output)
{
    FormatState& format = state.format;
    int letter = ReadByte(source);
    bool colourPrinter = (format.versionFlags & noTymPrinter) != 0 && (format.versionFlags & noLjPrinter) == 0;
    if (colourPrinter) {
        int index = ColourIndex(letter);
        uint16_t bit = static_cast<uint16_t>(1u << index);
        if (format.colourMask & bit) {
            format.colourMask = static_cast<uint16_t>(format.colourMask & ~bit);
            WriteBytes(output, "\\cf1", 4);
        } else {
            format.colourMask = static_cast<uint16_t>(format.colourMask | bit);
            WriteControlWord(output, "\\cf", index);
        }
        state.flags |= afterControlWord;
    }
    Trace(state.trace, "Sonderattribute\n");
}

}  // namespace

void WriteFontChange(ImportState& state, SourceStream& source, OutputStream& output)
{
    int first = UpperAscii(ReadByte(source));
    int second = UpperAscii(ReadByte(source));
    // Bytes that are not letters are taken as they come, giving numbers
    // outside 1..676.
    int number = (first - 'A') * 26 + (second - 'A') + 1;
    state.format.fontNumber = static_cast<uint16_t>(number);
    WriteControlWord(output, "\\f", number);
    Trace(state.trace, "-Insert Fonttype: <\\f%d>\n", number);
}

void ConvertAttributeByte(ImportState& state, int c, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    FormatState& format = state.format;
    switch (c) {
    case 0x01:
        WriteFontChange(state, source, output);
        flags |= afterControlWord;
        Trace(state.trace, "Schriftart\n");
        return;
    case 0x06:
        format.bold = Toggled(format.bold);
        WriteBoldState(state, output);
        break;
    case 0x04:
        format.doubleStrike = Toggled(format.doubleStrike);
        WriteBoldState(state, output);
        break;
    case 0x07:
        ConvertFontSize(state, source, output);
        break;
    case 0x08:
        format.superscript = Toggled(format.superscript);
        WriteBytes(output, format.superscript != 0 ? "\\up6" : "\\up0", 4);
        Trace(state.trace, "Hochgestellt\n");
        break;
    case 0x14:
        format.subscript = Toggled(format.subscript);
        WriteBytes(output, format.subscript != 0 ? "\\dn6" : "\\dn0", 4);
        Trace(state.trace, "Tiefgestellt\n");
        break;
    case 0x0B:
        format.italic = Toggled(format.italic);
        WriteBytes(output, "\\i0", format.italic != 0 ? 2 : 3);
        Trace(state.trace, "Kursiv\n");
        break;
    case 0x15:
        format.underline = Toggled(format.underline);
        WriteBytes(output, "\\ul0", format.underline != 0 ? 3 : 4);
        break;
    case 0x0F:
        ConvertColour(state, source, output);
        return;
    default:
        return;
    }
    flags |= afterControlWord;
}
