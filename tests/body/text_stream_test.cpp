#include <gtest/gtest.h>

#include "body/text_stream.h"
#include "filter/state.h"
#include "tests/support/convert.h"
#include "tests/support/streams.h"

namespace {

struct Case {
    std::string body;
    std::string rtf;
};

// The document's first line is a command line, so the body starts after a
// control word: a letter, digit or space first gets a space before it.
void Check(const std::vector<Case>& cases, const std::string& header = "")
{
    for (const Case& k : cases)
        EXPECT_EQ(BodyOf(ConvertBytes(Document(k.body, header, "X3  PL")).rtf), k.rtf) << k.body;
}

struct StreamResult {
    StreamRun run;
    FormatState format;
    LineFlags flags;
};

// Converts `source` with ConvertStream alone, from the flags given, in the
// state a version-9 conversion starts with.
StreamResult ConvertAlone(const std::string& source, LineFlags flags)
{
    ModuleState module;
    ImportState state = {};
    state.module = &module;
    InitFormatState(state.format, 9);
    state.styles = CreateStyleTable();
    state.settings = &HostSettings();
    state.flags = flags;
    StreamResult result;
    result.run = RunOnStreams(source, [&](SourceStream& in, OutputStream& out) { ConvertStream(state, in, out); });
    FreeStyleTable(state.styles);
    result.format = state.format;
    result.flags = state.flags;
    return result;
}

}  // namespace

TEST(TextStream, LineEnds)
{
    Check({
        {"ab\r\nc", " ab\\par\r\n\\sl24 c"},
        {"ab\r", " ab\\par\r\n\\sl24"},
        // The byte after a CR is dropped whatever it is.
        {"ab\rXc", " ab\\par\r\n\\sl24 c"},
        {"\r\n\r\n", "\\par\r\n\\sl24\\par\r\n\\sl24"},
        {"ab\r\n!", " ab\\par\r\n\\sl24!"},
        // A soft line end joins the words with one space.
        {"one\x8D\ntwo", " one two"},
        {"one \x8D\ntwo", " one two"},
        {"a b\x8D\nc", " a b c"},
        {"a \x8D\n\x8D\nb", " a  b"},
        {"hy\x1D\x8D\nphen", " hy\\-phen"},
        {"hy\x1F\x8D\nphen", " hy\\-phen"},
        {"a\x1D" "b\x8D\nc", " a\\-b c"},
        {"a\t\x8D\nb", " a\\tab  b"},
        // 0x8D without a line feed after it is dropped.
        {"a\x8Dx", " ax"},
        {"a\x8D\x8D\nb", " a b"},
        {"a\x8D", " a"},
        {"a\x8D\r\nb", " a\\par\r\n\\sl24 b"},
    });
}

TEST(TextStream, SpacesTabsAndControlWordEnds)
{
    Check({
        {"\t1", "\\tab 1"},
        {"\tZ", "\\tab Z"},
        {"\t.", "\\tab."},
        {"\t\x84", "\\tab\\'e4"},
        {"\t ", "\\tab  "},
        {"\t{", "\\tab \\{"},
        {"\t\x1E", "\\tab \xA7"},
        // A form feed writes a space but leaves the control word open.
        {"\t\x0C" "a", "\\tab  a"},
        {"\t\x1D" "a", "\\tab\\- a"},
        {"a\x1E" "b", " a\xA7" "b"},
        {"a  b", " a  b"},
        {"\t\t", "\\tab\\tab"},
    });
}

TEST(TextStream, EscapesAndBytesThatWriteNothing)
{
    Check({
        {"a\\b{c}d", " a\\\\b\\{c\\}d"},
        {"\\", " \\\\"},
        {"a\x1A\xFF\n\x0E\x16\x17" "b", " ab"},
        {"a\x03xyb", " ab"},
        {"a\x03x", " a"},
        // Other control bytes are text.
        {std::string("\x00\x02\x05\x10\x11\x12\x13\x18\x19\x1B\x1C\x7F", 12),
         std::string("\x00\x02\x05\x10\x11\x12\x13\x18\x19\x1B\x1C\x7F", 12)},
        {"!\"$%'()*+,-/:;<=>?@[]^_`|~", "!\"$%'()*+,-/:;<=>?@[]^_`|~"},
    });
}

