#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/body_cases.h"

namespace {

const std::string par = "\\par\r\n\\sl24";  // a paragraph end at the start spacing

}  // namespace

TEST(HeaderFooter, TransitionsBetweenCaptureAndOtherLines)
{
    ExpectBodies({
        {"two header lines make one group", ".H1 Eins\r\n.H2 Zwei\r\nText",
         "{\\header  Eins" + par + "  Zwei}Text"},
        {"header then footer", ".H1 K\r\n.F1 F\r\nx", "{\\header  K}{\\footer  F}x"},
        {"footer then header", ".FO F\r\n.HE K\r\n", "{\\footer  F}{\\header  K}"},
        {"footer then page break", ".F1 F\r\n.PA\r\nx", "{\\footer  F}\\page x"},
        {"footer then hash command", ".F1 F\r\n#AU R\r\nx", "{\\footer  F}\\qr x"},
        {"header then empty line", ".H1 K\r\n\r\nx", "{\\header  K}" + par + " x"},
        {"header line that names nothing keeps the capture", ".H1 A\r\n.HX\r\n.H2 B\r\nx",
         "{\\header  A" + par + "  B}x"},
        {"header at the end of the body", "x\r\n.H1 K\r\n", " x" + par + "{\\header  K}"},
        {"empty header text", ".H1\r\nx", "{\\header} x"},
        {"text runs to the CR, a lone LF belongs to it", ".H1 a\nb\r\nx", "{\\header  ab}x"},
        {"soft line end ends the text", ".F1 a\x8d\x0a" "b", "{\\footer  a}b"},
        {"command line in the captured text", ".H1.PA\r\nx", "{\\header\\page}x"},
        {"footer text after a header group in the same run starts a line", ".H1 K\r\n.F1.PA\r\nx",
         "{\\header  K}{\\footer\\page}x"},
        {"header line inside header text starts no capture", ".H1.H2 y\r\nx", "{\\header}x"},
        {"footer line inside footer text starts no capture", ".F1.FO y\r\n.F2 z\r\nx",
         "{\\footer  z}x"},
    });
}

TEST(HeaderFooter, PageNumbersOnlyInTheGroupText)
{
    ExpectBodies({
        {"word, space, page number", ".F1 Seite #x\r\n", "{\\footer  Seite \\chpgn x}"},
        {"plus after the page number", ".F1 #+x\r\n", "{\\footer  \\chpgn x}"},
        {"second '#' of two at a line start is a command", ".H1##AU R\r\n", "{\\header\\chpgn\\qr}"},
        {"second '#' of two inside a line is text", ".H1 ##\r\n", "{\\header  \\chpgn#}"},
        {"'#' in the body is text", ".H1 #\r\nx#", "{\\header  \\chpgn}x#"},
        {"'&' then '#'", ".H1 &#\r\n", "{\\header  \\chpgn&}"},
    });
}

TEST(HeaderFooter, IncludesAroundACapture)
{
    const std::vector<SideFile> files = {
        {"INC.TXT", "Inhalt"},
        {"HASH.TXT", "#AU R\r\ny"},
        {"CMD.TXT", ".PA\r\n"},
        {"EMPTY.TXT", ""},
        {"MORE.TXT", ".F2 mehr #\r\n"},
    };
    ExpectBodies(
        {
            {"footer group comes out before the included text", ".F1 F\r\n.FI inc.txt\r\nafter",
             "{\\footer  F}Inhalt after"},
            {"included file's first '#' command ends the capture", ".F1 F\r\n.FI hash.txt\r\nx",
             "{\\footer  F}\\qr y x"},
            {"included file's footer lines join the capture", ".F1 a #\r\n.FI more.txt\r\n",
             "{\\footer  a \\chpgn" + par + "  mehr \\chpgn}"},
            {"page number after an empty include during the capture", ".F1 #\r\n.FI empty.txt\r\nx",
             "{\\footer  \\chpgn}x"},
            {"include in header text keeps the page numbers", ".H1.FI inc.txt\r\n.H2 #\r\n",
             "{\\header Inhalt  \\chpgn}"},
            {"include after a header group starts a line", ".H1 K\r\n.FI cmd.txt\r\nx",
             "{\\header  K}\\page x"},
        },
        files);
}

TEST(HeaderFooter, FormatStateRestoredAfterTheGroup)
{
    ExpectBodies({
        {"line spacing of the header text", ".H1.LA 2\r\nx\r\n", "{\\header\\sl480}x" + par},
        {"bold of the header text", ".H1\x06K\r\n\x06x", "{\\header\\b K}\\b x"},
        {"bold of the footer text", ".F1\x06K\r\n\x06x", "{\\footer\\b K}\\b x"},
    });
}

TEST(HeaderFooter, CaptureFileCannotBeCreated)
{
    // A directory in the way of the temporary file: the lines are dropped.
    Conversion c = ConvertBytes(Document(".H1 K\r\n.H2 L\r\nx", "", "X3  PL"), {{"HFTEMP.$$$/x", ""}});
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(BodyOf(c.rtf), " x");
}
