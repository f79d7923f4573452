#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filter/state.h"
#include "source/ruler.h"
#include "tests/support/streams.h"

namespace {

ParaFormat Fresh()
{
    ParaFormat format;
    ClearParaFormat(format);
    return format;
}

// Every field, so that a mismatch shows which one differs.
std::string Describe(const ParaFormat& f)
{
    std::string text;
    auto field = [&text](const char* name, long value) {
        text += name;
        text += ' ';
        text += std::to_string(value);
        text += ' ';
    };
    field("defined", f.defined);
    field("li", f.leftIndent);
    field("fi", f.firstIndent);
    field("ri", f.rightIndent);
    text += "tabs";
    for (int i = 0; i < tabCount; ++i) {
        text += ' ';
        text += std::to_string(f.tabPos[i]);
        text += '/';
        text += std::to_string(f.tabKind[i]);
    }
    text += ' ';
    field("sl", f.lineSpacing);
    field("atLeast", f.spacingAtLeast);
    field("font", f.fontNumber);
    field("size", f.fontSize);
    field("align", f.alignment);
    return text;
}

struct RulerRead {
    ParaFormat format;
    std::string name;
    StreamRun run;
};

RulerRead Read(const std::string& definition, const ParaFormat& start)
{
    RulerRead read;
    read.format = start;
    char name[styleNameSize + 8];
    memset(name, '#', sizeof name);
    name[0] = '\0';
    ImportState state;
    read.run = RunOnStreams(definition, [&](SourceStream& source, OutputStream&) {
        ReadRuler(state, source, read.format, name);
    });
    EXPECT_EQ(name[styleNameSize], '#') << "name buffer overrun: " << definition;
    read.name = name;
    return read;
}

struct Case {
    std::string definition;
    std::function<void(ParaFormat&)> expect;  // applied to a fresh record with `defined` set
    std::string trace;                        // after "Stil einlesen: "
    std::string rest = "\n";
    std::string name = "";
};

void Check(const std::vector<Case>& cases)
{
    for (const Case& k : cases) {
        RulerRead read = Read(k.definition, Fresh());
        ParaFormat expected = Fresh();
        expected.defined = 1;
        k.expect(expected);
        EXPECT_EQ(Describe(read.format), Describe(expected)) << k.definition;
        EXPECT_EQ(read.run.trace, "Stil einlesen: " + k.trace) << k.definition;
        EXPECT_EQ(read.run.rest, k.rest) << k.definition;
        EXPECT_EQ(read.name, k.name) << k.definition;
        EXPECT_EQ(read.run.output, "") << k.definition;
    }
}

void Tab(ParaFormat& f, int i, uint16_t pos, uint8_t kind)
{
    f.tabPos[i] = pos;
    f.tabKind[i] = kind;
}

}  // namespace

TEST(Ruler, WorkedExample)
{
    Check({{"L=10 R=70 E=8 G=12 S=AB F=B TAB=R12 D_20 Z=A1.5\r\n",
            [](ParaFormat& f) {
                f.leftIndent = 1440;
                f.rightIndent = 1826;
                f.firstIndent = -288;
                f.fontSize = 24;
                f.fontNumber = 2;
                f.alignment = 'B';
                Tab(f, 0, 1728, 2);
                Tab(f, 1, 2880, 0x31);
                f.spacingAtLeast = 1;
                f.lineSpacing = 150;
            },
            "L1440R10080E1152GSFTZ"}});
}

TEST(Ruler, ColumnPositions)
{
    Check({
        {"L=10\r\n", [](ParaFormat& f) { f.leftIndent = 1440; }, "L1440"},
        {"L=10.5\r\n", [](ParaFormat& f) { f.leftIndent = 1510; }, "L1510"},
        {"L=10.05\r\n", [](ParaFormat& f) { f.leftIndent = 1510; }, "L1510"},
        {"L=10.25\r\n", [](ParaFormat& f) { f.leftIndent = 1482; }, "L1482"},
        {"L=10.95\r\n", [](ParaFormat& f) { f.leftIndent = 1454; }, "L1454"},
        // 16-bit arithmetic: 500 columns wrap.
        {"L=500\r\n", [](ParaFormat& f) { f.leftIndent = 6464; }, "L6464"},
        {"R=70\r\n", [](ParaFormat& f) { f.rightIndent = 1826; }, "R10080"},
        {"R=82.6\r\n", [](ParaFormat& f) { f.rightIndent = 14; }, "R11892"},
        {"R=0\r\n", [](ParaFormat& f) { f.rightIndent = 0; }, "R0"},
        {"R=83\r\n", [](ParaFormat& f) { f.rightIndent = 0; }, "R11952"},
        {"R=-5\r\n", [](ParaFormat& f) { f.rightIndent = 0; }, "R-720"},
        {"L=10 E=5\r\n", [](ParaFormat& f) { f.leftIndent = 1440; f.firstIndent = -720; }, "L1440E720"},
        // E before L is measured from the left indent the record held (0 here).
        {"E=5 L=10\r\n", [](ParaFormat& f) { f.firstIndent = 720; f.leftIndent = 1440; }, "E720L1440"},
        // A missing number is 0; a number may start after a line end.
        {"L=x\r\n", [](ParaFormat& f) { f.leftIndent = 0; }, "L0"},
        {"L=\r\n5\r\n", [](ParaFormat& f) { f.leftIndent = 720; }, "L720"},
    });
}

