// Links, FIFOs, devices and other users' files planted where a conversion
// reads and writes: nothing outside the conversion's own files is touched and
// every conversion ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lumora.h"
#include "platform/platform.h"
#include "tests/support/convert.h"

namespace {

// A conversion that blocks or writes without end kills the test (SIGALRM,
// SIGXFSZ) instead of hanging or filling the disk.
struct Deadline {
    rlimit savedLimit;
    Deadline()
    {
        getrlimit(RLIMIT_FSIZE, &savedLimit);
        rlimit limit = savedLimit;
        // 16 << 20 is 16,777,216 bytes (16 MiB). Only the soft limit is lowered; the hard one
        // stays, so a process without privileges can still raise the soft limit again in the
        // destructor.
        limit.rlim_cur = 16u << 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        // A process has one alarm, and a new call replaces the pending one. A Deadline therefore
        // times the scope it stands in, and two must not be nested: the inner destructor would
        // cancel the outer alarm.
        alarm(20);
    }
    ~Deadline()
    {
        alarm(0);
        setrlimit(RLIMIT_FSIZE, &savedLimit);
    }
};

// Sets (or, with nullptr, removes) an environment variable for the length of
// a test.
struct EnvironmentVariable {
    std::string name;
    // No value means the variable was not set, which is kept apart from one set to the empty
    // string: the first is removed again at the end, the second restored.
    std::optional<std::string> saved;
    EnvironmentVariable(const char* variable, const char* value) : name(variable)
    {
        // The old text is copied before the change, since the pointer from getenv may no longer be
        // good once setenv or unsetenv has run.
        if (const char* old = getenv(variable))
            saved = old;
        if (value != nullptr)
            setenv(variable, value, 1);
        else
            unsetenv(variable);
    }
    ~EnvironmentVariable()
    {
        if (saved)
            setenv(name.c_str(), saved->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

std::string Notice(const std::string& name)
{
    // The umlauts are UTF-8 pairs, C3 BC and C3 B6. The literal is split after the second because
    // a hex escape takes in every hex digit that follows and would swallow the ff of "ffnet".
    return "Lumora f\xC3\xBCr DOS Import: Datei " + name + " kann nicht ge\xC3\xB6" "ffnet werden\n";
}

// Converts a small document with the host's places, from its own folder, with
// the trace left wherever HostTracePath puts it.
int ConvertWithDefaultTrace(const TempDir& folder)
{
    WriteFileBytes(folder.path + "/doc.txt", Document("Text\r\n", "", "X3  PL"));
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    int result = dwImportDoc("doc.txt", "doc.rtf", "");
    std::filesystem::current_path(here);
    return result;
}

}  // namespace

TEST(PlantedFiles, TemporaryFileIsNeverWrittenThroughALinkOrIntoAnythingButAFile)
{
    TempDir elsewhere;
    const std::string victim = elsewhere.path + "/victim.txt";
    const std::string missing = elsewhere.path + "/created.txt";
    const std::string document = Document(".H1 Kopf\r\nText\r\n", "", "X3  PL");
    struct Case {
        const char* what;
        std::vector<PlantedFile> planted;
        std::vector<SideFile> sideFiles;
        bool header;  // the capture could be made
    };
    // The left-over text is longer than Kopf: were the old file not emptied first, its tail would
    // follow the new heading into the header group.
    const Case cases[] = {
        {"a link to a file of the user", {{"HFTEMP.$$$", PlantedFile::link, victim}}, {}, false},
        {"a link to a file not there yet", {{"HFTEMP.$$$", PlantedFile::link, missing}}, {}, false},
        {"a link to /dev/zero", {{"HFTEMP.$$$", PlantedFile::link, "/dev/zero"}}, {}, false},
        {"a FIFO", {{"HFTEMP.$$$", PlantedFile::fifo, ""}}, {}, false},
        {"a directory", {{"HFTEMP.$$$", PlantedFile::directory, ""}}, {}, false},
        {"a file left over", {}, {{"HFTEMP.$$$", "alter Inhalt, viel l\x84nger als der Kopf"}}, true},
    };
    for (const Case& c : cases) {
        // Each case starts with the victim's text whole and the missing file absent, so damage
        // done in one case is not reported for the next.
        WriteFileBytes(victim, "Inhalt des Benutzers");
        std::filesystem::remove(missing);
        Deadline deadline;
        Conversion conversion = ConvertPlanted(document, c.sideFiles, c.planted);
        EXPECT_EQ(conversion.result, 1) << c.what;
        EXPECT_EQ(ReadFileBytes(victim), "Inhalt des Benutzers") << c.what;
        EXPECT_FALSE(std::filesystem::exists(missing)) << c.what;
        EXPECT_EQ(conversion.notices, "") << c.what;
        // Without a capture file the header line is dropped, as when the
        // folder is not writable.
        std::string expected = c.header ? "{\\header  Kopf}Text" : " Text";
        EXPECT_EQ(BodyOf(conversion.rtf).substr(0, expected.size()), expected) << c.what;
    }
}

TEST(PlantedFiles, NamedFilesAreReadOnlyWhenRegular)
{
    TempDir elsewhere;
    WriteFileBytes(elsewhere.path + "/anhang.txt", "Anhang");
    WriteFileBytes(elsewhere.path + "/fonts.ini", "[PRINTER]\nAB=Garamond\n");
    // Ende stands behind the include line, so finding it in the RTF shows that the conversion went
    // on after an include it could not read.
    const std::string include = Document(".FI INC.TXT\r\nEnde", "", "X3  PL");
    const std::string layout = Document("Text", "", "Q4  PL");
    // The literal is split so that AB is not read as part of the hex escape. The mark 01 and the
    // letters AB select font 2 (0 * 26 + 1 + 1), whose face is looked up under the key AB.
    const std::string fonts = Document("\x01" "ABText", "", "X3  PL");
    struct Case {
        const char* what;
        const std::string& document;
        PlantedFile planted;
        const char* notice;    // the name in the notice, or nullptr: none
        const char* expected;  // in the RTF
    };
    const Case cases[] = {
        {"include: a link to /dev/zero", include, {"INC.TXT", PlantedFile::link, "/dev/zero"}, "INC.TXT", "Ende"},
        {"include: a FIFO", include, {"INC.TXT", PlantedFile::fifo, ""}, "INC.TXT", "Ende"},
        {"include: a link to a FIFO", include, {"INC.TXT", PlantedFile::link, "FIFO"}, "INC.TXT", "Ende"},
        {"include: a directory", include, {"INC.TXT", PlantedFile::directory, ""}, "INC.TXT", "Ende"},
        {"include: a link to a regular file is followed", include,
         {"INC.TXT", PlantedFile::link, elsewhere.path + "/anhang.txt"}, nullptr, "Anhang"},
        {"layout: a FIFO", layout, {"STANDARD.LAY", PlantedFile::fifo, ""}, "STANDARD.LAY", "Text"},
        {"layout: a link to /dev/zero", layout, {"STANDARD.LAY", PlantedFile::link, "/dev/zero"}, "STANDARD.LAY",
         "Text"},
        {"fonts: a FIFO gives the built-in face", fonts, {"LUWFONTS.INI", PlantedFile::fifo, ""}, nullptr,
         "{\\f2\\froman Times New Roman;}"},
        {"fonts: a link to /dev/zero gives the built-in face", fonts,
         {"LUWFONTS.INI", PlantedFile::link, "/dev/zero"}, nullptr, "{\\f2\\froman Times New Roman;}"},
        {"fonts: a link to a regular file is followed", fonts,
         {"LUWFONTS.INI", PlantedFile::link, elsewhere.path + "/fonts.ini"}, nullptr, "{\\f2\\froman Garamond;}"},
    };
    for (const Case& c : cases) {
        Deadline deadline;
        // A FIFO called FIFO is planted for every case, because the link in the third include case
        // points at that name.
        Conversion conversion = ConvertPlanted(c.document, {}, {{"FIFO", PlantedFile::fifo, ""}, c.planted});
        EXPECT_EQ(conversion.result, 1) << c.what;
        EXPECT_EQ(conversion.notices, c.notice != nullptr ? Notice(c.notice) : "") << c.what;
        EXPECT_NE(conversion.rtf.find(c.expected), std::string::npos) << c.what << ": " << conversion.rtf;
        // Catches a conversion that reads part of /dev/zero and then stops: it could stay within
        // the Deadline and yet swell the RTF.
        EXPECT_LT(conversion.rtf.size(), 2000u) << c.what;
    }
}

TEST(PlantedFiles, TraceGoesToThePrivateRuntimeFolderFirst)
{
    struct Case {
        const char* trace;    // LUMORA_TRACE, nullptr: not set
        const char* runtime;  // XDG_RUNTIME_DIR
        const char* temporary;  // TMPDIR
        const char* expected;
    };
    // A LUMORA_TRACE that is set wins, even when empty, and then gives an empty path. Otherwise
    // the first of XDG_RUNTIME_DIR and TMPDIR that is set and not empty is the folder, with /tmp
    // as the last resort.
    const Case cases[] = {
        {nullptr, "/run/user/1000", "/var/tmp", "/run/user/1000/lui32.out"},
        {nullptr, "", "/var/tmp", "/var/tmp/lui32.out"},
        {nullptr, nullptr, "/var/tmp", "/var/tmp/lui32.out"},
        {nullptr, nullptr, nullptr, "/tmp/lui32.out"},
        {nullptr, nullptr, "", "/tmp/lui32.out"},
        {"/home/u/trace.out", "/run/user/1000", "/var/tmp", "/home/u/trace.out"},
        {"", "/run/user/1000", "/var/tmp", ""},
    };
    for (const Case& c : cases) {
        EnvironmentVariable trace("LUMORA_TRACE", c.trace);
        EnvironmentVariable runtime("XDG_RUNTIME_DIR", c.runtime);
        EnvironmentVariable temporary("TMPDIR", c.temporary);
        EXPECT_EQ(HostTracePath(), c.expected) << (c.runtime ? c.runtime : "-") << " " << (c.temporary ? c.temporary : "-");
    }
}

TEST(PlantedFiles, FifoAtTheTracePathNeitherBlocksNorReceivesTheTrace)
{
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        // Without a reader, a plain open for writing would wait on the FIFO until one came; with a
        // reader it succeeds, and only the kind of file can rule it out.
        for (bool reader : {false, true}) {
            TempDir shared;
            TempDir folder;
            EnvironmentVariable trace("LUMORA_TRACE", nullptr);
            // XDG_RUNTIME_DIR would win over TMPDIR, so it is cleared first. When it is the
            // variable under test, the next object sets it again; destruction in reverse order
            // then undoes both steps.
            EnvironmentVariable runtime("XDG_RUNTIME_DIR", nullptr);
            EnvironmentVariable chosen(variable, shared.path.c_str());
            std::string fifo = shared.path + "/lui32.out";
            ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
            // With a reader the FIFO can be opened for writing; it is still
            // no file to write the trace into.
            int readEnd = reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
            {
                Deadline deadline;
                EXPECT_EQ(ConvertWithDefaultTrace(folder), 1) << variable;
            }
            if (reader) {
                char byte;
                // The read end does not block: read gives 0 when no writer is open and -1 when one
                // is but has written nothing. A byte of trace would give 1.
                EXPECT_LE(read(readEnd, &byte, 1), 0) << variable << ": the trace went into the FIFO";
                close(readEnd);
            }
            EXPECT_TRUE(std::filesystem::exists(folder.path + "/doc.rtf")) << variable;
        }
    }
}

TEST(PlantedFiles, TraceFileOfAnotherUserIsLeftUntouched)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file another owner";
    TempDir shared;
    TempDir folder;
    chmod(shared.path.c_str(), 01777);
    std::string path = shared.path + "/lui32.out";
    const uid_t otherUser = 65534;
    for (bool named : {false, true}) {
        WriteFileBytes(path, "fremde Zeilen\n");
        ASSERT_EQ(chown(path.c_str(), otherUser, otherUser), 0);
        // Anyone may write to the file, so its mode gives no ground for refusing it; the owner is
        // what sets it apart.
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        // The first pass reaches the file through the folder in XDG_RUNTIME_DIR, the second by the
        // full path in LUMORA_TRACE.
        EnvironmentVariable trace("LUMORA_TRACE", named ? path.c_str() : nullptr);
        EnvironmentVariable runtime("XDG_RUNTIME_DIR", shared.path.c_str());
        EXPECT_EQ(ConvertWithDefaultTrace(folder), 1);
        EXPECT_EQ(ReadFileBytes(path), "fremde Zeilen\n") << (named ? "LUMORA_TRACE" : "default path");
    }
    // A file of the user's own at the same place gets the trace.
    std::filesystem::remove(path);
    EnvironmentVariable trace("LUMORA_TRACE", nullptr);
    EnvironmentVariable runtime("XDG_RUNTIME_DIR", shared.path.c_str());
    EXPECT_EQ(ConvertWithDefaultTrace(folder), 1);
    // rfind from position 0 can match only at the very start, so this checks the first line and
    // leaves the rest of the trace open.
    EXPECT_EQ(ReadFileBytes(path).rfind("Lumora-Import: 9\n", 0), 0u);
}
