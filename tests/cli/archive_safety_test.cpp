// The command-line tool on archives that bring FIFOs, devices, sockets and
// links along, and documents that name files outside the archive.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/convert.h"

namespace fs = std::filesystem;

namespace {

// Result of one run. status is the tool's exit status, 124 when the time limit ended it, or -1
// when the shell itself did not exit normally.
struct Outcome {
    int status;
    std::string err;
};

// Runs the tool in `directory`, writing the host's RTF as the host call does;
// a run that blocks is ended after 20 seconds
// (status 124).
Outcome RunTool(const std::string& directory, const std::string& arguments)
{
    // Kept apart from `directory`, so that the error file and the tool's temporary files do not
    // turn up in the tree a test walks or lists.
    TempDir streams;
    // The paths stand in single quotes and must hold none themselves. `arguments` is pasted in
    // bare, so the shell splits it at its spaces: "-o out tree" becomes three words. When cd
    // fails, && keeps the tool from running in the wrong folder.
    std::string command = "cd '" + directory + "' && TMPDIR='" + streams.path + "' timeout 20 '" LUMORA_CLI "' --host-rtf " +
                          arguments + " >/dev/null 2>'" + streams.path + "/err' </dev/null";
    // system() gives a wait status, not an exit status, hence the macros on the next line.
    int raw = system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.err = ReadFileBytes(streams.path + "/err");
    return outcome;
}

// A reader that opens a FIFO with no writer blocks, which is what the time limit in RunTool is
// there to catch. A failed ASSERT leaves this helper only; the calling test goes on.
void MakeFifo(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// bind() creates the socket file, and the file stays after the descriptor is closed. The parent
// folder must exist already, unlike with MakeFifo.
void MakeSocket(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. Strictly less leaves room for the terminating null that
    // strcpy adds, so a very long temporary folder name fails here instead of overrunning it.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    close(fd);
}

// Names relative to `folder`, with subfolders as entries of their own: sub/b.rtf gives both "sub"
// and "sub/b.rtf". Links to folders are listed but not entered, and a missing folder gives an
// empty list.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no set order, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

const std::string document = Document("Text\r\n", "", "X3  PL");

}  // namespace

// The cases share one folder, so each check that a name is absent also covers the runs before it.
// A source named on the command line that is no regular file makes the run fail with 1, whereas
// the walk in the next test merely skips one.
TEST(ArchiveSafety, SourcesThatAreNoRegularFilesAreRefusedBeforeAnythingIsWritten)
{
    TempDir dir;
    MakeFifo(dir.path + "/rohr.txt");
    // /dev/zero has no end, so a tool that followed the link and read it would not finish.
    fs::create_symlink("/dev/zero", dir.path + "/null.txt");
    WriteFileBytes(dir.path + "/doc.txt", document);
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"rohr.txt", "lumora2rtf: rohr.txt is a FIFO, not a regular file: it was not read\n"},
        {"null.txt out.rtf", "lumora2rtf: null.txt is a device, not a regular file: it was not read\n"},
        {"-o out rohr.txt", "lumora2rtf: rohr.txt is a FIFO, not a regular file: it was not read\n"},
        {"rohr.txt doc.txt", "lumora2rtf: rohr.txt is a FIFO, not a regular file: it was not read\n"},
    };
    for (const Case& c : cases) {
        Outcome run = RunTool(dir.path, c.arguments);
        // A run that hung would give 124, so 1 also shows that the tool ended by itself.
        EXPECT_EQ(run.status, 1) << c.arguments;
        // rfind from position 0 tests for a prefix: the refusal must come first, and other output
        // may follow it.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.arguments << ": " << run.err;
        EXPECT_FALSE(fs::exists(dir.path + "/rohr.rtf")) << c.arguments;
        EXPECT_FALSE(fs::exists(dir.path + "/out.rtf")) << c.arguments;
        EXPECT_FALSE(fs::exists(dir.path + "/out")) << c.arguments;
    }
    // The document beside the FIFO was converted all the same.
    EXPECT_TRUE(fs::exists(dir.path + "/doc.rtf"));
}