TEST(Ruler, FontSizeFontAndAlignment)
{
    Check({
        {"G=12\r\n", [](ParaFormat& f) { f.fontSize = 24; }, "G"},
        {"G=-3\r\n", [](ParaFormat& f) { f.fontSize = 0xFFFA; }, "G"},
        {"S=ab\r\n", [](ParaFormat& f) { f.fontNumber = 2; }, "S"},
        {"S=ZZ\r\n", [](ParaFormat& f) { f.fontNumber = 676; }, "S"},
        {"F=Z\r\n", [](ParaFormat& f) { f.alignment = 'Z'; }, "F"},
        {"F=b\r\n", [](ParaFormat& f) { f.alignment = 'b'; }, "F"},
    });
}

TEST(Ruler, LineSpacing)
{
    auto spacing = [](int32_t value, uint32_t atLeast) {
        return [=](ParaFormat& f) {
            f.lineSpacing = value;
            f.spacingAtLeast = atLeast;
        };
    };
    Check({
        {"Z=1.5\r\n", spacing(150, 0), "Z"},
        {"Z=A1.5\r\n", spacing(150, 1), "Z"},
        {"Z=1.25\r\n", spacing(125, 0), "Z"},
        {"Z=1.125\r\n", spacing(113, 0), "Z"},
        {"Z=1.995\r\n", spacing(200, 0), "Z"},
        {"Z=1.005\r\n", spacing(100, 0), "Z"},
        {"Z=2\r\n", spacing(200, 0), "Z"},
        {"Z=0.75\r\n", spacing(75, 0), "Z"},
        {"Z=1.\r\n", spacing(100, 0), "Z"},
        // No at-least form: the 'a' stays, no number is read, and the rest
        // is passed over byte by byte.
        {"Z=a1.5\r\n", spacing(0, 0), "Z1.5"},
        // The fifth decimal is a stray byte.
        {"Z=1.12345\r\n", spacing(112, 0), "Z5"},
        // The byte after the decimals is read again as the next key.
        {"Z=1.5G=12\r\n", [](ParaFormat& f) { f.lineSpacing = 150; f.fontSize = 24; }, "ZG"},
        {"Z=2G=12\r\n", spacing(200, 0), "Z=12"},
    });
}

TEST(Ruler, TabLists)
{
    Check({
        {"TAB=R12 D_20 _5 15 Z\xF9" "30 D\xC4" "3 12.5\r\n",
         [](ParaFormat& f) {
             Tab(f, 0, 1728, 2);
             Tab(f, 1, 2880, 0x31);
             Tab(f, 2, 720, 0x30);
             Tab(f, 3, 2160, 0);
             Tab(f, 4, 4320, 0x23);
             Tab(f, 5, 432, 0x11);
             Tab(f, 6, 1728, 0);
         },
         "T"},
        // Any two bytes may follow the 'A'; a lower-case 'a' also starts a list.
        {"Tax-R12\r\n", [](ParaFormat& f) { Tab(f, 0, 1728, 2); }, "T"},
        // R= and Z= end the list and are read as keys; R30 is another tab.
        {"TAB=R12 R=70\r\n", [](ParaFormat& f) { Tab(f, 0, 1728, 2); f.rightIndent = 1826; }, "TR10080"},
        {"TAB=R12 Z=2\r\n", [](ParaFormat& f) { Tab(f, 0, 1728, 2); f.lineSpacing = 200; }, "TZ"},
        {"TAB=R12 R30\r\n", [](ParaFormat& f) { Tab(f, 0, 1728, 2); Tab(f, 1, 4320, 2); }, "T"},
        {"TAB=5 G=12\r\n", [](ParaFormat& f) { Tab(f, 0, 720, 0); f.fontSize = 24; }, "TG"},
        {"TAB=5 L=1\r\n", [](ParaFormat& f) { Tab(f, 0, 720, 0); f.leftIndent = 144; }, "TL144"},
        // Two spaces end the list; the next item's bytes are passed over.
        {"TAB=R12  D20\r\n", [](ParaFormat& f) { Tab(f, 0, 1728, 2); }, "T20"},
        // A space right after the list's start: no items.
        {"TAB= L=1\r\n", [](ParaFormat& f) { f.leftIndent = 144; }, "TL144"},
        {"Z=1 TAB=R5\r\n", [](ParaFormat& f) { f.lineSpacing = 100; Tab(f, 0, 720, 2); }, "ZT"},
        // A second list goes on with the next free entry.
        {"TAB=5 TAB=R6\r\n", [](ParaFormat& f) { Tab(f, 0, 720, 0); Tab(f, 1, 864, 2); }, "TT"},
        // The byte after "TAB=" begins the first item even when it is white
        // space; the column passes over it.
        {"TAB=\t6 R12\r\n", [](ParaFormat& f) { Tab(f, 0, 864, 0); Tab(f, 1, 1728, 2); }, "T"},
        // Before a carriage return the item is that byte, the line feed ends
        // it, and the list reads on into the next line up to a key letter.
        {"TAB=\r\n5 R12 L=1\r\n",
         [](ParaFormat& f) { Tab(f, 0, 0, 0); Tab(f, 1, 720, 0); Tab(f, 2, 1728, 2); f.leftIndent = 144; },
         "TL144"},
        // An item longer than 33 bytes is decoded from its first 33.
        {"TAB=R" + std::string(31, '0') + "12 5\r\n",
         [](ParaFormat& f) { Tab(f, 0, 144, 2); Tab(f, 1, 720, 0); }, "T"},
        // The end of the file ends the list; a cut item still counts.
        {"TAB=R12 D2", [](ParaFormat& f) { Tab(f, 0, 1728, 2); Tab(f, 1, 288, 1); }, "T", ""},
        {"TAB=R12 ", [](ParaFormat& f) { Tab(f, 0, 1728, 2); }, "T", ""},
    });
}

