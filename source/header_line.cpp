#include "source/header_line.h"

#include <cstring>

#include "filter/diagnostics.h"

namespace {

// A field that ends without a following byte: the next field is sought from
// the byte after it.
constexpr int noFollowingByte = -2;

constexpr size_t printerNameSize = 130;  // 129 bytes and the terminator

constexpr uint16_t a4Height = 16838;
constexpr uint16_t a4Width = 11906;
constexpr uint16_t twipsPerUnit = 255;

bool EndsHeaderLine(int c)
{
    return c == 0x0D || c == 0x8D || c == endOfFile;
}

int ReadSkippingSpaces(SourceStream& source)
{
    int c = ReadByte(source);
    while (c == ' ')
        c = ReadByte(source);
    return c;
}

void SkipBytes(SourceStream& source, int count)
{
    for (int i = 0; i < count; ++i)
        ReadByte(source);
}

// An unrecognised field runs to the next space; line ends do not stop it.
int SkipToSpace(SourceStream& source)
{
    int c = ReadByte(source);
    while (c != ' ' && c != endOfFile)
        c = ReadByte(source);
    return c;
}

// Reads bytes up to white space or the end of the file into `text`, keeping
// the first size - 1 of them; returns the byte that ended the run.
int ReadRun(SourceStream& source, int c, char* text, size_t size)
{
    size_t length = 0;
    while (c != endOfFile && !IsWhiteSpace(c)) {
        if (length < size - 1)
            text[length++] = static_cast<char>(c);
        c = ReadByte(source);
    }
    text[length] = '\0';
    return c;
}

// The printer name decides the two printer bits; the name is a C string, so
// it ends at a zero byte as well.
int ReadPrinterField(ImportState& state, SourceStream& source)
{
    FormatState& format = state.format;
    char name[printerNameSize];
    int following = ReadRun(source, ReadByte(source), name, sizeof name);
    if (strstr(name, "TYM") == nullptr)
        format.versionFlags |= noTymPrinter;
    if (strncmp(name, "LJ", 2) != 0)
        format.versionFlags |= noLjPrinter;
    Trace(state.trace, "Printer\n");
    return following;
}

// The layout word, read as a formatted string read does: white space, line
// ends included, skipped first. At the end of the file the name stays.
int ReadLayoutField(ImportState& state, SourceStream& source)
{
    SkipBytes(source, 2);
    int c = ReadByte(source);
    while (IsWhiteSpace(c))
        c = ReadByte(source);
    int following = c;
    if (c != endOfFile)
        following = ReadRun(source, c, state.layoutName, sizeof state.layoutName);
    Trace(state.trace, "User\n");
    return following;
}

int ReadMarginField(ImportState& state, SourceStream& source)
{
    FormatState& format = state.format;
    int selector = ReadByte(source);
    SkipBytes(source, 1);
    uint16_t value = static_cast<uint16_t>(static_cast<uint16_t>(ReadNumber(source)) * twipsPerUnit);
    if (UpperAscii(selector) == 'B')
        format.marginBottom = static_cast<int16_t>(value);
    else
        format.marginTop = value;
    Trace(state.trace, "Margins\n");
    return ReadByte(source);
}

int ReadPageHeightField(ImportState& state, SourceStream& source)
{
    FormatState& format = state.format;
    SkipBytes(source, 2);
    uint16_t number = static_cast<uint16_t>(ReadNumber(source));
    if (number != 0)
        format.paperHeight = static_cast<uint16_t>(number * twipsPerUnit);
    Trace(state.trace, "Page Height\n");
    return ReadByte(source);
}

// "NA=" and a delimited name, which is skipped; any other N field is skipped
// to the next space.
int SkipNameField(SourceStream& source)
{
    int c = ReadByte(source);
    if (c != 'A')
        return SkipToSpace(source);
    if (ReadByte(source) != '=')
        return noFollowingByte;
    int delimiter = ReadByte(source);
    c = ReadByte(source);
    while (c != delimiter && c != endOfFile)
        c = ReadByte(source);
    return c;
}

// Handles one field from its first byte; returns the byte that followed it,
// or noFollowingByte.
int ReadField(ImportState& state, int letter, SourceStream& source)
{
    switch (letter) {
    case '#':
        return ReadByte(source);
    case 'D': {
        int second = UpperAscii(ReadByte(source));
        if (second == 'R')
            return ReadPrinterField(state, source);
        if (second == 'B') {
            Trace(state.trace, "Datenbank\n");
            return noFollowingByte;
        }
        return ReadLayoutField(state, source);
    }
    case 'U':
        return ReadLayoutField(state, source);
    case 'M':
        return ReadMarginField(state, source);
    case 'P':
        return ReadPageHeightField(state, source);
    case 'N':
        return SkipNameField(source);
    default:
        return SkipToSpace(source);
    }
}

// The paper stays A4 high: a shorter page height goes into the bottom margin.
void FinishPageSetup(FormatState& format)
{
    format.marginBottom = static_cast<int16_t>(static_cast<uint16_t>(format.marginBottom) + a4Height -
                                               format.paperHeight);
    format.paperHeight = a4Height;
    if (format.marginBottom < 0)
        format.marginBottom = 0;
}

}  // namespace

void ReadHeaderLine(ImportState& state, SourceStream& source)
{
    FormatState& format = state.format;
    format.marginLeft = 0;
    format.marginRight = 0;
    format.marginBottom = 0;
    format.marginTop = 0;
    format.paperWidth = a4Width;
    format.paperHeight = a4Height;

    // The first field's letter is taken whatever it is, even a line end.
    int letter = ReadSkippingSpaces(source);
    for (;;) {
        int following = ReadField(state, letter, source);
        if (following == 0x0D || following == 0x8D)
            break;
        letter = ReadSkippingSpaces(source);
        if (EndsHeaderLine(letter))
            break;
    }

    FinishPageSetup(format);
    int c = ReadByte(source);
    while (c != 0x0A && c != endOfFile)
        c = ReadByte(source);
}
