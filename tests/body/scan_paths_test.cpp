#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/documents.h"
#include "filter/byte_scan.h"
#include "filter/state.h"
#include "tests/support/convert.h"

namespace {

// The host's calls on this thread take `path` while it lives.
struct ChosenPath {
    ScanPath before;
    explicit ChosenPath(ScanPath path) : before(HostModuleState().scanPath) { HostModuleState().scanPath = path; }
    ~ChosenPath() { HostModuleState().scanPath = before; }
};

Conversion ConvertOn(ScanPath path, const std::string& document, const std::vector<SideFile>& sideFiles = {})
{
    ChosenPath chosen(path);
    return ConvertBytes(document, sideFiles);
}

// The byte loop alone is the reference: the word and the vector path give
// the same RTF, trace and notices.
void ExpectSameOnEveryPath(const std::string& document, const std::vector<SideFile>& sideFiles,
                           const std::string& what)
{
    Conversion reference = ConvertOn(ScanPath::byteLoop, document, sideFiles);
    ASSERT_EQ(reference.result, 1) << what;
    ScanPath paths[8];
    int count = AvailableScanPaths(paths);
    for (int i = 1; i < count; ++i) {
        ScanPath path = paths[i];
        Conversion conversion = ConvertOn(path, document, sideFiles);
        EXPECT_EQ(conversion.result, reference.result) << what;
        EXPECT_TRUE(conversion.rtf == reference.rtf) << what << ": the RTF differs on path " << static_cast<int>(path);
        EXPECT_TRUE(conversion.trace == reference.trace) << what << ": the trace differs on path "
                                                         << static_cast<int>(path);
        EXPECT_EQ(conversion.notices, reference.notices) << what;
    }
}

}  // namespace

// Documents of every benchmark shape, long enough to cross buffer ends at
// many kinds of bytes.
TEST(ScanPaths, EveryDocumentShapeConvertsAlikeOnEveryPath)
{
    for (Shape shape : allShapes) {
        std::vector<std::pair<std::string, std::string>> parts;
        std::string document = DocumentBytes(shape, 150000, &parts);
        std::vector<SideFile> sideFiles;
        for (const auto& [name, bytes] : parts)
            sideFiles.push_back({name, bytes});
        ExpectSameOnEveryPath(document, sideFiles, ShapeName(shape));
    }
}

// With nothing traced the conversion takes shortcuts of its own (no trace
// formatting, a style's paragraph format taken again from its last selection):
// the RTF is the same as with the trace on. The second document selects the
// same style after changes of each value its format reads or sets.
TEST(ScanPaths, TracingOffGivesTheSameRtf)
{
    std::vector<std::pair<std::string, std::vector<SideFile>>> documents;
    for (Shape shape : allShapes) {
        std::vector<std::pair<std::string, std::string>> parts;
        std::string document = DocumentBytes(shape, 150000, &parts);
        std::vector<SideFile> sideFiles;
        for (const auto& [name, bytes] : parts)
            sideFiles.push_back({name, bytes});
        documents.push_back({document, sideFiles});
    }
    std::string styles = "#VO A L=10 R=70 G=12 S=RA\r\n#VO B L=5 TAB=15 R40 F=Z\r\n#VO C L=8 R=60 G=16\r\n";
    // Each change before a selection, twice: a paragraph at size 10, one
    // that is larger before a soft line end, line spacing, page offset, font.
    const std::string changes[] = {"\x07" "10a\r\n", "\x07" "20big\x07" "10small\x8D\n", ".LA 2\r\n", ".PO 3\r\n",
                                   "\x01MAfont\r\n", ""};
    std::string body = styles;
    for (const std::string& change : changes) {
        for (int twice = 0; twice < 2; ++twice) {
            for (const char* style : {"A", "B", "C"})
                body += change + "#AL " + style + "\r\n\x07" "14text\r\n";
        }
    }
    documents.push_back({Document(body, "DRLJ4 MT=5"), {}});
    for (const auto& [document, sideFiles] : documents) {
        Conversion traced = ConvertBytes(document, sideFiles);
        Conversion untraced = ConvertUntraced(document, sideFiles);
        ASSERT_EQ(traced.result, 1);
        EXPECT_FALSE(traced.trace.empty());
        EXPECT_EQ(untraced.result, traced.result);
        EXPECT_TRUE(untraced.rtf == traced.rtf) << document.substr(0, 200);
        EXPECT_TRUE(untraced.trace.empty());
    }
}

