#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "filter/conversion.h"
#include "tests/support/convert.h"
#include "tests/support/layout_bytes.h"

namespace {

// A version-6 document that uses every file a conversion places: a font from
// the fonts INI file, styles from STANDARD.LAY, a header capture and an
// include.
const std::string document = Document(
    "\x01" "ABText\r\n.H1 Kopf #\r\n.F1 Fu\x94" "zeile\r\n.FI ANHANG.TXT\r\n\x0B" "Ende\x0B\r\n", "", "Q4  PL");
const std::string ini = "[LU40]\nAB=Garamond\n";

std::string Layout()
{
    LayoutRecord titel;
    titel.left = 10;
    titel.name = "Titel";
    return LayoutBytes(0, {titel});
}

// The document's folder as a host would have it: document, layout and
// included file side by side.
void WriteDocumentFolder(const std::string& folder)
{
    WriteFileBytes(folder + "/doc.txt", document);
    WriteFileBytes(folder + "/STANDARD.LAY", Layout());
    WriteFileBytes(folder + "/ANHANG.TXT", "Anhang mit \x81");
}

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Placed {
    int result;
    std::string rtf;
    std::string trace;
};

// Converts the document of `folder` with places of its own: the RTF and the
// trace in `out`, the temporary file in `temporary`, the fonts INI file in
// `fonts`; with `kept`, what the look-ups keep goes there.
Placed ConvertPlaced(const std::string& folder, const std::string& out, const std::string& temporary,
                     const std::string& fonts, KeptFiles* kept = nullptr)
{
    ConversionSettings settings;
    settings.keptFiles = kept;
    settings.fontIniPath = fonts + "/LUWFONTS.INI";
    settings.lookupFolder = folder;
    settings.captureFilePath = temporary + "/HFTEMP.$$$";
    settings.tracePath = out + "/trace";
    ModuleState module;
    Placed placed;
    placed.result = ConvertFile(module, (folder + "/doc.txt").c_str(), (out + "/doc.rtf").c_str(), settings);
    placed.rtf = ReadFileBytes(out + "/doc.rtf");
    placed.trace = ReadFileBytes(out + "/trace");
    return placed;
}

}  // namespace

TEST(Conversion, OwnPlacesGiveTheHostsBytesAndTouchNothingElse)
{
    Conversion host = ConvertBytes(document, {{"STANDARD.LAY", Layout()}, {"ANHANG.TXT", "Anhang mit \x81"},
                                              {"LUWFONTS.INI", ini}});
    ASSERT_EQ(host.result, 1);
    ASSERT_NE(host.rtf.find("Garamond"), std::string::npos);
    ASSERT_NE(host.rtf.find("Titel;"), std::string::npos);
    ASSERT_NE(host.rtf.find("Anhang mit \\'fc"), std::string::npos);
    ASSERT_NE(host.rtf.find("{\\header  Kopf \\chpgn}"), std::string::npos);

    TempDir folder, out, temporary, fonts, current;
    WriteDocumentFolder(folder.path);
    WriteFileBytes(fonts.path + "/LUWFONTS.INI", ini);
    std::filesystem::path oldDirectory = std::filesystem::current_path();
    std::filesystem::current_path(current.path);
    Placed placed = ConvertPlaced(folder.path, out.path, temporary.path, fonts.path);
    std::filesystem::current_path(oldDirectory);

    EXPECT_EQ(placed.result, 1);
    EXPECT_EQ(placed.rtf, host.rtf);
    EXPECT_EQ(placed.trace, host.trace);
    // The document's folder is only read, and the temporary file is gone.
    EXPECT_EQ(Listing(folder.path), (std::vector<std::string>{"ANHANG.TXT", "STANDARD.LAY", "doc.txt"}));
    EXPECT_TRUE(Listing(temporary.path).empty());
    EXPECT_TRUE(Listing(current.path).empty());
}

