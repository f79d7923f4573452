#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/conversion.h"
#include "tests/support/convert.h"

// The standard dialect, converted through the core's own interface with the
// date, user data and path a caller gives.

namespace {

struct StandardConversion {
    int result = 0;
    std::string rtf;
    std::string trace;
};

DocumentDate TuesdayMorning()
{
    DocumentDate date;
    date.known = true;
    date.year = 2024;
    date.month = 3;
    date.day = 5;
    date.weekday = 2;
    date.hour = 9;
    date.minute = 7;
    date.second = 30;
    return date;
}

// Converts `document` in a private directory with the standard dialect; the
// date, user data and path are those of `given`.
StandardConversion ConvertStandard(const std::string& document, const ConversionSettings& given = {},
                                   const std::vector<SideFile>& sideFiles = {})
{
    TempDir work, outside;
    WriteFileBytes(work.path + "/doc.txt", document);
    for (const SideFile& file : sideFiles)
        WriteFileBytes(work.path + "/" + file.name, file.bytes);
    ConversionSettings settings = given;
    settings.fontIniPath = work.path + "/LUWFONTS.INI";
    settings.lookupFolder = work.path;
    settings.captureFilePath = outside.path + "/HFTEMP.$$$";
    settings.tracePath = outside.path + "/trace";
    settings.dialect = RtfDialect::standard;
    ModuleState module;
    StandardConversion conversion;
    std::string source = work.path + "/doc.txt";
    std::string destination = work.path + "/doc.rtf";
    conversion.result = ConvertFile(module, source.c_str(), destination.c_str(), settings);
    conversion.rtf = ReadFileBytes(destination);
    conversion.trace = ReadFileBytes(settings.tracePath);
    return conversion;
}

ConversionSettings Given()
{
    ConversionSettings settings;
    settings.date = TuesdayMorning();
    settings.user.name = "Anna Sch\xC3\xA4" "fer";                // UTF-8
    settings.user.company = "M\xC3\xBCller {&} S\xC3\xB6hne";   // braces escaped
    settings.user.department = "Einkauf \xE2\x82\xAC";          // the euro sign is in code page 1252
    settings.user.street = "\xC5\x81\xC3\xB3" "dzka 7";         // L with stroke is not
    settings.user.poBox = "12345";
    settings.user.city = "M\xC3\xBCnchen";
    settings.user.phone = "089 1234";
    settings.user.fax = "089 1235";
    settings.documentPath = "/archiv/briefe/BRIEF.TXT";
    return settings;
}

}  // namespace

TEST(StandardDialect, PrologueNamesCodePageLanguageAndCharacterSets)
{
    // YA is the symbol font; MA, with no face in the fonts file, Arial. A
    // style whose name has an umlaut, and a face with a byte above 0x7E.
    std::string document = Document(
        "#VO A L=10 R=70 TXT=\"\x9a" "berschrift\"\r\n#VO B L=10 R=70\r\n\x01YAx\x01MAy\x01NBz\r\n", "", "Q7  PL");
    StandardConversion c =
        ConvertStandard(document, Given(), {{"LUWFONTS.INI", "[LU40]\nNB=Caf\xE9 Sans\n"}});
    ASSERT_EQ(c.result, 1);
    const std::string prologue =
        "{\\rtf1\\ansi\\ansicpg1252\\deflang1031 \\deff0{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}"
        "{\\f313\\fswiss\\fcharset0 Arial;}{\\f340\\fswiss\\fcharset0 Caf\\'e9 Sans;}"
        "{\\f625\\ftech\\fcharset2 Symbol;}}\n";
    EXPECT_EQ(c.rtf.substr(0, prologue.size()), prologue);
    // Normal is style 0 and every style is based on it; the name's escape
    // stands in a hidden group; the document's date is the revision time.
    for (const char* part : {"{\\stylesheet{\\s0\\li720\\ri1826\\fi0\\ql\\sl240\\fs24\\snext0 Normal;}",
                             "\\sbasedon0\\snext1 {\\v \\'dc}berschrift;}", "\\sbasedon0\\snext2 Absatzstil B;}}\n",
                             "}\n{\\info{\\revtim\\yr2024\\mo3\\dy5\\hr9\\min7}}\\sectd"})
        EXPECT_NE(c.rtf.find(part), std::string::npos) << part << "\n" << c.rtf;
}

