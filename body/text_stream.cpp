#include "body/text_stream.h"

#include "body/char_attributes.h"
#include "body/field_variables.h"
#include "body/header_footer.h"
#include "body/line_commands.h"
#include "body/text_run.h"

#include <cstring>

#include "filter/byte_scan.h"
#include "filter/diagnostics.h"
#include "platform/platform.h"
#include "rtf/font_table.h"
#include "rtf/para_format.h"

namespace {

// A space closes a control word that a text byte would otherwise run into.
void CloseControlWord(OutputStream& output, LineFlags& flags)
{
    if (flags & afterControlWord)
        WriteByte(output, ' ');
    flags &= static_cast<LineFlags>(~afterControlWord);
}

bool InSymbolFont(const FormatState& format)
{
    return IsSymbolFont(format.fontNumber, format.versionFlags);
}

unsigned char AnsiByteFor(unsigned char c)
{
    switch (c) {
    case 0xB3:
        return 0x7C;
    case 0xC4:
        return 0x97;
    case 0xED:
        return 0xF8;
    case 0xF9:
    case 0xFA:
    case 0xFE:
        return 0x95;
    default:
        return OemToAnsiByte(c);
    }
}

// The RTF hex escapes \'xx (lower-case digits) of the bytes 0x80..0xFF, as
// text fonts and as symbol fonts write them.
struct HexEscapes {
    char of[128][4];
};

void SetHexEscape(char* escape, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    escape[0] = '\\';
    escape[1] = '\'';
    escape[2] = hex[c >> 4];
    escape[3] = hex[c & 0x0F];
}

HexEscapes BuildHexEscapes(bool symbolFont)
{
    HexEscapes escapes;
    for (unsigned c = 0x80; c < 0x100; ++c) {
        unsigned char c8 = static_cast<unsigned char>(c);
        SetHexEscape(escapes.of[c - 0x80], symbolFont ? c8 : AnsiByteFor(c8));
    }
    return escapes;
}

struct EscapeTables {
    HexEscapes text;
    HexEscapes symbol;
};

// The code pages do not change while the process runs: built once.
const HexEscapes& EscapesFor(const FormatState& format)
{
    static const EscapeTables tables = {BuildHexEscapes(false), BuildHexEscapes(true)};
    return InSymbolFont(format) ? tables.symbol : tables.text;
}

void WriteHexEscape(OutputStream& output, unsigned char c, const FormatState& format)
{
    WriteBytes(output, EscapesFor(format).of[c - 0x80], 4);
}

// The escape of a byte as it stands, with no code page conversion.
void WriteRawByteEscape(OutputStream& output, unsigned char c)
{
    char escape[4];
    SetHexEscape(escape, c);
    WriteBytes(output, escape, 4);
}

void ConvertCharacter(int c, OutputStream& output, const FormatState& format, LineFlags& flags)
{
    flags &= static_cast<LineFlags>(~(afterSoftHyphen | afterSpace));
    if (IsAsciiLetterOrDigit(c) && (flags & afterControlWord))
        WriteByte(output, ' ');
    flags &= static_cast<LineFlags>(~afterControlWord);
    if (c == endOfFile || c == 0x1A)
        return;
    if (c < 0x80) {
        // The standard dialect writes no control byte raw.
        if ((c < 0x20 || c == 0x7F) && StandardRtf(output))
            WriteRawByteEscape(output, static_cast<unsigned char>(c));
        else
            WriteByte(output, c);
        return;
    }
    WriteHexEscape(output, static_cast<unsigned char>(c), format);
}

// How the text written by a run ends, carried from one piece to the next:
// the scan's afterSpace and afterControlWord, and whether the next byte
// starts a line.
struct RunState {
    TextScan scan;
    bool atLineStart;
};

// The text of a paragraph end, "\\par", the DOS line end and the line
// spacing, for a state whose font size is set; at most paragraphEndRoom bytes.
size_t FormatParagraphEnd(const FormatState& format, char* text)
{
    memcpy(text, "\\par\r\n", 6);
    return 6 + FormatLineSpacing(format, text + 6);
}

// The spacing of a paragraph end's text, as the trace shows it.
void TraceParagraphEnd(ImportState& state, const char* text, size_t length)
{
    TraceLineSpacing(state, text + 6, length - 6);
}

// The DOS line end ends the paragraph; the next line's height starts from
// the font size.
void WriteParagraphEnd(ImportState& state, OutputStream& output)
{
    FormatState& format = state.format;
    SetSpacingFontSize(format);
    char local[paragraphEndRoom];
    FormattedText place = BeginFormattedText(output, paragraphEndRoom, local);
    size_t length = FormatParagraphEnd(format, place.text);
    TraceParagraphEnd(state, place.text, length);
    EndFormattedText(output, place, length);
    format.lineMaxSize = format.fontSize;
}

// The scan writes paragraph ends itself when their line spacing sets no font
// size: the text of WriteParagraphEnd, made again only when the spacing's
// inputs have changed. Its trace lines follow the scan (which traces nothing
// else).
void PrepareParagraphEnd(ImportState& state, RunState& run)
{
    const FormatState& format = state.format;
    run.scan.paragraphEnd = nullptr;
    if (format.fontSize == 0 || (state.flags & (capturingHeader | capturingFooter)) != 0)
        return;
    static_assert(sizeof state.paragraphEnd.text >= paragraphEndRoom, "room for the scan's copy");
    ParagraphEndMemo& memo = state.paragraphEnd;
    if (!memo.valid || memo.fontSize != format.fontSize || memo.lineSpacing != format.lineSpacing ||
        memo.spacingAtLeast != format.spacingAtLeast) {
        memo.length = static_cast<uint8_t>(FormatParagraphEnd(format, memo.text));
        memo.fontSize = format.fontSize;
        memo.lineSpacing = format.lineSpacing;
        memo.spacingAtLeast = format.spacingAtLeast;
        memo.valid = true;
    }
    run.scan.paragraphEnd = memo.text;
    run.scan.paragraphEndLength = memo.length;
}

// The paragraph ends a scan wrote: their trace lines, and the next line's
// height. They count as done.
void EndScannedParagraphs(ImportState& state, TextScan& scan)
{
    if (!state.trace.skipped) {
        for (size_t i = 0; i < scan.paragraphEnds; ++i)
            TraceParagraphEnd(state, scan.paragraphEnd, scan.paragraphEndLength);
    }
    state.format.lineMaxSize = state.format.fontSize;
    scan.paragraphEnds = 0;
}

// The output room a run of `count` source bytes needs: twelve bytes per
// byte (no byte or pair of bytes the run takes writes more) and the scans'
// padding, which they may overwrite.
constexpr size_t runRoomPerByte = 12;

constexpr size_t RunRoom(size_t count)
{
    return runRoomPerByte * count + scanPadding;
}

// The part of the source a run converts in one piece: its bytes and where
// the scan's current call begins in them, for the character attributes that
// the scan hands back.
struct RunPiece {
    ImportState* state;
    SourceStream* source;
    OutputStream* output;
    RunState* run;
    const char8_t* bytes;  // the source from the piece's first byte on
    size_t count;          // the bytes of the piece
    size_t callStart;
};

// Converts the character attribute at bytes[n] of a piece, whose parameter
// bytes are buffered, by its own writer, which reads no further; `out` is
// the end of the run's text before it and then after it. The paragraph ends
// the scan wrote before it are traced first. Returns the index after it.
__attribute__((always_inline)) inline size_t ConvertRunAttribute(RunPiece& piece, unsigned c, size_t n, char8_t*& out)
{
    ImportState& state = *piece.state;
    SourceStream& source = *piece.source;
    OutputStream& output = *piece.output;
    TextScan& scan = piece.run->scan;
    if (scan.paragraphEnds > 0)
        EndScannedParagraphs(state, scan);
    const FormatState& format = state.format;
    const uint16_t fontSize = format.fontSize;
    const int32_t lineSpacing = format.lineSpacing;
    const uint32_t spacingAtLeast = format.spacingAtLeast;
    CommitOutput(output, out);
    const size_t base = static_cast<size_t>(piece.bytes - source.buffer.data());
    source.pos = base + n + 1;
    // The attribute's writer sees the run's open control word as the only
    // flag, and the run's flags stay as they were.
    LineFlags around = state.flags;
    state.flags = scan.controlWordOpen ? afterControlWord : 0;
    ConvertAttributeByte(state, static_cast<int>(c), source, output);
    scan.controlWordOpen = (state.flags & afterControlWord) != 0;
    state.flags = around;
    n = source.pos - base;
    out = ReserveOutput(output, RunRoom(piece.count - n));
    piece.run->atLineStart = false;
    // A font change may have chosen a symbol font, or left one, and a new
    // font size changes the paragraph end's spacing.
    if (c == 0x01)
        scan.escapes = EscapesFor(format).of;
    if (format.fontSize != fontSize || format.lineSpacing != lineSpacing || format.spacingAtLeast != spacingAtLeast)
        PrepareParagraphEnd(state, *piece.run);
    return n;
}

// A character attribute whose parameter bytes are in the piece.
bool TakesAttribute(const RunPiece& piece, unsigned c, size_t n)
{
    return IsAttributeByte(c) && n + 3 <= piece.count;
}

// The scan's way to the attribute writers: a character attribute is
// converted without leaving the scan.
size_t TakeAttributeInScan(void* context, size_t at, char8_t*& o)
{
    RunPiece& piece = *static_cast<RunPiece*>(context);
    size_t n = piece.callStart + at;
    unsigned c = piece.bytes[n];
    if (!TakesAttribute(piece, c, n))
        return at;
    return ConvertRunAttribute(piece, c, n, o) - piece.callStart;
}

// Converts the next `count` buffered source bytes until a byte that needs the
// byte loop, and leaves the source after the bytes it took; returns how many
// it took. The caller has made RunRoom(count) bytes free in the output, so
// reserving the room of the rest hands nothing on; the source buffer has the
// padding too.
size_t ConvertRunBytes(ImportState& state, SourceStream& source, size_t count, OutputStream& output, RunState& run)
{
    const size_t base = source.pos;
    const char8_t* bytes = source.buffer.data() + base;
    RunPiece piece = {&state, &source, &output, &run, bytes, count, 0};
    size_t n = 0;
    char8_t* out = ReserveOutput(output, RunRoom(count));
    TextScan& scan = run.scan;
    scan.takeOther = TakeAttributeInScan;
    scan.otherContext = &piece;
    PrepareParagraphEnd(state, run);
    for (;;) {
        piece.callStart = n;
        size_t taken = ConvertText(bytes + n, count - n, out, scan);
        out = scan.end;
        n += taken;
        if (taken > 0)
            run.atLineStart = scan.endsWithParagraph;
        if (scan.paragraphEnds > 0)
            EndScannedParagraphs(state, scan);
        if (n == count)
            break;
        unsigned c = bytes[n];
        if (c == 0x8D && LineEndGoesOn(bytes, n, count, scan.lineStop) && bytes[n + 1] == 0x0A) {
            out = JoinSoftLineEnd(out, scan.controlWordOpen, scan.lastWasSpace);
            n += 2;
            scan.lastWasSpace = false;
            scan.controlWordOpen = false;
            run.atLineStart = true;
            continue;
        }
        if (c == 0x0D && LineEndGoesOn(bytes, n, count, scan.lineStop)) {
            CommitOutput(output, out);
            WriteParagraphEnd(state, output);
            n += 2;
            out = ReserveOutput(output, RunRoom(count - n));
            scan.controlWordOpen = true;
            run.atLineStart = true;
            PrepareParagraphEnd(state, run);
            continue;
        }
        if (TakesAttribute(piece, c, n)) {
            n = ConvertRunAttribute(piece, c, n, out);
            continue;
        }
        break;
    }
    scan.takeOther = nullptr;
    scan.otherContext = nullptr;
    CommitOutput(output, out);
    source.pos = base + n;
    return n;
}

// After an ordinary character or a space no control word is open, so every
// following plain byte would take the character path or the space case and
// write just itself, and every character above 0x7F its hex escape: the
// buffered part of such a run is converted here in one go. Outside header and
// footer text no byte of it is a page number. Line ends join the run when the
// line after them starts with ordinary text, and character attributes, tabs,
// backslashes and braces keep it going. A space after an optional hyphen
// keeps that flag, which the first letter would clear: that rare case takes
// the byte loop.
void ConvertTextRun(ImportState& state, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    if (flags & (inHeaderFooter | afterControlWord | afterSoftHyphen))
        return;
    if (state.scanPath == ScanPath::byteLoop)
        return;
    RunState run;
    run.scan.path = state.scanPath;
    run.scan.escapes = EscapesFor(state.format).of;
    run.scan.lineStop = (flags & (capturingHeader | capturingFooter)) == 0 ? state.module->commandChar : -1;
    run.scan.controlBytes = true;
    run.scan.lastWasSpace = (flags & afterSpace) != 0;
    run.atLineStart = false;
    bool moved = false;
    // Pieces whose output fits into what the buffer has left; it is handed on
    // only when it is nearly full, so that the file gets whole blocks.
    constexpr size_t leastPiece = 64;
    if (output.capacity <= RunRoom(leastPiece))
        return;
    while (source.pos < source.end) {
        ReserveOutput(output, RunRoom(leastPiece));
        size_t count = source.end - source.pos;
        size_t piece = (OutputFree(output) - scanPadding) / runRoomPerByte;
        if (count > piece)
            count = piece;
        size_t taken = ConvertRunBytes(state, source, count, output, run);
        moved = moved || taken > 0;
        if (taken < count)
            break;
    }
    if (!moved)
        return;
    flags &= static_cast<LineFlags>(~(afterSpace | afterControlWord));
    if (run.scan.lastWasSpace)
        flags |= afterSpace;
    if (run.scan.controlWordOpen)
        flags |= afterControlWord;
    if (run.atLineStart)
        flags |= atLineStart;
}

// The DOS line end: CR and the byte after it end the paragraph.
void ConvertParagraphEnd(ImportState& state, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    ReadByte(source);
    WriteParagraphEnd(state, output);
    flags |= afterControlWord | atLineStart;
}

// The soft line end 0x8D 0x0A joins the lines with one space.
void ConvertSoftLineEnd(SourceStream& source, OutputStream& output, LineFlags& flags)
{
    int next = ReadByte(source);
    if (next != 0x0A) {
        UnreadByte(source, next);
        return;
    }
    // One byte at a time, as the byte loop writes.
    char8_t spaces[2];
    const char8_t* end = JoinSoftLineEnd(spaces, (flags & afterControlWord) != 0,
                                         (flags & (afterSoftHyphen | afterSpace)) != 0);
    for (const char8_t* space = spaces; space < end; ++space)
        WriteByte(output, *space);
    flags &= static_cast<LineFlags>(~(afterControlWord | afterSpace));
    flags |= atLineStart;
}

void DispatchByte(ImportState& state, int c, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    switch (c) {
    case 0x0D:
        ConvertParagraphEnd(state, source, output);
        break;
    case 0x8D:
        ConvertSoftLineEnd(source, output, flags);
        break;
    case ' ':
        CloseControlWord(output, flags);
        WriteByte(output, ' ');
        flags |= afterSpace;
        ConvertTextRun(state, source, output);
        break;
    case 0x09:
        WriteBytes(output, "\\tab", 4);
        flags |= afterControlWord;
        break;
    case 0x0C:
        WriteByte(output, ' ');
        break;
    case 0x1D:
    case 0x1F:
        WriteBytes(output, "\\-", 2);
        flags |= afterSoftHyphen;
        break;
    case 0x1E:
        // The section sign, raw in the host's dialect.
        CloseControlWord(output, flags);
        if (StandardRtf(output))
            WriteRawByteEscape(output, 0xA7);
        else
            WriteByte(output, 0xA7);
        break;
    case '\\':
    case '{':
    case '}':
        CloseControlWord(output, flags);
        WriteByte(output, '\\');
        WriteByte(output, c);
        break;
    case '&':
        flags |= ampersandPending;
        break;
    case 0x03:
        ReadByte(source);
        ReadByte(source);
        break;
    case 0x0A:
    case 0x0E:
    case 0x16:
    case 0x17:
    case 0xFF:
        break;
    default:
        if (c >= 0 && IsAttributeByte(static_cast<unsigned>(c))) {
            ConvertAttributeByte(state, c, source, output);
            break;
        }
        ConvertCharacter(c, output, state.format, flags);
        ConvertTextRun(state, source, output);
        break;
    }
}

}  // namespace

void WriteDosText(OutputStream& output, const char* text, size_t length, const FormatState& format)
{
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            WriteHexEscape(output, c, format);
        } else if (c < 0x20 || c == 0x7F) {
            WriteRawByteEscape(output, c);
        } else {
            if (c == '\\' || c == '{' || c == '}')
                WriteByte(output, '\\');
            WriteByte(output, c);
        }
    }
}

void ConvertStream(ImportState& state, SourceStream& source, OutputStream& output)
{
    LineFlags& flags = state.flags;
    for (;;) {
        int c = ReadByte(source);
        if (c == endOfFile)
            break;
        if (InHeaderFooterText(flags))
            c = ConvertPageNumber(c, source, output, flags);
        if (flags & atLineStart)
            c = ConvertCommandLines(state, c, source, output);
        if (flags & ampersandPending)
            c = ConvertFieldVariable(state, c, source, output);
        flags &= static_cast<LineFlags>(~(atLineStart | ampersandPending));
        DispatchByte(state, c, source, output);
    }
    flags &= static_cast<LineFlags>(~inHeaderFooter);
}