TEST(Conversion, ThreadsConvertSideBySideAsOneAlone)
{
    TempDir folder, fonts;
    WriteDocumentFolder(folder.path);
    WriteFileBytes(fonts.path + "/LUWFONTS.INI", ini);
    TempDir aloneOut, aloneTemporary;
    Placed alone = ConvertPlaced(folder.path, aloneOut.path, aloneTemporary.path, fonts.path);
    ASSERT_EQ(alone.result, 1);

    constexpr int threadCount = 8;
    std::vector<TempDir> outs(threadCount), temporaries(threadCount);
    std::vector<Placed> results(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                results[i] = ConvertPlaced(folder.path, outs[i].path, temporaries[i].path, fonts.path);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_EQ(results[i].result, 1) << i;
        EXPECT_EQ(results[i].rtf, alone.rtf) << i;
        EXPECT_EQ(results[i].trace.size(), 20 * alone.trace.size()) << i;
    }
}

// An owner's kept files carry the fonts section that one conversion read to
// the next, and a fonts file that has changed since is read again.
TEST(Conversion, KeptFilesCarryToTheNextConversionAndFollowTheFile)
{
    TempDir folder, fonts, out, temporary;
    WriteDocumentFolder(folder.path);
    std::string iniPath = fonts.path + "/LUWFONTS.INI";
    // Dated back: a file written within the last seconds is not kept.
    struct timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    KeptFiles kept;
    for (const char* face : {"Garamond", "Bodoni"}) {
        WriteFileBytes(iniPath, std::string("[LU40]\nAB=") + face + "\n");
        ASSERT_EQ(utimensat(AT_FDCWD, iniPath.c_str(), hourAgo, 0), 0);
        Placed placed = ConvertPlaced(folder.path, out.path, temporary.path, fonts.path, &kept);
        ASSERT_EQ(placed.result, 1);
        EXPECT_NE(placed.rtf.find(face), std::string::npos) << face;
        EXPECT_EQ(kept.sections.size(), 1u) << face;
    }
}

namespace {

// The settings of a worker's conversion in `folder`, with its header and
// footer file kept open from one conversion to the next.
ConversionSettings KeptCaptureSettings(const std::string& folder, const std::string& capturePath, int descriptor,
                                       long* length)
{
    ConversionSettings settings;
    settings.lookupFolder = folder;
    settings.fontIniPath = folder + "/LUWFONTS.INI";
    settings.captureFilePath = capturePath;
    settings.keepCaptureFile = true;
    settings.captureDescriptor = descriptor;
    settings.captureFileLength = length;
    return settings;
}

}  // namespace

// A worker's header and footer file, kept open from one conversion to the
// next with what the conversions before left in it: each document converts
// as the host converts it alone, whether its include of the file comes after
// a longer capture, a shorter one, or before any capture of its own.
TEST(Conversion, AKeptHeaderFooterFileCarriesNothingIntoTheNextDocument)
{
    const std::string longText(70000, 'k');
    const std::vector<std::string> bodies = {
        ".H1 " + longText + "\r\nx\r\n.FI HFTEMP.$$$\r\n",
        ".H1 Kurz\r\nx\r\n.FI HFTEMP.$$$\r\n",
        ".FI HFTEMP.$$$\r\n.F1 Fu\r\ny\r\n",
        "x\r\n.H1 " + longText + "\r\n",
        ".FI HFTEMP.$$$\r\nx\r\n",
        ".H1 Kurz\r\n.F1 F\r\nx\r\n.FI HFTEMP.$$$\r\n",
    };
    TempDir folder, out;
    std::string capturePath = folder.path + "/HFTEMP.$$$";
    int kept = open(capturePath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(kept, 0);
    long keptLength = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        std::string doc = Document(bodies[i], "", "X3  PL");
        Conversion host = ConvertUntraced(doc);
        WriteFileBytes(folder.path + "/doc.txt", doc);
        ConversionSettings settings = KeptCaptureSettings(folder.path, capturePath, kept, &keptLength);
        ModuleState module;
        int result = ConvertFile(module, (folder.path + "/doc.txt").c_str(), (out.path + "/doc.rtf").c_str(), settings);
        EXPECT_EQ(result, host.result) << i;
        EXPECT_TRUE(ReadFileBytes(out.path + "/doc.rtf") == host.rtf) << i;
        struct stat info;
        ASSERT_EQ(fstat(kept, &info), 0);
        EXPECT_EQ(info.st_size, keptLength) << i;
    }
    close(kept);
}

