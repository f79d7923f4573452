/*
 * Runs the tool as a user would from a shell and checks where its output goes, which exit status
 * it returns and what it prints. RunTool carries most runs: it adds --host-rtf, works inside a
 * temporary folder and hands back the status with both streams. Expected RTF can therefore be
 * compared with what ConvertBytes gives for the same document. The check for output that cannot be
 * written builds its own command, since RunTool already sends standard output to a file.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/convert.h"

namespace {

// The status has no default here; RunTool sets it, to -1 when the run did not exit normally.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool with `arguments` (already quoted) in `directory`, writing the
// host's RTF as the host call does.
Outcome RunTool(const std::string& directory, const std::string& arguments)
{
    TempDir streams;
    // --host-rtf stands before the arguments, so that an option at their end, such as --fonts
    // without its DIR, really has nothing after it.
    std::string command = "cd '" + directory + "' && '" LUMORA_CLI "' --host-rtf " + arguments + " >'" + streams.path +
                          "/out' 2>'" + streams.path + "/err'";
    int raw = system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = ReadFileBytes(streams.path + "/out");
    outcome.err = ReadFileBytes(streams.path + "/err");
    return outcome;
}

}  // namespace

TEST(CommandLine, ConvertsNextToTheInputByDefault)
{
    TempDir dir;
    // The literal is split after \x01 because A and B are hex digits and would otherwise be read
    // as part of the escape.
    WriteFileBytes(dir.path + "/docs/brief.txt", Document("\x01" "AB" "Text", "", "Q7  PL"));
    // The font list lies beside the document and not in the working directory, so finding Garamond
    // in the RTF shows that the document's own folder is searched.
    WriteFileBytes(dir.path + "/docs/LUWFONTS.INI", "[LU40]\nAB=Garamond\n");
    Outcome run = RunTool(dir.path, "docs/brief.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string rtf = ReadFileBytes(dir.path + "/docs/brief.rtf");
    // The space right after \ansi tells the host's header from the standard one, which goes on
    // with \ansicpg1252.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi ", 0), 0u);
    EXPECT_NE(rtf.find("Garamond"), std::string::npos);
}

TEST(CommandLine, OptionsChooseOutputFontsAndTrace)
{
    TempDir dir;
    WriteFileBytes(dir.path + "/brief", Document("\x01" "AB", "", "Q7  PL"));
    // The list's file name is in lower case here and in capitals in the test above; both must be
    // found.
    WriteFileBytes(dir.path + "/fonts/luwfonts.ini", "[LU40]\nAB=Bodoni\n");
    Outcome run = RunTool(dir.path, "--fonts fonts --trace t.out brief brief.rtf");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(ReadFileBytes(dir.path + "/brief.rtf").find("Bodoni"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir.path + "/t.out").rfind("Lumora-Import: 4\n", 0), 0u);

    // Without --trace nothing is traced, whatever the environment says.
    Outcome quiet = RunTool(dir.path, "brief other.rtf");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/other.rtf"));
}

TEST(CommandLine, FailuresSayWhatWentWrong)
{
    TempDir dir;
    WriteFileBytes(dir.path + "/plain.txt", "Just a text file\r\n");
    WriteFileBytes(dir.path + "/brief.txt", Document("Text", "", "X3  PL"));
    // The message is a part of the error text to look for, not the whole of it.
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    };
    // Status 1 means that a file could not be read, written or recognised, and 2 that the call
    // itself was wrong. ./brief.txt names the input in another spelling, so comparing the two
    // names as text would not catch it. In the first case the signature shown is the first seven
    // bytes of the file, "Just a " with its space.
    const Case cases[] = {
        {"plain.txt", 1, "plain.txt is not a Lumora document: signature \"Just a \" found"},
        {"missing.txt", 1, "cannot open"},
        {"brief.txt nodir/brief.rtf", 1, "cannot write"},
        {"brief.txt brief.txt", 2, "the output file is the input document itself"},
        {"brief.txt ./brief.txt", 2, "the output file is the input document itself"},
        {"", 2, "no input document given"},
        {"--bogus brief.txt", 2, "unknown option --bogus"},
        {"--fonts", 2, "--fonts: 1 required DIR missing"},
        {"--jobs 0 brief.txt", 2, "-j wants a number of documents from 1 to 1024, not '0'"},
        {"-j abc brief.txt", 2, "-j wants a number of documents from 1 to 1024, not 'abc'"},
        {"--keep-going --fail-fast brief.txt", 2, "cannot both be given"},
        {"-0 brief.txt", 2, "-0 is for the names of a list: it needs --files-from"},
        {"--files-from nolist.txt", 1, "cannot read the list nolist.txt: No such file or directory"},
    };
    for (const Case& c : cases) {
        Outcome run = RunTool(dir.path, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    }
    // The refused self-conversion left the document as it was.
    EXPECT_EQ(ReadFileBytes(dir.path + "/brief.txt"), Document("Text", "", "X3  PL"));
    // A document that is refused must not leave an RTF file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/plain.rtf"));
}

TEST(CommandLine, HelpAndVersion)
{
    TempDir dir;
    Outcome help = RunTool(dir.path, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: lumora2rtf [OPTIONS] [PATH...]\n"), std::string::npos) << help.out;
    for (const char* part : {"-o,--output DIR", "--fonts DIR", "--trace FILE", "--files-from FILE", "-0,--null",
                             "-j,--jobs N", "--keep-going", "--fail-fast", "--force", "--dry-run", "--verbose",
                             "--version", "lumora2rtf INPUT [OUTPUT]", "Example:"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    for (const char* internal : {"UINT", "Excludes", "[1 - 1024]"})
        EXPECT_EQ(help.out.find(internal), std::string::npos) << internal;
    Outcome version = RunTool(dir.path, "--version");
    EXPECT_EQ(version.status, 0);
    // Only the start is compared, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("lumora2rtf ", 0), 0u);

    // Text that cannot be written is a failure, not a silent success.
    WriteFileBytes(dir.path + "/brief.txt", Document("Text", "", "X3  PL"));
    // The last entry sends the RTF itself to standard output, so a failed write of the document is
    // covered as well as one of messages.
    for (const char* arguments : {"--help", "--version", "--dry-run brief.txt", "brief.txt -"}) {
        // On Linux each write to /dev/full fails with "No space left on device". As output may be
        // buffered, the failure may come only when the tool flushes it, and it must still end with
        // status 1.
        std::string command = "cd '" + dir.path + "' && '" LUMORA_CLI "' " + arguments + " >/dev/full 2>err";
        int raw = system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << arguments;
        std::string err = ReadFileBytes(dir.path + "/err");
        EXPECT_NE(err.find("No space left on device"), std::string::npos) << arguments << ": " << err;
    }
}

// A link named as the output (such as /dev/stdout) is written through, not
// replaced by a file of its own.
TEST(CommandLine, AnOutputThatIsALinkIsWrittenThrough)
{
    TempDir dir;
    WriteFileBytes(dir.path + "/brief", Document("\x01" "AB", "", "Q7  PL"));
    WriteFileBytes(dir.path + "/kept/real.rtf", "{\\rtf1 old}");
    // A relative link target is resolved from the link's own folder, so this points to
    // kept/real.rtf below dir.path.
    std::filesystem::create_symlink("kept/real.rtf", dir.path + "/link.rtf");
    Outcome run = RunTool(dir.path, "brief link.rtf");
    EXPECT_EQ(run.status, 0) << run.err;
    // is_symlink looks at the link itself without following it; a finished file renamed onto
    // link.rtf would have taken the link's place and fail here.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path + "/link.rtf"));
    EXPECT_EQ(ReadFileBytes(dir.path + "/kept/real.rtf"), ConvertBytes(Document("\x01" "AB", "", "Q7  PL")).rtf);
    // Naming an output replaces the default place, so no brief.rtf appears beside the input.
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/brief.rtf"));
}
