/*
 * Checks that the text of header and footer lines is captured, converted and written as one
 * {\header} or {\footer} group ahead of the body text that follows. Lines of the same kind add to
 * one capture; a line of the other kind or body content ends it. The capture can be read back as
 * HFTEMP.$$$ until the next one replaces it, and the format state from before the group applies
 * again after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/body_cases.h"

namespace {

const std::string par = "\\par\r\n\\sl24";  // a paragraph end at the start spacing

}  // namespace

TEST(HeaderFooter, TransitionsBetweenCaptureAndOtherLines)
{
    // Two spaces follow \header because one ends the control word and one is the text's own.
    // Captured text counts as the start of a line, so .H1.PA yields \page, but a header or footer
    // line found there is consumed without opening a nested group.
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
    // After a '#' that opens the captured text the line start still holds, so '##AU R' gives
    // \chpgn and then \qr. In '&#' the '&' waits for what follows, and the page number is written
    // before it.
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
    // A .FI line does not end the capture by itself; what the included file holds decides. A .F2
    // line joins the open group, text or a '#' command closes it first, and an empty file changes
    // nothing.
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
    // Had bold carried over, the \x06 before x would switch it off; a second \b shows that the
    // body starts from its own state. In the same way the paragraph end uses \sl24, not the
    // header's \sl480.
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

// An include of the temporary file reads the last capture, whichever way the
// capture was kept: a short one, a shorter one after it, one longer than a
// stream buffer, and the capture including itself while it is converted.
TEST(HeaderFooter, TemporaryFileHoldsTheLastCapture)
{
    // The file gives back source text with line ends only between captured lines, so the include
    // converts it anew and no \par follows Kopf.
    ExpectBodies({
        {"include after the group", ".H1 Kopf\r\nx\r\n.FI HFTEMP.$$$\r\n", "{\\header  Kopf}x" + par + "  Kopf"},
        {"a shorter capture after a longer one", ".H1 Langer Kopf\r\n.F1 Fu\r\nx\r\n.FI HFTEMP.$$$\r\ny",
         "{\\header  Langer Kopf}{\\footer  Fu}x" + par + "  Fu y"},
    });
    Conversion itself = ConvertBytes(Document(".H1.FI HFTEMP.$$$\r\nx", "", "X3  PL"));
    EXPECT_EQ(BodyOf(itself.rtf), "{\\header}x");
    // The literal is split after \xB6 because the hex escape would take the following 'ff' as
    // further digits.
    EXPECT_EQ(itself.notices, "Lumora f\xC3\xBCr DOS Import: Datei HFTEMP.$$$ kann nicht ge\xC3\xB6" "ffnet werden\n");

    // Compared whole, not shown: a capture of 70000 bytes.
    const std::string longText(70000, 'k');
    Conversion longer = ConvertBytes(Document(".H1 " + longText + "\r\n.H2 b\r\nx\r\n.FI HFTEMP.$$$\r\n", "", "X3  PL"));
    EXPECT_TRUE(BodyOf(longer.rtf) ==
                "{\\header  " + longText + par + "  b}x" + par + "  " + longText + par + "  b");
    Conversion shorter = ConvertBytes(
        Document(".H1 " + longText + "\r\nx\r\n.F1 F\r\ny\r\n.FI HFTEMP.$$$\r\n", "", "X3  PL"));
    // The second capture is only " F"; a file overwritten without being shortened would show old
    // 'k' bytes here.
    EXPECT_TRUE(BodyOf(shorter.rtf) == "{\\header  " + longText + "}x" + par + "{\\footer  F}y" + par + "  F");
    EXPECT_TRUE(longer.filesLeft.empty() && shorter.filesLeft.empty());
}
