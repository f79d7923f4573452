#include "rtf/para_format.h"

#include <cstdio>
#include <cstring>

#include "filter/diagnostics.h"
#include "rtf/standard_text.h"

namespace {

constexpr uint16_t noTab = 0xFFFF;
constexpr int16_t noFont = -1;
constexpr uint16_t noSize = 0xFFFF;
constexpr int32_t noSpacing = -1;
constexpr uint8_t noAlignment = 255;

// The alignment word of a tab stop, from bits 0-2 of its kind byte.
void WriteTabAlignment(OutputStream& output, uint8_t kind)
{
    switch (kind & 0x07) {
    case 2:
        WriteBytes(output, "\\tqr", 4);
        break;
    case 1:
        WriteBytes(output, "\\tqdec", 6);
        break;
    case 3:
        WriteBytes(output, "\\tqc", 4);
        break;
    default:
        break;
    }
}

// The leader word of a tab stop, from bits 4-6 of its kind byte.
void WriteTabLeader(OutputStream& output, uint8_t kind)
{
    switch (kind & 0x70) {
    case 0x20:
        WriteBytes(output, "\\tldot", 6);
        break;
    case 0x10:
        WriteBytes(output, "\\tlhyph", 7);
        break;
    case 0x30:
        WriteBytes(output, "\\tlul", 5);
        break;
    default:
        break;
    }
}

// Indents and tab stops move right by the page offset; the right indent
// shrinks by it but never goes below 0.
void WriteIndentsAndTabs(OutputStream& output, const ParaFormat& format, const FormatState& state)
{
    WriteControlWord(output, "\\li", static_cast<long>(format.leftIndent) + static_cast<long>(state.pageOffset));
    int16_t right = static_cast<int16_t>(static_cast<uint16_t>(format.rightIndent) - state.pageOffset);
    WriteControlWord(output, "\\ri", right < 0 ? 0 : static_cast<long>(right));
    WriteControlWord(output, "\\fi", static_cast<long>(format.firstIndent));
    for (int i = 0; i < tabCount; ++i) {
        if (format.tabPos[i] == noTab)
            continue;
        WriteTabAlignment(output, format.tabKind[i]);
        WriteTabLeader(output, format.tabKind[i]);
        WriteControlWord(output, "\\tx", static_cast<long>(format.tabPos[i]) + static_cast<long>(state.pageOffset));
    }
}

// The size a format writes: as stored in the host's dialect; in the standard
// dialect within what readers take (a stored size above 32767 half-points is
// a negative one wrapped), noted in the trace.
uint16_t WrittenFontSize(ImportState& state, const OutputStream& output, uint16_t size)
{
    if (!StandardRtf(output))
        return size;
    bool clamped = false;
    long stored = static_cast<int16_t>(size);
    long readerSize = ReaderFontSize(stored, clamped);
    if (clamped)
        Trace(state.trace, "Schriftgr\xF6\xDF" "e begrenzt: %ld auf %ld\n", stored, readerSize);
    return static_cast<uint16_t>(readerSize);
}

}  // namespace

void WriteParaFormat(ImportState& state, OutputStream& output, const ParaFormat& para, FormatState& format)
{
    WriteIndentsAndTabs(output, para, format);
    if (para.fontNumber != noFont) {
        format.fontNumber = static_cast<uint16_t>(para.fontNumber);
        WriteControlWord(output, "\\f", static_cast<long>(format.fontNumber));
    }
    uint16_t size = para.fontSize == noSize ? noSize : WrittenFontSize(state, output, para.fontSize);
    if (size != noSize) {
        format.fontSize = size;
        WriteControlWord(output, "\\fs", static_cast<long>(size));
        // A larger size makes the line taller with the spacing already in force.
        if (format.lineMaxSize < size) {
            format.lineMaxSize = size;
            WriteLineSpacing(state, output, format);
        }
    }
    if (para.lineSpacing != noSpacing) {
        if (size != noSize)
            WriteControlWord(output, "\\fs", static_cast<long>(size));
        format.spacingAtLeast = para.spacingAtLeast;
        format.lineSpacing = para.lineSpacing;
        WriteLineSpacing(state, output, format);
    }
    if (para.alignment != noAlignment)
        WriteAlignment(para.alignment, output);
}

