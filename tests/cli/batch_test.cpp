// The command-line tool on folder trees: every RTF as a conversion of that
// document alone would write it, whatever the number of threads, and the
// archive only read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "lumora.h"
#include "tests/support/convert.h"
#include "tests/support/layout_bytes.h"

namespace fs = std::filesystem;

namespace {

// How a run of the tool ended, as the tests compare it. `status` is the exit code, or -1 when the
// command did not exit normally, a value no exit code can take.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool in `directory` with `arguments` (already quoted), writing the
// host's RTF as the host call does, its
// temporary folders below `temporary`, and `environment` before it.
Outcome RunTool(const std::string& directory, const std::string& arguments, const std::string& temporary,
                const std::string& environment = "")
{
    // The captured streams go to a folder of their own, so they appear neither in the tree under
    // test nor in `temporary`, which some tests expect to be empty afterwards.
    TempDir streams;
    std::string command = "cd '" + directory + "' && TMPDIR='" + temporary + "' " + environment + " '" LUMORA_CLI
                          "' --host-rtf " + arguments + " >'" + streams.path + "/out' 2>'" + streams.path + "/err' </dev/null";
    int raw = system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = ReadFileBytes(streams.path + "/out");
    outcome.err = ReadFileBytes(streams.path + "/err");
    return outcome;
}

// Every file below `root` with its bytes and time of change, by relative name.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    // Folders are entered under their name with a slash at the end and no bytes, so an empty
    // folder that appears or vanishes changes the map too.
    std::map<std::string, std::string> files;
    // A missing root gives an empty map, where the iterator would throw.
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            files[name + "/"] = "";
            continue;
        }
        struct stat info;
        stat(entry.path().c_str(), &info);
        // The time of change goes in down to the nanosecond, so a file rewritten with the same
        // bytes still counts as changed.
        files[name] = ReadFileBytes(entry.path().string()) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
                      std::to_string(info.st_mtim.tv_nsec);
    }
    return files;
}

// The bytes of every file below `root`, by relative name.
std::map<std::string, std::string> Contents(const std::string& root)
{
    // Unlike Snapshot this leaves out folders and times, so that trees written by different runs
    // can be compared. A folder that happens to be named like an RTF is not counted.
    std::map<std::string, std::string> files;
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = ReadFileBytes(entry.path().string());
    }
    return files;
}

// A layout record with these two values set and the rest at their defaults. The name is what the
// tests look for in the RTF to tell which layout file was used.
LayoutRecord Style(const std::string& name, uint16_t left)
{
    LayoutRecord record;
    record.left = left;
    record.name = name;
    return record;
}

// The byte \x94 is ö in the DOS code page. The hex escape ends there because z is no hex digit.
const std::string headerAndFooter = ".H1 Kopf von #\r\n.F1 Fu\x94zeile\r\n";

