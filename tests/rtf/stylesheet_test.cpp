#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filter/state.h"
#include "rtf/stylesheet.h"
#include "tests/support/convert.h"
#include "tests/support/layout_bytes.h"
#include "tests/support/streams.h"

namespace {

const char normal[] = "{\\stylesheet{\\s1\\li720\\ri1826\\fi0\\ql\\sl240\\f0\\fs24\\snext1 Normal;}";
const std::string noticeStart = "Lumora f\xC3\xBCr DOS Import: Datei ";
const std::string noticeEnd = " kann nicht ge\xC3\xB6" "ffnet werden\n";

std::string Sheet(const std::string& entries)
{
    return normal + entries + "}\n";
}

struct SheetRun {
    ImportState state;
    StreamRun run;
};

void StartState(ImportState& state, StyleTable& styles, int16_t versionCode)
{
    InitFormatState(state.format, versionCode);
    strcpy(state.layoutName, "STANDARD");
    for (ParaFormat& format : styles.entry)
        ClearParaFormat(format);
    state.styles = &styles;
    state.settings = &HostSettings();
}

// The fields of a format state that a paragraph format writer may change.
std::string StateText(const FormatState& f)
{
    return "font " + std::to_string(f.fontNumber) + " size " + std::to_string(f.fontSize) + " max " +
           std::to_string(f.lineMaxSize) + " sl " + std::to_string(f.lineSpacing) + " atLeast " +
           std::to_string(f.spacingAtLeast) + " offset " + std::to_string(f.pageOffset) + " style " +
           std::to_string(f.styleIndex) + " flags " + std::to_string(f.versionFlags);
}

// Writes the stylesheet of `source` with the driver's start state.
SheetRun WriteInline(const std::string& source, StyleTable& styles)
{
    SheetRun sheet;
    StartState(sheet.state, styles, 4);
    sheet.run = RunOnStreams(source, [&](SourceStream& in, OutputStream& out) {
        WriteStylesheet(sheet.state, in, out, nullptr);
    });
    return sheet;
}

// A layout file: records not given are all zero, so undefined.
// The worked example of a layout record: a right tab and the name Titel.
LayoutRecord Titel()
{
    LayoutRecord r;
    r.left = 100;
    r.first = 50;
    r.right = 700;
    r.tabs = {{200, 2}};
    r.name = "Titel";
    return r;
}

const char titelEntry[] = "{\\s1 \\li1440\\fi-720\\ri1826\\tqr\\tx2880\\snext1 Titel;}";

// The stylesheet group of a converted document.
std::string SheetOf(const std::string& rtf)
{
    size_t start = rtf.find("{\\stylesheet");
    size_t end = rtf.find("\\sectd");
    if (start == std::string::npos || end == std::string::npos)
        return "<no stylesheet in: " + rtf + ">";
    return rtf.substr(start, end - start);
}

// Sets PATH for the length of a test and puts the old value back.
struct PathSetting {
    bool wasSet;
    std::string saved;
    explicit PathSetting(const char* value)
    {
        const char* old = getenv("PATH");
        wasSet = old != nullptr;
        saved = wasSet ? old : "";
        if (value != nullptr)
            setenv("PATH", value, 1);
        else
            unsetenv("PATH");
    }
    ~PathSetting()
    {
        if (wasSet)
            setenv("PATH", saved.c_str(), 1);
        else
            unsetenv("PATH");
    }
};

}  // namespace

TEST(Stylesheet, InlineWorkedExample)
{
    StyleTable styles;
    std::string source = ".Q7  PL       \r\n#VO A L=5 R=70 E=5\r\nText\r\n";
    SheetRun sheet = WriteInline(source, styles);
    EXPECT_EQ(sheet.run.output, Sheet("{\\s1 \\li720\\ri1826\\fi0\\snext1 Absatzstil A;}"));
    EXPECT_EQ(sheet.run.trace, "-Neuer Stil 1\nStil einlesen: L720R10080E720-Neuer Stil 1 = <>\n");
    // The source is back at its first byte.
    EXPECT_EQ(sheet.run.rest, source);
    EXPECT_EQ(styles.entry[0].defined, 1);
    EXPECT_EQ(styles.entry[0].leftIndent, 720);
    EXPECT_EQ(styles.entry[0].rightIndent, 1826);
}

