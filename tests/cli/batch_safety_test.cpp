// The command-line tool under the faults of real use: interruptions at any
// moment of a run, files at an RTF file's name that are not ours to replace,
// folders that cannot be read, very long names, two runs into one tree, and
// what runs that were killed left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/convert.h"

namespace fs = std::filesystem;

namespace {

struct Ran {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    bool exited = false;
    std::string err;
};

// Starts the tool in `directory` with TMPDIR `temporary`, its standard error
// into `errFile`, with the three interrupting signals at their defaults; its
// standard input is `input`, or /dev/null.
pid_t StartTool(const std::string& directory, const std::string& temporary, const std::vector<std::string>& arguments,
                const std::string& errFile, int input = -1)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(LUMORA_CLI));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        setenv("TMPDIR", temporary.c_str(), 1);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        if (chdir(directory.c_str()) != 0 || err < 0 || null < 0)
            _exit(127);
        dup2(input >= 0 ? input : null, 0);
        dup2(null, 1);
        dup2(err, 2);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int number : {SIGINT, SIGTERM, SIGHUP})
            signal(number, SIG_DFL);
        execv(LUMORA_CLI, argv.data());
        _exit(127);
    }
    return child;
}

Ran WaitFor(pid_t child, const std::string& errFile)
{
    int raw = 0;
    waitpid(child, &raw, 0);
    Ran ran;
    ran.exited = WIFEXITED(raw);
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    ran.err = ReadFileBytes(errFile);
    return ran;
}

Ran RunTool(const std::string& directory, const std::string& temporary, const std::vector<std::string>& arguments)
{
    TempDir streams;
    std::string errFile = streams.path + "/err";
    return WaitFor(StartTool(directory, temporary, arguments, errFile), errFile);
}

bool IsTemporaryRtf(const fs::path& path)
{
    return path.filename().string().rfind(".lumora2rtf-", 0) == 0;
}

// The RTF files below `root` by relative name, and the temporary ones apart.
struct Tree {
    std::map<std::string, std::string> rtf;
    std::vector<std::string> temporary;
};

// Only the names, while a run goes on.
Tree Look(const std::string& root, bool withBytes = true)
{
    Tree tree;
    if (!fs::exists(root))
        return tree;
    // Files come and go while a run is under way.
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code ignored;
        if (!entry.is_regular_file(ignored))
            continue;
        std::string name = entry.path().lexically_relative(root).string();
        if (IsTemporaryRtf(entry.path()))
            tree.temporary.push_back(name);
        else if (entry.path().extension() == ".rtf")
            tree.rtf[name] = withBytes ? ReadFileBytes(entry.path().string()) : std::string();
    }
    return tree;
}

const std::string headerAndFooter = ".H1 Kopf von #\r\n.F1 Fu\x94zeile Seite #\r\n";

// Folders a to f of documents with headers and footers that include a file
// of their folder, large enough that a run of 8 workers has conversions in
// flight for a while.
void WriteTree(const std::string& root)
{
    std::string body;
    while (body.size() < 200000)
        body += "Ein Absatz mit \x81mlauten und \x06" "fetten\x06 W\x94rtern, der weitergeht.\r\n";
    for (char folder = 'a'; folder <= 'f'; ++folder) {
        WriteFileBytes(root + "/" + folder + "/ANLAGE.TXT", std::string("Anlage des Ordners ") + folder + "\r\n");
        for (int i = 0; i < 30; ++i) {
            std::string name = root + "/" + folder + "/d" + std::to_string(10 + i) + ".txt";
            WriteFileBytes(name, Document(headerAndFooter + ".FI ANLAGE.TXT\r\n" + body + name, "",
                                          i % 2 ? "Q7  PL" : "X3  PL"));
        }
    }
}

// The bytes of every file below `root`, by name.
std::map<std::string, std::string> Contents(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(root).string()] = ReadFileBytes(entry.path().string());
    }
    return files;
}

constexpr size_t treeDocuments = 6 * 30;

// The first document in walk order fails: its RTF file's name is taken by notes.
const char firstDocument[] = "/in/a/0fehler.txt";
const char firstRtf[] = "/a/0fehler.rtf";

