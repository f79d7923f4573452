#include "rtf/stylesheet.h"

#include <cstdio>
#include <cstring>

#include "filter/byte_scan.h"
#include "filter/diagnostics.h"
#include "platform/platform.h"
#include "rtf/para_format.h"
#include "rtf/standard_text.h"
#include "source/layout_file.h"
#include "source/ruler.h"

namespace {

// Room for an escaped name: every byte of the longest name may need a backslash.
constexpr int escapedNameSize = 2 * styleNameSize;

// The name of a style entry: "Absatzstil" and the letter when it has none,
// otherwise the name in the ANSI code page with backslash and braces escaped,
// so that no name can break the stylesheet group.
void FormEntryName(const char* dosName, int letter, char* entryName)
{
    if (dosName[0] == '\0') {
        snprintf(entryName, escapedNameSize, "Absatzstil %c", letter);
        return;
    }
    char ansi[styleNameSize];
    OemToAnsiText(dosName, ansi);
    char* out = entryName;
    for (const char* in = ansi; *in != '\0'; ++in) {
        if (*in == '\\' || *in == '{' || *in == '}')
            *out++ = '\\';
        *out++ = *in;
    }
    *out = '\0';
}

bool IsPlainNameByte(unsigned char c)
{
    return c >= 0x20 && c <= 0x7E && c != '\\' && c != '{' && c != '}';
}

// A style name in the standard dialect. Readers take the name from all the
// text of the entry, but one takes only the last piece of plain text as the
// name and writes the pieces before it into every paragraph of the style: so
// the name up to its last escape stands in a hidden group, which shows
// nothing there.
void WriteStandardStyleName(OutputStream& output, const char* ansi)
{
    size_t length = strlen(ansi);
    size_t plainTail = length;
    while (plainTail > 0 && IsPlainNameByte(static_cast<unsigned char>(ansi[plainTail - 1])))
        --plainTail;
    if (plainTail > 0) {
        WriteBytes(output, "{\\v ", 4);
        WriteAnsiText(output, ansi, plainTail);
        WriteByte(output, '}');
    }
    WriteBytes(output, ansi + plainTail, length - plainTail);
}

// Every style is based on style 1, except style A, which is number 1 itself:
// a style based on itself sends readers that follow the base chain round
// without end.
void WriteEntryEnd(OutputStream& output, int number, const char* dosName)
{
    // The standard dialect gives Normal a number of its own, 0, which every
    // style is based on; the name has no raw byte above 0x7E.
    if (StandardRtf(output)) {
        WriteControlWord(output, "\\sbasedon0\\snext", number);
        if (dosName[0] == '\0') {
            WriteBytes(output, " Absatzstil ", 12);
            WriteByte(output, 'A' + number - 1);
        } else {
            WriteByte(output, ' ');
            char ansi[styleNameSize];
            OemToAnsiText(dosName, ansi);
            WriteStandardStyleName(output, ansi);
        }
        WriteText(output, ";}");
        return;
    }
    char entryName[escapedNameSize];
    FormEntryName(dosName, 'A' + number - 1, entryName);
    if (number != 1)
        WriteText(output, "\\sbasedon1");
    WriteControlWord(output, "\\snext", number);
    WriteByte(output, ' ');
    WriteText(output, entryName);
    WriteBytes(output, ";}", 2);
}

// One "#VO" line after its letters: the style letter and a ruler definition.
void WriteInlineStyle(ImportState& state, SourceStream& source, OutputStream& output, FormatState& scratch)
{
    int c = ReadByte(source);
    while (c == ' ')
        c = ReadByte(source);
    int letter = UpperAscii(c);
    // Only A to Z name a style entry: any other byte writes nothing, and the
    // scan goes on after it.
    if (letter < 'A' || letter > 'Z')
        return;
    int number = letter - 64;

    WriteControlWord(output, "{\\s", number);
    WriteByte(output, ' ');
    char name[styleNameSize];
    memset(name, 0, sizeof name);
    Trace(state.trace, "-Neuer Stil %d\n", number);
    ParaFormat& format = state.styles->entry[number - 1];
    ReadRuler(state, source, format, name);
    WriteParaFormat(state, output, format, scratch);
    Trace(state.trace, "-Neuer Stil %d = <%s>\n", number, name);
    WriteEntryEnd(output, number, name);
}

// A line feed that neither '#' nor another line feed follows starts no
// definition, and the byte after it, which the match takes, is no line feed:
// such line feeds are passed over a buffer at a time.
void PassOrdinaryLineFeeds(SourceStream& source, ScanPath path)
{
    size_t count = source.end - source.pos;
    if (count > 0 && path != ScanPath::byteLoop)
        source.pos += FindLineFeedPair(path, source.buffer.data() + source.pos, count);
}

// Finds the style definitions: lines that begin with "#VO", the letters in
// either case. A byte that fails the match is not looked at again.
void WriteInlineStyles(ImportState& state, SourceStream& source, OutputStream& output)
{
    FormatState scratch;
    InitFormatState(scratch, static_cast<int16_t>(state.format.versionFlags & versionCodeMask));
    bool bounded = state.styleLinesKnown && state.scanPath != ScanPath::byteLoop;
    for (;;) {
        PassOrdinaryLineFeeds(source, state.scanPath);
        if (bounded && source.bufferOffset + static_cast<int64_t>(source.pos) > state.lastStyleLine)
            break;
        if (SkipTo(source, '\n') == endOfFile)
            break;
        if (ReadByte(source) != '#')
            continue;
        if (UpperAscii(ReadByte(source)) != 'V')
            continue;
        if (UpperAscii(ReadByte(source)) != 'O')
            continue;
        WriteInlineStyle(state, source, output, scratch);
    }
}

// Layout styles carry indents and tab stops only; the tab kind byte is
// compared whole.
void WriteLayoutStyle(OutputStream& output, const ParaFormat& format, const LayoutStyle& style)
{
    int number = style.index + 1;
    int right = format.rightIndent < 0 ? 0 : format.rightIndent;
    WriteControlWord(output, "{\\s", number);
    WriteControlWord(output, " \\li", format.leftIndent);
    WriteControlWord(output, "\\fi", format.firstIndent);
    WriteControlWord(output, "\\ri", right);
    for (int j = 0; j < tabCount; ++j) {
        if (style.tabPosition[j] < 0)
            continue;
        uint8_t kind = format.tabKind[j];
        if (kind == 2)
            WriteText(output, "\\tqr");
        else if (kind == 1)
            WriteText(output, "\\tqdec");
        else if (kind == 3)
            WriteText(output, "\\tqc");
        WriteControlWord(output, "\\tx", style.tabPosition[j]);
    }
    WriteEntryEnd(output, number, style.name);
}

void WriteLayoutStyles(ImportState& state, OutputStream& output, const LayoutLocation& location)
{
    const ConversionSettings& settings = *state.settings;
    // A layout found along PATH lies in one of the user's own folders.
    const std::string noRoot;
    const std::string& root = location.alongPath ? noRoot : settings.root;
    LayoutFile layout;
    if (location.read)
        OpenLayoutBytes(layout, location.bytes);
    else if (!OpenLayoutFile(state, layout, root, settings.lookupFolder, location.path.c_str(), location.opened,
                             location.absent))
        return;
    LayoutStyle style;
    while (ReadLayoutFile(layout, *state.styles, style)) {
        if (style.defined)
            WriteLayoutStyle(output, state.styles->entry[style.index], style);
    }
    CloseLayoutFile(layout);
}

}  // namespace