// One owner's kept stream buffers and fonts sections, borrowed by one
// conversion after another: the second document of each pair converts as it
// does alone, whatever the first left in the buffers (a longer source, RTF
// or capture, an included file, a font entry).
TEST(Conversion, KeptStreamBuffersCarryNothingIntoTheNextDocument)
{
    const std::string longText(70000, 'k');
    struct Case {
        std::string first;
        std::string second;
    };
    const std::vector<Case> cases = {
        {"x " + longText + "\r\nEnde\r\n", "kurz\r\n"},
        {".H1 " + longText + "\r\n.F1 Fu\r\nx\r\n", ".H1 Kurz\r\ny\r\n"},
        {".H1 Kopf mit mehr Text #\r\nx\r\n", ".F1 F\r\nx\r\n"},
        {".FI LANG.TXT\r\nx\r\n", ".FI KURZ.TXT\r\n"},
        {"\x01" "ABmit Schrift\r\n.FI KURZ.TXT\r\n", "\x01" "ACandere\r\n"},
        {".H1 Kopf\r\n.FI LANG.TXT\r\n", "ohne alles"},
    };
    const std::vector<SideFile> sideFiles = {
        {"LANG.TXT", "lang " + longText + "\r\n"}, {"KURZ.TXT", "kurz"}, {"LUWFONTS.INI", "[PRINTER]\nAB=Garamond\nAC=Bodoni\n"}};
    TempDir folder, out;
    for (const SideFile& side : sideFiles)
        WriteFileBytes(folder.path + "/" + side.name, side.bytes);
    std::string capturePath = folder.path + "/HFTEMP.$$$";
    for (size_t i = 0; i < cases.size(); ++i) {
        int capture = open(capturePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(capture, 0);
        long captureLength = 0;
        KeptFiles kept;
        StreamBuffers buffers;
        for (const std::string* body : {&cases[i].first, &cases[i].second}) {
            std::string doc = Document(*body, "", "X3  PL");
            Conversion alone = ConvertUntraced(doc, sideFiles);
            WriteFileBytes(folder.path + "/doc.txt", doc);
            ConversionSettings settings = KeptCaptureSettings(folder.path, capturePath, capture, &captureLength);
            settings.keptFiles = &kept;
            settings.streamBuffers = &buffers;
            ModuleState module;
            int result =
                ConvertFile(module, (folder.path + "/doc.txt").c_str(), (out.path + "/doc.rtf").c_str(), settings);
            EXPECT_EQ(result, alone.result) << i;
            EXPECT_TRUE(ReadFileBytes(out.path + "/doc.rtf") == alone.rtf) << i << (body == &cases[i].first ? " first" : " second");
        }
        close(capture);
    }
}

TEST(Conversion, EmptyTracePathTracesNothing)
{
    TempDir folder, out, temporary;
    WriteDocumentFolder(folder.path);
    ConversionSettings settings;
    settings.lookupFolder = folder.path;
    settings.captureFilePath = temporary.path + "/HFTEMP.$$$";
    ModuleState module;
    EXPECT_EQ(ConvertFile(module, (folder.path + "/doc.txt").c_str(), (out.path + "/doc.rtf").c_str(), settings), 1);
    EXPECT_EQ(Listing(out.path), (std::vector<std::string>{"doc.rtf"}));
}

TEST(Conversion, FilesThatCannotBeOpenedAreCollectedInsteadOfShown)
{
    // Neither the layout nor the included file is there.
    Conversion host = ConvertBytes(document);
    ASSERT_NE(host.notices.find("Datei STANDARD.LAY kann"), std::string::npos) << host.notices;
    ASSERT_NE(host.notices.find("Datei ANHANG.TXT kann"), std::string::npos) << host.notices;

    TempDir folder, out, temporary;
    WriteFileBytes(folder.path + "/doc.txt", document);
    ConversionSettings settings;
    settings.lookupFolder = folder.path;
    settings.captureFilePath = temporary.path + "/HFTEMP.$$$";
    std::vector<std::string> unopened;
    ModuleState module;
    EXPECT_EQ(ConvertFile(module, (folder.path + "/doc.txt").c_str(), (out.path + "/doc.rtf").c_str(), settings,
                          unopened), 1);
    EXPECT_EQ(unopened, (std::vector<std::string>{"STANDARD.LAY", "ANHANG.TXT"}));
    EXPECT_EQ(ReadFileBytes(out.path + "/doc.rtf"), host.rtf);
}
