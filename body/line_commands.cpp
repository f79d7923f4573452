#include "body/line_commands.h"

#include <cstdio>

#include "body/header_footer.h"
#include "body/text_stream.h"
#include "filter/diagnostics.h"
#include "filter/names.h"
#include "platform/platform.h"
#include "rtf/para_format.h"
#include "source/ruler.h"

namespace {

constexpr int maxIncludeDepth = 32;
constexpr int fileNameSize = 128;  // 127 bytes and a terminator
constexpr int formulaSize = 128;   // 127 bytes and a terminator

// At most this many included files are converted in one conversion: a file
// that includes itself twice would otherwise be converted 2^32 times within
// the depth limit.
constexpr int maxIncludedFiles = 256;

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool CaptureOpen(LineFlags flags)
{
    return (flags & (capturingHeader | capturingFooter)) != 0;
}

// Reads up to and including the next line feed, or to the end of the input.
void SkipToLineFeed(SourceStream& source)
{
    int c;
    do
        c = ReadByte(source);
    while (c != endOfFile && c != 0x0A);
}

void WriteRightIndentForColumns(OutputStream& output, const FormatState& format)
{
    if (format.columnCount > 1)
        WriteBytes(output, "\\ri0", 4);
}

// The file name of an include: the next word, at most 127 bytes of it, read
// the way a formatted string read does (the white space after it stays unread).
void ReadFileName(SourceStream& source, char* name)
{
    int c = ReadByte(source);
    while (IsWhiteSpace(c))
        c = ReadByte(source);
    int length = 0;
    while (c != endOfFile && !IsWhiteSpace(c)) {
        if (length < fileNameSize - 1)
            name[length++] = static_cast<char>(c);
        c = ReadByte(source);
    }
    UnreadByte(source, c);
    name[length] = '\0';
}

// Upper-cases the ASCII letters of the name; a byte 0xFF ends it.
void ConvertFileName(char* name)
{
    for (char* p = name; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0xFF) {
            *p = '\0';
            break;
        }
        *p = static_cast<char>(UpperAscii(c));
    }
}

void IncludeFile(ImportState& state, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    char name[fileNameSize];
    ReadFileName(source, name);
    ConvertFileName(name);
    bool allowed = state.includeDepth < maxIncludeDepth && state.includedFiles < maxIncludedFiles;
    const ConversionSettings& settings = *state.settings;
    if (allowed)
        PrepareCaptureFileForReading(state);
    int file = allowed ? OpenPlacedFile(state.lookups, settings.root, settings.lookupFolder, name) : -1;
    // A file that this conversion is writing (the RTF file itself or the
    // capture) would grow as fast as it is read: it cannot be included.
    const OutputStream* capture = state.module->captureFile;
    if (file >= 0 &&
        (WritesTo(output, file, state.lookups) || (capture != nullptr && WritesTo(*capture, file, state.lookups)))) {
        CloseDescriptor(file);
        file = -1;
    }
    if (file < 0) {
        ShowOpenError(state.unopenedFiles, name);
        return;
    }
    bool headerFooterText = InHeaderFooterText(flags);
    SourceStream included;
    if (state.buffers != nullptr)
        BorrowBuffer(included, state.buffers->included);
    // Read through its descriptor: a short read is its end, with no read
    // more to find it.
    OpenSourceDescriptor(included, file);
    ++state.includeDepth;
    ++state.includedFiles;
    flags |= atLineStart;
    ConvertStream(state, included, output);
    --state.includeDepth;
    ReleaseSource(included);
    CloseDescriptor(file);
    // The included file's end clears the flag; the header or footer text
    // around the include goes on with its page numbers.
    if (headerFooterText)
        flags |= inHeaderFooter;
}

// Reads the fraction digits after a '.' or ',' of a line spacing: at most
// four; the byte that ends them is dropped. Returns hundredths of a line.
uint16_t ReadSpacingFraction(SourceStream& source)
{
    uint16_t fraction = 0;
    int digits = 0;
    int c = ReadByte(source);
    while (IsDigit(c) && digits < 4) {
        fraction = static_cast<uint16_t>(fraction * 10 + (c - '0'));
        ++digits;
        c = ReadByte(source);
    }
    int scale = 2;
    while (fraction >= 100) {
        fraction = static_cast<uint16_t>((fraction + 5) / 10);
        ++scale;
    }
    for (; digits < scale; ++digits)
        fraction = static_cast<uint16_t>(fraction * 10);
    for (; digits > scale; --digits)
        fraction = static_cast<uint16_t>(fraction / 10);
    return fraction;
}

