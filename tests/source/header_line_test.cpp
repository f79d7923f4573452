#include <gtest/gtest.h>

#include <cstring>

#include "filter/state.h"
#include "source/header_line.h"
#include "tests/support/convert.h"
#include "tests/support/streams.h"

namespace {

struct HeaderRead {
    ImportState state;
    StreamRun run;
};

// Reads `line` as the header line of a version-9 document that starts with
// the layout name "STANDARD" and the page setup of a fresh conversion.
HeaderRead ReadLine(const std::string& line, int16_t versionFlags = 9)
{
    HeaderRead read;
    InitFormatState(read.state.format, versionFlags);
    read.state.format.marginTop = 1;
    read.state.format.marginBottom = 1;
    read.state.format.marginLeft = 1;
    read.state.format.marginRight = 1;
    read.state.format.paperWidth = 1;
    strcpy(read.state.layoutName, "STANDARD");
    read.state.styles = nullptr;
    read.run = RunOnStreams(line, [&](SourceStream& source, OutputStream&) { ReadHeaderLine(read.state, source); });
    return read;
}

struct Case {
    std::string line;
    uint16_t top;
    int16_t bottom;
    std::string trace;
    std::string rest;  // what follows the header line
};

void Check(const std::vector<Case>& cases)
{
    for (const Case& k : cases) {
        HeaderRead read = ReadLine(k.line);
        const FormatState& format = read.state.format;
        EXPECT_EQ(format.marginTop, k.top) << k.line;
        EXPECT_EQ(format.marginBottom, k.bottom) << k.line;
        EXPECT_EQ(format.marginLeft, 0) << k.line;
        EXPECT_EQ(format.marginRight, 0) << k.line;
        EXPECT_EQ(format.paperWidth, 11906) << k.line;
        EXPECT_EQ(format.paperHeight, 16838) << k.line;
        EXPECT_EQ(format.versionFlags, 9) << k.line;
        EXPECT_STREQ(read.state.layoutName, "STANDARD") << k.line;
        EXPECT_EQ(read.run.trace, k.trace) << k.line;
        EXPECT_EQ(read.run.rest, k.rest) << k.line;
        EXPECT_EQ(read.run.output, "") << k.line;
    }
}

}  // namespace

TEST(HeaderLine, MarginsAndPageHeight)
{
    const std::string m = "Margins\n";
    const std::string p = "Page Height\n";
    Check({
        {"MT=5 MB=3 PL=60\r\nnext", 1275, 2303, m + m + p, "next"},
        // A page taller than A4 would leave a negative bottom margin.
        {"PL=70\r\n", 0, 0, p, ""},
        {"PL=0 MB=2\r\n", 0, 510, p + m, ""},
        {"Mb=2 MX=2\r\n", 510, 510, m + m, ""},
        {"MB=-2\r\n", 0, 0, m, ""},
        // Products and sums are taken modulo 65536.
        {"MT=300\r\n", 10964, 0, m, ""},
        {"MB=200\r\n", 0, 0, m, ""},
        {"PL=1000\r\n", 0, 23982, p, ""},
        {"PL=-1\r\n", 0, 17093, p, ""},
        {"MT=65541\r\n", 1275, 0, m, ""},
        // The number may start on the next line; a missing number is 0.
        {"MT=\r\n5 \r\nnext", 1275, 0, m, "next"},
        {"MT=x\r\n", 0, 0, m, ""},
        // A sign without digits stays unread, so it is the field's following byte.
        {"MT=-MB=2\r\nnext", 0, 510, m + m, "next"},
        {"   MT=1\r\n", 255, 0, m, ""},
        // A bare line feed does not end the header line.
        {"MT=1\nMB=1\r\nnext", 255, 255, m + m, "next"},
        {"MT=1,MB=2\r\n", 255, 510, m + m, ""},
    });
}

TEST(HeaderLine, EndOfTheLine)
{
    const std::string m = "Margins\n";
    Check({
        {"", 0, 0, "", ""},
        {"MT=1\x8D\nnext", 255, 0, m, "next"},
        {"MT=1 \x8D\nnext", 255, 0, m, "next"},
        {"MT=1   \r\nnext", 255, 0, m, "next"},
        {"MT=1\r junk\nnext\n", 255, 0, m, "next\n"},
        {"MT=1", 255, 0, m, ""},
        // An empty line is not seen as empty: the CR is an unknown field that
        // runs to the next space, here into the following line.
        {"\r\nMT=2 MB=1\r\nnext", 0, 255, m, "next"},
        // A line feed is never a line end; an unknown field runs across lines.
        {"xy\r\nMT=2 MB=1\r\nnext", 0, 255, m, "next"},
        {"ul=BRIEF MT=1\r\n", 255, 0, m, ""},
    });
}

TEST(HeaderLine, SkippedFields)
{
    const std::string m = "Margins\n";
    Check({
        {"NA=\"Hans Meier\" MT=1\r\n", 255, 0, m, ""},
        {"NA=|a b\r\nc| MT=1\r\nnext", 255, 0, m, "next"},
        // A delimiter that never comes again runs to the end of the file.
        {"NA=|never\r\nMT=1", 0, 0, "", ""},
        // After "NA" without "=" the next byte is dropped, even a CR.
        {"NA\r\nxy MT=1\r\nnext", 255, 0, m, "next"},
        {"NAx MT=1\r\n", 255, 0, m, ""},
        {"NB MT=1\r\n", 255, 0, m, ""},
        // The byte after the N is not the space that ends the skip.
        {"N MT=1\r\n", 0, 0, "", ""},
        {"#5 MT=1\r\n", 255, 0, m, ""},
        {"#\r\nnext", 0, 0, "", "next"},
        {"DB MT=1\r\n", 255, 0, "Datenbank\n" + m, ""},
        {"Db MT=1\r\n", 255, 0, "Datenbank\n" + m, ""},
        {"DBMT=1\r\n", 255, 0, "Datenbank\n" + m, ""},
        {"DB\r\nnext", 0, 0, "Datenbank\n", "next"},
    });
}

