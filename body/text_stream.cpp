#include "body/text_stream.h"

#include "body/char_attributes.h"
#include "body/field_variables.h"
#include "body/header_footer.h"
#include "body/line_commands.h"
#include "platform/platform.h"
#include "rtf/para_format.h"

namespace {

bool IsAsciiLetterOrDigit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A space closes a control word that a text byte would otherwise run into.
void CloseControlWord(OutputStream& output, LineFlags& flags)
{
    if (flags & afterControlWord)
        WriteByte(output, ' ');
    flags &= static_cast<LineFlags>(~afterControlWord);
}

// Symbol fonts take the byte as it stands: YA always, YD, YQ and YR only for
// a TYM printer.
bool InSymbolFont(const FormatState& format)
{
    if (format.fontNumber == 625)
        return true;
    bool tymPrinter = (format.versionFlags & noTymPrinter) == 0;
    return tymPrinter && (format.fontNumber == 628 || format.fontNumber == 641 || format.fontNumber == 642);
}

unsigned char AnsiByteFor(unsigned char c, const FormatState& format)
{
    if (InSymbolFont(format))
        return c;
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

// The RTF hex escape \'xx with lower-case digits.
void WriteHexEscape(OutputStream& output, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    const char escape[4] = {'\\', '\'', hex[c >> 4], hex[c & 0x0F]};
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
        WriteByte(output, c);
        return;
    }
    WriteHexEscape(output, AnsiByteFor(static_cast<unsigned char>(c), format));
}

// Bytes that a text run may hold: printable ASCII but '&', '\', '{' and '}'.
constexpr bool IsRunByte(unsigned c)
{
    return c >= 0x20 && c < 0x7F && c != '&' && c != '\\' && c != '{' && c != '}';
}

struct RunBytes {
    bool of[256];
    constexpr RunBytes() : of()
    {
        for (unsigned c = 0; c < 256; ++c)
            of[c] = IsRunByte(c);
    }
};
constexpr RunBytes runBytes;

// Bytes above 0x7F that take the character path.
bool IsHighCharacter(unsigned c)
{
    return c >= 0x80 && c != 0x8D && c != 0xFF;
}

// After an ordinary character or a space no control word is open, so every
// following run byte would take the character path or the space case and
// write just itself, and every character above 0x7F its hex escape: the
// buffered part of such a run is converted here in one go. Outside header and
// footer text no byte of it is a page number, and no line starts inside it.
// A space after an optional hyphen keeps that flag, which the first letter
// would clear: that rare case takes the byte loop.
void ConvertTextRun(SourceStream& source, OutputStream& output, const FormatState& format, LineFlags& flags)
{
    if (flags & (inHeaderFooter | afterControlWord | afterSoftHyphen))
        return;
    const char8_t* bytes = source.buffer.data() + source.pos;
    size_t count = source.end - source.pos;
    size_t n = 0;
    for (;;) {
        size_t plain = n;
        while (n < count && runBytes.of[bytes[n]])
            ++n;
        WriteBytes(output, reinterpret_cast<const char*>(bytes + plain), n - plain);
        if (n == count || !IsHighCharacter(bytes[n]))
            break;
        WriteHexEscape(output, AnsiByteFor(bytes[n], format));
        ++n;
    }
    if (n == 0)
        return;
    source.pos += n;
    if (bytes[n - 1] == ' ')
        flags |= afterSpace;
    else
        flags &= static_cast<LineFlags>(~afterSpace);
}

// The DOS line end: CR and the byte after it end the paragraph.
void ConvertParagraphEnd(SourceStream& source, OutputStream& output, FormatState& format, LineFlags& flags)
{
    ReadByte(source);
    WriteBytes(output, "\\par\r\n", 6);
    WriteLineSpacing(output, format);
    format.lineMaxSize = format.fontSize;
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
    if (flags & afterControlWord)
        WriteByte(output, ' ');
    if ((flags & (afterSoftHyphen | afterSpace)) == 0)
        WriteByte(output, ' ');
    flags &= static_cast<LineFlags>(~(afterControlWord | afterSpace));
    flags |= atLineStart;
}

void DispatchByte(int c, SourceStream& source, OutputStream& output, ImportState& state, LineFlags& flags)
{
    switch (c) {
    case 0x0D:
        ConvertParagraphEnd(source, output, state.format, flags);
        break;
    case 0x8D:
        ConvertSoftLineEnd(source, output, flags);
        break;
    case ' ':
        CloseControlWord(output, flags);
        WriteByte(output, ' ');
        flags |= afterSpace;
        ConvertTextRun(source, output, state.format, flags);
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
        CloseControlWord(output, flags);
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
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x0B:
    case 0x0F:
    case 0x14:
    case 0x15:
        ConvertAttributeByte(c, source, output, state, flags);
        break;
    default:
        ConvertCharacter(c, output, state.format, flags);
        if (c >= 0x20 && c < 0x7F)
            ConvertTextRun(source, output, state.format, flags);
        break;
    }
}

}  // namespace

void ConvertStream(SourceStream& source, OutputStream& output, ImportState& state, LineFlags& flags)
{
    for (;;) {
        int c = ReadByte(source);
        if (c == endOfFile)
            break;
        if (InHeaderFooterText(flags))
            c = ConvertPageNumber(c, source, output, flags);
        if (flags & atLineStart)
            c = ConvertCommandLines(c, source, output, state, flags);
        if (flags & ampersandPending)
            c = ConvertFieldVariable(c, source, output, flags);
        flags &= static_cast<LineFlags>(~(atLineStart | ampersandPending));
        DispatchByte(c, source, output, state, flags);
    }
    flags &= static_cast<LineFlags>(~inHeaderFooter);
}