TEST(ArchiveSafety, TheWalkCountsFifosDevicesAndSocketsAndStaysInTheTree)
{
    TempDir dir, outside;
    std::string tree = dir.path + "/tree";
    WriteFileBytes(tree + "/doc.txt", document);
    WriteFileBytes(tree + "/sub/b.txt", document);
    WriteFileBytes(outside.path + "/fremd.txt", document);
    MakeFifo(tree + "/rohr.txt");
    fs::create_symlink("/dev/zero", tree + "/null.txt");
    MakeSocket(tree + "/sock");
    // Three links lead to folders: aussen out of the tree, kreis and sub/zurueck back into folders
    // above. Following the last two would loop. They are absent from the expected counts and the
    // output.
    fs::create_symlink(outside.path, tree + "/aussen");
    fs::create_symlink(outside.path + "/fremd.txt", tree + "/fremd.txt");
    fs::create_symlink("sub/b.txt", tree + "/kopie.txt");
    fs::create_symlink(".", tree + "/kreis");
    fs::create_symlink("..", tree + "/sub/zurueck");
    WriteFileBytes(dir.path + "/liste", "tree/rohr.txt\ntree/doc.txt\n");

    Outcome run = RunTool(dir.path, "-v -j 2 -o out tree");
    EXPECT_EQ(run.status, 0) << run.err;
    // Searched for one by one, not in order, since two workers run. The 3 converted are doc.txt,
    // sub/b.txt and kopie.txt, a link that stays in the tree; the 4 skipped are the device, the
    // FIFO, the socket and fremd.txt.
    for (const char* line : {"lumora2rtf: skipped tree/null.txt: a device, not a regular file\n",
                             "lumora2rtf: skipped tree/rohr.txt: a FIFO, not a regular file\n",
                             "lumora2rtf: skipped tree/sock: a socket, not a regular file\n",
                             "lumora2rtf: skipped tree/fremd.txt: a link to a file outside the root\n",
                             "lumora2rtf: 3 converted, 0 failed, 4 skipped (0 not documents, 0 up to date, "
                             "3 not regular files, 1 link out of the root), 0 warnings\n"})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err;
    // The whole list is compared, so a file reached through a folder link would show up as an
    // extra name.
    EXPECT_EQ(FilesBelow(dir.path + "/out"), (std::vector<std::string>{"doc.rtf", "kopie.rtf", "sub", "sub/b.rtf"}));

    Outcome listed = RunTool(dir.path, "-o listed --files-from liste");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.err.find("1 converted, 0 failed, 1 skipped (0 not documents, 0 up to date, 1 not a regular file)"),
              std::string::npos)
        << listed.err;
}

