/*
 * Checks lines that start with '#' or with the command character, which is the first byte of the
 * document: what they write to the RTF and how much input they consume. Consecutive command lines
 * form a run that an empty line or a leading space ends. Spacing, indents, column count and style
 * carry over to later commands, so many cases pair two commands to make that state visible. The
 * include tests cover lookup, nesting and the refusals that keep includes from running on without
 * end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/body_cases.h"

namespace {

const std::string par = "\\par\r\n\\sl24";  // a paragraph end at the start spacing

}  // namespace

TEST(LineCommands, DotCommandsWriteTheirControlWords)
{
    // Parameters can be read across a line end: .PN takes 7 from the next line and drops the rest
    // of it, and a lone '.' swallows the line after it. The page number comes out as 16 unsigned
    // bits, so -1 becomes 65536 - 1 = 65535.
    ExpectBodies({
        {"column break", ".CB\r\nx", "\\column x"},
        {"page break of C", ".CP\r\nx", "\\softpage x"},
        {"other C", ".CX\r\nx", " x"},
        {"page, lower case", ".pa\r\nx", "\\page x"},
        {"page number start", ".PN 5\r\n", "\\pgnstart5"},
        {"page number start unsigned", ".PN -1\r\n", "\\pgnstart65535"},
        {"page number from the next line", ".PN\r\n7 rest\r\ny", "\\pgnstart7 y"},
        {"GN", ".GN anything\r\nx", " x"},
        {"GN line ended by LF alone drops the next line", ".GN a\nlost\r\nx", " x"},
        {"unknown letters", ".ZZ whatever\r\nx", " x"},
        {"command character alone drops the next line", ".\r\nlost\r\nx", " x"},
        {"run ends at an empty line", ".PA\r\n\r\nx", "\\page" + par + " x"},
        {"run ends at a leading space", ".PA\r\n .PA", "\\page  .PA"},
        {"command line at the end of the input", "x\r\n.PA", " x" + par + "\\page"},
    });
}

// The soft line end itself writes one space. After .XX the flag adds another, so two spaces stand
// before b; after #XX there is only the first.
TEST(LineCommands, DotCommandsSetAfterControlWordHashCommandsOnlyWhenTheyWrite)
{
    // A soft line end leaves a line start with the control-word flag clear.
    ExpectBodies({
        {"dot command writing nothing", "a\x8d\x0a.XX\r\nb", " a  b"},
        {"hash command writing nothing", "a\x8d\x0a#XX\r\nb", " a b"},
        {"hash alone drops the first byte of the next line", "a\x8d\x0a#\r\nlost\r\nb", " a b"},
        {"hash command writing", "a\x8d\x0a#AU R\r\nb", " a \\qr b"},
    });
}

TEST(LineCommands, LineSpacingFractions)
{
    // Single spacing is 240 twips, negative for .L (exactly) and positive for .LA (at least). The
    // number is brought to hundredths first: 1.255 becomes 1.26, and 1.26 * 240 = 302.4 is cut to
    // 302. In .L1.5 the 1 is used up as the second letter, which leaves .5 and so 120.
    ExpectBodies({
        {"whole number, exact", ".L 2\r\n", "\\sl-480"},
        {"at least, one decimal", ".LA 1.5\r\n", "\\sl360"},
        {"comma", ".L 1,5\r\n", "\\sl-360"},
        {"rounded to hundredths", ".LA 1.255\r\n", "\\sl302"},
        {"cut when never reaching 100", ".LA 1.005\r\n", "\\sl240"},
        {"four digits", ".L 1.0999\r\n", "\\sl-264"},
        {"four nines", ".L 1.9999\r\n", "\\sl-480"},
        {"fifth digit dropped", ".L 1.12345\r\n", "\\sl-268"},
        {"zero is single spacing", ".L 0\r\n", "\\sl-240"},
        {"number right after L is the second letter", ".L1.5\r\n", "\\sl-120"},
        {"paragraph end takes the new spacing", ".LA 2\r\nx\r\n", "\\sl480 x\\par\r\n\\sl480"},
    });
}

TEST(LineCommands, FormulaTextIsEscapedAndCut)
{
    std::string longLine(200, 'y');
    // The limit includes the space after .MF, so 127 bytes hold 126 of the 200 'y'. Backslash and
    // braces are escaped, while '&' and '#' have no special meaning in this text.
    ExpectBodies({
        {"escaped", ".MF a\\b{c}\r\nx", "{\\hidden  a\\\\b\\{c\\}} x"},
        {"other bytes unchanged", ".MF \x84&#\r\n", "{\\hidden  \x84&#}"},
        {"127 bytes kept", ".MF " + longLine + "\r\nx", "{\\hidden  " + std::string(126, 'y') + "} x"},
        {"LF alone ends the line", ".MF a\nx", "{\\hidden  a} x"},
        {"end of input", ".MF", "{\\hidden }"},
    });
}

TEST(LineCommands, PageOffsetRewritesTheCurrentFormat)
{
    // A column is 144 twips but a tenth of it is the whole number 14, so 2.5 gives 2 * 144 + 5 *
    // 14 = 358. With two columns set, a further \ri0 follows the format and overrides its right
    // indent.
    ExpectBodies({
        {"tenths", ".PO 2.5\r\nx", "\\li358\\ri0\\fi0 x"},
        {"whole", ".PO 2\r\n", "\\li288\\ri0\\fi0"},
        {"fraction reduced twice", ".PO 2,95\r\n", "\\li302\\ri0\\fi0"},
        {"with columns", "#SP Z=2\r\n.PO 1\r\n", "\\sect\\sectd\\sbknone\\cols2\\colsx144\\ri144\\li144\\ri0\\fi0\\ri0"},
    });
}

TEST(LineCommands, AlignmentAndColumns)
{
    // The search for Z= goes on past the line end: it finds Z=3 on the next line, and after '#SP
    // 2' it uses up the rest of the input, x included. In an included file it stops at that file's
    // end, and the last \ri0 shows that two columns are still in force.
    ExpectBodies({
        {"right", "#AU R\r\nx", "\\qr x"},
        {"lower case is left", "#AU b\r\n", "\\ql"},
        {"AU at the end of the input", "#AU ", "\\ql"},
        {"one column", "#SP Z=1\r\n", "\\sect\\sectd\\sbknone"},
        {"no columns", "#SP Z=0\r\n", "\\sect\\sectd\\sbknone\\cols0\\colsx144\\ri144"},
        {"Z on the next line", "#SP\r\nZ=3\r\nx", "\\sect\\sectd\\sbknone\\cols3\\colsx144\\ri144 x"},
        {"no Z at all", "#SP 2\r\nx\r\n", ""},
        {"no Z in an included file keeps the column count", "#SP Z=2\r\n.FI noz.txt\r\n.PO 0\r\n",
         "\\sect\\sectd\\sbknone\\cols2\\colsx144\\ri144\\li0\\ri0\\fi0\\ri0"},
        {"undefined style", "#AL A\r\nx", " x"},
        {"style dropped like the definition lines", "#VO A L=5\r\nx", " x"},
    },
                 {{"NOZ.TXT", "#SP 2\r\nx"}});
}

TEST(LineCommands, AdHocRuler)
{
    // L=10 gives 10 * 144 = 1440. R=70 gives 1826, which with 70 * 144 adds up to 11906 twips, the
    // width of A4 paper. \pard resets the alignment, so an earlier \qr has to be written again
    // after it. G=12 becomes \fs24 because \fs counts half points.
    ExpectBodies({
        {"ruler", "#AF L=10 R=70 F=Z\r\nx", "\\pard\\li1440\\ri1826\\fi0\\qc x"},
        {"ruler keeps the earlier alignment", "#AU R\r\n#AF L=5\r\n", "\\qr\\pard\\li720\\ri0\\fi0\\qr"},
        {"ruler keeps what the next does not set", "#AF L=5 G=12\r\n#AF R=70\r\n",
         "\\pard\\li720\\ri0\\fi0\\fs24\\pard\\li720\\ri1826\\fi0\\fs24"},
        {"ruler with columns", "#SP Z=2\r\n#AF L=1\r\n",
         "\\sect\\sectd\\sbknone\\cols2\\colsx144\\ri144\\pard\\li144\\ri0\\fi0\\ri0"},
    });
}

TEST(LineCommands, StyleChange)
{
    std::string styles = "#VO A L=10 R=70\r\n#VO B L=5 G=12\r\n";
    struct StyleCase {
        const char* what;
        std::string body;
        std::string expected;
    };
    // '[' is the byte right after 'Z' and so tests the upper bound of the letter check. In the
    // last case the page offset moves both edges: 1440 + 144 = 1584 on the left and 1826 - 144 =
    // 1682 on the right.
    const StyleCase cases[] = {
        {"defined style", "#AL A\r\nx", "\\pard\\s1\\li1440\\ri1826\\fi0 x"},
        {"lower-case letter", "#AL a\r\nx", " x"},
        {"not a letter", "#AL [\r\nx", " x"},
        {"undefined style", "#AL C\r\nx", " x"},
        {"second style", "#AL B\r\n", "\\pard\\s2\\li720\\ri0\\fi0\\fs24"},
        {"with columns", "#SP Z=2\r\n#AL A\r\n",
         "\\sect\\sectd\\sbknone\\cols2\\colsx144\\ri144\\pard\\s1\\li1440\\ri1826\\fi0\\ri0"},
        {"page offset rewrites the style", "#AL A\r\n.PO 1\r\n",
         "\\pard\\s1\\li1440\\ri1826\\fi0\\li1584\\ri1682\\fi0"},
    };
    for (const StyleCase& k : cases) {
        Conversion c = ConvertBytes(Document(styles + k.body));
        EXPECT_EQ(BodyOf(c.rtf), k.expected) << k.what;
    }
}

TEST(LineCommands, CommandCharacterComesFromTheDocument)
{
    Conversion at = ConvertBytes("@X3  PL       \r\n@PA\r\n.PA\r\n#AU R\r\n");
    // With '@' in force .PA is ordinary text, while '#' commands still work.
    EXPECT_EQ(BodyOf(at.rtf), "\\page.PA" + par + "\\qr");
    // With '#' as command character there are no '#' commands.
    Conversion hash = ConvertBytes("#X3  PL       \r\n#PA\r\n#AU R\r\n");
    EXPECT_EQ(BodyOf(hash.rtf), "\\page");
}

TEST(LineCommands, TraceLines)
{
    Conversion c = ConvertBytes(Document(".CB\r\n.L 2\r\n.MF x\r\n#AU R\r\n", "", "X3  PL"));
    EXPECT_NE(c.trace.find("Seiten- oder Spaltenumbruch\n"), std::string::npos);
    EXPECT_NE(c.trace.find("Zeilenabstand\n"), std::string::npos);
    EXPECT_NE(c.trace.find("Rechenformel\n"), std::string::npos);
}

TEST(LineCommands, IncludedFiles)
{
    const std::vector<SideFile> files = {
        {"INC.TXT", "Inhalt\r\n"},
        {"cmd.txt", ".PA\r\nx"},
        {"OUTER.TXT", "a\r\n.FI inc.txt\r\nb"},
        {"AMP.TXT", "a&"},
        {"DIR/file", ""},
    };
    // Included text begins at a line start, so .PA in cmd.txt is a command. The .FI line is
    // consumed with its line end and adds no \par of its own. An '&' pending at the end of the
    // file is settled by the includer's next text.
    ExpectBodies(
        {
            {"include", ".FI inc.txt\r\nafter", " Inhalt" + par + " after"},
            {"name found without regard to case", ".FI Cmd.Txt\r\n", "\\page x"},
            {"name on the next line, rest skipped", ".FI\r\ninc.txt rest\r\nx", " Inhalt" + par + " x"},
            {"nested", ".FI outer.txt\r\n", " a" + par + " Inhalt" + par + " b"},
            {"pending '&' completed by the includer", ".FI amp.txt\r\n&Seite& b", " a\\chpgn  b"},
            {"pending lone '&'", ".FI amp.txt\r\nx", " a& x"},
            {"missing file", ".FI missing.txt\r\nx", " x"},
            {"directory", ".FI dir\r\nx", " x"},
        },
        files);

    Conversion missing = ConvertBytes(Document(".FI missing.txt\r\n.FI dir\r\n", "", "X3  PL"), files);
    // The notice gives the name in upper case although the document wrote it in lower case, and a
    // directory is reported like a missing file.
    EXPECT_EQ(missing.notices,
              "Lumora f\xC3\xBCr DOS Import: Datei MISSING.TXT kann nicht ge\xC3\xB6" "ffnet werden\n"
              "Lumora f\xC3\xBCr DOS Import: Datei DIR kann nicht ge\xC3\xB6" "ffnet werden\n");

    std::string longName(130, 'n');
    Conversion cut = ConvertBytes(Document(".FI " + longName + " x\r\n", "", "X3  PL"));
    // Of the 130 bytes 127 are kept, which the notice makes visible.
    EXPECT_EQ(cut.notices, "Lumora f\xC3\xBCr DOS Import: Datei " + std::string(127, 'N') +
                               " kann nicht ge\xC3\xB6" "ffnet werden\n");
}

TEST(LineCommands, SelfIncludingFileEndsAtTheNestingLimit)
{
    Conversion c = ConvertBytes(Document(".FI self.txt\r\n", "", "X3  PL"), {{"SELF.TXT", ".FI self.txt\r\nS"}});
    EXPECT_EQ(c.result, 1);
    std::string expected;
    // Each of the 32 levels writes its S only after the include inside it has returned. The 33rd
    // include is refused, which gives the single notice.
    for (int i = 0; i < 32; ++i)
        expected += " S";
    EXPECT_EQ(BodyOf(c.rtf), expected);
    EXPECT_EQ(c.notices, "Lumora f\xC3\xBCr DOS Import: Datei SELF.TXT kann nicht ge\xC3\xB6" "ffnet werden\n");
}

TEST(LineCommands, FileIncludingItselfTwiceEndsAfterTheIncludeBudget)
{
    // Within the nesting limit alone this would be 2^32 conversions.
    Conversion c = ConvertBytes(Document(".FI twice.txt\r\n", "", "X3  PL"),
                                {{"TWICE.TXT", ".FI twice.txt\r\n.FI twice.txt\r\nS"}});
    EXPECT_EQ(c.result, 1);
    std::string body = BodyOf(c.rtf);
    size_t converted = 0;
    // A converted file writes one S with a space before it, so the matches count conversions.
    for (size_t at = body.find(" S"); at != std::string::npos; at = body.find(" S", at + 1))
        ++converted;
    EXPECT_EQ(converted, 256u);
    // Every include refused by the limits shows its notice: the 256 files
    // converted hold 512 includes, of which 255 were converted.
    const std::string notice = "Lumora f\xC3\xBCr DOS Import: Datei TWICE.TXT kann nicht ge\xC3\xB6" "ffnet werden\n";
    // Comparing sizes checks for 257 notices without printing them all on failure.
    EXPECT_EQ(c.notices.size(), notice.size() * (512 - 255));
}

TEST(LineCommands, FilesBeingWrittenCannotBeIncluded)
{
    // The RTF file itself would grow as fast as it is read.
    Conversion own = ConvertBytes(Document("a\r\n.FI DOC.RTF\r\nb", "", "X3  PL"));
    EXPECT_EQ(own.result, 1);
    EXPECT_EQ(BodyOf(own.rtf), " a\\par\r\n\\sl24 b");
    EXPECT_EQ(own.notices, "Lumora f\xC3\xBCr DOS Import: Datei DOC.RTF kann nicht ge\xC3\xB6" "ffnet werden\n");
    // So would the capture of a footer that is still open.
    Conversion capture = ConvertBytes(Document(".F1 x\r\n.FI HFTEMP.$$$\r\nb", "", "X3  PL"));
    // The .FI line leaves the footer capture open, so its file is refused at that moment; b then
    // closes the group, which comes out complete.
    EXPECT_EQ(BodyOf(capture.rtf), "{\\footer  x}b");
    EXPECT_EQ(capture.notices, "Lumora f\xC3\xBCr DOS Import: Datei HFTEMP.$$$ kann nicht ge\xC3\xB6" "ffnet werden\n");
}