// An archive as copied off old disks: layouts beside documents and on PATH,
// a fonts INI file, includes in sub-folders, two documents with headers and
// footers in one folder, a non-document, a damaged document and one whose
// include is missing.
void WriteArchive(const std::string& root)
{
    // The same key has another font in each section, so a choice of the wrong section can show in
    // the RTF.
    WriteFileBytes(root + "/LUWFONTS.INI", "[LU40]\nAB=Garamond\n[LU30]\nAB=Bodoni\n[PRINTER]\nAB=Futura\n");
    WriteFileBytes(root + "/briefe/STANDARD.LAY", LayoutBytes(0, {Style("Brieftext", 10)}));
    // The literal is split after \x01 because A and B are hex digits and would otherwise be read
    // as part of the escape. The same split recurs below.
    WriteFileBytes(root + "/briefe/ANLAGEN/anhang.txt", "Anlage mit \x81 und \x01" "ABFont");
    // The include is written `anlagen\ANHANG.TXT` while the file is `ANLAGEN/anhang.txt`, so it is
    // found only if the backslash is taken as a separator and letter case is ignored.
    WriteFileBytes(root + "/briefe/a.txt",
                   Document("\x01" "ABSehr geehrte\r\n" + headerAndFooter + ".FI anlagen\\ANHANG.TXT\r\nEnde A\r\n",
                            "", "Q4  PL"));
    // Stands in the same folder as a.txt with a different header and footer, so text carried over
    // from one to the other would show.
    WriteFileBytes(root + "/briefe/b.txt",
                   Document(".H1 Anderer Kopf\r\n.F1 Seite #\r\n\x01" "ABZweiter Brief\r\n", "", "Q4  PL"));
    // The layout name Bericht matches no file in the archive, so it must come from the folder on
    // PATH.
    WriteFileBytes(root + "/berichte/2019/bericht.txt",
                   Document("\x01" "ABBericht\r\n#AL A\r\nText\r\n", "UL=Bericht", "Q3  PL"));
    // There is no STANDARD.LAY beside this document, so the one on PATH applies. Its missing
    // include gives the single warning the tests count, and the document still converts.
    WriteFileBytes(root + "/berichte/liste.v3", Document("Liste\r\n.FI FEHLT.TXT\r\nweiter\r\n", "", "V3  PL"));
    WriteFileBytes(root + "/berichte/notiz.txt", "Nur eine Notiz, kein Dokument.\r\n");
    // The length is given by hand: 7 characters of header, then \x1A, \x01 and A make 10. The
    // document is counted among the six that convert.
    WriteFileBytes(root + "/kaputt.txt", std::string(".X3  PL\x1A\x01" "A", 10));
    WriteFileBytes(root + "/Z/tief/neu.txt", Document("\x01" "ABNeu " + headerAndFooter, "", "X3  PL"));
}

// Layouts found only along PATH.
void WriteLayoutFolder(const std::string& folder)
{
    // STANDARD.LAY exists here and in briefe with different style names, so the RTF tells whether
    // the folder's own layout or the one on PATH was taken.
    WriteFileBytes(folder + "/BERICHT.LAY", LayoutBytes(0, {Style("Berichtstil", 20)}));
    WriteFileBytes(folder + "/STANDARD.LAY", LayoutBytes(0, {Style("Pfadstil", 30)}));
}

// The documents of the archive, in the order the tool walks them.
const std::vector<std::string> documents = {
    "Z/tief/neu.txt", "berichte/2019/bericht.txt", "berichte/liste.v3", "briefe/a.txt", "briefe/b.txt", "kaputt.txt",
};

// Replaces the extension whatever it is: `berichte/liste.v3` becomes `berichte/liste.rtf`.
std::string RtfName(const std::string& document)
{
    return fs::path(document).replace_extension(".rtf").string();
}

// What the host's call makes of a document in a copy of the archive, in the
// document's folder as the host runs it: today's single conversion.
struct HostResult {
    std::map<std::string, std::string> rtf;  // by RTF name
    std::string trace;                        // all conversions in document order
};

// Calls the library inside the test process, so PATH, LUMORA_TRACE and the current folder are
// changed for the whole process and have to be put back before returning.
HostResult ConvertLikeTheHost(const std::string& archive, const std::string& layouts)
{
    // The conversions run in a copy, so whatever they might leave behind stays out of the archive
    // that the tool gets.
    TempDir copy, out, traces;
    fs::copy(archive, copy.path, fs::copy_options::recursive);
    std::string tracePath = traces.path + "/trace";
    // Copied into a string at once, because the pointer from getenv need not stay valid after the
    // setenv below.
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (layouts + ":" + oldPath).c_str(), 1);
    setenv("LUMORA_TRACE", tracePath.c_str(), 1);
    fs::path oldDirectory = fs::current_path();
    HostResult result;
    for (const std::string& document : documents) {
        fs::path source = fs::path(copy.path) / document;
        // The document is passed by its bare file name, so the current folder has to be its own.
        fs::current_path(source.parent_path());
        std::string destination = out.path + "/one.rtf";
        // A document whose call does not return 1 gets no entry, which the caller notices by the
        // size of the map.
        if (dwImportDoc(source.filename().c_str(), destination.c_str(), (copy.path + "/").c_str()) == 1)
            result.rtf[RtfName(document)] = ReadFileBytes(destination);
        // All documents use the same destination, so it is cleared to let the next one start
        // without an RTF in place.
        fs::remove(destination);
    }
    // Leaves the copy before its TempDir goes out of scope.
    fs::current_path(oldDirectory);
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("LUMORA_TRACE");
    result.trace = ReadFileBytes(tracePath);
    return result;
}