void SetLineSpacing(ImportState& state, int second, SourceStream& source, OutputStream& output)
{
    FormatState& format = state.format;
    uint16_t whole = static_cast<uint16_t>(ReadNumber(source));
    int c = ReadByte(source);
    uint16_t fraction = (c == '.' || c == ',') ? ReadSpacingFraction(source) : 0;
    format.spacingAtLeast = second == 'A' ? 1 : 0;
    format.lineSpacing = (whole == 0 && fraction == 0) ? 100 : static_cast<int32_t>(whole) * 100 + fraction;
    WriteLineSpacing(state, output, format);
    Trace(state.trace, "Zeilenabstand\n");
}

// The formula line is consumed through its line feed, however long it is.
// The host's formula group; hidden text converted from the DOS code page in
// the standard dialect.
void WriteFormula(ImportState& state, SourceStream& source, OutputStream& output)
{
    char text[formulaSize];
    int length = 0;
    int c = ReadByte(source);
    while (c != endOfFile && c != 0x0D && c != 0x0A) {
        if (length < formulaSize - 1)
            text[length++] = static_cast<char>(c);
        c = ReadByte(source);
    }
    text[length] = '\0';
    if (c == 0x0D)
        SkipToLineFeed(source);
    if (StandardRtf(output)) {
        WriteBytes(output, "{\\v ", 4);
        WriteDosText(output, text, static_cast<size_t>(length), state.format);
    } else {
        WriteBytes(output, "{\\hidden ", 9);
        WriteEscapedText(output, text);
    }
    WriteByte(output, '}');
    Trace(state.trace, "Rechenformel\n");
}

void SetPageOffset(ImportState& state, SourceStream& source, OutputStream& output)
{
    FormatState& format = state.format;
    unsigned whole = static_cast<uint16_t>(ReadNumber(source));
    int c = ReadByte(source);
    unsigned tenths = (c == '.' || c == ',') ? static_cast<uint16_t>(ReadNumber(source)) : 0;
    while (tenths >= 10)
        tenths = (tenths + 5) / 10;
    format.pageOffset = static_cast<uint16_t>(whole * 144 + tenths * 14);
    WriteParaFormat(state, output, state.styles->entry[format.styleIndex], format);
    WriteRightIndentForColumns(output, format);
}

// One dot command after the command character. Returns true when the command
// has consumed its whole line, line feed included.
bool ConvertDotCommand(ImportState& state, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    int first = UpperAscii(ReadByte(source));
    int second = UpperAscii(ReadByte(source));
    if (((flags & capturingHeader) && first != 'H') || ((flags & capturingFooter) && first != 'F'))
        EndHeaderFooterCapture(state, output);

    bool lineConsumed = false;
    switch (first) {
    case 'C':
        if (second == 'B')
            WriteBytes(output, "\\column", 7);
        else if (second == 'P' && StandardRtf(output))
            WriteBytes(output, "\\page", 5);
        else if (second == 'P')
            WriteBytes(output, "\\softpage", 9);
        Trace(state.trace, "Seiten- oder Spaltenumbruch\n");
        break;
    case 'F':
        if (second == 'I')
            IncludeFile(state, source, output);
        else if ((IsDigit(second) || second == 'O') && !InHeaderFooterText(flags))
            CaptureHeaderFooterLine(state, false, source, output);
        break;
    case 'G':
        if (second == 'N') {
            int c;
            do
                c = ReadByte(source);
            while (c != endOfFile && c != 0x0D && c != 0x0A);
        }
        break;
    case 'H':
        // No capture starts while a group's text is written: the temporary
        // file is being read back.
        if ((IsDigit(second) || second == 'E') && !InHeaderFooterText(flags))
            CaptureHeaderFooterLine(state, true, source, output);
        break;
    case 'L':
        SetLineSpacing(state, second, source, output);
        break;
    case 'M':
        if (second == 'F') {
            WriteFormula(state, source, output);
            lineConsumed = true;
            // The hidden text's group end closes it: the next line's text
            // follows with no space between.
            if (StandardRtf(output)) {
                flags &= static_cast<LineFlags>(~afterControlWord);
                return lineConsumed;
            }
        }
        break;
    case 'P':
        if (second == 'A')
            WriteBytes(output, "\\page", 5);
        else if (second == 'N')
            WriteFormat(output, "\\pgnstart%d", static_cast<uint16_t>(ReadNumber(source)));
        else if (second == 'O')
            SetPageOffset(state, source, output);
        break;
    default:
        break;
    }
    flags |= afterControlWord;
    return lineConsumed;
}