void WriteFailingFirst(const std::string& root, const std::string& out)
{
    WriteFileBytes(root + firstDocument, Document("Fehler\r\n", "", "X3  PL"));
    WriteFileBytes(root + "/" + out + firstRtf, "Notizen\n");
}

// Waits until `ready` holds; false when the child ended first (and is gone).
// With `ended`, a run that ends first is told there rather than failed.
bool WaitUntil(pid_t child, const std::function<bool()>& ready, bool* ended = nullptr)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Looked at once: a conversion in flight may be done by a second look.
        if (ready())
            return true;
        int raw;
        if (waitpid(child, &raw, WNOHANG) == child) {
            if (ended != nullptr)
                *ended = true;
            else
                ADD_FAILURE() << "the run ended before the moment came";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ADD_FAILURE() << "the moment did not come within a minute";
    return false;
}

// True when a thread of `child` has a file open below `folder`: an RTF file
// being written there without a name, which no look at the folder shows.
// Each worker has a descriptor table of its own, so every thread's is seen.
bool WritesInto(pid_t child, const std::string& folder)
{
    std::error_code error;
    std::string tasks = "/proc/" + std::to_string(child) + "/task";
    for (fs::directory_iterator task(tasks, error), end; !error && task != end; task.increment(error)) {
        std::error_code inner;
        for (fs::directory_iterator it(task->path() / "fd", inner); !inner && it != end; it.increment(inner)) {
            std::error_code ignored;
            if (fs::read_symlink(it->path(), ignored).string().rfind(folder + "/", 0) == 0)
                return true;
        }
    }
    return false;
}

struct Moment {
    const char* what;
    int signal;
    bool twice;  // a second signal follows at once
    std::function<bool(const Tree&)> ready;
};

}  // namespace

// Whenever an interruption comes, and whichever of the three signals it is,
// every RTF file under its final name is the one an uninterrupted run writes:
// a conversion still under way keeps its header and footer file, and one cut
// short leaves nothing under its final name. The documents and the files they
// include stay as they were. The run says what it did and exits with 128 +
// the signal's number; a rerun completes the tree.
TEST(BatchSafety, AnInterruptionAtAnyMomentDamagesNoFile)
{
    TempDir dir, temporary;
    WriteTree(dir.path + "/in");
    WriteFailingFirst(dir.path, "whole");
    Ran whole = RunTool(dir.path, temporary.path, {"-j", "8", "-o", "whole", "in"});
    ASSERT_EQ(whole.status, 1) << whole.err;
    std::map<std::string, std::string> expected = Look(dir.path + "/whole").rtf;
    ASSERT_EQ(expected.size(), treeDocuments + 1);
    ASSERT_NE(expected["a/d10.rtf"].find("{\\header"), std::string::npos);
    ASSERT_NE(expected["a/d10.rtf"].find("Anlage des Ordners a"), std::string::npos);
    const std::map<std::string, std::string> sources = Contents(dir.path + "/in");

    pid_t child = -1;
    const std::string out = dir.path + "/out";
    auto inFlight = [&](const Tree& tree) { return !tree.temporary.empty() || WritesInto(child, out); };
    const Moment moments[] = {
        {"at once", SIGINT, false, [](const Tree&) { return true; }},
        {"first conversions in flight", SIGTERM, false, inFlight},
        {"after 20 conversions", SIGHUP, false, [](const Tree& tree) { return tree.rtf.size() >= 20; }},
        {"at three quarters", SIGINT, false, [](const Tree& tree) { return tree.rtf.size() >= treeDocuments * 3 / 4; }},
        {"twice, in flight", SIGINT, true, [&](const Tree& tree) { return tree.rtf.size() >= 10 && inFlight(tree); }},
    };
    for (const Moment& moment : moments) {
        // A run that ends on its own before the signal reaches it is tried
        // again: on a loaded machine the last documents may all be done
        // between the look and the signal.
        for (int attempt = 0; attempt < 5; ++attempt) {
            SCOPED_TRACE(moment.what);
            fs::remove_all(dir.path + "/out");
            WriteFailingFirst(dir.path, "out");
            TempDir streams;
            std::string errFile = streams.path + "/err";
            child = StartTool(dir.path, temporary.path, {"-j", "8", "-o", "out", "in"}, errFile);
            // A loaded machine may also let the whole run pass between two
            // looks; that run is tried again too.
            bool ended = false;
            if (!WaitUntil(child, [&] { return moment.ready(Look(dir.path + "/out", false)); }, &ended)) {
                if (ended && attempt + 1 < 5)
                    continue;
                if (ended)
                    ADD_FAILURE() << "the run ended before the moment came, five times";
                break;
            }
            size_t doneBefore = Look(dir.path + "/out", false).rtf.size();
            // The failure of the first document is out as it happened, while
            // the run goes on (its worker may still be waiting for a core).
            auto told = [&] {
                return ReadFileBytes(errFile).find("lumora2rtf: out/a/0fehler.rtf is not an RTF file") !=
                       std::string::npos;
            };
            if (doneBefore >= 20 && !WaitUntil(child, told))
                break;
            kill(child, moment.signal);
            if (moment.twice)
                kill(child, moment.signal);
            Ran run = WaitFor(child, errFile);
            if (run.exited && run.status == whole.status && run.err.find(" interrupted\n") == std::string::npos) {
                EXPECT_EQ(Look(dir.path + "/out").rtf, expected);
                continue;
            }
            EXPECT_EQ(run.status, 128 + moment.signal) << run.err;
            Tree left = Look(dir.path + "/out");
            for (const auto& [name, bytes] : left.rtf)
                EXPECT_EQ(bytes, expected[name]) << name;
            EXPECT_TRUE(Contents(dir.path + "/in") == sources);
            if (run.exited && !moment.twice) {
                std::string summary = "lumora2rtf: " + std::to_string(left.rtf.size() - 1) + " converted, ";
                EXPECT_NE(run.err.find(summary), std::string::npos) << run.err;
                EXPECT_NE(run.err.find(" not started, interrupted\n"), std::string::npos) << run.err;
                EXPECT_EQ(left.temporary, std::vector<std::string>());
                EXPECT_TRUE(fs::is_empty(temporary.path));
            }
            // What a second signal may leave under temporary names, the rerun
            // removes: their process has ended.
            Ran rerun = RunTool(dir.path, temporary.path, {"-j", "8", "-o", "out", "in"});
            EXPECT_EQ(rerun.status, 1) << rerun.err;
            Tree completed = Look(dir.path + "/out");
            EXPECT_EQ(completed.rtf, expected);
            EXPECT_EQ(completed.temporary, std::vector<std::string>());
            EXPECT_TRUE(fs::is_empty(temporary.path));
            break;
        }
    }
}

