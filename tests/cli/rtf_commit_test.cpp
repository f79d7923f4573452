// How an RTF file comes to its name: written without one and given it when
// complete, or where the system cannot do that, under a temporary name and
// renamed. The tests' build of the tool acts as such systems.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/convert.h"

namespace fs = std::filesystem;

// Whichever way the file gets its name, the same RTF files are written with
// the mode of a new file, an RTF file at the place is replaced and notes are
// not, and no temporary file is left.
TEST(RtfCommit, EveryWayOfNamingKeepsTheRules)
{
    const std::string document = Document(".H1 Kopf\r\nText\r\n", "", "X3  PL");
    const std::string rtf = ConvertBytes(document).rtf;
    const struct {
        const char* knob;
        const char* what;
    } ways[] = {
        {"", "named through the descriptor"},
        {"proc", "named through /proc"},
        {"taken", "an RTF file appears at the place during the conversion"},
        {"refused", "no unnamed files on the file system"},
        {"unlinkable", "no way to name an unnamed file"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        TempDir dir, temporary;
        for (const char* name : {"A", "B", "C"})
            WriteFileBytes(dir.path + "/in/" + name + ".TXT", document);
        WriteFileBytes(dir.path + "/in/B.rtf", "{\\rtf1 alt}");
        WriteFileBytes(dir.path + "/in/C.rtf", "Notizen\n");
        std::string run = "cd '" + dir.path + "' && umask 027 && LUMORA2RTF_TEST_UNNAMED='" + way.knob +
                          "' TMPDIR='" + temporary.path + "' '" LUMORA_CLI_KNOBS "' --host-rtf --force ";
        int inPlace = system((run + "in 2>err").c_str());
        std::string err = ReadFileBytes(dir.path + "/err");
        EXPECT_EQ(WIFEXITED(inPlace) ? WEXITSTATUS(inPlace) : -1, 1) << err;
        EXPECT_EQ(err, "lumora2rtf: in/C.rtf is not an RTF file: it was not replaced\n"
                       "lumora2rtf: 2 converted, 1 failed, 2 skipped (2 not documents, 0 up to date), 0 warnings\n");
        int below = system((run + "-o out in 2>err").c_str());
        EXPECT_EQ(WIFEXITED(below) ? WEXITSTATUS(below) : -1, 0) << ReadFileBytes(dir.path + "/err");

        EXPECT_EQ(ReadFileBytes(dir.path + "/in/C.rtf"), "Notizen\n");
        for (const char* name : {"in/A.rtf", "in/B.rtf", "out/A.rtf", "out/B.rtf", "out/C.rtf"}) {
            std::string path = dir.path + "/" + name;
            EXPECT_EQ(ReadFileBytes(path), rtf) << name;
            struct stat info = {};
            EXPECT_EQ(stat(path.c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_mode & 07777, 0640u) << name;
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir.path))
            EXPECT_NE(entry.path().filename().string().rfind(".lumora2rtf-", 0), 0u) << entry.path();
    }
}

// A file of notes that takes the RTF file's name while the document is
// converted is no more replaced than one that was there before; the RTF file
// written vanishes.
TEST(RtfCommit, NotesThatTakeTheNameMeanwhileStay)
{
    TempDir dir, temporary;
    WriteFileBytes(dir.path + "/in/A.TXT", Document("Text\r\n", "", "X3  PL"));
    std::string run = "cd '" + dir.path + "' && LUMORA2RTF_TEST_UNNAMED='taken by notes' TMPDIR='" + temporary.path +
                      "' '" LUMORA_CLI_KNOBS "' -o out in 2>err";
    int raw = system(run.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(ReadFileBytes(dir.path + "/err"), "lumora2rtf: out/A.rtf is not an RTF file: it was not replaced\n"
                                                "lumora2rtf: 0 converted, 1 failed, 0 skipped (0 not documents, 0 up "
                                                "to date), 0 warnings\n");
    EXPECT_EQ(ReadFileBytes(dir.path + "/out/A.rtf"), "Notizen\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path + "/out"), fs::directory_iterator()), 1);
}

// Named through /proc, each RTF file is the one its own worker wrote, with one
// worker and with several converting side by side in different folders.
TEST(RtfCommit, NamedThroughProcByEachWorker)
{
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        TempDir dir, temporary;
        std::vector<std::string> names;
        for (int folder = 0; folder < 6; ++folder) {
            for (int file = 0; file < 4; ++file)
                names.push_back("in/F" + std::to_string(folder) + "/D" + std::to_string(file));
        }
        for (const std::string& name : names)
            WriteFileBytes(dir.path + "/" + name + ".TXT", Document("Text " + name + "\r\n", "", "X3  PL"));
        std::string run = "cd '" + dir.path + "' && LUMORA2RTF_TEST_UNNAMED=proc TMPDIR='" + temporary.path + "' '" +
                          LUMORA_CLI_KNOBS "' --host-rtf -j " + jobs + " -o out in 2>err";
        int raw = system(run.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << ReadFileBytes(dir.path + "/err");
        for (const std::string& name : names) {
            std::string rtf = ConvertBytes(Document("Text " + name + "\r\n", "", "X3  PL")).rtf;
            EXPECT_EQ(ReadFileBytes(dir.path + "/out/" + name.substr(3) + ".rtf"), rtf) << name;
        }
    }
}