// The document includes three files: one by a path from the root, one by climbing two folders up,
// and one beside it that is a link out of the archive. Only the first may be included, and only
// when the root is archiv.
TEST(ArchiveSafety, IncludedFilesAreLookedForInsideTheRoot)
{
    TempDir top;
    std::string root = top.path + "/archiv";
    WriteFileBytes(top.path + "/GEHEIM.TXT", "streng geheim");
    WriteFileBytes(root + "/TEXTE/KOPF.TXT", "Kopf aus dem Archiv");
    WriteFileBytes(root + "/briefe/doc.txt",
                   Document(".FI \\TEXTE\\KOPF.TXT\r\n.FI ..\\..\\GEHEIM.TXT\r\n.FI RAUS.TXT\r\nEnde\r\n", "", "X3  PL"));
    fs::create_symlink(top.path + "/GEHEIM.TXT", root + "/briefe/RAUS.TXT");
    const std::string kopfMissing = "cannot open \\TEXTE\\KOPF.TXT\n";
    const std::string outOfRoot = "cannot open ..\\..\\GEHEIM.TXT\n";
    const std::string linkOut = "cannot open RAUS.TXT\n";
    struct Case {
        std::string arguments;
        int status;
        bool kopf;                          // the file below the root was included
        std::vector<std::string> messages;  // in the order given
        // Cases that leave this out convert to a named OUTPUT. The folder run sets it, because its
        // RTF file keeps the subfolder briefe.
        std::string rtf = "out/doc.rtf";
    };
    const std::vector<Case> cases = {
        {"-o out archiv", 0, true, {outOfRoot, linkOut}, "out/briefe/doc.rtf"},
        {"archiv/briefe/doc.txt out/doc.rtf", 0, false, {kopfMissing, outOfRoot, linkOut}},
        {"--root archiv archiv/briefe/doc.txt out/doc.rtf", 0, true, {outOfRoot, linkOut}},
        {"--root archiv/TEXTE archiv/briefe/doc.txt out/doc.rtf", 1, false,
         {"archiv/briefe/doc.txt lies outside the root archiv/TEXTE; it was not converted\n"}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that an RTF file from an earlier one cannot pass for this
        // one's.
        fs::remove_all(top.path + "/out");
        fs::create_directories(top.path + "/out");
        Outcome run = RunTool(top.path, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.err;
        // Each search starts where the last message was found, which checks their order. A missing
        // message leaves the position alone, so the later ones are still looked for.
        size_t at = 0;
        for (const std::string& message : c.messages) {
            size_t found = run.err.find(message, at);
            EXPECT_NE(found, std::string::npos) << c.arguments << ": " << message << " in " << run.err;
            at = found == std::string::npos ? at : found;
        }
        std::string rtf = ReadFileBytes(top.path + "/" + c.rtf);
        EXPECT_EQ(rtf.find("Kopf aus dem Archiv") != std::string::npos, c.kopf) << c.arguments;
        // The search minds case: it matches the text "streng geheim" but not the name GEHEIM.TXT.
        EXPECT_EQ(rtf.find("geheim"), std::string::npos) << c.arguments;
    }
}

// An RTF name made from a document's lies in the archive: a link there is
// replaced and a FIFO refused. (An OUTPUT named by the user is written as it
// is, links and devices included.)
TEST(ArchiveSafety, PlantedOutputNamesAreNeverWrittenThrough)
{
    struct Case {
        const char* what;
        const char* name;     // planted beside the document
        const char* target;   // of a link; nullptr: a FIFO
        const char* arguments;
        int status;
        const char* message;  // nullptr: none expected
    };
    const Case cases[] = {
        {"link at the temporary name", ".doc.rtf.lumora-tmp", "VICTIM", "doc.txt", 0, nullptr},
        {"link at the temporary name, batch", ".doc.rtf.lumora-tmp", "VICTIM", "-j 1 .", 0, nullptr},
        {"link at the RTF name", "doc.rtf", "VICTIM", "doc.txt", 0, nullptr},
        {"FIFO at the RTF name", "doc.rtf", nullptr, "doc.txt", 1,
         "lumora2rtf: doc.rtf is a FIFO, device or socket, not a regular file; nothing was written\n"},
        {"FIFO at the RTF name, batch", "doc.rtf", nullptr, "-j 1 .", 1,
         "lumora2rtf: ./doc.rtf is a FIFO, device or socket, not a regular file; nothing was written\n"},
        {"link to a device at the RTF name, batch", "doc.rtf", "/dev/null", "-j 1 .", 0, nullptr},
    };
    for (const Case& c : cases) {
        // The victim lies in a folder of its own, so the batch runs on "." cannot meet it except
        // through the planted link.
        TempDir dir, elsewhere;
        std::string victim = elsewhere.path + "/victim";
        WriteFileBytes(victim, "Inhalt des Benutzers");
        WriteFileBytes(dir.path + "/doc.txt", document);
        std::string planted = dir.path + "/" + c.name;
        // "VICTIM" stands for the victim's path, which is known only once the folder exists; other
        // targets are used as they are.
        if (c.target == nullptr)
            MakeFifo(planted);
        else
            fs::create_symlink(std::string(c.target) == "VICTIM" ? victim : std::string(c.target), planted);
        Outcome run = RunTool(dir.path, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        EXPECT_EQ(ReadFileBytes(victim), "Inhalt des Benutzers") << c.what;
        if (c.message != nullptr) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        } else {
            // symlink_status looks at the name itself. A check that followed links would also
            // accept a doc.rtf that still pointed to the victim.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path + "/doc.rtf"))) << c.what;
            EXPECT_EQ(ReadFileBytes(dir.path + "/doc.rtf"), ConvertBytes(document).rtf) << c.what;
        }
    }
}
