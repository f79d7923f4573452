/*
 * Checks how a paragraph format record becomes RTF control words, and how writing it changes the
 * format state that later paragraphs build on. Each test starts from a cleared record or a fresh
 * state, sets only the fields it needs, and runs a writer on an empty source while the output and
 * trace are captured. The state is passed by reference, so a test can inspect it after the run.
 * The expected strings fix the order of the words: indents, tab stops, font, size, line spacing,
 * and alignment at the end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "filter/state.h"
#include "rtf/para_format.h"
#include "tests/support/streams.h"

namespace {

// Gives a record in which every field counts as not set, so a test's output holds only the indents
// and what the test itself fills in.
ParaFormat Unset()
{
    ParaFormat format;
    ClearParaFormat(format);
    return format;
}

// The expected values rest on what this start state holds: page offset 0, font 0, size and largest
// size 24, and spacing 10 with the at-least flag set.
FormatState StartState()
{
    FormatState state;
    InitFormatState(state, 9);
    return state;
}

// The caller's state is changed in place. Tests that check what carries over must keep the state
// they pass in, since the returned run holds only output and trace.
StreamRun WriteRecord(const ParaFormat& format, FormatState& state)
{
    ImportState conversion;
    return RunOnStreams("", [&](SourceStream&, OutputStream& output) {
        WriteParaFormat(conversion, output, format, state);
    });
}

// Takes no record: size, largest size, spacing and the at-least flag all come from the state, so a
// test must set them there first.
StreamRun WriteSpacing(FormatState& state)
{
    ImportState conversion;
    return RunOnStreams("", [&](SourceStream&, OutputStream& output) { WriteLineSpacing(conversion, output, state); });
}

}  // namespace

// The page offset of 144 is added to the left indent and the tabs (1440 + 144 = 1584, 2880 + 144 =
// 3024) and taken from the right indent (1826 - 144 = 1682). The first indent is relative and
// stays -360.
TEST(ParaFormat, WorkedExampleWithPageOffsetSizeSpacingAndAlignment)
{
    ParaFormat format = Unset();
    format.leftIndent = 1440;
    format.firstIndent = -360;
    format.rightIndent = 1826;
    format.tabPos[0] = 2880;
    format.tabKind[0] = 0x00;
    format.tabPos[2] = 5760;
    // Alignment 2 and leader 2 give \tqr and \tldot, which must precede the \tx they describe.
    // Entry 1 stays empty.
    format.tabKind[2] = 0x22;
    format.fontNumber = 3;
    // Size 28 exceeds the line's largest, 24, so the state's old spacing is written at once: 100 *
    // 28 / 10 = 280. The record's own spacing then repeats the size and gives 150 * 28 / 10 = 420.
    format.fontSize = 28;
    format.lineSpacing = 150;
    format.spacingAtLeast = 1;
    format.alignment = 'B';
    FormatState state = StartState();
    state.pageOffset = 144;
    state.lineMaxSize = 24;
    state.fontSize = 24;
    state.spacingAtLeast = 1;
    state.lineSpacing = 100;

    StreamRun run = WriteRecord(format, state);

    EXPECT_EQ(run.output, "\\li1584\\ri1682\\fi-360\\tx3024\\tqr\\tldot\\tx5904\\f3\\fs28\\sl280\\fs28\\sl420\\qj");
    EXPECT_EQ(run.trace, "-Insert Leading <\\sl280>\n-Insert Leading <\\sl420>\n");
    EXPECT_EQ(state.fontNumber, 3);
    EXPECT_EQ(state.fontSize, 28);
    EXPECT_EQ(state.lineMaxSize, 28);
    EXPECT_EQ(state.lineSpacing, 150);
    EXPECT_EQ(state.spacingAtLeast, 1u);
}

TEST(ParaFormat, UnsetRecordWritesOnlyIndentsAndLeavesTheStateAlone)
{
    FormatState state = StartState();
    state.fontSize = 0;  // even a zero size stays: no line spacing is written
    // Copied after the size is zeroed, so the comparison below sees only what the writer changed.
    FormatState before = state;
    StreamRun run = WriteRecord(Unset(), state);
    EXPECT_EQ(run.output, "\\li0\\ri0\\fi0");
    EXPECT_EQ(run.trace, "");
    EXPECT_EQ(memcmp(&state, &before, sizeof state), 0);
}

// The low three bits choose the alignment and bits 4 to 6 the leader; bits 3 and 7 are ignored. So
// 0xB3 reads as alignment 3 and leader 3, giving \tqc\tlul. Values without a word, such as 4 or 7,
// leave a plain tab.
TEST(ParaFormat, TabKindsGiveTheirAlignmentAndLeaderWords)
{
    struct Case {
        uint8_t kind;
        const char* words;
    };
    const Case cases[] = {
        {0x00, ""},        {0x01, "\\tqdec"},        {0x02, "\\tqr"},       {0x03, "\\tqc"},
        {0x04, ""},        {0x07, ""},               {0x10, "\\tlhyph"},    {0x20, "\\tldot"},
        {0x30, "\\tlul"},  {0x40, ""},               {0x70, ""},            {0x13, "\\tqc\\tlhyph"},
        {0x31, "\\tqdec\\tlul"}, {0x88, ""},         {0x8A, "\\tqr"},       {0xB3, "\\tqc\\tlul"},
        {0x46, ""},
    };
    for (const Case& k : cases) {
        ParaFormat format = Unset();
        format.tabPos[5] = 720;
        format.tabKind[5] = k.kind;
        FormatState state = StartState();
        StreamRun run = WriteRecord(format, state);
        // The cast makes a failure print the kind as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(run.output, std::string("\\li0\\ri0\\fi0") + k.words + "\\tx720") << int(k.kind);
    }
}

// A loop that stopped at the first empty entry would write \tx100 and lose the stops at 3 and 18.
TEST(ParaFormat, EmptyTabEntriesAreSkippedNotEnds)
{
    ParaFormat format = Unset();
    format.tabPos[0] = 100;
    format.tabPos[3] = 300;
    format.tabPos[18] = 1900;
    format.tabKind[18] = 0x02;
    FormatState state = StartState();
    EXPECT_EQ(WriteRecord(format, state).output, "\\li0\\ri0\\fi0\\tx100\\tx300\\tqr\\tx1900");
}

TEST(ParaFormat, PageOffsetArithmetic)
{
    struct Case {
        uint16_t left;
        int16_t right;
        int16_t first;
        uint16_t tab;
        uint16_t offset;
        const char* expected;
    };
    const Case cases[] = {
        {720, 1826, 0, 1440, 0, "\\li720\\ri1826\\fi0\\tx1440"},
        // An offset larger than the right indent gives \ri0.
        {0, 100, 0, 0, 144, "\\li144\\ri0\\fi0\\tx144"},
        // Sums of unsigned 16-bit values do not wrap; the right indent's difference does.
        {65535, 0, 0, 65000, 65535, "\\li131070\\ri1\\fi0\\tx130535"},
        // The right indent difference wraps in 16 bits and may come out positive.
        {0, 100, 0, 0, 40000, "\\li40000\\ri25636\\fi0\\tx40000"},
        {0, -32768, 0, 0, 1, "\\li1\\ri32767\\fi0\\tx1"},
        // A negative right indent is written as 0; the first indent keeps its sign.
        {0, -5, -32768, 0, 0, "\\li0\\ri0\\fi-32768\\tx0"},
    };
    for (const Case& k : cases) {
        ParaFormat format = Unset();
        format.leftIndent = k.left;
        format.rightIndent = k.right;
        format.firstIndent = k.first;
        // Position 0 is a real tab stop, not an empty entry: with offset 144 it is written as
        // \tx144.
        format.tabPos[0] = k.tab;
        FormatState state = StartState();
        state.pageOffset = k.offset;
        EXPECT_EQ(WriteRecord(format, state).output, k.expected) << k.expected;
    }
}

TEST(ParaFormat, FontSizeAndSpacingCarryIntoTheState)
{
    // In these records -1 marks an unset font number or spacing, and 0xFFFF an unset size.
    struct Case {
        int16_t fontNumber;
        uint16_t fontSize;
        int32_t lineSpacing;
        uint32_t atLeast;
        const char* words;  // after "\li0\ri0\fi0"
        const char* trace;
        uint16_t stateFont, stateSize, stateMax;
        int32_t stateSpacing;
    };
    // The state before: font 0, size 24, largest size 24, spacing 10 at least.
    const Case cases[] = {
        {676, 0xFFFF, -1, 0, "\\f676", "", 676, 24, 24, 10},
        // A font number outside -1 is written as an unsigned 16-bit value.
        {-2, 0xFFFF, -1, 0, "\\f65534", "", 65534, 24, 24, 10},
        // A size not larger than the line's largest writes no spacing.
        {-1, 24, -1, 0, "\\fs24", "", 0, 24, 24, 10},
        {-1, 20, -1, 0, "\\fs20", "", 0, 20, 24, 10},
        {-1, 30, -1, 0, "\\fs30\\sl30", "-Insert Leading <\\sl30>\n", 0, 30, 30, 10},
        // A spacing with no size writes no \fs.
        {-1, 0xFFFF, 100, 1, "\\sl240", "-Insert Leading <\\sl240>\n", 0, 24, 24, 100},
        {-1, 0xFFFF, 150, 0, "\\sl-360", "-Insert Leading <\\sl-360>\n", 0, 24, 24, 150},
        // Size and spacing: the size is written twice.
        {-1, 20, 200, 1, "\\fs20\\fs20\\sl400", "-Insert Leading <\\sl400>\n", 0, 20, 24, 200},
    };
    for (const Case& k : cases) {
        ParaFormat format = Unset();
        format.fontNumber = k.fontNumber;
        format.fontSize = k.fontSize;
        format.lineSpacing = k.lineSpacing;
        format.spacingAtLeast = k.atLeast;
        // A fresh state for each case, because a size or spacing left by one case would change the
        // words of the next.
        FormatState state = StartState();
        StreamRun run = WriteRecord(format, state);
        EXPECT_EQ(run.output, std::string("\\li0\\ri0\\fi0") + k.words) << k.words;
        EXPECT_EQ(run.trace, k.trace) << k.words;
        EXPECT_EQ(state.fontNumber, k.stateFont) << k.words;
        EXPECT_EQ(state.fontSize, k.stateSize) << k.words;
        EXPECT_EQ(state.lineMaxSize, k.stateMax) << k.words;
        EXPECT_EQ(state.lineSpacing, k.stateSpacing) << k.words;
        // The at-least flag is taken over only together with a spacing. Without one the state
        // keeps its 1, although the record says 0.
        EXPECT_EQ(state.spacingAtLeast, k.lineSpacing == -1 ? 1u : k.atLeast) << k.words;
    }
}

TEST(ParaFormat, AlignmentComesLast)
{
    ParaFormat format = Unset();
    // Set before the font here, yet \qc must still follow \f1.
    format.alignment = 'Z';
    format.fontNumber = 1;
    FormatState state = StartState();
    EXPECT_EQ(WriteRecord(format, state).output, "\\li0\\ri0\\fi0\\f1\\qc");
}

// With the at-least flag the value is spacing * size / 10, using the current size and not the
// largest: 150 * 28 / 10 = 420. Without it the size is taken as 24 and a minus sign is put in
// front, so a spacing of -5 gives -12 and the text \sl--12.
TEST(LineSpacing, TextFromSpacingAndSize)
{
    struct Case {
        uint16_t fontSize;
        uint16_t lineMaxSize;
        uint32_t atLeast;
        int32_t spacing;
        const char* text;
        uint16_t sizeAfter;
    };
    const Case cases[] = {
        {24, 24, 1, 10, "\\sl24", 24},
        {28, 24, 1, 150, "\\sl420", 28},
        // An exact spacing is relative to a 12-point line whatever the size.
        {48, 48, 0, 100, "\\sl-240", 48},
        {0, 0, 0, 100, "\\sl-240", 24},
        // A zero size is replaced by the line's largest, or 24, and stays so.
        {0, 0, 1, 100, "\\sl240", 24},
        {0, 30, 1, 100, "\\sl300", 30},
        // The quotient truncates toward zero; negative spacings are written as they come.
        {3, 3, 1, 15, "\\sl4", 3},
        {3, 3, 1, -15, "\\sl-4", 3},
        {24, 24, 0, -5, "\\sl--12", 24},
        // The product wraps in 32 bits.
        {100, 100, 1, 100000000, "\\sl141006540", 100},
        {24, 24, 0, 200000000, "\\sl-50503270", 24},
    };
    for (const Case& k : cases) {
        FormatState state = StartState();
        state.fontSize = k.fontSize;
        state.lineMaxSize = k.lineMaxSize;
        state.spacingAtLeast = k.atLeast;
        state.lineSpacing = k.spacing;
        StreamRun run = WriteSpacing(state);
        EXPECT_EQ(run.output, k.text) << k.text;
        EXPECT_EQ(run.trace, std::string("-Insert Leading <") + k.text + ">\n") << k.text;
        EXPECT_EQ(state.fontSize, k.sizeAfter) << k.text;
        // The largest size is only read as a fallback. It stays 0 even when the size itself
        // becomes 24.
        EXPECT_EQ(state.lineMaxSize, k.lineMaxSize) << k.text;
    }
}

TEST(Alignment, LettersAreComparedExactly)
{
    // The letter is an int, so 0 and 255 can be passed as well; whatever is not exactly B, R or Z
    // falls back to \ql.
    const std::pair<int, const char*> cases[] = {
        {'B', "\\qj"}, {'R', "\\qr"}, {'Z', "\\qc"}, {'L', "\\ql"},
        {'b', "\\ql"}, {'r', "\\ql"}, {'z', "\\ql"}, {0, "\\ql"}, {255, "\\ql"},
    };
    for (const auto& [letter, word] : cases) {
        StreamRun run = RunOnStreams("", [&](SourceStream&, OutputStream& output) { WriteAlignment(letter, output); });
        EXPECT_EQ(run.output, word) << letter;
        EXPECT_EQ(run.trace, "");
    }
}