TEST(Stylesheet, InlineDefinitionsAreFoundAfterALineFeed)
{
    struct Case {
        const char* what;
        std::string source;
        std::string entries;
    };
    const std::string a = "{\\s1 \\li720\\ri0\\fi0\\snext1 Absatzstil A;}";
    const Case cases[] = {
        {"lower case", "x\n#vo a L=5\r\n", a},
        {"no space before the letter", "x\n#VOA L=5\r\n", a},
        {"several spaces", "x\n#VO   A L=5\r\n", a},
        {"first line", "#VO A L=5\r\n", ""},
        {"not at a line start", "x\nx#VO A L=5\r\n", ""},
        // The byte that fails the match is not looked at as a line feed again.
        {"line feed after a line feed", "x\n\n#VO A L=5\r\n", ""},
        {"#VX", "x\n#VX A L=5\r\n", ""},
        {"no definitions", "x\r\ny\r\n", ""},
        {"end of the file after the letters", "x\n#VO", ""},
        // A style byte that is no letter writes nothing; the scan goes on.
        {"digit as the style", "x\n#VO 1 L=5\r\n#VO A L=5\r\n", a},
        {"bracket as the style", "x\n#VO [ L=5\r\n", ""},
        {"letter Z", "x\n#VO z L=5\r\n", "{\\s26 \\li720\\ri0\\fi0\\sbasedon1\\snext26 Absatzstil Z;}"},
    };
    for (const Case& k : cases) {
        StyleTable styles;
        SheetRun sheet = WriteInline(k.source, styles);
        EXPECT_EQ(sheet.run.output, Sheet(k.entries)) << k.what;
        EXPECT_EQ(sheet.run.rest, k.source) << k.what;
    }

    StyleTable styles;
    WriteInline("x\n#VO 1 L=5\r\n#VO [ L=6\r\n", styles);
    for (const ParaFormat& format : styles.entry)
        EXPECT_EQ(format.defined, 0);
}

TEST(Stylesheet, InlineTabListsAsWritten)
{
    struct Case {
        const char* what;
        std::string lines;
        std::string entries;
    };
    const Case cases[] = {
        // "TX=" is no name key: its '{' is dropped, and "Tab" of the text
        // then starts a second tab list, which goes on after the first.
        {"second list", "#VO K TAB=77 D-3 27 21 TX=\"{Tabelle}\"\r\n",
         "{\\s11 \\li0\\ri0\\fi0\\tx11088\\tqdec\\tx65104\\tx3888\\tx3024\\tx0\\sbasedon1\\snext11 Absatzstil K;}"},
        {"tab after TAB=", "#VO B TAB=\t6 R12\r\n",
         "{\\s2 \\li0\\ri0\\fi0\\tx864\\tqr\\tx1728\\sbasedon1\\snext2 Absatzstil B;}"},
        // The list reads on into the next line, whose keys belong to Y; the
        // scan goes on after them, so Z has no entry.
        {"TAB= before the line end", "#VO Y F=   TAB=\r\n#VO Z L=11 TAB=D_44 TXT=\"Titel\"\r\n",
         "{\\s25 \\li1584\\ri0\\fi0\\tx0\\tx0\\tqc\\tx0\\tqdec\\tlul\\tx6336\\ql\\sbasedon1\\snext25 Titel;}"},
    };
    for (const Case& k : cases) {
        StyleTable styles;
        SheetRun sheet = WriteInline("x\n" + k.lines, styles);
        EXPECT_EQ(sheet.run.output, Sheet(k.entries)) << k.what;
    }
}