TEST(HeaderLine, PrinterNameSetsThePrinterBits)
{
    struct PrinterCase {
        std::string line;
        int16_t bits;
    };
    const std::string longTail(125, 'x');
    const PrinterCase cases[] = {
        {"DRLJ4\r\n", noTymPrinter},
        {"DRTYM\r\n", noLjPrinter},
        {"DRXTYMX\r\n", noLjPrinter},
        {"DRLJTYM\r\n", 0},
        {"drLJ4\r\n", 0},  // a lower-case field letter is no field
        {"DrLJ4\r\n", noTymPrinter},
        {"DRlj4\r\n", noLjPrinter | noTymPrinter},
        {"DR \r\n", noLjPrinter | noTymPrinter},
        {"DR\r\n", noLjPrinter | noTymPrinter},
        {"DR", noLjPrinter | noTymPrinter},
        {"Dr=LJ\r\n", noLjPrinter | noTymPrinter},
        {"DRLJ\tMT=1\r\n", noTymPrinter},
        // The name is a C string: it ends at a zero byte.
        {std::string("DRLJ\0TYM\r\n", 10), noTymPrinter},
        {std::string("DR\0LJTYM\r\n", 10), noLjPrinter | noTymPrinter},
        // Only the first 129 bytes of the name are tested.
        {"DRLJ" + std::string(124, 'x') + "TYM\r\n", 0},
        {"DRLJ" + longTail + "TYM\r\n", noTymPrinter},
        {"MT=1\r\n", 0},
    };
    for (const PrinterCase& k : cases) {
        HeaderRead read = ReadLine(k.line);
        EXPECT_EQ(read.state.format.versionFlags, 9 | k.bits) << k.line;
        bool printer = k.line.rfind("DR", 0) == 0 || k.line.rfind("Dr", 0) == 0;
        EXPECT_EQ(read.run.trace.find("Printer\n") != std::string::npos, printer) << k.line;
        EXPECT_EQ(read.run.rest, "") << k.line;
    }
    // The printer bits are only ever set, never cleared.
    HeaderRead read = ReadLine("DRLJTYM\r\n", 9 | noTymPrinter | noLjPrinter);
    EXPECT_EQ(read.state.format.versionFlags, 9 | noTymPrinter | noLjPrinter);
}

TEST(HeaderLine, LayoutWord)
{
    struct LayoutCase {
        std::string line;
        std::string layout;
        std::string trace;
        std::string rest;
    };
    const std::string u = "User\n";
    const LayoutCase cases[] = {
        {"UL=BRIEF\r\nnext", "BRIEF", u, "next"},
        {"UL=BRIEF MT=1\r\n", "BRIEF", u + "Margins\n", ""},
        {"ULX  \t BRIEF\r\n", "BRIEF", u, ""},
        // The word may come from the next line, and ends at any white space.
        {"UL=\r\nNEXT\r\nnext", "NEXT", u, "next"},
        {"UL=A\tB\r\n", "A", u, ""},
        // At the end of the file the name stays.
        {"UL=", "STANDARD", u, ""},
        {"UL=  ", "STANDARD", u, ""},
        {"UL=BRIEF", "BRIEF", u, ""},
        // A D field that is neither printer nor database is a layout field.
        {"DxAB MYLAY\r\n", "MYLAY", u, ""},
        {"D=L=MYLAY\r\n", "MYLAY", u, ""},
        // Longer words keep their first 19 bytes; the rest is read and dropped.
        {"UL=ABCDEFGHIJKLMNOPQRSTUVWXYZ MT=1\r\n", "ABCDEFGHIJKLMNOPQRS", u + "Margins\n", ""},
        {"UL=ABCDEFGHIJKLMNOPQRS\r\n", "ABCDEFGHIJKLMNOPQRS", u, ""},
        {std::string("UL=AB\0CD MT=1\r\n", 15), "AB", u + "Margins\n", ""},
        {"UL=A UL=B\r\n", "B", u + u, ""},
    };
    for (const LayoutCase& k : cases) {
        HeaderRead read = ReadLine(k.line);
        EXPECT_EQ(std::string(read.state.layoutName), k.layout) << k.line;
        EXPECT_EQ(read.run.trace, k.trace) << k.line;
        EXPECT_EQ(read.run.rest, k.rest) << k.line;
    }
}

TEST(HeaderLine, PageSetupAndPrinterReachTheDocument)
{
    Conversion c = ConvertBytes(Document("x", "DRLJ4 UL=BRIEF MT=5 MB=3 PL=60", "X3  PL"));
    EXPECT_EQ(c.result, 1);
    EXPECT_NE(c.rtf.find("\\pard \\paperw11906\\paperh16838\\margl0\\margr0\\margt1275\\margb2303\\sbknone"),
              std::string::npos);
    EXPECT_EQ(c.trace, "Lumora-Import: 9\nPrinter\nUser\nMargins\nMargins\nPage Height\n");
    EXPECT_EQ(BodyOf(c.rtf), " x");
}