TEST(Ruler, MoreThanNineteenTabsKeepTheFirstNineteen)
{
    std::string list;
    for (int i = 1; i <= 22; ++i)
        list += std::to_string(i) + " ";
    Check({{"TAB=" + list + "G=10\r\n",
            [](ParaFormat& f) {
                for (int i = 0; i < tabCount; ++i)
                    Tab(f, i, static_cast<uint16_t>((i + 1) * 144), 0);
                f.fontSize = 20;
            },
            "TG"}});
}

TEST(Ruler, StyleNames)
{
    Check({
        {"TXT=\"Brieftext\" G=12\r\n", [](ParaFormat& f) { f.fontSize = 24; }, "TG", "\n", "Brieftext"},
        {"TXT=\"\x9A" "berschrift\"\r\n", [](ParaFormat&) {}, "T", "\n", "\x9A" "berschrift"},
        // Bytes of a name are not line ends.
        {"TXT=\"a\r\nb\"\r\n", [](ParaFormat&) {}, "T", "\n", "a\r\nb"},
        {"TXT=\"" + std::string(40, 'N') + "\"\r\n", [](ParaFormat&) {}, "T", "\n", std::string(33, 'N')},
        // No quote in the fifth byte: no name, and the definition goes on.
        {"TXT=x G=12\r\n", [](ParaFormat& f) { f.fontSize = 24; }, "TG"},
        {"TXT=\"Cut", [](ParaFormat&) {}, "T", "", "Cut"},
    });
}

TEST(Ruler, SeparatorsLineEndsAndStrayBytes)
{
    Check({
        // An empty definition only sets `defined`; the line end is traced.
        {"\r\nnext", [](ParaFormat&) {}, "\r", "\nnext"},
        {"   \r\n", [](ParaFormat&) {}, "\r", "\n"},
        {"", [](ParaFormat&) {}, "\xFF", ""},
        {"L=1\nnext", [](ParaFormat& f) { f.leftIndent = 144; }, "L144", "next"},
        {"L=1\x8Dnext", [](ParaFormat& f) { f.leftIndent = 144; }, "L144", "next"},
        {"L=1", [](ParaFormat& f) { f.leftIndent = 144; }, "L144", ""},
        // Other letters, lower-case keys and stray bytes go one byte at a time.
        {"X=5 l=3 L=1\r\n", [](ParaFormat& f) { f.leftIndent = 144; }, "X=5l=3L144"},
        {"L=1    G=2\r\n", [](ParaFormat& f) { f.leftIndent = 144; f.fontSize = 4; }, "L144G"},
        // A value's ending byte is dropped whatever it is.
        {"L=1XG=2\r\n", [](ParaFormat& f) { f.leftIndent = 144; f.fontSize = 4; }, "L144G"},
        {"L=1 \r\n", [](ParaFormat& f) { f.leftIndent = 144; }, "L144"},
    });
}

TEST(Ruler, FieldsThatNoKeyNamesKeepTheirValues)
{
    ParaFormat start = Fresh();
    start.leftIndent = 720;
    start.rightIndent = 100;
    start.firstIndent = 5;
    Tab(start, 0, 1, 1);
    Tab(start, 1, 2, 2);
    Tab(start, 2, 3, 3);
    start.lineSpacing = 120;
    start.spacingAtLeast = 1;
    start.fontNumber = 7;
    start.fontSize = 30;
    start.alignment = 'R';

    RulerRead read = Read("E=10 TAB=R5\r\n", start);
    ParaFormat expected = start;
    expected.defined = 1;
    expected.firstIndent = 1440 - 720;
    Tab(expected, 0, 720, 2);
    EXPECT_EQ(Describe(read.format), Describe(expected));
    EXPECT_EQ(read.name, "");
}
