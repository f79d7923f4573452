/*
 * Checks whole conversions from the outside: the return code, the RTF bytes, the trace text and
 * which files exist afterwards. Most tests hand a document in memory to ConvertBytes, while the
 * failure tests call dwImportDoc or ConvertDocument directly so that they can choose the paths and
 * the stream. A conversion reports 1 for success and -1 for failure, and the failure tests also
 * look at what is left at the destination. LUMORA_TRACE is process-wide state, so a test that sets
 * it unsets it again before it ends.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "filter/driver.h"
#include "filter/streams.h"
#include "lumora.h"
#include "tests/support/convert.h"
#include "tests/support/layout_bytes.h"

namespace {

// Compared byte for byte. The lone semicolon after the colortbl keyword is entry 0, the automatic
// colour, so black is entry 1.
const char colourTable[] =
    "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue127;"
    "\\red0\\green255\\blue255;\\red0\\green127\\blue0;"
    "\\red127\\green0\\blue127;\\red127\\green0\\blue0;"
    "\\red255\\green255\\blue0;\\red255\\green255\\blue255;}";

const char normalOnly[] = "{\\stylesheet{\\s1\\li720\\ri1826\\fi0\\ql\\sl240\\f0\\fs24\\snext1 Normal;}}\n";

// Puts together the expected start of an RTF file: font table, colour table, stylesheet, section
// setup, page setup. Only the stylesheet and page setup vary. The font table holds just Courier
// New, so this fits documents that name no fonts of their own. The space at the end belongs to the
// plain keyword as its delimiter.
std::string Prologue(const std::string& stylesheet, const std::string& pageSetup)
{
    return std::string("{\\rtf1\\ansi \\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\n") + colourTable + stylesheet +
           "\\sectd\\linex0 \\endnhere" + pageSetup + "\\plain ";
}

const char defaultPage[] =
    "\\pard \\paperw11906\\paperh16838\\margl0\\margr0\\margt0\\margb0\\sbknone\\sl240\\li720\\ri1826\\fi0\\n";

}  // namespace

TEST(Driver, WritesThePrologueInItsFixedOrder)
{
    // X3 is the signature whose output has no stylesheet, hence the empty first argument to
    // Prologue below.
    Conversion c = ConvertBytes(Document("Hallo", "", "X3  PL"));
    EXPECT_EQ(c.result, 1);
    // The document's first line is a command line: a control word comes before the text.
    EXPECT_EQ(c.rtf, Prologue("", defaultPage) + " Hallo}");
    // Searching backwards from position 0 can only match at position 0, so this tests for a prefix
    // and lets further trace lines follow.
    EXPECT_EQ(c.trace.rfind("Lumora-Import: 9\n", 0), 0u);
}

TEST(Driver, EverySignatureGivesItsVersionAndStylesheet)
{
    struct Case {
        const char* signature;
        int version;
        bool stylesheet;
    };
    // Q7 and Q6 share version 4, so the seven signatures give six versions. Only version 9 goes
    // without a stylesheet.
    const Case cases[] = {
        {"Q7  PL", 4, true}, {"Q6  PL", 4, true}, {"Q5  PL", 5, true}, {"Q4  PL", 6, true},
        {"Q3  PL", 7, true}, {"V3  PL", 8, true}, {"X3  PL", 9, false},
    };
    for (const Case& k : cases) {
        Conversion c = ConvertBytes(Document("x", "", k.signature));
        EXPECT_EQ(c.result, 1) << k.signature;
        EXPECT_EQ(c.trace.rfind("Lumora-Import: " + std::to_string(k.version) + "\n", 0), 0u) << k.signature;
        bool hasStylesheet = c.rtf.find("{\\stylesheet") != std::string::npos;
        EXPECT_EQ(hasStylesheet, k.stylesheet) << k.signature;
        // Tests adjacency, not just presence: the stylesheet, or the section setup where there is
        // none, must follow the colour table with nothing in between.
        EXPECT_NE(c.rtf.find(std::string(colourTable) + (k.stylesheet ? "{\\stylesheet" : "\\sectd")),
                  std::string::npos)
            << k.signature;
    }
}

TEST(Driver, UnrecognisedOrShortSourcesFailWithoutDestination)
{
    // Near misses of a valid first line: empty, a lone dot, one character short, lower case, one
    // space instead of two, an unknown digit, and no leading dot. Even then the trace gets its
    // version line, with -1 as the version.
    const std::string sources[] = {
        "", ".", ".Q7  P", ".q7  PL       \r\n", ".Q7 PL        \r\n", ".Q8  PL       \r\n", "Q7  PL        \r\n",
    };
    for (const std::string& source : sources) {
        Conversion c = ConvertBytes(source);
        EXPECT_EQ(c.result, -1) << source;
        EXPECT_FALSE(c.rtfExists) << source;
        EXPECT_EQ(c.trace, "Lumora-Import: -1\n") << source;
        EXPECT_EQ(c.standardOutput, "") << source;
    }
}

TEST(Driver, RemovesTheTemporaryFileThatWasThereBefore)
{
    Conversion c = ConvertBytes(Document("x", "", "X3  PL"), {{"HFTEMP.$$$", "old"}});
    EXPECT_EQ(c.result, 1);
    for (const std::string& name : c.filesLeft)
        EXPECT_NE(name, "HFTEMP.$$$");
}

TEST(Driver, DestinationThatCannotBeCreatedFails)
{
    TempDir dir;
    std::string source = dir.path + "/doc.txt";
    // The MT field makes the trace show a Margins line, which proves below how far the conversion
    // got before it failed.
    WriteFileBytes(source, Document("x", "MT=5", "X3  PL"));
    std::string trace = dir.path + "/trace.out";
    setenv("LUMORA_TRACE", trace.c_str(), 1);
    short result = dwImportDoc(source.c_str(), (dir.path + "/missing/doc.rtf").c_str(), "");
    unsetenv("LUMORA_TRACE");
    EXPECT_EQ(result, -1);
    // The header line was read before the destination was tried.
    EXPECT_EQ(ReadFileBytes(trace), "Lumora-Import: 9\nMargins\n");
}

TEST(EntryPoints, DescriptionIsTheFileType)
{
    char buffer[64];
    // The filler shows where writing stops: the text and its terminating zero replace the x bytes,
    // and the byte after the zero must still be x.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(dwImportType(buffer), 1);
    EXPECT_EQ(std::string(buffer), "Lumora f\xFCr DOS (*.txt)");
    EXPECT_EQ(buffer[strlen("Lumora f\xFCr DOS (*.txt)") + 1], 'x');
}

TEST(EntryPoints, SourceThatCannotBeOpenedSaysSoOnStandardOutput)
{
    TempDir dir;
    std::string trace = dir.path + "/trace.out";
    std::string out = dir.path + "/stdout";
    setenv("LUMORA_TRACE", trace.c_str(), 1);
    // The second source is the folder itself. On Linux fopen can open a directory for reading, so
    // this is a different case from a missing file, yet it must end the same way.
    const std::string sources[] = {dir.path + "/missing.txt", dir.path};
    for (const std::string& source : sources) {
        // Text still buffered from earlier output has to leave before descriptor 1 is redirected,
        // or it would land in the capture file. The flush after the call does the reverse: it
        // pushes the message into the capture file before the real output is put back.
        fflush(stdout);
        int saved = dup(1);
        FILE* capture = fopen(out.c_str(), "wb");
        dup2(fileno(capture), 1);
        short result = dwImportDoc(source.c_str(), (dir.path + "/doc.rtf").c_str(), "");
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        fclose(capture);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(ReadFileBytes(out), "dwopen fehlgeschlagen");
        EXPECT_FALSE(std::filesystem::exists(dir.path + "/doc.rtf"));
        EXPECT_FALSE(std::filesystem::exists(trace));
    }
    unsetenv("LUMORA_TRACE");
}

TEST(EntryPoints, FontsPathIsThePrefixFollowedByTheFileName)
{
    // The literal is split because a hex escape takes every hex digit that follows, and A and B
    // would be read as part of it.
    const std::string document = Document("\x01" "AB", "", "Q7  PL");
    const std::string ini = "[LU40]\nAB=Garamond\n";
    Conversion withSlash = ConvertBytes(document, {{"fonts/LUWFONTS.INI", ini}}, "fonts/");
    EXPECT_NE(withSlash.rtf.find("Garamond"), std::string::npos);
    // No separator is inserted: the prefix fonts and the file name join to fontsLUWFONTS.INI.
    Conversion withoutSlash = ConvertBytes(document, {{"fontsLUWFONTS.INI", ini}}, "fonts");
    EXPECT_NE(withoutSlash.rtf.find("Garamond"), std::string::npos);
    Conversion bare = ConvertBytes(document, {{"luwfonts.ini", ini}});
    EXPECT_NE(bare.rtf.find("Garamond"), std::string::npos);
}

// DOS names arrive in upper case while the copied folders are in lower case:
// the layout file, an included file and the fonts INI file are all found.
TEST(EntryPoints, DosNamesFindFoldersRegardlessOfCase)
{
    LayoutRecord brief;
    brief.name = "Brief";
    Conversion c = ConvertBytes(Document("x\r\n.FI TEXTE\\ANHANG.TXT\r\n", "UL=VORLAGEN\\BRIEF", "Q4  PL"),
                                {{"vorlagen/brief.lay", LayoutBytes(0, {brief})}, {"texte/anhang.txt", "Anhang"}});
    EXPECT_EQ(c.result, 1);
    // Empty notices show that neither the layout nor the included file was reported as unopenable.
    EXPECT_EQ(c.notices, "");
    EXPECT_NE(c.rtf.find("\\snext1 Brief;}"), std::string::npos) << c.rtf;
    EXPECT_NE(c.rtf.find(" Anhang"), std::string::npos) << c.rtf;

    Conversion fonts = ConvertBytes(Document("\x01" "AB x", "", "Q7  PL"), {{"fonts/luwfonts.ini", "[LU40]\nAB=Garamond\n"}},
                                    "FONTS\\");
    EXPECT_NE(fonts.rtf.find("Garamond;}"), std::string::npos) << fonts.rtf;
}

TEST(EntryPoints, UnwritableTraceChangesNothing)
{
    TempDir dir;
    std::string source = dir.path + "/doc.txt";
    WriteFileBytes(source, Document("Text", "", "X3  PL"));
    setenv("LUMORA_TRACE", (dir.path + "/no/such/dir/trace").c_str(), 1);
    short result = dwImportDoc(source.c_str(), (dir.path + "/doc.rtf").c_str(), "");
    unsetenv("LUMORA_TRACE");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(BodyOf(ReadFileBytes(dir.path + "/doc.rtf")), " Text");
}

namespace {

// A source that fails with a read error once `limit` bytes have been read.
struct FailingReader {
    std::string bytes;
    // Offset from which reads fail. It applies again after a seek back, so each pass can read the
    // bytes before it.
    size_t limit;
    size_t offset;
};

ssize_t FailingRead(void* cookie, char* buffer, size_t size)
{
    FailingReader& reader = *static_cast<FailingReader*>(cookie);
    if (reader.offset >= reader.limit) {
        errno = EIO;
        return -1;
    }
    // Stops exactly at the limit, so the error comes on the following call. With limit 70000 and
    // requests of 65536, the reads give 65536, then 4464, then the error. The offset must not lie
    // past the end of the bytes, or the unsigned subtraction wraps.
    size_t n = std::min(size, std::min(reader.limit, reader.bytes.size()) - reader.offset);
    memcpy(buffer, reader.bytes.data() + reader.offset, n);
    reader.offset += n;
    return static_cast<ssize_t>(n);
}

int FailingSeek(void* cookie, off64_t* position, int whence)
{
    FailingReader& reader = *static_cast<FailingReader*>(cookie);
    // Only absolute positions are supported, so the requested position can be stored as it is and
    // needs no writing back.
    if (whence != SEEK_SET)
        return -1;
    reader.offset = static_cast<size_t>(*position);
    return 0;
}

}  // namespace

TEST(Driver, ReadErrorOnTheSourceFailsAndRemovesTheDestination)
{
    TempDir dir;
    // The document is longer than 100000 bytes and reading breaks at 70000, so the header is read
    // well and the failure falls inside the text.
    FailingReader reader{Document(std::string(100000, 'x'), "", "X3  PL"), 70000, 0};
    cookie_io_functions_t functions = {FailingRead, nullptr, FailingSeek, nullptr};
    FILE* file = fopencookie(&reader, "rb", functions);
    ASSERT_NE(file, nullptr);
    setvbuf(file, nullptr, _IONBF, 0);
    SourceStream source;
    OpenSource(source, file);
    setenv("LUMORA_TRACE", "", 1);
    std::string destination = dir.path + "/doc.rtf";
    ModuleState module;
    EXPECT_EQ(ConvertDocument(module, source, destination.c_str(), HostSettings()), -1);
    unsetenv("LUMORA_TRACE");
    ReleaseSource(source);
    fclose(file);
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST(Driver, WriteErrorOnAFullDeviceFails)
{
    // On Linux this device opens normally and fails each write with a no-space error, which
    // separates a write failure from a failure to create the destination.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    std::string source = dir.path + "/doc.txt";
    WriteFileBytes(source, Document("Text", "", "X3  PL"));
    setenv("LUMORA_TRACE", "", 1);
    EXPECT_EQ(dwImportDoc(source.c_str(), "/dev/full", ""), -1);
    unsetenv("LUMORA_TRACE");
    // The device is not a file the conversion created: it is left alone.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(Driver, WriteErrorOnARegularFileFailsAndRemovesIt)
{
    TempDir dir;
    std::string source = dir.path + "/doc.txt";
    WriteFileBytes(source, Document(std::string(300000, 'x'), "", "X3  PL"));
    std::string destination = dir.path + "/doc.rtf";
    // A file size limit makes the writes fail part way.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
    // limit again.
    small.rlim_cur = 100000;
    // Writing beyond the limit raises SIGXFSZ, which ends the process by default. Once it is
    // ignored, the write call returns an error that the conversion can report.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    setenv("LUMORA_TRACE", "", 1);
    short result = dwImportDoc(source.c_str(), destination.c_str(), "");
    unsetenv("LUMORA_TRACE");
    // The limit covers the whole process, so it is restored before the checks, and later tests can
    // write large files again.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(std::filesystem::exists(destination));
}

namespace {

// A source in memory that counts what the conversion reads of it.
struct CountingReader {
    std::string bytes;
    size_t offset = 0;
    // Total over all passes. Seeking back does not reset it, so a document read twice counts
    // double.
    size_t delivered = 0;
    int seeks = 0;
};

ssize_t CountingRead(void* cookie, char* buffer, size_t size)
{
    CountingReader& reader = *static_cast<CountingReader*>(cookie);
    // Gives 0 at the end of the bytes, which stdio takes as end of file.
    size_t n = std::min(size, reader.bytes.size() - reader.offset);
    memcpy(buffer, reader.bytes.data() + reader.offset, n);
    reader.offset += n;
    reader.delivered += n;
    return static_cast<ssize_t>(n);
}

int CountingSeek(void* cookie, off64_t* position, int whence)
{
    CountingReader& reader = *static_cast<CountingReader*>(cookie);
    if (whence != SEEK_SET)
        return -1;
    reader.offset = static_cast<size_t>(*position);
    ++reader.seeks;
    return 0;
}

}  // namespace

// Every pass (font table, style definitions, body) reads the whole document:
// one that fits into a block is read from the file once, a longer one again
// for each pass; the RTF is the same either way.
TEST(Driver, DocumentThatFitsIntoABlockIsReadOnce)
{
    const std::string styles = "#VO A L=5 TAB=12\r\n#VO B R=60\r\n";
    const std::string text = "\x01" "AB\x06" "fett\x06 \x84rger\r\n";
    struct Case {
        std::string name;
        std::string document;
        bool readOnce;
    };
    const Case cases[] = {
        {"short", Document(styles + text, "", "Q7  PL"), true},
        {"just below a block", Document(styles + std::string(65000, 'x') + text, "", "Q7  PL"), true},
        {"longer than a block", Document(styles + std::string(200000, 'x') + text, "", "Q7  PL"), false},
    };
    for (const Case& k : cases) {
        TempDir dir;
        CountingReader reader{k.document};
        cookie_io_functions_t functions = {CountingRead, nullptr, CountingSeek, nullptr};
        FILE* file = fopencookie(&reader, "rb", functions);
        ASSERT_NE(file, nullptr);
        SourceStream source;
        OpenSource(source, file);
        setenv("LUMORA_TRACE", "", 1);
        std::string destination = dir.path + "/doc.rtf";
        ModuleState module;
        EXPECT_EQ(ConvertDocument(module, source, destination.c_str(), HostSettings()), 1) << k.name;
        unsetenv("LUMORA_TRACE");
        ReleaseSource(source);
        fclose(file);
        // The reference converts the same bytes through ConvertBytes, without the counting reader.
        EXPECT_EQ(ReadFileBytes(destination), ConvertBytes(k.document).rtf) << k.name;
        if (k.readOnce) {
            // Each byte came from the file once and nothing was rewound, so the later passes
            // worked from what was already in memory.
            EXPECT_EQ(reader.delivered, k.document.size()) << k.name;
            EXPECT_EQ(reader.seeks, 0) << k.name;
        } else {
            // Three passes over the long document, with its 200000 filler bytes, must fetch more
            // than 600000 bytes. This is a lower bound, so extra reads are allowed.
            EXPECT_GE(reader.delivered, 3 * k.document.size()) << k.name;
        }
    }
}