namespace {

ParaFormatInputs InputsOf(const FormatState& state)
{
    return {state.fontNumber, state.fontSize, state.lineMaxSize, state.pageOffset, state.spacingAtLeast,
            state.lineSpacing};
}

bool SameInputs(const ParaFormatInputs& a, const ParaFormatInputs& b)
{
    return a.fontNumber == b.fontNumber && a.fontSize == b.fontSize && a.lineMaxSize == b.lineMaxSize &&
           a.pageOffset == b.pageOffset && a.spacingAtLeast == b.spacingAtLeast && a.lineSpacing == b.lineSpacing;
}

// The trace lines that writing a memo's format gave: a size cut back to
// what readers take, then each line spacing, a "\\sl" word running to the
// next control word.
void TraceMemoFormat(ImportState& state, const OutputStream& output, const ParaFormat& para,
                     const ParaFormatMemo& memo)
{
    if (para.fontSize != noSize)
        WrittenFontSize(state, output, para.fontSize);
    const char* end = memo.text + memo.length;
    for (const char* at = memo.text; at + 3 <= end; ++at) {
        if (memcmp(at, "\\sl", 3) != 0)
            continue;
        const char* word = at;
        for (++at; at < end && *at != '\\'; ++at) {
        }
        TraceLineSpacing(state, word, static_cast<size_t>(at - word));
        --at;
    }
}

}  // namespace

void WriteStyleFormat(ImportState& state, OutputStream& output, const ParaFormat& para, FormatState& format,
                      StyleMemos& memos)
{
    ParaFormatInputs before = InputsOf(format);
    for (const ParaFormatMemo& memo : memos.slot) {
        // A byte that differs anywhere, padding included, only misses.
        if (!memo.valid || !SameInputs(memo.before, before) || memcmp(&memo.format, &para, sizeof para) != 0)
            continue;
        if (!state.trace.skipped)
            TraceMemoFormat(state, output, para, memo);
        WriteBytes(output, memo.text, memo.length);
        format.fontNumber = memo.after.fontNumber;
        format.fontSize = memo.after.fontSize;
        format.lineMaxSize = memo.after.lineMaxSize;
        format.spacingAtLeast = memo.after.spacingAtLeast;
        format.lineSpacing = memo.after.lineSpacing;
        return;
    }
    size_t start = output.used;
    uint64_t passedOn = output.passedOn;
    WriteParaFormat(state, output, para, format);
    // Kept only when the bytes are all in the buffer, none of them passed on.
    ParaFormatMemo& memo = memos.slot[memos.replaced];
    memos.replaced ^= 1;
    size_t length = output.used - start;
    memo.valid = output.passedOn == passedOn && output.used >= start && length <= sizeof memo.text;
    if (!memo.valid)
        return;
    memcpy(&memo.format, &para, sizeof para);
    memo.before = before;
    memo.after = InputsOf(format);
    memo.length = static_cast<uint16_t>(length);
    memcpy(memo.text, output.buffer.data() + start, length);
}

size_t FormatLineSpacing(const FormatState& state, char* text)
{
    memcpy(text, "\\sl-", 4);
    // Signed 32-bit products: they wrap modulo 2^32, the quotient truncates.
    if (state.spacingAtLeast != 0) {
        int32_t product = static_cast<int32_t>(static_cast<uint32_t>(state.lineSpacing) * state.fontSize);
        return 3 + FormatDecimal(static_cast<long>(product / 10), text + 3);
    }
    int32_t product = static_cast<int32_t>(static_cast<uint32_t>(state.lineSpacing) * 24u);
    return 4 + FormatDecimal(static_cast<long>(product / 10), text + 4);
}

void SetSpacingFontSize(FormatState& state)
{
    if (state.fontSize == 0)
        state.fontSize = state.lineMaxSize != 0 ? state.lineMaxSize : 24;
}

void TraceLineSpacing(ImportState& state, const char* text, size_t length)
{
    Trace(state.trace, "-Insert Leading <%.*s>\n", static_cast<int>(length), text);
}

void WriteLineSpacing(ImportState& state, OutputStream& output, FormatState& format)
{
    SetSpacingFontSize(format);
    char local[lineSpacingRoom];
    FormattedText place = BeginFormattedText(output, lineSpacingRoom, local);
    size_t length = FormatLineSpacing(format, place.text);
    TraceLineSpacing(state, place.text, length);
    EndFormattedText(output, place, length);
}

void WriteAlignment(int letter, OutputStream& output)
{
    const char* word = "\\ql";
    if (letter == 'B')
        word = "\\qj";
    else if (letter == 'R')
        word = "\\qr";
    else if (letter == 'Z')
        word = "\\qc";
    WriteBytes(output, word, 3);
}