TEST(Stylesheet, InlineNamesAreConvertedAndEscaped)
{
    struct Case {
        std::string name;   // as the document has it
        std::string entry;  // as the stylesheet writes it
    };
    const Case cases[] = {
        {"Brieftext", "Brieftext"},
        // The DOS umlauts come out as their Windows equivalents.
        {"\x9A" "berschrift f\x81r M\x84rz", "\xDC" "berschrift f\xFCr M\xE4rz"},
        // A backslash or a brace would break the group.
        {"a\\b{c}d", "a\\\\b\\{c\\}d"},
        {std::string(33, '}'), [] {
             std::string escaped;
             for (int i = 0; i < 33; ++i)
                 escaped += "\\}";
             return escaped;
         }()},
    };
    for (const Case& k : cases) {
        StyleTable styles;
        SheetRun sheet = WriteInline("x\n#VO C TXT=\"" + k.name + "\"\r\n", styles);
        EXPECT_EQ(sheet.run.output, Sheet("{\\s3 \\li0\\ri0\\fi0\\sbasedon1\\snext3 " + k.entry + ";}")) << k.name;
        // The trace shows the name as read.
        EXPECT_EQ(sheet.run.trace, "-Neuer Stil 3\nStil einlesen: T-Neuer Stil 3 = <" + k.name + ">\n") << k.name;
    }
}

TEST(Stylesheet, InlineStylesShareOneScratchStateAndLeaveTheConversionsAlone)
{
    StyleTable styles;
    std::string source =
        "x\r\n"
        "#VO B L=10 R=70 E=10 G=16 S=MA F=Z TXT=\"\x9A" "berschrift\"\r\n"
        "#VO D G=16 TAB=15 R40\r\n"
        "#VO D TAB=20 Z=A1.5\r\n";
    SheetRun sheet;
    StartState(sheet.state, styles, 5);
    sheet.state.format.pageOffset = 144;  // the scratch state's offset is 0
    sheet.state.format.lineMaxSize = 40;
    FormatState before = sheet.state.format;
    sheet.run = RunOnStreams(source, [&](SourceStream& in, OutputStream& out) {
        WriteStylesheet(sheet.state, in, out, nullptr);
    });

    // The size of B makes the line taller; D's same size does not, since the
    // scratch state remembers it. The second D reads over the first.
    EXPECT_EQ(sheet.run.output,
              Sheet("{\\s2 \\li1440\\ri1826\\fi0\\f313\\fs32\\sl32\\qc\\sbasedon1\\snext2 \xDC" "berschrift;}"
                    "{\\s4 \\li0\\ri0\\fi0\\tx2160\\tqr\\tx5760\\fs32\\sbasedon1\\snext4 Absatzstil D;}"
                    "{\\s4 \\li0\\ri0\\fi0\\tx2880\\tqr\\tx5760\\fs32\\fs32\\sl480\\sbasedon1\\snext4 Absatzstil D;}"));
    EXPECT_EQ(sheet.run.trace,
              "-Neuer Stil 2\nStil einlesen: L1440R10080E1440GSFT-Insert Leading <\\sl32>\n"
              "-Neuer Stil 2 = <\x9A" "berschrift>\n"
              "-Neuer Stil 4\nStil einlesen: GT-Neuer Stil 4 = <>\n"
              "-Neuer Stil 4\nStil einlesen: TZ-Insert Leading <\\sl480>\n-Neuer Stil 4 = <>\n");
    EXPECT_EQ(StateText(sheet.state.format), StateText(before));
    EXPECT_EQ(styles.entry[3].tabPos[0], 2880);
    EXPECT_EQ(styles.entry[3].tabPos[1], 5760);
    EXPECT_EQ(styles.entry[3].fontSize, 32);
    EXPECT_EQ(styles.entry[adHocFormat].defined, 0);
}

TEST(Stylesheet, LayoutStyles)
{
    LayoutRecord c;
    c.index = 2;
    c.left = 50;
    c.first = 50;
    c.right = 900;  // beyond the A4 width
    // Kinds are compared whole: 0x12 gets no alignment word; an empty entry
    // between two stops writes nothing.
    c.tabs = {{10, 1}, {0xFFFF, 2}, {20, 3}, {30, 0x12}, {50000, 0}};
    LayoutRecord z;
    z.index = 25;
    z.name = "M\x84rz {1}\\";
    TempDir dir;
    std::string path = dir.path + "/STANDARD.LAY";
    WriteFileBytes(path, LayoutBytes(0, {Titel(), c, z}));

    ImportState state;
    StyleTable styles;
    StartState(state, styles, 6);
    FormatState before = state.format;
    std::string source = ".Q4  PL       \r\n#VO B L=5\r\n";
    LayoutLocation layout = {path, false};
    StreamRun run = RunOnStreams(source, [&](SourceStream& in, OutputStream& out) {
        WriteStylesheet(state, in, out, &layout);
    });
    EXPECT_EQ(run.output,
              Sheet(std::string(titelEntry) +
                    "{\\s3 \\li720\\fi0\\ri0\\tqdec\\tx144\\tqc\\tx288\\tx432\\tx720000"
                    "\\sbasedon1\\snext3 Absatzstil C;}"
                    "{\\s26 \\li0\\fi0\\ri11906\\sbasedon1\\snext26 M\xE4rz \\{1\\}\\\\;}"));
    EXPECT_EQ(run.trace, "");
    EXPECT_EQ(run.rest, source);
    EXPECT_EQ(StateText(state.format), StateText(before));
    // The table holds what the body's style changes apply; the inline line is
    // not read.
    EXPECT_EQ(styles.entry[0].defined, 1);
    EXPECT_EQ(styles.entry[1].defined, 0);
    EXPECT_EQ(styles.entry[2].rightIndent, -1054);
    EXPECT_EQ(styles.entry[2].tabKind[3], 0x12);
}