// Each '#' is found with memchr: most buffers have few, many have none.
void NoteStyleLines(const char8_t* bytes, size_t count, int64_t offset, int64_t& last)
{
    if (count < 4)
        return;
    // The '#' of a noted line lies at 1 .. count - 3.
    size_t i = 1;
    while (i + 2 < count) {
        const void* found = memchr(bytes + i, '#', count - 2 - i);
        if (found == nullptr)
            break;
        size_t hash = static_cast<size_t>(static_cast<const char8_t*>(found) - bytes);
        int64_t lineFeed = offset + static_cast<int64_t>(hash - 1);
        if (bytes[hash - 1] == '\n' && UpperAscii(bytes[hash + 1]) == 'V' && UpperAscii(bytes[hash + 2]) == 'O' &&
            lineFeed > last)
            last = lineFeed;
        i = hash + 1;
    }
}

void WriteStylesheet(ImportState& state, SourceStream& source, OutputStream& output, const LayoutLocation* layout)
{
    if (StandardRtf(output))
        // Normal's font is the default font: named again, one reader would
        // take every paragraph that starts with \pard for program code.
        WriteText(output, "{\\stylesheet{\\s0\\li720\\ri1826\\fi0\\ql\\sl240\\fs24\\snext0 Normal;}");
    else
        WriteText(output, "{\\stylesheet{\\s1\\li720\\ri1826\\fi0\\ql\\sl240\\f0\\fs24\\snext1 Normal;}");
    if (layout == nullptr)
        WriteInlineStyles(state, source, output);
    else
        WriteLayoutStyles(state, output, *layout);
    WriteText(output, "}\n");
    RewindSource(source);
}