TEST(TextStream, BytesAboveAsciiAreHexEscapes)
{
    Check({
        {"\x84\x94\x81\xE1\x8E\x99\x9A", "\\'e4\\'f6\\'fc\\'df\\'c4\\'d6\\'dc"},
        // Fixed replacements before the code page.
        {"\xB3\xC4\xED\xF9\xFA\xFE", "\\'7c\\'97\\'f8\\'95\\'95\\'95"},
        {"\x80\xFD\xB0", "\\'c7\\'b2\\'a6"},
        // A letter after an escape gets no space.
        {"\x84" "a", "\\'e4a"},
        // YA passes bytes through; YD, YQ and YR only for a TYM printer.
        {"\x01YA\x84\xB3", "\\f625\\'84\\'b3"},
        {"\x01YD\x84\xC4", "\\f628\\'84\\'c4"},
        {"\x01YQ\xFE", "\\f641\\'fe"},
        {"\x01YR\xED", "\\f642\\'ed"},
        {"\x01YB\x84", "\\f626\\'e4"},
        {"\x01YA\x84\x01" "AA\x84", "\\f625\\'84\\f1\\'e4"},
    });
    Check(
        {
            {"\x01YA\x84", "\\f625\\'84"},
            {"\x01YD\x84\xC4", "\\f628\\'e4\\'97"},
            {"\x01YQ\xFE", "\\f641\\'95"},
            {"\x01YR\x84", "\\f642\\'e4"},
        },
        "DRLJ4");
}

TEST(TextStream, ParagraphEndWritesSpacingForTheLine)
{
    Check({
        {"\x07" "14a\r\nb\r\n", "\\fs28\\sl28 a\\par\r\n\\sl28 b\\par\r\n\\sl28"},
        // A size of 0 is replaced at the paragraph end by the line's largest.
        {"\x07" "00a\r\nb", "\\fs0 a\\par\r\n\\sl24 b"},
    });
    Conversion c = ConvertBytes(Document("a\r\n", "", "X3  PL"));
    EXPECT_EQ(c.trace, "Lumora-Import: 9\n-Insert Leading <\\sl24>\n");
}

TEST(TextStream, FlagsLeftForTheCaller)
{
    struct FlagCase {
        std::string source;
        LineFlags before;
        std::string output;
        LineFlags after;
    };
    const FlagCase cases[] = {
        {"", atLineStart, "", atLineStart},
        {"", inHeaderFooter | afterSpace, "", afterSpace},
        {"a\r\n", 0, "a\\par\r\n\\sl24", afterControlWord | atLineStart},
        {"a\x8D\n", afterControlWord, " a ", atLineStart},
        {"a\x1D\x8D\n", 0, "a\\-", atLineStart | afterSoftHyphen},
        {"a ", afterSoftHyphen, "a ", afterSpace},
        {"\t", afterSpace, "\\tab", afterControlWord | afterSpace},
        {"\x0C", afterControlWord, " ", afterControlWord},
        {"\x1D", afterSpace, "\\-", afterSoftHyphen | afterSpace},
        {"\x8Dx", afterSpace | afterSoftHyphen | afterControlWord, " x", 0},
        {"a&", 0, "a", ampersandPending},
        {"&", afterControlWord, "", afterControlWord | ampersandPending},
        {"\x06", afterSpace, "\\b", afterSpace | afterControlWord},
    };
    for (const FlagCase& k : cases) {
        StreamResult result = ConvertAlone(k.source, k.before);
        EXPECT_EQ(result.run.output, k.output) << k.source;
        EXPECT_EQ(result.flags, k.after) << k.source;
        EXPECT_EQ(result.run.rest, "") << k.source;
    }
}

TEST(TextStream, ParagraphEndResetsTheLinesLargestSize)
{
    StreamResult result = ConvertAlone("\x07" "14\x07" "10\r\n", 0);
    EXPECT_EQ(result.run.output, "\\fs28\\sl28\\fs20\\par\r\n\\sl20");
    EXPECT_EQ(result.format.fontSize, 20);
    EXPECT_EQ(result.format.lineMaxSize, 20);
}

TEST(TextStream, LongRunsOfTextAcrossBufferBoundaries)
{
    // Runs of text, spaces and umlauts much longer than one read block.
    std::string body;
    std::string expected = " ";
    for (int i = 0; i < 30000; ++i) {
        body += "ab\x84 c";
        expected += "ab\\'e4 c";
    }
    body += "\x1D \r\n";
    expected += "\\- \\par\r\n\\sl24";
    EXPECT_EQ(ConvertBody(body), expected);
}
