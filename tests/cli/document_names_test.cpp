// The full name that a document's variables show, however the run names the
// document: a worker finds what a folder gives its documents once, and each
// document still shows its own name.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/convert.h"

TEST(DocumentNames, EachDocumentShowsItsOwnFullName)
{
    TempDir dir, temporary;
    const std::string document = Document("Pfad &&PFDatei& Ende\r\n", "", "X3  PL");
    for (const char* name : {"in/a.txt", "in/B.TXT", "in/sub/a.txt", "in/x..y/..c", "in/x..y/a.txt"})
        WriteFileBytes(dir.path + "/" + name, document);
    // From one folder to another and back, with the forms a list may hold.
    WriteFileBytes(dir.path + "/list", "in/a.txt\n./in/sub/a.txt\nin//B.TXT\nin/x..y/../sub/a.txt\n" + dir.path +
                                           "/in/x..y/a.txt\nin/x..y/..c\n");
    const struct {
        const char* arguments;
        std::string rtf;
        std::string shown;  // below the temporary folder
    } cases[] = {
        {"-o out in", "out/a.rtf", "in/a.txt"},
        {"-o out in", "out/B.rtf", "in/B.TXT"},
        {"-o out in", "out/sub/a.rtf", "in/sub/a.txt"},
        {"-o out in", "out/x..y/..rtf", "in/x..y/..c"},
        {"-o out ./in//", "out/sub/a.rtf", "in/sub/a.txt"},
        {"-o out in/sub/..", "out/a.rtf", "in/a.txt"},
        {"-o out in/sub/..", "out/x..y/a.rtf", "in/x..y/a.txt"},
        {"in/x..y/a.txt", "in/x..y/a.rtf", "in/x..y/a.txt"},
        {"in/x..y/../sub/a.txt", "in/sub/a.rtf", "in/sub/a.txt"},
        {"--files-from list", "in/B.rtf", "in/B.TXT"},
        {"--files-from list", "in/sub/a.rtf", "in/sub/a.txt"},
        {"--files-from list", "in/x..y/a.rtf", "in/x..y/a.txt"},
        {"--files-from list", "in/x..y/..rtf", "in/x..y/..c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + ": " + c.rtf);
        std::string command = "cd '" + dir.path + "' && rm -rf out && find in -name '*.rtf' -delete && TMPDIR='" +
                              temporary.path + "' '" LUMORA_CLI "' -j 1 --force " + c.arguments + " 2>err";
        int raw = system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << ReadFileBytes(dir.path + "/err");
        std::string rtf = ReadFileBytes(dir.path + "/" + c.rtf);
        EXPECT_NE(rtf.find("Pfad " + dir.path + "/" + c.shown + " Ende"), std::string::npos) << rtf;
    }
}