void SetAlignment(ImportState& state, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    unsigned char letter = static_cast<unsigned char>(ReadByte(source));
    state.styles->entry[adHocFormat].alignment = letter;
    WriteAlignment(letter, output);
    flags |= afterControlWord;
}

void ReadAdHocRuler(ImportState& state, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    ParaFormat& adHoc = state.styles->entry[adHocFormat];
    char name[styleNameSize];
    WriteBytes(output, "\\pard", 5);
    ReadRuler(state, source, adHoc, name);
    WriteParaFormat(state, output, adHoc, state.format);
    state.format.styleIndex = adHocFormat;
    WriteRightIndentForColumns(output, state.format);
    flags |= afterControlWord;
}

void SelectStyle(ImportState& state, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    int letter = ReadByte(source);
    if (letter < 'A' || letter > 'Z')
        return;
    int index = letter - 'A';
    const ParaFormat& style = state.styles->entry[index];
    if (!style.defined)
        return;
    WriteControlWord(output, "\\pard\\s", index + 1);
    WriteStyleFormat(state, output, style, state.format, state.styleMemos[index]);
    state.format.styleIndex = static_cast<uint8_t>(index);
    WriteRightIndentForColumns(output, state.format);
    flags |= afterControlWord;
}

// The column layout: its number follows the next 'Z' and one more byte,
// wherever they are. Without a 'Z' nothing changes.
void SetColumns(SourceStream& source, OutputStream& output, FormatState& format, LineFlags& flags)
{
    int c;
    do
        c = ReadByte(source);
    while (c != endOfFile && c != 'Z');
    if (c == endOfFile)
        return;
    ReadByte(source);
    uint16_t columns = static_cast<uint16_t>(ReadNumber(source));
    format.columnCount = columns;
    // No columns at all is one column in the standard dialect: readers give
    // up on a section without any.
    if (columns == 1 || (columns == 0 && StandardRtf(output)))
        WriteBytes(output, "\\sect\\sectd\\sbknone", 19);
    else
        WriteFormat(output, "\\sect\\sectd\\sbknone\\cols%d\\colsx144\\ri%d", columns, 144);
    flags |= afterControlWord;
}

void ConvertHashCommand(ImportState& state, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    if (CaptureOpen(flags))
        EndHeaderFooterCapture(state, output);
    int first = UpperAscii(ReadByte(source));
    int second = UpperAscii(ReadByte(source));
    ReadByte(source);
    if (first == 'A' && second == 'U')
        SetAlignment(state, source, output);
    else if (first == 'A' && second == 'F')
        ReadAdHocRuler(state, source, output);
    else if (first == 'A' && second == 'L')
        SelectStyle(state, source, output);
    else if (first == 'S' && second == 'P')
        SetColumns(source, output, state.format, flags);
}

}  // namespace

int ConvertCommandLines(ImportState& state, int c, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    // The command character is tested first: with '#' as command character
    // there are no '#' commands.
    while (c != endOfFile && (c == state.module->commandChar || c == '#')) {
        bool lineConsumed = false;
        if (c == state.module->commandChar)
            lineConsumed = ConvertDotCommand(state, source, output);
        else
            ConvertHashCommand(state, source, output);
        if (!lineConsumed)
            SkipToLineFeed(source);
        c = ReadByte(source);
    }
    if (CaptureOpen(flags))
        EndHeaderFooterCapture(state, output);
    return c;
}
