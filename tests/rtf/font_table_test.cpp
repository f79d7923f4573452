#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "rtf/font_table.h"
#include "tests/support/convert.h"
#include "tests/support/streams.h"

namespace {

const std::string head = "\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}";

// Writes the font table of `source` with the fonts INI file `ini` (none when
// empty) and checks that the source is back at its first byte.
std::string FontTable(const std::string& source, const char* section, const std::string& ini = "")
{
    TempDir dir;
    std::string iniPath = dir.path + "/LUWFONTS.INI";
    if (!ini.empty())
        WriteFileBytes(iniPath, ini);
    ImportState state;
    StreamRun run = RunOnStreams(
        source, [&](SourceStream& in, OutputStream& out) { WriteFontTable(state, in, out, section, iniPath.c_str()); });
    EXPECT_EQ(run.rest, source);
    EXPECT_EQ(run.trace, "");
    return run.output;
}

}  // namespace

TEST(FontTable, WithoutFontChangesOnlyTheDefaultFont)
{
    EXPECT_EQ(FontTable("", "PRINTER"), head + "}\n");
    EXPECT_EQ(FontTable("AB MA text\r\n", "LU40"), head + "}\n");
}

TEST(FontTable, UsedCodesInCodeOrderOnceEach)
{
    const std::string source = "\x01ZZtext\x01" "ab more \x01" "AB\x01MA\r\n\x01MA";
    EXPECT_EQ(FontTable(source, "PRINTER"),
              head + "{\\f2\\froman Times New Roman;}{\\f313\\fswiss Arial;}{\\f676\\froman Times New Roman;}}\n");
}

TEST(FontTable, FamilyAndBuiltInFaceByFirstLetter)
{
    struct Case {
        const char* code;
        const char* printer;  // entry text in the section PRINTER
        const char* lumora;   // in LU30 and LU40
    };
    const Case cases[] = {
        {"GA", "\\fnil Courier New", nullptr},       {"SA", "\\fscript Courier New", nullptr},
        {"LZ", "\\fscript Courier New", nullptr},    {"DA", "\\fdecor Courier New", nullptr},
        {"HA", "\\fdecor Courier New", nullptr},     {"KA", "\\fdecor Courier New", nullptr},
        {"FA", "\\fdecor Courier New", nullptr},     {"IA", "\\fdecor Courier New", nullptr},
        {"MA", "\\fswiss Arial", nullptr},           {"NA", "\\fswiss Arial", nullptr},
        {"QA", "\\fswiss Arial", nullptr},           {"JA", "\\fswiss Arial", nullptr},
        {"YA", "\\ftech Symbol", nullptr},           {"YB", "\\fnil Courier New", "\\ftech Symbol"},
        {"YZ", "\\fnil Courier New", "\\ftech Symbol"},
        {"RA", "\\froman Times New Roman", nullptr}, {"VA", "\\froman Times New Roman", nullptr},
        {"XA", "\\froman Times New Roman", nullptr}, {"ZA", "\\froman Times New Roman", nullptr},
        {"AA", "\\froman Times New Roman", nullptr}, {"BA", "\\froman Times New Roman", nullptr},
        {"TA", "\\fmodern Courier New", nullptr},    {"PA", "\\fmodern Courier New", nullptr},
        {"WA", "\\fmodern Courier New", nullptr},    {"EA", "\\fmodern Courier New", nullptr},
        {"UA", "\\fmodern Courier New", nullptr},    {"CA", "\\fmodern Courier New", nullptr},
        {"OA", "\\fnil Courier New", nullptr},
    };
    for (const Case& k : cases) {
        int number = (k.code[0] - 'A') * 26 + (k.code[1] - 'A') + 1;
        std::string source = std::string("\x01") + k.code;
        std::string prefix = head + "{\\f" + std::to_string(number);
        EXPECT_EQ(FontTable(source, "PRINTER"), prefix + k.printer + ";}}\n") << k.code;
        const char* lumora = k.lumora != nullptr ? k.lumora : k.printer;
        EXPECT_EQ(FontTable(source, "LU30"), prefix + lumora + ";}}\n") << k.code;
        EXPECT_EQ(FontTable(source, "LU40"), prefix + lumora + ";}}\n") << k.code;
    }
}

