/*
 * Checks what the converter makes of '&&name&' and of a lone '&'. Most tests pass ExpectBodies a
 * description, a source body and the expected RTF body; the others run ConvertBytes and look at
 * the RTF or the trace themselves. Two pieces of state run through the expectations: the
 * control-word flag, which puts a space before the next text, and a pending '&', which can outlive
 * the stream it came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/body_cases.h"

// Most bodies start with "a" so that the control-word flag of the document's
// first line is closed before the variable.

namespace {

// What a line end adds to the body; \sl24 is the line spacing as long as no command has changed
// it.
const std::string par = "\\par\r\n\\sl24";

}  // namespace

TEST(FieldVariables, RulesInTheirOrder)
{
    // Order matters where rules overlap: ENVSeite is dropped for its ENV although Seite is in the
    // table. The space before x shows the flag: a dropped fn sets it, giving " a x", while the
    // Datenbank names leave it as it was, clear after text (" ax") and set after a tab ("\tab x").
    ExpectBodies({
        {"table name", "a&&Benutzername&b", " a\\username b"},
        {"capitals", "a&&BENUTZERNAME&", " a\\username"},
        {"lower case", "a&&seite&x", " a\\chpgn x"},
        {"one byte is a formula", "a&&A&x", " a{\\formula A} x"},
        {"one-byte '#' is a formula", "a&&#&", " a{\\formula #}"},
        {"one-byte brace escaped", "a&&{&", " a{\\formula \\{}"},
        {"second byte '.'", "a&&A.1&x", " a x"},
        {"second byte ','", "a&&A,1&x", " a x"},
        {"second byte '#'", "a&&A#&x", " a x"},
        {"ENV in any case", "a&&envPfad&x", " a x"},
        {"ENV beats the table", "a&&ENVSeite&x", " a x"},
        {"FN", "a&&fn&x", " a x"},
        {"DNR", "a&&Dnr&x", " a x"},
        {"FN only whole", "a&&FNx&", " a&&FNx&"},
        {"Datenbank leaves the flag", "a&&Datenbank&x", " ax"},
        {"PFDatenbank", "\t&&pfdatenbank&x", "\\tab x"},
        {"other name written back", "a&&Hallo&x", " a&&Hallo&x"},
        {"written back escaped", "a&&x\\y{z}&", " a&&x\\\\y\\{z\\}&"},
        {"written back bytes unchanged", "a&&\x84\x01&", " a&&\x84\x01&"},
        {"Tag0 is not Tag", "a&&Tag00&", " a&&Tag00&"},
        {"empty name", "a&&&x", " a&&&x"},
        {"name across a line end", "a&&Sei\r\nte&", " a&&Sei\r\nte&"},
    });
}

TEST(FieldVariables, EveryTableName)
{
    struct Name {
        const char* name;
        const char* controlWord;
    };
    const Name names[] = {
        {"Benutzername", "\\username"}, {"Benutzerfirma", "\\usercomp"}, {"Benutzerabteilung", "\\userdep"},
        {"Benutzerstrasse", "\\userstreet"}, {"Benutzerplz", "\\userpo"}, {"Benutzerort", "\\usercity"},
        {"Benutzertel", "\\userphone"}, {"Benutzerfax", "\\userfax"}, {"Datei", "\\filename"},
        {"PFDatei", "\\lfilename"}, {"Uhrzeit", "\\chtime"}, {"Uhrzeit0", "\\chtime"},
        {"Stunde", "\\chtime"}, {"Stunde0", "\\chtime"}, {"Minute", "\\chtime"},
        {"Minute0", "\\chtime"}, {"Datum", "\\chdate"}, {"Datum0", "\\chdate"},
        {"Jahr4", "\\chdate"}, {"Jahr2", "\\chdate"}, {"Monat", "\\chdate"},
        {"Monat0", "\\chdate"}, {"Monatsname", "\\chdate"}, {"Tag", "\\chdate"},
        {"Tag0", "\\chdate"}, {"Wochentag", "\\chdate"}, {"DKurz", "\\chdpa"},
        {"DKurz0", "\\chdpa"}, {"Seite", "\\chpgn"},
    };
    // All in one document, one line each.
    std::string body;
    std::string expected;
    for (const Name& n : names) {
        body += std::string("&&") + n.name + "&\r\n";
        // No space is expected between the pieces, since the next backslash already ends a control
        // word.
        expected += n.controlWord + par;
    }
    Conversion c = ConvertBytes(Document(body, "", "X3  PL"));
    EXPECT_EQ(BodyOf(c.rtf), expected);
}

TEST(FieldVariables, LoneAmpersandAndLimits)
{
    std::string longName(300, 'y');
    // The limit cuts the stored name, not the reading: of 300 bytes 128 are written back, yet the
    // closing '&' is still found and z follows as text. A lone '&' after \tab leaves the flag set,
    // so the space comes before x.
    ExpectBodies({
        {"lone '&' then a space", "a& b", " a& b"},
        {"lone '&' keeps the control-word flag", "\t&x", "\\tab& x"},
        {"128 bytes kept, the rest dropped", "a&&" + longName + "&z", " a&&" + std::string(128, 'y') + "&z"},
        {"128 bytes exactly", "a&&" + std::string(128, 'y') + "&z", " a&&" + std::string(128, 'y') + "&z"},
        {"variable at the end of a line", "a&&Datum&\r\nx", " a\\chdate" + par + " x"},
    });
}

TEST(FieldVariables, AtTheEndOfAStream)
{
    const std::vector<SideFile> files = {{"AMP.TXT", "i&"}, {"NAME.TXT", "i&&Sei"}};
    // A pending '&' survives the end of an included file or of header text, even across a .PA
    // line, and pairs with an '&' that opens the next text. At the end of the document it is
    // dropped. An unfinished name does not survive: Sei is closed with its stream and te is plain
    // text.
    ExpectBodies(
        {
            {"'&' last byte of the document", "a&", " a"},
            {"end of input inside a table name", "a&&Seite", " a\\chpgn"},
            {"end of input inside another name", "a&&Hal", " a&&Hal&"},
            {"'&' at the end of an included file", ".FI amp.txt\r\n&Datei&x", " i\\filename x"},
            {"'&' at the end of an included file, then a command line", ".FI amp.txt\r\n.PA\r\n&Datei&",
             " i\\page\\filename"},
            {"name cut by the end of an included file", ".FI name.txt\r\nte&", " i&&Sei& te"},
            {"'&' at the end of header text", ".H1 a&\r\n&Seite&", "{\\header  a}\\chpgn"},
            {"'&' at the end of header text, then text", ".H1 a&\r\nx", "{\\header  a}&x"},
            {"'&' then '#' at the end of footer text", ".F1 &#\r\nx", "{\\footer  \\chpgn&}x"},
            {"'#' after a variable in header text", ".H1&&Datei&#\r\n", "{\\header\\filename#}"},
        },
        files);
}

TEST(FieldVariables, TraceLinePerEntry)
{
    Conversion c = ConvertBytes(Document("a&&Seite& & b", "", "X3  PL"));
    size_t count = 0;
    for (size_t at = c.trace.find("Variable\n"); at != std::string::npos; at = c.trace.find("Variable\n", at + 1))
        ++count;
    // One entry for &&Seite& and one for the lone '&', which is traced although it names no
    // variable.
    EXPECT_EQ(count, 2u);
}