TEST(Stylesheet, LayoutInTheFineUnit)
{
    TempDir dir;
    std::string path = dir.path + "/STANDARD.LAY";
    WriteFileBytes(path, LayoutBytes(2, {Titel()}));
    ImportState state;
    StyleTable styles;
    StartState(state, styles, 7);
    LayoutLocation layout = {path, false};
    StreamRun run = RunOnStreams("x", [&](SourceStream& in, OutputStream& out) {
        WriteStylesheet(state, in, out, &layout);
    });
    EXPECT_EQ(run.output, Sheet("{\\s1 \\li120\\fi-60\\ri11066\\tqr\\tx240\\snext1 Titel;}"));
}

TEST(Stylesheet, VersionFourAndFiveDocumentsDefineTheirStyles)
{
    std::string body =
        "#VO A L=10 R=70 E=10 G=12 S=RA TXT=\"Brieftext\"\r\n"
        "#VO D L=10 R=70 TAB=15 R40 TXT=\"Programm\"\r\n"
        "#AL D\r\nx";
    for (const char* signature : {"Q7  PL", "Q6  PL", "Q5  PL"}) {
        Conversion c = ConvertBytes(Document(body, "", signature));
        EXPECT_EQ(c.result, 1) << signature;
        EXPECT_EQ(SheetOf(c.rtf),
                  Sheet("{\\s1 \\li1440\\ri1826\\fi0\\f443\\fs24\\snext1 Brieftext;}"
                        "{\\s4 \\li1440\\ri1826\\fi0\\tx2160\\tqr\\tx5760\\sbasedon1\\snext4 Programm;}"))
            << signature;
        // The body passes over the definitions and applies the style.
        EXPECT_EQ(BodyOf(c.rtf), "\\pard\\s4\\li1440\\ri1826\\fi0\\tx2160\\tqr\\tx5760 x") << signature;
        EXPECT_EQ(c.notices, "") << signature;
    }
}

TEST(Stylesheet, LayoutFileInTheCurrentDirectoryUnderAnyCase)
{
    struct Case {
        const char* signature;
        std::string headerLine;
        std::string fileName;
    };
    const Case cases[] = {
        {"Q4  PL", "", "STANDARD.LAY"},
        {"Q3  PL", "", "standard.lay"},
        {"V3  PL", "UL=Brief", "BRIEF.LAY"},
        {"Q4  PL", "UL=BRIEF", "Brief.Lay"},
    };
    for (const Case& k : cases) {
        Conversion c = ConvertBytes(Document("#AL A\r\nx", k.headerLine, k.signature),
                                    {{k.fileName, LayoutBytes(0, {Titel()})}});
        EXPECT_EQ(c.result, 1) << k.fileName;
        EXPECT_EQ(SheetOf(c.rtf), Sheet(titelEntry)) << k.fileName;
        EXPECT_EQ(BodyOf(c.rtf), "\\pard\\s1\\li1440\\ri1826\\fi-720\\tqr\\tx2880 x") << k.fileName;
        EXPECT_EQ(c.notices, "") << k.fileName;
    }
}