// Takes the write permission from everything below `root` and then from `root` itself. A process
// run as root is not held back by this, so the test compares snapshots as well.
void MakeReadOnly(const std::string& root)
{
    for (const auto& entry : fs::recursive_directory_iterator(root))
        fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(root, fs::perms::owner_write, fs::perm_options::remove);
}

// Gives the owner's write permission back, which is enough to delete the tree: removing an entry
// needs write permission on the folder that holds it.
void MakeWritable(const std::string& root)
{
    fs::permissions(root, fs::perms::owner_write, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

// The archive, the layouts for PATH, a working folder and a folder for temporary files, each
// apart, so that a test can tell where the tool wrote.
struct Archive {
    TempDir root, layouts, work, temporary;
    std::string source;
    std::string environment;
    Archive()
    {
        source = root.path + "/archiv";
        WriteArchive(source);
        WriteLayoutFolder(layouts.path);
        // The shell expands "$PATH" when the command runs, so the layout folder comes before the
        // inherited entries.
        environment = "PATH='" + layouts.path + "':\"$PATH\"";
    }
    // The body of a destructor runs before those of the members, so the tree is writable again by
    // the time `root` is cleaned up.
    ~Archive() { MakeWritable(root.path); }
    // Relative names in `arguments`, such as `out` or `trace.out`, fall below `work` and so
    // outside the archive.
    Outcome Run(const std::string& arguments) { return RunTool(work.path, arguments, temporary.path, environment); }
};

}  // namespace

// The library's own results serve as the expected value for RTF files and trace, so the test holds
// no RTF of its own apart from a few fragments.
TEST(Batch, ConvertsATreeAsEachDocumentAloneAndOnlyReadsIt)
{
    Archive archive;
    // Must come before MakeReadOnly, since the copy made in there could take over the missing
    // write permissions.
    HostResult host = ConvertLikeTheHost(archive.source, archive.layouts.path);
    // These checks look at the expected side first. Without them the comparison below would also
    // pass if library and tool both missed an include, a layout or a header. The ü stored as \x81
    // has to come out as \'fc.
    ASSERT_EQ(host.rtf.size(), documents.size());
    ASSERT_NE(host.rtf["briefe/a.rtf"].find("Anlage mit \\'fc"), std::string::npos);
    ASSERT_NE(host.rtf["briefe/a.rtf"].find("Brieftext;"), std::string::npos);
    ASSERT_NE(host.rtf["berichte/2019/bericht.rtf"].find("Berichtstil;"), std::string::npos);
    ASSERT_NE(host.rtf["berichte/liste.rtf"].find("Pfadstil;"), std::string::npos);
    ASSERT_NE(host.rtf["briefe/b.rtf"].find("{\\header  Anderer Kopf}"), std::string::npos);

    MakeReadOnly(archive.source);
    std::map<std::string, std::string> before = Snapshot(archive.source);
    // Eight threads, yet the trace is compared with that of conversions made one after the other,
    // so it has to be put together in document order.
    Outcome run = archive.Run("-j 8 -o out --trace trace.out --fonts '" + archive.source + "' '" + archive.source + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("lumora2rtf: warning: " + archive.source + "/berichte/liste.v3: cannot open FEHLT.TXT\n"),
              std::string::npos)
        << run.err;
    // The archive has ten files: six documents, and four others, namely the INI file, the layout
    // in briefe, the include text and the note.
    EXPECT_NE(run.err.find("lumora2rtf: 6 converted, 0 failed, 4 skipped (4 not documents, 0 up to date), 1 warning\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(archive.source), before);
    // The maps are compared whole, so an extra file below `out` fails as well as a missing one.
    EXPECT_EQ(Contents(archive.work.path + "/out"), host.rtf);
    EXPECT_EQ(ReadFileBytes(archive.work.path + "/trace.out"), host.trace);
    EXPECT_TRUE(fs::is_empty(archive.temporary.path));
}

TEST(Batch, OneThreadAndEightGiveTheSameBytes)
{
    Archive archive;
    Outcome one = archive.Run("-j 1 -o one --trace one.trace '" + archive.source + "'");
    Outcome eight = archive.Run("-j 8 -o eight --trace eight.trace '" + archive.source + "'");
    EXPECT_EQ(one.status, 0) << one.err;
    // The messages are compared whole although the output folders differ, so they may depend
    // neither on the folder's name nor on which thread finishes first.
    EXPECT_EQ(eight.err, one.err);
    std::map<std::string, std::string> converted = Contents(archive.work.path + "/one");
    EXPECT_EQ(converted.size(), documents.size());
    EXPECT_EQ(Contents(archive.work.path + "/eight"), converted);
    std::string trace = ReadFileBytes(archive.work.path + "/one.trace");
    // rfind with position 0 can match only at the start, so this asks whether the trace begins
    // with that line.
    EXPECT_EQ(trace.rfind("Lumora-Import: 9\n", 0), 0u);
    EXPECT_EQ(ReadFileBytes(archive.work.path + "/eight.trace"), trace);
}

// The steps share one output folder and build on each other, so their order matters.
TEST(Batch, RerunsSkipWhatIsUpToDate)
{
    Archive archive;
    std::string tree = "'" + archive.source + "'";
    struct Step {
        const char* what;
        std::string arguments;
        std::string summary;
    };
    // In each summary the counts add up to the ten files: after one change 1 converted + 4 not
    // documents + 5 up to date. The warning comes from the missing include in liste.v3, so it
    // appears just in the steps that convert that document.
    const Step steps[] = {
        {"dry run writes nothing", "-n -o out " + tree,
         "6 to convert, 0 failed, 4 skipped (4 not documents, 0 up to date), 0 warnings"},
        {"first run", "-o out " + tree, "6 converted, 0 failed, 4 skipped (4 not documents, 0 up to date), 1 warning"},
        {"nothing changed", "-o out " + tree, "0 converted, 0 failed, 10 skipped (4 not documents, 6 up to date), 0 warnings"},
        {"one document changed", "-o out " + tree,
         "1 converted, 0 failed, 9 skipped (4 not documents, 5 up to date), 0 warnings"},
        {"forced", "--force -o out " + tree, "6 converted, 0 failed, 4 skipped (4 not documents, 0 up to date), 1 warning"},
    };
    for (const Step& step : steps) {
        // The step is recognised by its text, so a rewording in the table has to be made here too.
        if (std::string(step.what) == "one document changed") {
            fs::path document = archive.source + "/briefe/b.txt";
            // Five seconds ahead makes the document newer than its RTF even where the clock or the
            // file system counts coarsely.
            fs::last_write_time(document, fs::file_time_type::clock::now() + std::chrono::seconds(5));
        }
        Outcome run = archive.Run(step.arguments);
        EXPECT_EQ(run.status, 0) << step.what << ": " << run.err;
        EXPECT_NE(run.err.find("lumora2rtf: " + step.summary + "\n"), std::string::npos) << step.what << ": " << run.err;
        if (std::string(step.what) == "dry run writes nothing") {
            EXPECT_FALSE(fs::exists(archive.work.path + "/out"));
            EXPECT_NE(run.out.find(archive.source + "/briefe/a.txt -> out/briefe/a.rtf\n"), std::string::npos) << run.out;
        }
    }
}

// Without -o the RTF files go beside their documents. The expected bytes come from converting each
// document by itself.
TEST(Batch, BesideTheDocumentsTwoInOneFolderKeepTheirOwnHeaders)
{
    TempDir dir, temporary;
    WriteFileBytes(dir.path + "/briefe/a.txt", Document(headerAndFooter + "A\r\n", "", "X3  PL"));
    WriteFileBytes(dir.path + "/briefe/b.txt", Document(".H1 Zweiter Kopf\r\nB\r\n", "", "X3  PL"));
    Outcome run = RunTool(dir.path, "-j 2 briefe", temporary.path);
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> files = Contents(dir.path + "/briefe");
    // Two documents and two RTF files: anything else left in the folder would raise the count.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files["a.rtf"], ConvertBytes(Document(headerAndFooter + "A\r\n", "", "X3  PL")).rtf);
    EXPECT_EQ(files["b.rtf"], ConvertBytes(Document(".H1 Zweiter Kopf\r\nB\r\n", "", "X3  PL")).rtf);
}

// One worker converts these one after the other with one temporary file:
// captures that outgrow their buffer go through it, a shorter one after a
// longer, and one still open at the end of its document.
TEST(Batch, OneWorkersDocumentsKeepTheirOwnHeadersHoweverLong)
{
    // Header lines of 118 to 120 bytes each: 800 of them make 95,890 bytes and 650 make 77,890.
    auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += ".H1 Kopfzeile " + std::to_string(i) + " " + std::string(100, 'x') + "\r\n";
        return text;
    };
    // The order is part of the test. The second is shorter than the first, so leftover bytes would
    // show at its end; the fourth ends in header lines, and the fifth must not inherit them. The
    // file names d0 to d4 keep this order in the walk.
    const std::string bodies[] = {
        lines(800) + "Langer Kopf\r\n",
        lines(650) + "Kürzerer langer Kopf\r\n",
        ".H1 Kurzer Kopf\r\nKurz\r\n",
        "Text\r\n" + lines(800),
        lines(650) + "Ende\r\n",
    };
    TempDir dir, temporary;
    for (size_t i = 0; i < std::size(bodies); ++i)
        WriteFileBytes(dir.path + "/briefe/d" + std::to_string(i) + ".txt", Document(bodies[i], "", "X3  PL"));
    // A single thread makes sure that the same worker takes all five.
    Outcome run = RunTool(dir.path, "-j 1 -o out briefe", temporary.path);
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> files = Contents(dir.path + "/out");
    ASSERT_EQ(files.size(), std::size(bodies));
    for (size_t i = 0; i < std::size(bodies); ++i)
        EXPECT_EQ(files["d" + std::to_string(i) + ".rtf"], ConvertBytes(Document(bodies[i], "", "X3  PL")).rtf) << i;
    EXPECT_TRUE(fs::is_empty(temporary.path));
}

TEST(Batch, OperandsListsAndTheirPlacesBelowTheOutputFolder)
{
    TempDir dir, temporary;
    // All files hold the same document, so the cases differ just in where the RTF files go.
    const std::string document = Document("x", "", "X3  PL");
    for (const char* name : {"a/eins.txt", "a/zwei.txt", "b/drei.txt", "b/c/vier.txt", "fuenf.txt"})
        WriteFileBytes(dir.path + "/" + name, document);
    WriteFileBytes(dir.path + "/liste", "a/eins.txt\nb/c/vier.txt\n");
    // The length is needed because a plain literal would end at the first zero byte: 10 + 1 for
    // the first name and 12 + 1 for the second make 24. The second also begins with `./`, which
    // must not show in the output path.
    WriteFileBytes(dir.path + "/liste0", std::string("a/zwei.txt\0./b/drei.txt\0", 24));
    struct Case {
        std::string arguments;
        std::vector<std::string> written;
    };
    // Below the output folder a folder operand drops its own name, a relative file keeps its path
    // and an absolute one keeps its file name alone. The expected names must be in sorted order,
    // because they are compared with names read from a map.
    const Case cases[] = {
        {"-o out b", {"out/c/vier.rtf", "out/drei.rtf"}},
        {"-o out a/eins.txt b/c/vier.txt", {"out/a/eins.rtf", "out/b/c/vier.rtf"}},
        {"-o out --files-from liste", {"out/a/eins.rtf", "out/b/c/vier.rtf"}},
        {"-o out --files-from - -0 <liste0", {"out/a/zwei.rtf", "out/b/drei.rtf"}},
        {"-o out '" + dir.path + "/fuenf.txt'", {"out/fuenf.rtf"}},
        {"a/eins.txt a/zwei.txt", {"a/eins.rtf", "a/zwei.rtf"}},  // two documents: two conversions
        {"a/eins.txt neu.rtf", {"neu.rtf"}},                      // INPUT OUTPUT
        {"fuenf.txt b", {"b/c/vier.rtf", "b/drei.rtf", "fuenf.rtf"}},
    };
    for (const Case& c : cases) {
        // Built here and not by RunTool, whose closing `</dev/null` would override the `<liste0`
        // of one case.
        std::string command = "cd '" + dir.path + "' && TMPDIR='" + temporary.path + "' '" LUMORA_CLI "' --host-rtf " +
                              c.arguments + " 2>/dev/null";
        std::map<std::string, std::string> before = Contents(dir.path);
        EXPECT_EQ(WEXITSTATUS(system(command.c_str())), 0) << c.arguments;
        std::vector<std::string> written;
        for (const auto& [name, bytes] : Contents(dir.path)) {
            // Only names that were not there before count as written, so each case has to clear
            // its RTF files away. Otherwise the third case, which writes the same names as the
            // second, would seem to write nothing.
            if (before.count(name) == 0) {
                written.push_back(name);
                EXPECT_EQ(bytes, ConvertBytes(document).rtf) << name;
            }
        }
        EXPECT_EQ(written, c.written) << c.arguments;
        for (const std::string& name : written)
            fs::remove(dir.path + "/" + name);
        fs::remove_all(dir.path + "/out");
    }
}

// Many small folders between two large ones, the first large enough to be
// shared out while the walk goes on, the last shared out at the end: at -j 8
// every document is converted once, into its own RTF file, and the messages
// come in the walk's order.
TEST(Batch, SmallAndLargeFoldersAtEightThreadsConvertEachDocumentOnceInOrder)
{
    TempDir dir, temporary;
    std::string lines;                         // what -v tells of each, in the walk's order
    std::map<std::string, std::string> marks;  // by RTF name: a text that only its document holds
    // Writes the documents and the expected messages together, so the calls must come in the order
    // of the walk. Numbers start at 100 to keep three digits, which makes the order by name the
    // order by number and keeps one mark from being the beginning of another.
    auto add = [&](const std::string& folder, int count) {
        for (int i = 0; i < count; ++i) {
            std::string name = folder + "/d" + std::to_string(100 + i);
            std::string mark = "Brief " + name;
            WriteFileBytes(dir.path + "/in/" + name + ".txt", Document(mark + "\r\n", "", "X3  PL"));
            lines += "lumora2rtf: converted in/" + name + ".txt -> out/" + name + ".rtf\n";
            marks[name + ".rtf"] = mark;
        }
    };
    // 300 documents here, 30 folders with 3 each and 300 at the end give the 690 in the summary.
    add("a", 300);
    for (int folder = 10; folder < 40; ++folder)
        add("m" + std::to_string(folder), 3);
    add("z", 300);

    Outcome run = RunTool(dir.path, "-j 8 -v -o out in", temporary.path);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string told;
    for (size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1) {
        // The text compared is 22 characters long. The summary has a number after the colon and so
        // is not picked up.
        if (run.err.compare(at, 22, "lumora2rtf: converted ") == 0)
            told += run.err.substr(at, end + 1 - at);
    }
    EXPECT_EQ(told, lines);
    EXPECT_NE(run.err.find("lumora2rtf: 690 converted, 0 failed, 0 skipped"), std::string::npos) << run.err;
    // The marks show that each RTF holds its own document's text. A name that is missing gives an
    // empty string on lookup, in which no mark is found.
    std::map<std::string, std::string> written = Contents(dir.path + "/out");
    EXPECT_EQ(written.size(), marks.size());
    for (const auto& [name, mark] : marks)
        EXPECT_NE(written[name].find(mark), std::string::npos) << name;
}

TEST(Batch, FailuresAreCountedAndFailFastStops)
{
    TempDir dir, temporary;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFileBytes(dir.path + "/in/" + name, Document("x", "", "X3  PL"));
    // The folder blocks the second of three documents, so with one thread there is one before the
    // failure and one after it. Contents does not count it, being no regular file.
    fs::create_directories(dir.path + "/out/b.rtf");  // a folder where an RTF should go
    Outcome going = RunTool(dir.path, "-j 1 -o out in", temporary.path);
    // One failure is enough for exit code 1, although the other two documents are converted.
    EXPECT_EQ(going.status, 1);
    EXPECT_NE(going.err.find("lumora2rtf: cannot write out/b.rtf: "), std::string::npos) << going.err;
    EXPECT_NE(going.err.find("lumora2rtf: 2 converted, 1 failed,"), std::string::npos) << going.err;

    // Without this a.txt could pass as up to date in the second run and would not be counted as
    // converted.
    fs::remove(dir.path + "/out/a.rtf");
    fs::remove(dir.path + "/out/c.rtf");
    Outcome stopped = RunTool(dir.path, "-j 1 --fail-fast -o out in", temporary.path);
    EXPECT_EQ(stopped.status, 1);
    // The three documents again: 1 converted, 1 failed and 1 not started.
    EXPECT_NE(stopped.err.find("lumora2rtf: 1 converted, 1 failed, 0 skipped (0 not documents, 0 up to date), "
                               "0 warnings, 1 not started after the first failure\n"),
              std::string::npos)
        << stopped.err;
    EXPECT_FALSE(fs::exists(dir.path + "/out/c.rtf"));
    // Nothing half-written is left beside the outputs.
    EXPECT_EQ(Contents(dir.path + "/out").size(), 1u);
}

TEST(Batch, AnInterruptedRunResumesToTheSameResult)
{
    TempDir dir, temporary;
    // Large documents, so that the run is still busy when it is killed.
    std::string body;
    while (body.size() < 1500000)
        body += "Ein langer Absatz mit \x81mlauten und \x06" "fetten\x06 W\x94rtern.\r\n";
    constexpr int count = 40;
    // Each document ends with its own number, so RTF files that were swapped would differ from the
    // expected ones.
    for (int i = 0; i < count; ++i)
        WriteFileBytes(dir.path + "/in/d" + std::to_string(100 + i) + ".txt", Document(body + std::to_string(i), "", "X3  PL"));
    // An uninterrupted run into another folder gives the bytes that the resumed one has to reach.
    Outcome whole = RunTool(dir.path, "-j 2 -o whole in", temporary.path);
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::map<std::string, std::string> expected = Contents(dir.path + "/whole");
    ASSERT_EQ(expected.size(), static_cast<size_t>(count));

    // Started by fork and exec to have the tool's own process id. Through system() the signal
    // would go to the shell.
    pid_t child = fork();
    // The child must not return into the test framework, so it leaves by _exit if the folder or
    // the program cannot be reached. TMPDIR is set in the child alone.
    if (child == 0) {
        setenv("TMPDIR", temporary.path.c_str(), 1);
        if (chdir(dir.path.c_str()) == 0)
            execl(LUMORA_CLI, LUMORA_CLI, "--host-rtf", "-j", "2", "-o", "out", "in", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Counts by extension, since a run in progress may have other files in the folder.
    auto finished = [&] {
        size_t rtf = 0;
        if (fs::exists(dir.path + "/out"))
            for (const auto& entry : fs::directory_iterator(dir.path + "/out"))
                rtf += entry.path().extension() == ".rtf";
        return rtf;
    };
    // The limit keeps a tool that writes nothing from holding up the test for ever.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finished() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // SIGKILL cannot be caught, so the tool gets no chance to tidy up.
    kill(child, SIGKILL);
    int status = 0;
    // Waits for the end of the process, so that nothing is written any more while the folder is
    // read.
    waitpid(child, &status, 0);
    // Fails if the tool had already finished by itself, as the test would then say nothing about
    // an interruption.
    ASSERT_TRUE(WIFSIGNALED(status));

    // Every RTF there is complete; the rest is missing.
    std::map<std::string, std::string> left = Contents(dir.path + "/out");
    size_t done = 0;
    for (const auto& [name, bytes] : left) {
        if (fs::path(name).extension() != ".rtf")
            continue;
        ++done;
        EXPECT_EQ(bytes, expected[name]) << name;
    }
    // At least one document must be left, or there would be nothing to resume.
    EXPECT_LT(done, static_cast<size_t>(count));

    Outcome resumed = RunTool(dir.path, "-j 2 -o out in", temporary.path);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    // If 7 RTF files were complete, the resumed run has to convert 33 and skip 7 as up to date.
    EXPECT_NE(resumed.err.find("lumora2rtf: " + std::to_string(count - done) + " converted, 0 failed, " +
                               std::to_string(done) + " skipped (0 not documents, " + std::to_string(done) +
                               " up to date)"),
              std::string::npos)
        << resumed.err;
    // Compares all files in the folder, so remains of the killed run must be gone as well.
    EXPECT_EQ(Contents(dir.path + "/out"), expected);
}