// Soft line ends and what follows them, inside runs and across the end of
// the source buffer (64 KiB after the document's first byte).
TEST(ScanPaths, SoftLineEndsInsideRunsAndAtBufferEnds)
{
    const std::vector<std::string> bodies = {
        "Wort\x8D\nweiter \x8D\n.PA\r\nText\x8D\n#AL A\r\nmehr\x8D\n\x8D\nund \x8D\x8D\n\x84\x8D\n\x81",
        "Eins\x8D\n\r\nzwei\x8D\n&&Datum& drei\x8D\n\x06" "fett\x06\x8D\n{x}\x8D\n\x1D\x8D\nende\x8D",
        // A header capture ended by a soft line end stays open over the text after it.
        ".H1 Kopf\x8Dtext nach dem Kopf\x8D\nzweite Zeile\x8D\n\x81" "ber\r\nweiter\r\n",
        "\x01YAsymbol \x84\x94\x8D\nund \xB3\xC4\xED\xF9\xFA\xFE\x01RAtext \xB3\xC4\xED\xF9\xFA\xFE\xFF\x8D\n",
        // Tabs, backslashes and braces inside runs, after spaces, control
        // words and line ends, and before what a control word needs a space for.
        "a\tb \t\x8D\nc\t\td\t.e\t \tf\t\x84\t{g}\t\\h \\\x8D\ni{\x8D\n}j\r\n\tk\r\n{\t}\r\nl\\\t\x06m\t\x06\r\n",
        "\x81" "ber\t\t\r\n\t\r\nx{}\\\x8D\n \t\x0B" "1\t\x8D\n\x8D\n\t\x1D\tn\t&&Datum&\t#\t.PA\r\n",
    };
    for (const std::string& body : bodies)
        ExpectSameOnEveryPath(Document(body, "DRLJ4 MT=5"), {}, body);

    std::string header = Document("");
    for (size_t shift = 0; shift < 6; ++shift) {
        for (const std::string& around : {std::string("\x8D\n"), std::string("\x8D\n."), std::string(" \x8D\n#"),
                                          std::string("\x84\x8D\nx"), std::string("\r\n&&")}) {
            std::string filler(65536 - header.size() - 3 + shift, 'a');
            for (size_t i = 7; i < filler.size(); i += 11)
                filler[i] = ' ';
            ExpectSameOnEveryPath(header + filler + around + "PA\r\nweiter\x8D\nText", {},
                                  "shift " + std::to_string(shift));
        }
    }
}

// Style definitions late in the document, one across the end of the first
// source buffer: the font table's pass that finds the last one does not end
// the definition scan early.
TEST(ScanPaths, StyleDefinitionsAnywhereInTheDocument)
{
    std::string header = Document("", "", "Q7  PL");
    for (size_t shift = 0; shift < 5; ++shift) {
        std::string filler(65536 - header.size() - 2 - shift, 'a');
        for (size_t i = 50; i < filler.size(); i += 60)
            filler.replace(i, 2, "\r\n");
        std::string body = "#VO A L=5 R=70 TXT=\"Erster\"\r\n" + filler + "\n#vO B L=7 R=60\r\n\x01" "MAx\r\n" +
                           filler + "\n\n#VO C L=9\r\n" + "\n#Vo D L=3";
        ExpectSameOnEveryPath(header + body, {}, "shift " + std::to_string(shift));
    }
}

// Character attributes inside runs: each kind after every byte value and
// before it, behind text of every length across a block, with paragraph
// ends before them (their trace lines come first) and font changes into a
// symbol font and back between escapes; and attributes whose parameter bytes
// the end of the document cuts short or that lie across the end of the
// source buffer.
TEST(ScanPaths, CharacterAttributesInsideRuns)
{
    const std::vector<std::string> attributes = {
        "\x06", "\x0B", "\x08", "\x14", "\x15", "\x04", "\x07" "14", "\x07" "20", "\x01" "YA", "\x01" "RA", "\x0F" "R",
    };
    for (const std::string& attribute : attributes) {
        std::string body;
        for (unsigned value = 0; value < 256; ++value) {
            std::string byte(1, static_cast<char>(value));
            std::string filler = std::string("Gr\x81\xE1" "e an M\x81ller ").substr(0, value % 14);
            body += filler + attribute + byte + "x\x84" + attribute + "\x94 " + byte + attribute + "\r\n";
            if (value % 3 == 0)
                body += "Zeile\r\n" + attribute + "\x81" "ber" + byte + "\x8D\n" + attribute + " \x8D\n";
        }
        for (size_t shift = 0; shift < 34; shift += 3)
            ExpectSameOnEveryPath(Document(std::string(shift, 'a') + body, "DRLJ4 MT=5"), {},
                                  "attribute " + attribute + " after " + std::to_string(shift));
    }

    // At the end of the document, with its parameter bytes cut short.
    for (const std::string& attribute : attributes) {
        for (size_t length = 1; length <= attribute.size(); ++length)
            ExpectSameOnEveryPath(Document("Ende \x84" + attribute.substr(0, length)), {}, "at the end: " + attribute);
    }

    std::string header = Document("");
    for (size_t shift = 0; shift < 6; ++shift) {
        for (const std::string& around : {std::string("\x01YA\x84\x01RA\x84"), std::string("\x07" "14\r\nx\x06"),
                                          std::string("\x06\x06\x0B\x84")}) {
            std::string filler(65536 - header.size() - 3 + shift, 'a');
            for (size_t i = 7; i < filler.size(); i += 11)
                filler[i] = static_cast<char>(i % 2 == 0 ? 0x84 : ' ');
            ExpectSameOnEveryPath(header + filler + around + "Text\r\nweiter", {}, "shift " + std::to_string(shift));
        }
    }
}