TEST(StandardDialect, VariablesShowTheirValues)
{
    struct Case {
        const char* what;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"user name in code page 1252", "a&&Benutzername&", " aAnna Sch\\'e4fer"},
        {"company with braces", "a &&Benutzerfirma&", " a M\\'fcller \\{&\\} S\\'f6hne"},
        {"department with the euro sign", "a&&Benutzerabteilung&", " aEinkauf \\'80"},
        {"street with a character beyond code page 1252", "a&&Benutzerstrasse&", " a\\u321?\\'f3dzka 7"},
        {"post box, town, telephone, fax", "&&Benutzerplz& &&Benutzerort& &&Benutzertel& &&Benutzerfax&",
         " 12345 M\\'fcnchen 089 1234 089 1235"},
        {"file name", "&&Datei&", " BRIEF.TXT"},
        {"file name with its folder", "&&PFDatei&", " /archiv/briefe/BRIEF.TXT"},
        {"dates", "&&Datum& &&Datum0& &&DKurz& &&DKurz0&", " 5.3.2024 05.03.2024 5.3.24 05.03.24"},
        {"years and months", "&&Jahr4& &&Jahr2& &&Monat& &&Monat0& &&Monatsname&", " 2024 24 3 03 M\\'e4rz"},
        {"days", "&&Tag& &&Tag0& &&Wochentag&", " 5 05 Dienstag"},
        {"times", "&&Uhrzeit& &&Uhrzeit0& &&Stunde& &&Stunde0& &&Minute& &&Minute0&", " 9:07 09:07 9 09 7 07"},
        {"a value closes a control word, then the text goes on", "\t&&Tag&x", "\\tab 5x"},
        {"the page number stays a field", "a&&Seite&x", " a\\chpgn x"},
        {"a formula is hidden text from the DOS code page", "a&&\x84&x", " a{\\v \\'e4}x"},
        {"a name written back converted", "a&&Gr\x94\xe1" "e\x01&", " a&&Gr\\'f6\\'dfe\\'01&"},
    };
    std::string body;
    std::string expected;
    for (const Case& c : cases) {
        body += c.body + "\r\n";
        expected += c.expected + "\\par\r\n\\sl24";
    }
    StandardConversion c = ConvertStandard(Document(body, "", "X3  PL"), Given());
    ASSERT_EQ(c.result, 1);
    EXPECT_EQ(BodyOf(c.rtf), expected);
}

TEST(StandardDialect, VariablesWithoutValuesShowNothing)
{
    // No date known, no user data, no path: nothing, and the flags as they were.
    StandardConversion c = ConvertStandard(Document("a&&Benutzername&b &&Datum&|&&Datei&x", "", "X3  PL"));
    EXPECT_EQ(BodyOf(c.rtf), " ab |x");
}

TEST(StandardDialect, TextCommandsAndSizesThatReadersTake)
{
    struct Case {
        const char* what;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"control bytes and DEL escaped", "a\x02\x1b\x7f" "b", " a\\'02\\'1b\\'7fb"},
        {"the section sign escaped", "\x1e" "5", " \\'a75"},
        {"a formula line is hidden text, the next line follows", "a\r\n.MF S\x81mme {1}\r\nb",
         " a\\par\r\n\\sl24{\\v  S\\'fcmme \\{1\\}}b"},
        {"a soft page break is a page break", "a\r\n.CP\r\nb", " a\\par\r\n\\sl24\\page b"},
        {"no columns are one column", "a\r\n#SP Z=0\r\nb", " a\\par\r\n\\sl24\\sect\\sectd\\sbknone b"},
        {"a negative font size is the smallest", "a\x07-5b", " a\\fs2 b"},
        {"a font size of 0 is the smallest", "a\x07" "00b", " a\\fs2 b"},
        {"an ordinary font size stays", "a\x07" "14b", " a\\fs28\\sl28 b"},
    };
    for (const Case& c : cases) {
        StandardConversion conversion = ConvertStandard(Document(c.body, "", "X3  PL"));
        EXPECT_EQ(BodyOf(conversion.rtf), c.expected) << c.what;
    }
    // A ruler's size beyond 1,638 pt is the largest; both are traced.
    StandardConversion ruler = ConvertStandard(Document("#AF L=1 R=70 G=2000\r\nx\x07-5", "", "X3  PL"));
    EXPECT_NE(ruler.rtf.find("\\fs3276"), std::string::npos) << ruler.rtf;
    EXPECT_NE(ruler.trace.find("Schriftgr\xF6\xDF" "e begrenzt: 4000 auf 3276\n"), std::string::npos) << ruler.trace;
    EXPECT_NE(ruler.trace.find("Schriftgr\xF6\xDF" "e begrenzt: -10 auf 2\n"), std::string::npos) << ruler.trace;
}

TEST(StandardDialect, MarginsLeaveALineOnThePage)
{
    // A page of 10 lines leaves its rest to the bottom margin: 765 + 16838 -
    // 2550 = 15053 twips, and 1785 at the top; both together are cut to
    // 16838 - 1440 in their proportion.
    StandardConversion cut = ConvertStandard(Document("x", "MT=7 MB=3 PL=10", "X3  PL"));
    EXPECT_NE(cut.rtf.find("\\paperh16838\\margl0\\margr0\\margt1632\\margb13766\\sbknone"), std::string::npos)
        << cut.rtf;
    EXPECT_NE(cut.trace.find("R\xE4nder gek\xFCrzt: oben 1632 unten 13766\n"), std::string::npos) << cut.trace;
    // Margins that leave room stay as they are, untraced.
    StandardConversion kept = ConvertStandard(Document("x", "MT=5 MB=3", "X3  PL"));
    EXPECT_NE(kept.rtf.find("\\margt1275\\margb765\\sbknone"), std::string::npos) << kept.rtf;
    EXPECT_EQ(kept.trace.find("R\xE4nder"), std::string::npos);
}

TEST(StandardDialect, ABodyWithoutTextHasOneParagraph)
{
    EXPECT_EQ(BodyOf(ConvertStandard(Document(".PN 5\r\n", "", "X3  PL")).rtf), "\\pgnstart5\\par");
    EXPECT_EQ(BodyOf(ConvertStandard(Document("\x07" "12", "", "X3  PL")).rtf), "\\fs24\\par");
    // Text, even hidden, needs none.
    EXPECT_EQ(BodyOf(ConvertStandard(Document("a", "", "X3  PL")).rtf), " a");
    EXPECT_EQ(BodyOf(ConvertStandard(Document("&&A&", "", "X3  PL")).rtf), "{\\v A}");
}
