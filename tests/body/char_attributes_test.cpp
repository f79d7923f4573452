#include <gtest/gtest.h>

#include <cstring>

#include "body/char_attributes.h"
#include "tests/support/convert.h"
#include "tests/support/streams.h"

namespace {

struct Case {
    std::string body;
    std::string rtf;    // the converted body
    std::string trace;  // the trace lines of the body
};

// Converts each body in a version-9 document with the header line `header`
// and compares the body's RTF and trace lines.
void Check(const std::vector<Case>& cases, const std::string& header = "")
{
    const std::string prologueTrace = ConvertBytes(Document("", header, "X3  PL")).trace;
    for (const Case& k : cases) {
        Conversion c = ConvertBytes(Document(k.body, header, "X3  PL"));
        EXPECT_EQ(BodyOf(c.rtf), k.rtf) << k.body;
        ASSERT_EQ(c.trace.rfind(prologueTrace, 0), 0u) << k.body;
        EXPECT_EQ(c.trace.substr(prologueTrace.size()), k.trace) << k.body;
    }
}

const std::string on = "Fett- oder Doppeldruck EIN\n";
const std::string off = "Fett- oder Doppeldruck AUS\n";
const std::string size = "Schriftgr\xF6\xDF" "e\n";
const std::string colour = "Sonderattribute\n";

std::string Leading(const std::string& word)
{
    return "-Insert Leading <" + word + ">\n";
}

std::string Font(const std::string& word)
{
    return "-Insert Fonttype: <" + word + ">\nSchriftart\n";
}

}  // namespace

// The document's first line leaves a control word open, so a letter at the
// start of the body gets a space; a control byte there does not.
TEST(CharAttributes, TogglesWriteOnAndOffWords)
{
    Check({
        {"\x06x\x06y", "\\b x\\b0 y", on + off},
        // Bold and double strike share \b: on while either is on.
        {"\x06\x04\x06\x04", "\\b\\b\\b\\b0", on + on + on + off},
        {"\x04.\x04", "\\b.\\b0", on + off},
        {"\x0B" "a\x0B" "b", "\\i a\\i0 b", "Kursiv\nKursiv\n"},
        {"\x15" "a\x15" "b", "\\ul a\\ul0 b", ""},
        {"\x08" "2\x08", "\\up6 2\\up0", "Hochgestellt\nHochgestellt\n"},
        {"\x14" "2\x14", "\\dn6 2\\dn0", "Tiefgestellt\nTiefgestellt\n"},
        // Superscript and subscript are independent of each other.
        {"\x08\x14\x08\x14", "\\up6\\dn6\\up0\\dn0", "Hochgestellt\nTiefgestellt\nHochgestellt\nTiefgestellt\n"},
        {"\x06 \x06", "\\b  \\b0", on + off},
    });
}

TEST(CharAttributes, FontSizeReadsTwoBytes)
{
    Check({
        {"\x07" "12x", "\\fs24 x", size},
        {"\x07" "14x", "\\fs28\\sl28 x", Leading("\\sl28") + size},
        {"\x07" "14\x07" "14", "\\fs28\\sl28\\fs28", Leading("\\sl28") + size + size},
        {"\x07" " 9x", "\\fs18 x", size},
        {"\x07" "\t8", "\\fs16", size},
        {"\x07" "+7", "\\fs14", size},
        {"\x07" "3 x", "\\fs6 x", size},
        {"\x07" "ab", "\\fs0", size},
        {"\x07" "2a", "\\fs4", size},
        // A negative size is held as an unsigned 16-bit value.
        {"\x07" "-5", "\\fs65526\\sl65526", Leading("\\sl65526") + size},
        {"\x07" "-x", "\\fs0", size},
        // The two bytes are taken whatever they are, a line end included.
        {"\x07" "1\r\nx", "\\fs2 x", size},
        // At the end of the file the bytes that remain.
        {"\x07" "7", "\\fs14", size},
        {"\x07", "\\fs0", size},
        // The paragraph end starts the line's largest size anew.
        {"\x07" "14\x07" "12\r\n\x07" "13", "\\fs28\\sl28\\fs24\\par\r\n\\sl24\\fs26\\sl26",
         Leading("\\sl28") + size + size + Leading("\\sl24") + Leading("\\sl26") + size},
    });
}

TEST(CharAttributes, FontChangeNumbersTheCode)
{
    Check({
        {"\x01" "ab" "x", "\\f2 x", Font("\\f2")},
        {"\x01" "AB" "x", "\\f2 x", Font("\\f2")},
        {"\x01" "AA", "\\f1", Font("\\f1")},
        {"\x01" "AZ" "\x01" "BA", "\\f26\\f27", Font("\\f26") + Font("\\f27")},
        {"\x01" "ZZ" "1", "\\f676 1", Font("\\f676")},
        // Bytes that are not letters are written all the same.
        {"\x01" "A[", "\\f27", Font("\\f27")},
        {"\x01" "@@", "\\f-26", Font("\\f-26")},
        {"\x01", "\\f-1781", Font("\\f-1781")},
        {"\x01" "M", "\\f247", Font("\\f247")},
    });
}

TEST(CharAttributes, FontChangeStoresSixteenBits)
{
    struct FontCase {
        std::string source;
        uint16_t number;
        std::string rest;
    };
    const FontCase cases[] = {
        {"YArest", 625, "rest"}, {"za", 651, ""}, {"\xFF\xFF", 5131, ""}, {"", 63755, ""}, {"Z", 585, ""},
    };
    for (const FontCase& k : cases) {
        ImportState state = {};
        StreamRun run =
            RunOnStreams(k.source, [&](SourceStream& in, OutputStream& out) { WriteFontChange(state, in, out); });
        EXPECT_EQ(state.format.fontNumber, k.number) << k.source;
        EXPECT_EQ(run.output, "\\f" + std::to_string(static_cast<int16_t>(k.number))) << k.source;
        EXPECT_EQ(run.trace, "-Insert Fonttype: <" + run.output + ">\n") << k.source;
        EXPECT_EQ(run.rest, k.rest) << k.source;
    }
}

TEST(CharAttributes, ColoursOnlyForAnLjPrinterWithoutTym)
{
    Check(
        {
            {"\x0FKa\x0FKb", "\\cf5 a\\cf1 b", colour + colour},
            {"\x0FJ\x0FL\x0FM\x0FN\x0FO\x0FP", "\\cf1\\cf2\\cf3\\cf7\\cf6\\cf4", colour + colour + colour + colour + colour + colour},
            // Switching a colour off goes back to colour 1; the other bits stay.
            {"\x0FK\x0FL\x0FK\x0FL", "\\cf5\\cf2\\cf1\\cf1", colour + colour + colour + colour},
            // Any other byte is colour 1, lower-case letters included.
            {"\x0Fk\x0Fk\x0F" "J", "\\cf1\\cf1\\cf1", colour + colour + colour},
            {"\x0F", "\\cf1", colour},
            {"\x0FK1", "\\cf5 1", colour},
        },
        "DRLJ4");
}

TEST(CharAttributes, ColoursWithoutThePrinterWriteNothing)
{
    const std::vector<Case> cases = {
        // The colour byte is consumed, and an open control word stays open.
        {"\x0FKa", " a", colour},
        {"a\x0FKb", " ab", colour},
        {"\x06\x0FKa", "\\b a", on + colour},
    };
    for (const char* header : {"", "DRTYM", "DRLJTYM", "DRX"})
        Check(cases, header);
}