TEST(Stylesheet, LayoutFileOnThePath)
{
    TempDir first;
    TempDir second;
    WriteFileBytes(second.path + "/standard.lay", LayoutBytes(0, {Titel()}));
    LayoutRecord other = Titel();
    other.name = "Anders";
    std::string otherEntry = "{\\s1 \\li1440\\fi-720\\ri1826\\tqr\\tx2880\\snext1 Anders;}";

    {
        PathSetting path(("/nonexistent:" + first.path + ":" + second.path).c_str());
        Conversion c = ConvertBytes(Document("x", "", "Q3  PL"));
        EXPECT_EQ(SheetOf(c.rtf), Sheet(titelEntry));
        EXPECT_EQ(c.notices, "");

        // The current directory comes before the PATH.
        Conversion here = ConvertBytes(Document("x", "", "Q3  PL"), {{"STANDARD.LAY", LayoutBytes(0, {other})}});
        EXPECT_EQ(SheetOf(here.rtf), Sheet(otherEntry));
    }
    {
        // Entries are tried in order.
        WriteFileBytes(first.path + "/STANDARD.LAY", LayoutBytes(0, {other}));
        PathSetting path((second.path + ":" + first.path).c_str());
        Conversion c = ConvertBytes(Document("x", "", "Q4  PL"));
        EXPECT_EQ(SheetOf(c.rtf), Sheet(titelEntry));
    }
}

TEST(Stylesheet, MissingLayoutFileLeavesOnlyNormal)
{
    struct Case {
        const char* what;
        std::string headerLine;
        std::vector<SideFile> sideFiles;
        std::string shownName;
    };
    const Case cases[] = {
        {"default layout", "", {}, "STANDARD.LAY"},
        {"named layout", "UL=Brief", {{"STANDARD.LAY", LayoutBytes(0, {Titel()})}}, "Brief.LAY"},
        {"layout in a directory", "UL=sub\\Brief", {}, "sub\\Brief.LAY"},
        // A directory of that name is a file that cannot be opened.
        {"directory of that name", "", {{"STANDARD.LAY/inside", "x"}}, "STANDARD.LAY"},
    };
    PathSetting path(nullptr);
    for (const Case& k : cases) {
        Conversion c = ConvertBytes(Document("#AL A\r\nx", k.headerLine, "Q4  PL"), k.sideFiles);
        EXPECT_EQ(c.result, 1) << k.what;
        EXPECT_EQ(SheetOf(c.rtf), Sheet("")) << k.what;
        EXPECT_EQ(c.notices, noticeStart + k.shownName + noticeEnd) << k.what;
        // No style came from the layout, so the style change writes nothing.
        EXPECT_EQ(BodyOf(c.rtf), " x") << k.what;
    }
}

TEST(Stylesheet, LayoutNameWithADirectory)
{
    // The backslash counts as '/', and the last component is found under any case.
    Conversion c = ConvertBytes(Document("x", "UL=sub\\brief", "V3  PL"),
                                {{"sub/BRIEF.LAY", LayoutBytes(0, {Titel()})}});
    EXPECT_EQ(SheetOf(c.rtf), Sheet(titelEntry));
    EXPECT_EQ(c.notices, "");
}

// The font table's pass notes where the last definition can begin: the last
// line feed that "#VO" follows in either case, all four bytes in the buffer.
TEST(Stylesheet, LastStyleLineIsTheLastLineFeedBeforeVO)
{
    struct Case {
        std::string bytes;
        int64_t expected;  // with the buffer at offset 100; -1 for none
    };
    const Case cases[] = {
        {"\n#VO", 100},
        {"\n#vo A", 100},
        {"x\n#Vo\n#vO", 105},
        {"\n#VO x \n#VX\n##VO", 100},
        {"#VO at the start", -1},
        {"\n#V", -1},
        {"\n\n#VO", 101},
        {"x#VO\r#VO", -1},
        {"", -1},
    };
    for (const Case& k : cases) {
        int64_t last = -1;
        NoteStyleLines(reinterpret_cast<const char8_t*>(k.bytes.data()), k.bytes.size(), 100, last);
        EXPECT_EQ(last, k.expected) << k.bytes;
    }
    // A later buffer moves the mark on; one before it does not move it back.
    int64_t last = 500;
    NoteStyleLines(reinterpret_cast<const char8_t*>("\n#VO"), 4, 100, last);
    EXPECT_EQ(last, 500);
}