// The folders are converted while the list of --files-from is still being
// read; an interruption then ends the process at once, as the signal does,
// without waiting for the list: the RTF files in place are whole, none is
// left under its temporary name, and a rerun completes the tree.
TEST(BatchSafety, AnInterruptionWhileTheListIsReadEndsTheRunAtOnce)
{
    TempDir dir, temporary;
    WriteTree(dir.path + "/in");
    Ran whole = RunTool(dir.path, temporary.path, {"-j", "8", "-o", "whole", "in"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::map<std::string, std::string> expected = Look(dir.path + "/whole").rtf;
    int list[2];
    ASSERT_EQ(pipe2(list, O_CLOEXEC), 0);
    TempDir streams;
    std::string errFile = streams.path + "/err";
    pid_t child = StartTool(dir.path, temporary.path, {"-j", "8", "-o", "out", "--files-from", "-", "in"}, errFile,
                            list[0]);
    close(list[0]);
    bool inFlight = WaitUntil(child, [&] {
        Tree tree = Look(dir.path + "/out", false);
        return tree.rtf.size() >= 10 && (!tree.temporary.empty() || WritesInto(child, dir.path + "/out"));
    });
    kill(child, SIGTERM);
    Ran run = WaitFor(child, errFile);
    close(list[1]);
    ASSERT_TRUE(inFlight);
    EXPECT_FALSE(run.exited) << run.err;
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
    Tree left = Look(dir.path + "/out");
    EXPECT_GE(left.rtf.size(), 10u);
    for (const auto& [name, bytes] : left.rtf)
        EXPECT_EQ(bytes, expected[name]) << name;
    EXPECT_EQ(left.temporary, std::vector<std::string>());
    Ran rerun = RunTool(dir.path, temporary.path, {"-j", "8", "-o", "out", "in"});
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(Look(dir.path + "/out").rtf, expected);
    EXPECT_TRUE(fs::is_empty(temporary.path));
}

// Two runs into one tree at once, with -o and beside the documents: neither
// takes the other's temporary files, and every RTF file is whole.
TEST(BatchSafety, TwoRunsAtOnceIntoOneTreeBothSucceed)
{
    TempDir dir, temporary;
    WriteTree(dir.path + "/in");
    fs::remove(dir.path + "/in/a/0kaputt.txt");
    Ran whole = RunTool(dir.path, temporary.path, {"-j", "8", "-o", "whole", "in"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::map<std::string, std::string> expected = Look(dir.path + "/whole").rtf;
    fs::remove_all(dir.path + "/whole");
    for (bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "beside the documents" : "-o out");
        std::vector<std::string> arguments = {"-j", "8", "--force"};
        if (!beside)
            arguments.insert(arguments.end(), {"-o", "out"});
        arguments.push_back("in");
        TempDir streams;
        pid_t first = StartTool(dir.path, temporary.path, arguments, streams.path + "/1");
        pid_t second = StartTool(dir.path, temporary.path, arguments, streams.path + "/2");
        Ran one = WaitFor(first, streams.path + "/1");
        Ran two = WaitFor(second, streams.path + "/2");
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(two.status, 0) << two.err;
        EXPECT_NE(one.err.find(" 0 failed, "), std::string::npos) << one.err;
        EXPECT_NE(two.err.find(" 0 failed, "), std::string::npos) << two.err;
        Tree tree = Look(dir.path + (beside ? "/in" : "/out"));
        EXPECT_EQ(tree.rtf, expected);
        EXPECT_EQ(tree.temporary, std::vector<std::string>());
    }
    EXPECT_TRUE(fs::is_empty(temporary.path));
}

// A run that was killed leaves its temporary RTF files and its private folder;
// a later run removes them once that process has ended, and never those of a
// process that still runs.
TEST(BatchSafety, LeftoversAreRemovedOnlyWhenTheirProcessHasEnded)
{
    TempDir dir, temporary;
    WriteFileBytes(dir.path + "/in/brief.txt", Document("Text\r\n", "", "X3  PL"));
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    std::string dead = std::to_string(gone), alive = std::to_string(getpid());
    const std::vector<std::string> left = {
        "in/.lumora2rtf-" + dead + "-7.tmp", "out/.lumora2rtf-" + dead + "-0.tmp",
        "tmp/lumora2rtf-" + dead + "-2/HFTEMP.$$$", "tmp/lumora2rtf-" + dead + "-2/trace",
        "tmp/lumora2rtf-" + dead + "-4/HFTEMP-0.$$$", "tmp/lumora2rtf-" + dead + "-4/HFTEMP-11.$$$",
        "tmp/lumora2rtf-" + dead + "-4/trace-11"};
    const std::vector<std::string> kept = {
        "in/.lumora2rtf-" + alive + "-7.tmp", "out/.lumora2rtf-" + alive + "-0.tmp",
        "tmp/lumora2rtf-" + alive + "-2/HFTEMP.$$$", "tmp/lumora2rtf-" + dead + "-3/notes.txt",
        "tmp/lumora2rtf-" + dead + "-3/HFTEMP-x.$$$"};
    for (const std::string& name : left)
        WriteFileBytes(dir.path + "/" + name, "{\\rtf1 halb");
    for (const std::string& name : kept)
        WriteFileBytes(dir.path + "/" + name, "{\\rtf1 halb");
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"in"}, {"-o", "out", "in"}}) {
        Ran run = RunTool(dir.path, dir.path + "/tmp", arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("lumora2rtf: 1 converted, 0 failed, "), std::string::npos) << run.err;
    }
    for (const std::string& name : left)
        EXPECT_FALSE(fs::exists(dir.path + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(dir.path + "/tmp/lumora2rtf-" + dead + "-2"));
    EXPECT_FALSE(fs::exists(dir.path + "/tmp/lumora2rtf-" + dead + "-4"));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir.path + "/" + name)) << name;
}