TEST(FontTable, FacesFromTheIniSectionReplaceOnlyTheFace)
{
    const std::string ini =
        "[PRINTER]\r\nMA=Helvetica Neue\r\nyb = Wingdings\r\nAB=\"{Odd}\\Face\"\r\n"
        "CA=" + std::string(70, 'x') + "\r\n[LU40]\r\nMA=Futura\r\n";
    const std::string source = "\x01MA\x01YB\x01" "AB\x01" "CA\x01ZZ";
    EXPECT_EQ(FontTable(source, "PRINTER", ini),
              head + "{\\f2\\froman \\{Odd\\}\\\\Face;}{\\f53\\fmodern " + std::string(63, 'x') +
                  ";}{\\f313\\fswiss Helvetica Neue;}{\\f626\\fnil Wingdings;}{\\f676\\froman Times New Roman;}}\n");
    EXPECT_EQ(FontTable(source, "LU40", ini),
              head + "{\\f2\\froman Times New Roman;}{\\f53\\fmodern Courier New;}{\\f313\\fswiss Futura;}"
                     "{\\f626\\ftech Symbol;}{\\f676\\froman Times New Roman;}}\n");
    EXPECT_EQ(FontTable(source, "LU30", ini),
              head + "{\\f2\\froman Times New Roman;}{\\f53\\fmodern Courier New;}{\\f313\\fswiss Arial;}"
                     "{\\f626\\ftech Symbol;}{\\f676\\froman Times New Roman;}}\n");
}

TEST(FontTable, FacesCannotWriteControlWordsOrEndTheTable)
{
    struct Case {
        const char* face;
        const char* written;
    };
    const Case cases[] = {
        {"C:\\FONTS\\X", "C:\\\\FONTS\\\\X"},
        {"X}{\\rtlch", "X\\}\\{\\\\rtlch"},
        {"}}}", "\\}\\}\\}"},
        {"Caf\x82 & Co; 100%", "Caf\x82 & Co; 100%"},
    };
    for (const Case& k : cases) {
        std::string ini = std::string("[PRINTER]\r\nAB=") + k.face + "\r\n";
        EXPECT_EQ(FontTable("\x01" "AB", "PRINTER", ini), head + "{\\f2\\froman " + k.written + ";}}\n") << k.face;
    }
    // The face is cut to 63 bytes before its escapes are added.
    std::string ini = "[PRINTER]\r\nAB=" + std::string(62, 'x') + "{}\r\n";
    EXPECT_EQ(FontTable("\x01" "AB", "PRINTER", ini), head + "{\\f2\\froman " + std::string(62, 'x') + "\\{;}}\n");
}