// An existing file at an RTF file's name is replaced only when it holds RTF
// or nothing, in both forms; a special file named as the OUTPUT stays
// writable, and - is standard output.
TEST(BatchSafety, OnlyRtfAndEmptyFilesAreReplaced)
{
    const std::string document = Document(headerAndFooter + "Text\r\n", "", "X3  PL");
    const std::string rtf = ConvertBytes(document).rtf;
    const std::string otherDocument = Document("Anderes\r\n", "", "Q4  PL");
    struct Case {
        const char* what;
        std::map<std::string, std::string> before;  // besides in/A.TXT, the document
        std::string arguments;
        int status;
        std::string message;
        std::map<std::string, std::string> after;  // what must then be there
    };
    const Case cases[] = {
        {"a document named A.rtf beside A.TXT", {{"in/A.rtf", otherDocument}}, "-j 1 in", 1,
         "in/A.rtf is a Lumora document, not an RTF file: it was not replaced\n", {{"in/A.rtf", otherDocument}}},
        {"the same at -j 8", {{"in/A.rtf", otherDocument}}, "-j 8 in", 1,
         "in/A.rtf is a Lumora document, not an RTF file: it was not replaced\n", {{"in/A.rtf", otherDocument}}},
        {"a text file below -o", {{"out/A.rtf", "Notizen\n"}}, "-o out in", 1,
         "out/A.rtf is not an RTF file: it was not replaced\n", {{"out/A.rtf", "Notizen\n"}}},
        {"a text file as OUTPUT (lumora2rtf *.TXT)", {{"in/NOTIZ.TXT", "Notizen\n"}}, "in/A.TXT in/NOTIZ.TXT", 1,
         "in/NOTIZ.TXT is not an RTF file: it was not replaced\n", {{"in/NOTIZ.TXT", "Notizen\n"}}},
        {"a link as OUTPUT to a text file", {{"keep.txt", "Notizen\n"}}, "in/A.TXT link.rtf", 1,
         "link.rtf is not an RTF file: it was not replaced\n", {{"keep.txt", "Notizen\n"}}},
        {"a document a.rtf before a.txt", {{"in/a.txt", document}, {"in/a.rtf", otherDocument}}, "in", 1,
         "in/a.rtf is a Lumora document, not an RTF file: it was not replaced\n", {{"in/a.rtf", otherDocument}}},
        {"an old RTF file", {{"in/A.rtf", "{\\rtf1 alt}"}}, "--force in", 0, "", {{"in/A.rtf", rtf}}},
        {"an old RTF file before its document", {{"in/b.txt", document}, {"in/b.rtf", "{\\rtf1 alt}"}}, "--force in", 0,
         "", {{"in/b.rtf", rtf}}},
        {"an empty file as OUTPUT", {{"leer.rtf", ""}}, "in/A.TXT leer.rtf", 0, "", {{"leer.rtf", rtf}}},
        {"a folder with a trailing slash", {{"ziel/x", ""}}, "in/A.TXT ziel/", 0, "", {{"ziel/A.rtf", rtf}}},
        {"standard output", {}, "in/A.TXT - >stdout.rtf", 0, "", {{"stdout.rtf", rtf}}},
        {"/dev/stdout into a file", {}, "in/A.TXT /dev/stdout >device.rtf", 0, "", {{"device.rtf", rtf}}},
        {"/dev/stdout into a file of notes", {{"notes.log", "Notizen\n"}}, "in/A.TXT /dev/stdout >>notes.log", 1,
         "/dev/stdout is not an RTF file: it was not replaced\n", {{"notes.log", "Notizen\n"}}},
        {"- into a file of notes", {{"notes.log", "Notizen\n"}}, "in/A.TXT - >>notes.log", 0, "",
         {{"notes.log", "Notizen\n" + rtf}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, temporary;
        WriteFileBytes(dir.path + "/in/A.TXT", document);
        for (const auto& [name, bytes] : c.before)
            WriteFileBytes(dir.path + "/" + name, bytes);
        fs::create_symlink("keep.txt", dir.path + "/link.rtf");
        std::string command = "cd '" + dir.path + "' && TMPDIR='" + temporary.path + "' '" LUMORA_CLI "' --host-rtf " +
                              c.arguments + " 2>err";
        int raw = system(command.c_str());
        std::string err = ReadFileBytes(dir.path + "/err");
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << err;
        if (!c.message.empty()) {
            EXPECT_NE(err.find("lumora2rtf: " + c.message), std::string::npos) << err;
        }
        for (const auto& [name, bytes] : c.after)
            EXPECT_EQ(ReadFileBytes(dir.path + "/" + name), bytes) << name;
    }
}

// Names of 255 bytes, the most a file name may have: the temporary name
// beside the RTF file fits as well.
TEST(BatchSafety, TheLongestNamesConvert)
{
    TempDir dir, temporary;
    const std::string stem(251, 'N');
    const std::string document = Document("Text\r\n", "", "X3  PL");
    WriteFileBytes(dir.path + "/in/" + stem + ".txt", document);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--host-rtf", "-j", "2", "in"}, {"--host-rtf", "-o", "out", "in"},
          {"--host-rtf", "--force", "in/" + stem + ".txt"}}) {
        Ran run = RunTool(dir.path, temporary.path, arguments);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(ReadFileBytes(dir.path + "/in/" + stem + ".rtf"), ConvertBytes(document).rtf);
    EXPECT_EQ(ReadFileBytes(dir.path + "/out/" + stem + ".rtf"), ConvertBytes(document).rtf);
}

// A folder that cannot be read, or whose name is too long to reach, is a
// failure of the run, named with its reason as it happens.
TEST(BatchSafety, FoldersThatCannotBeReadAreFailures)
{
    TempDir dir, temporary;
    const std::string document = Document("Text\r\n", "", "X3  PL");
    WriteFileBytes(dir.path + "/tief/oben.txt", document);
    // Deeper than a path may be long: made one step at a time.
    int fd = open((dir.path + "/tief").c_str(), O_RDONLY | O_DIRECTORY);
    const std::string step(200, 'd');
    for (int depth = 0; depth < 24 && fd >= 0; ++depth) {
        mkdirat(fd, step.c_str(), 0755);
        int next = openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    int file = openat(fd, "unten.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(file, document.data(), document.size()), static_cast<ssize_t>(document.size()));
    close(file);
    close(fd);
    Ran deep = RunTool(dir.path, temporary.path, {"-j", "4", "tief"});
    EXPECT_EQ(deep.status, 1) << deep.err;
    EXPECT_NE(deep.err.find("lumora2rtf: cannot read the folder tief/" + step + "/"), std::string::npos) << deep.err;
    EXPECT_NE(deep.err.find(": File name too long\n"), std::string::npos) << deep.err;
    EXPECT_NE(deep.err.find("lumora2rtf: 1 converted, 1 failed,"), std::string::npos) << deep.err;
    EXPECT_EQ(system(("rm -rf '" + dir.path + "/tief'").c_str()), 0);

    // Unreadable to the user who runs the tool: root reads every folder, so
    // that user is "nobody" here.
    if (geteuid() != 0 || system("command -v setpriv >/dev/null") != 0)
        return;
    WriteFileBytes(dir.path + "/geheim/a/brief.txt", document);
    WriteFileBytes(dir.path + "/geheim/b/brief.txt", document);
    fs::permissions(dir.path, fs::perms::all, fs::perm_options::replace);
    fs::permissions(temporary.path, fs::perms::all, fs::perm_options::replace);
    fs::permissions(dir.path + "/geheim", fs::perms::all, fs::perm_options::replace);
    fs::permissions(dir.path + "/geheim/a", fs::perms(0311), fs::perm_options::replace);
    fs::permissions(dir.path + "/geheim/b", fs::perms(0700), fs::perm_options::replace);
    std::string command = "cd '" + dir.path + "' && TMPDIR='" + temporary.path +
                          "' setpriv --reuid=65534 --regid=65534 --clear-groups '" LUMORA_CLI
                          "' -v -o out geheim 2>err";
    int raw = system(command.c_str());
    std::string err = ReadFileBytes(dir.path + "/err");
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << err;
    EXPECT_NE(err.find("lumora2rtf: cannot read the folder geheim/a: Permission denied\n"), std::string::npos) << err;
    EXPECT_NE(err.find("lumora2rtf: cannot read the folder geheim/b: Permission denied\n"), std::string::npos) << err;
    EXPECT_NE(err.find("lumora2rtf: 0 converted, 2 failed,"), std::string::npos) << err;
}