TEST(FontTable, BytesAfterTheMarkThatAreNotLetters)
{
    struct Case {
        std::string source;
        std::string entries;
    };
    const Case cases[] = {
        // Any index inside AA..ZZ counts, as the font change numbers it.
        {"\x01" "A[", "{\\f27\\froman Times New Roman;}"},
        {"\x01" "C0", "{\\f36\\froman Times New Roman;}"},
        // Indexes outside mark nothing; both bytes are consumed all the same.
        {"\x01@Z", ""},
        {"\x01Z[", ""},
        {"\x01\x01" "AB", ""},
        {"\x01" "A\x01" "AB", ""},
        {"\x01", ""},
        // The end of the file counts as -1: M and it give the index of JM.
        {"\x01M", "{\\f247\\fswiss Arial;}"},
        {"\x01\x01\x01" "AB", ""},
        {"\x01\x01\x01\x01" "AB", "{\\f2\\froman Times New Roman;}"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FontTable(k.source, "PRINTER"), head + k.entries + "}\n") << k.source;
}

// A mark and its letters across the end of the first block the source reads:
// the letters are read on in the next block, and the pass goes on behind them.
TEST(FontTable, MarksAcrossTheEndOfABlock)
{
    for (size_t before = 65536 - 3; before <= 65536; ++before) {
        std::string source = std::string(before, 'a') + "\x01" "AB text \x01ZZ";
        EXPECT_EQ(FontTable(source, "PRINTER"),
                  head + "{\\f2\\froman Times New Roman;}{\\f676\\froman Times New Roman;}}\n")
            << before;
    }
}

TEST(FontTable, DocumentGetsItsSectionFromVersionAndPrinter)
{
    const std::vector<SideFile> ini = {{"LUWFONTS.INI", "[PRINTER]\r\nYB=Dingbats\r\n[LU30]\r\nYB=Zapf\r\n"}};
    const std::string body = "a\x01yb b\x01YA";
    Conversion lu30 = ConvertBytes(Document(body, "", "Q3  PL"), ini);
    EXPECT_NE(lu30.rtf.find("{\\fonttbl{\\f0\\fmodern Courier New;}{\\f625\\ftech Symbol;}{\\f626\\ftech Zapf;}}\n"
                            "{\\colortbl;"),
              std::string::npos);
    // A printer without TYM chooses the PRINTER section whatever the version.
    Conversion printer = ConvertBytes(Document(body, "DRLJ4", "Q3  PL"), ini);
    EXPECT_NE(printer.rtf.find("{\\f625\\ftech Symbol;}{\\f626\\fnil Dingbats;}}\n"), std::string::npos);
}

// The entries that a fonts section kept by its owner keeps are written again
// once the file has changed, and each form of an entry (dialect, character
// set of a symbol font) and each section name is kept apart.
TEST(FontTable, KeptEntriesFollowTheFontsFile)
{
    TempDir dir;
    std::string iniPath = dir.path + "/LUWFONTS.INI";
    KeptFiles kept;
    auto table = [&](const char* section, RtfDialect dialect, int16_t versionFlags = 0) {
        ImportState state;
        state.lookups.kept = &kept;
        return RunOnStreams("\x01" "AB\x01YD", [&](SourceStream& in, OutputStream& out) {
                   out.dialect = dialect;
                   WriteFontTable(state, in, out, section, iniPath.c_str(), nullptr, versionFlags);
               }).output;
    };
    // Dated back, as a file that has stayed as it is: what is read of it is kept.
    auto writeIni = [&](const std::string& bytes) {
        WriteFileBytes(iniPath, bytes);
        struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, iniPath.c_str(), times, 0), 0);
    };
    const std::string standardHead = "\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}";
    writeIni("[PRINTER]\r\nAB=Old\r\nYD=Sym\r\n[LU40]\r\nAB=Forty\r\n");
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(table("PRINTER", RtfDialect::host), head + "{\\f2\\froman Old;}{\\f628\\fnil Sym;}}\n");
        EXPECT_EQ(table("PRINTER", RtfDialect::standard),
                  standardHead + "{\\f2\\froman\\fcharset0 Old;}{\\f628\\fnil\\fcharset2 Sym;}}\n");
        EXPECT_EQ(table("PRINTER", RtfDialect::standard, noTymPrinter),
                  standardHead + "{\\f2\\froman\\fcharset0 Old;}{\\f628\\fnil\\fcharset0 Sym;}}\n");
        EXPECT_EQ(table("LU40", RtfDialect::host), head + "{\\f2\\froman Forty;}{\\f628\\ftech Symbol;}}\n");
        EXPECT_EQ(table("lu40", RtfDialect::host), head + "{\\f2\\froman Forty;}{\\f628\\fnil Courier New;}}\n");
    }
    // The same size and times but for the change time.
    writeIni("[PRINTER]\r\nAB=New\r\nYD=Sym\r\n[LU40]\r\nAB=Fifty\r\n");
    EXPECT_EQ(table("PRINTER", RtfDialect::host), head + "{\\f2\\froman New;}{\\f628\\fnil Sym;}}\n");
    EXPECT_EQ(table("PRINTER", RtfDialect::standard, noTymPrinter),
              standardHead + "{\\f2\\froman\\fcharset0 New;}{\\f628\\fnil\\fcharset0 Sym;}}\n");
    EXPECT_EQ(table("LU40", RtfDialect::host), head + "{\\f2\\froman Fifty;}{\\f628\\ftech Symbol;}}\n");
}
