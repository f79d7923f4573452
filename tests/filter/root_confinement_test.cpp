// A conversion with a root: the files a document names are looked for only
// inside it, the way they lay on the disk the documents came from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "filter/conversion.h"
#include "filter/driver.h"
#include "filter/names.h"
#include "filter/state.h"
#include "platform/platform.h"
#include "tests/support/convert.h"
#include "tests/support/layout_bytes.h"

namespace {

// An archive unpacked into `root` below `top`, with a secret file beside it,
// and its document folder BRIEFE.
struct Archive {
    // The order of these members matters: each path is built from the member before it, and
    // members are initialised in the order they are declared.
    TempDir top;
    std::string root = top.path + "/archiv";
    std::string folder = root + "/BRIEFE";
    // The files come before the links because nothing else here makes the folders TEXTE and
    // BRIEFE, and a link can be created only in a folder that is there.
    Archive()
    {
        WriteFileBytes(top.path + "/GEHEIM.TXT", "streng geheim");
        WriteFileBytes(root + "/TEXTE/KOPF.TXT", "Kopf aus dem Archiv");
        WriteFileBytes(folder + "/NAH.TXT", "nebenan");
        WriteFileBytes(root + "/etc/passwd", "passwd des Archivs");
        // RAUS.TXT and ORDNER lead out of the root, DRIN.TXT and TEXTE2 stay in it. The relative
        // target of DRIN.TXT counts from BRIEFE, the folder that holds the link; TEXTE2 has an
        // absolute target, which alone is no reason to refuse a link.
        std::filesystem::create_symlink(top.path + "/GEHEIM.TXT", folder + "/RAUS.TXT");
        std::filesystem::create_symlink("../TEXTE/KOPF.TXT", folder + "/DRIN.TXT");
        std::filesystem::create_symlink(top.path, folder + "/ORDNER");
        std::filesystem::create_symlink(root + "/TEXTE", folder + "/TEXTE2");
    }
    // Without `confined` the root keeps its default, which the tests take as no root. The capture
    // file lies outside the root either way: the caller sets that path, no document names it.
    ConversionSettings Settings(bool confined) const
    {
        ConversionSettings settings;
        settings.lookupFolder = folder;
        settings.captureFilePath = top.path + "/HFTEMP.$$$";
        if (confined)
            settings.root = root;
        return settings;
    }
};

struct Converted {
    int result;
    std::string rtf;
    std::string body;
    std::vector<std::string> unopened;
};

// Overwrites doc.txt on each call, so that one Archive serves a row of conversions, and takes a
// new ModuleState each time, so that nothing in it passes from one to the next. The RTF goes to
// `top`, outside the root.
Converted ConvertIn(const Archive& archive, const std::string& document, bool confined)
{
    WriteFileBytes(archive.folder + "/doc.txt", document);
    ModuleState module;
    Converted converted;
    std::string rtf = archive.top.path + "/doc.rtf";
    converted.result = ConvertFile(module, (archive.folder + "/doc.txt").c_str(), rtf.c_str(), archive.Settings(confined),
                                   converted.unopened);
    converted.rtf = ReadFileBytes(rtf);
    converted.body = BodyOf(converted.rtf);
    return converted;
}

}  // namespace

TEST(RootConfinement, PlacesDosNamesUnderTheRoot)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* placed;  // "" when the name leaves the root
    };
    // From /r/docs the name SUB\..\..\X goes down to /r/docs/SUB, up to /r/docs, up to /r and ends
    // at /r/X. With ..\..\ETC\PASSWD the second step up would leave /r, which gives an empty
    // string. A drive letter is dropped: followed by a backslash the name starts at the root,
    // otherwise at the folder. For a folder outside the root, the root takes its place.
    const Case cases[] = {
        {"/r/docs", "KOPF.TXT", "/r/docs/KOPF.TXT"},
        {"/r/docs", "\\TEXTE\\KOPF.TXT", "/r/TEXTE/KOPF.TXT"},
        {"/r/docs", "C:\\TEXTE\\KOPF.TXT", "/r/TEXTE/KOPF.TXT"},
        {"/r/docs", "c:KOPF.TXT", "/r/docs/KOPF.TXT"},
        {"/r/docs", "/etc/passwd", "/r/etc/passwd"},
        {"/r/docs", "..\\TEXTE\\.\\KOPF.TXT", "/r/TEXTE/KOPF.TXT"},
        {"/r/docs", "SUB\\..\\..\\X", "/r/X"},
        {"/r/docs", "..\\..\\ETC\\PASSWD", ""},
        {"/r/docs", "\\..\\X", ""},
        {"/r/docs", "C:\\..\\X", ""},
        {"/r", "..\\HOME\\USER\\.SSH\\ID_RSA", ""},
        {"/r", "\\", ""},
        {"/r/", "X", "/r/X"},
        {"/elsewhere", "X", "/r/X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceDosName("/r", c.folder, c.name), c.placed) << c.folder << " " << c.name;
    // Without a root the name is placed as it stands.
    EXPECT_EQ(PlaceDosName("", "/r/docs", "..\\..\\X"), "/r/docs/..\\..\\X");
    EXPECT_EQ(PlaceDosName("", "/r/docs", "\\X"), "\\X");
}

TEST(RootConfinement, IncludesStayInsideTheRootAndTheLibraryKeepsItsNames)
{
    Archive archive;
    struct Case {
        const char* name;
        const char* confined;    // text found with the root, nullptr: cannot be opened
        const char* unconfined;  // the same without a root; "": whatever the system holds
    };
    const Case cases[] = {
        {"NAH.TXT", "nebenan", "nebenan"},
        {"\\TEXTE\\KOPF.TXT", "Kopf aus dem Archiv", nullptr},
        {"C:\\TEXTE\\KOPF.TXT", "Kopf aus dem Archiv", nullptr},
        {"..\\TEXTE\\KOPF.TXT", "Kopf aus dem Archiv", "Kopf aus dem Archiv"},
        {"..\\..\\GEHEIM.TXT", nullptr, "streng geheim"},
        {"\\ETC\\PASSWD", "passwd des Archivs", ""},
        {"\\..\\GEHEIM.TXT", nullptr, nullptr},
        {"DRIN.TXT", "Kopf aus dem Archiv", "Kopf aus dem Archiv"},
        {"TEXTE2\\KOPF.TXT", "Kopf aus dem Archiv", "Kopf aus dem Archiv"},
        {"RAUS.TXT", nullptr, "streng geheim"},
        {"ORDNER\\GEHEIM.TXT", nullptr, "streng geheim"},
    };
    for (const Case& c : cases) {
        for (bool confined : {true, false}) {
            const char* expected = confined ? c.confined : c.unconfined;
            Converted converted = ConvertIn(archive, Document(std::string(".FI ") + c.name + "\r\n", "", "X3  PL"),
                                            confined);
            std::string what = std::string(c.name) + (confined ? " with the root" : " without");
            // An include that cannot be opened does not fail the conversion; it shows in
            // `unopened`.
            EXPECT_EQ(converted.result, 1) << what;
            // Only \ETC\PASSWD without a root comes here. What the machine has under that name is
            // not known, so nothing but the result is checked.
            if (expected != nullptr && expected[0] == '\0') {
                continue;
            } else if (expected != nullptr) {
                EXPECT_NE(converted.body.find(expected), std::string::npos) << what << ": " << converted.body;
                EXPECT_TRUE(converted.unopened.empty()) << what;
            } else {
                EXPECT_EQ(converted.unopened, std::vector<std::string>{c.name}) << what;
                // The search heeds case, so the name GEHEIM.TXT in the body would not match, but
                // the text of the secret file would.
                EXPECT_EQ(converted.body.find("geheim"), std::string::npos) << what;
            }
        }
    }
}

// Each case goes through both look-ups, the one that only says where a layout is and the one that
// also opens it, and both must give the same path. The look-up folder comes first, then the PATH
// folders in their order.
TEST(RootConfinement, LayoutsInTheRootOrInTheUsersOwnPathFolders)
{
    Archive archive;
    TempDir own;  // a folder of the user's PATH, outside the root
    WriteFileBytes(own.path + "/BRIEF.LAY", "x");
    WriteFileBytes(own.path + "/lay/NAH.LAY", "x");
    WriteFileBytes(archive.folder + "/NAH.LAY", "x");
    WriteFileBytes(archive.folder + "/bin/REL.LAY", "x");
    WriteFileBytes(archive.top.path + "/ALT.LAY", "x");
    // The link leads out of the root while the PATH folder has a real file of the same name, so
    // going on past the link can be told from giving up at it.
    std::filesystem::create_symlink(archive.top.path + "/ALT.LAY", archive.folder + "/RAUS.LAY");
    WriteFileBytes(own.path + "/RAUS.LAY", "x");
    // No regular file, but there: the look-up folder's, which cannot be read.
    ASSERT_EQ(mkfifo((archive.folder + "/FIFO.LAY").c_str(), 0644), 0);
    // This file would be found if the look-up went on past the FIFO. The expected path is the
    // plain FIFO.LAY, so the search ends at an entry that exists even when it cannot be read.
    WriteFileBytes(own.path + "/FIFO.LAY", "x");
    const char* oldPath = getenv("PATH");
    std::string savedPath = oldPath != nullptr ? oldPath : "";
    // The relative entry bin is taken from the look-up folder, so REL is found as bin/REL.LAY and
    // does not count as along the path. own/lay stands before own, so that ..\BRIEF, taken from
    // own/lay, would reach own/BRIEF.LAY if climbing were allowed.
    setenv("PATH", ("bin:" + own.path + "/lay:" + own.path).c_str(), 1);
    struct Case {
        const char* layoutName;
        // Relative when the layout is found below the look-up folder, full when it comes from the
        // user's own folder, and the name with .LAY added when nothing is found.
        std::string path;
        bool alongPath;
        bool read;    // by the look-up that opens what it finds
        bool absent;  // found by that look-up not to be there at all
    };
    const std::vector<Case> cases = {
        {"NAH", "NAH.LAY", false, true, false},
        {"REL", "bin/REL.LAY", false, true, false},
        {"BRIEF", own.path + "/BRIEF.LAY", true, true, false},
        // The user's own folder is searched; the name may not climb out of it.
        {"..\\BRIEF", "..\\BRIEF.LAY", false, false, true},
        {"..\\..\\ALT", "..\\..\\ALT.LAY", false, false, true},
        // A link out of the root counts as missing there: the PATH folder has one.
        {"RAUS", own.path + "/RAUS.LAY", true, true, false},
        {"FIFO", "FIFO.LAY", false, false, false},
        {"KEIN", "KEIN.LAY", false, false, true},
    };
    ConversionSettings settings = archive.Settings(true);
    DosLookups lookups;
    for (const Case& c : cases) {
        for (bool open : {false, true}) {
            LayoutLocation found = open ? FindAndOpenLayoutFile(lookups, c.layoutName, settings)
                                        : FindLayoutFile(lookups, c.layoutName, settings);
            EXPECT_EQ(found.path, c.path) << c.layoutName << open;
            EXPECT_EQ(found.alongPath, c.alongPath) << c.layoutName << open;
            // The look-up that does not open leaves `read` and `absent` false whatever the case
            // expects, hence the `open &&` here and below.
            EXPECT_EQ(found.read, open && c.read) << c.layoutName;
            EXPECT_EQ(found.opened, -1) << c.layoutName;
            EXPECT_EQ(found.absent, open && c.absent) << c.layoutName;
        }
    }
    // Without a root the look-up is the host's, names as they stand.
    ConversionSettings host = archive.Settings(false);
    // The name the root refused above now comes back as own/lay with the name appended, backslash
    // and all.
    EXPECT_EQ(FindLayoutFile(lookups, "..\\BRIEF", host).path, own.path + "/lay/..\\BRIEF.LAY");
    EXPECT_EQ(FindLayoutFile(lookups, "RAUS", host).path, "RAUS.LAY");
    setenv("PATH", savedPath.c_str(), 1);
}

TEST(RootConfinement, LayoutFromThePathIsReadAndOneThatLeavesTheRootIsNot)
{
    Archive archive;
    TempDir own;
    LayoutRecord titel;
    titel.name = "Titel";
    WriteFileBytes(own.path + "/BRIEF.LAY", LayoutBytes(0, {titel}));
    // Lies two folders above BRIEFE, just where ..\..\FREMD leads, and holds the same style as
    // BRIEF.LAY. The file is there to be read, so only the root keeps Titel out of the second
    // document.
    WriteFileBytes(archive.top.path + "/FREMD.LAY", LayoutBytes(0, {titel}));
    const char* oldPath = getenv("PATH");
    std::string savedPath = oldPath != nullptr ? oldPath : "";
    setenv("PATH", own.path.c_str(), 1);
    Converted fromPath = ConvertIn(archive, Document("Text", "UL=BRIEF", "Q4  PL"), true);
    Converted outside = ConvertIn(archive, Document("Text", "UL=..\\..\\FREMD", "Q4  PL"), true);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_TRUE(fromPath.unopened.empty());
    EXPECT_NE(fromPath.rtf.find("Titel;"), std::string::npos);
    EXPECT_EQ(outside.unopened, std::vector<std::string>{"..\\..\\FREMD.LAY"});
    EXPECT_EQ(outside.rtf.find("Titel;"), std::string::npos);
}

namespace {

// Dates a file or folder back by an hour, as one that has stayed as it is:
// only then is what was read of it kept.
void DateBack(const std::string& path)
{
    struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    // With flags of 0 a link is followed and what it leads to is dated. A failing ASSERT leaves
    // only this function, so the caller goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Style names of equal length give files of equal size, and dating back may give both the same
// second. A layout rewritten from Alt01 to Neu01 can therefore look unchanged by size and
// modification time.
void WriteLayout(const std::string& path, const char* styleName)
{
    LayoutRecord style;
    style.name = styleName;
    WriteFileBytes(path, LayoutBytes(0, {style}));
    DateBack(path);
}

}  // namespace

// Each run converts one document twice with the same KeptFiles and changes the disk in between.
// Each round has its own ModuleState, so only `kept` can carry a layout over, and a stale entry
// would show as the first style turning up again.
TEST(RootConfinement, AKeptLayoutFollowsEveryChangeOfWhatFoundIt)
{
    struct Fixture {
        Archive archive;
        TempDir own;  // the user's PATH folder, outside the root
    };
    struct Case {
        const char* what;
        const char* layoutName;
        std::function<void(Fixture&)> before;
        std::function<void(Fixture&)> change;
        const char* first;   // the style the first document has; nullptr: the layout cannot be opened
        const char* second;  // the same after the change
        bool confinedOnly = false;
        // A look-up that found nothing is kept too: the cases that start without a layout and add
        // one later also expect one entry, except the link without a target.
        bool kept = true;  // what the first one found is kept
    };
    const std::vector<Case> cases = {
        {"rewritten, same size", "BRIEF",
         [](Fixture& f) { WriteLayout(f.archive.folder + "/BRIEF.LAY", "Alt01"); },
         [](Fixture& f) { WriteLayout(f.archive.folder + "/BRIEF.LAY", "Neu01"); }, "Alt01", "Neu01"},
        {"replaced by a file of another case", "BRIEF",
         [](Fixture& f) { WriteLayout(f.archive.folder + "/BRIEF.LAY", "Gross"); },
         [](Fixture& f) {
             // The old spelling has to go first, or BRIEF.LAY would still be found as written and
             // brief.lay would not be taken.
             ASSERT_EQ(unlink((f.archive.folder + "/BRIEF.LAY").c_str()), 0);
             WriteLayout(f.archive.folder + "/brief.lay", "Klein");
         },
         "Gross", "Klein"},
        {"found in another case, then as written", "BRIEF",
         [](Fixture& f) { WriteLayout(f.archive.folder + "/brief.lay", "Klein"); },
         [](Fixture& f) { WriteLayout(f.archive.folder + "/BRIEF.LAY", "Gross"); }, "Klein", "Gross"},
        {"removed", "BRIEF", [](Fixture& f) { WriteLayout(f.archive.folder + "/BRIEF.LAY", "Alt01"); },
         [](Fixture& f) { ASSERT_EQ(unlink((f.archive.folder + "/BRIEF.LAY").c_str()), 0); }, "Alt01", nullptr},
        {"added in the document's folder", "BRIEF", [](Fixture&) {},
         [](Fixture& f) { WriteLayout(f.archive.folder + "/BRIEF.LAY", "Neu01"); }, nullptr, "Neu01"},
        {"added in a PATH folder", "BRIEF", [](Fixture&) {},
         [](Fixture& f) { WriteLayout(f.own.path + "/BRIEF.LAY", "Pfad"); }, nullptr, "Pfad"},
        {"added in the document's folder before the PATH folder's", "BRIEF",
         [](Fixture& f) { WriteLayout(f.own.path + "/BRIEF.LAY", "Pfad"); },
         [](Fixture& f) { WriteLayout(f.archive.folder + "/BRIEF.LAY", "Nah"); }, "Pfad", "Nah"},
        {"rewritten in the PATH folder", "BRIEF",
         [](Fixture& f) { WriteLayout(f.own.path + "/BRIEF.LAY", "Pfad1"); },
         [](Fixture& f) { WriteLayout(f.own.path + "/BRIEF.LAY", "Pfad2"); }, "Pfad1", "Pfad2"},
        // The very file, moved out of the root with its folder and reached
        // through a link in the folder's place.
        {"its folder replaced by a link out of the root", "LAY\\BRIEF",
         [](Fixture& f) { WriteLayout(f.archive.folder + "/LAY/BRIEF.LAY", "Drin"); },
         [](Fixture& f) {
             // The rename leaves the file's content, size and modification time as they were, so
             // only the way to it tells that it now lies outside the root.
             std::filesystem::rename(f.archive.folder + "/LAY", f.archive.top.path + "/LAY");
             std::filesystem::create_symlink(f.archive.top.path + "/LAY", f.archive.folder + "/LAY");
         },
         "Drin", nullptr, true},
        // Its folder's listing stays as it is when the link's target appears.
        {"a link that leads nowhere until its target is written", "BRIEF",
         [](Fixture& f) {
             // The target's folder is made beforehand, and the later write adds nothing to BRIEFE.
             // Counted from BRIEFE the target is ZIELE/ZIEL.LAY in the root, so it may be read
             // once it is there.
             std::filesystem::create_directories(f.archive.root + "/ZIELE");
             std::filesystem::create_symlink("../ZIELE/ZIEL.LAY", f.archive.folder + "/BRIEF.LAY");
         },
         [](Fixture& f) { WriteLayout(f.archive.root + "/ZIELE/ZIEL.LAY", "Ziel"); }, nullptr, "Ziel", false, false},
    };
    const char* oldPath = getenv("PATH");
    std::string savedPath = oldPath != nullptr ? oldPath : "";
    for (const Case& c : cases) {
        for (bool confined : {true, false}) {
            if (c.confinedOnly && !confined)
                continue;
            Fixture f;
            setenv("PATH", f.own.path.c_str(), 1);
            std::string source = f.archive.folder + "/doc.txt";
            WriteFileBytes(source, Document("Text", std::string("UL=") + c.layoutName, "Q4  PL"));
            c.before(f);
            // Comes after the last file is written into these folders, because a new entry renews
            // a folder's modification time.
            for (const std::string& folder : {f.archive.folder, f.own.path})
                DateBack(folder);
            // Declared outside the loop over the rounds, so that both conversions share it; the
            // settings hold only its address, so it has to outlive them.
            KeptFiles kept;
            ConversionSettings settings = f.archive.Settings(confined);
            settings.keptFiles = &kept;
            std::string what = std::string(c.what) + (confined ? " with the root" : " without");
            std::string unopened = std::string(c.layoutName) + ".LAY";
            for (int round = 0; round < 2; ++round) {
                const char* style = round == 0 ? c.first : c.second;
                ModuleState module;
                std::vector<std::string> names;
                // Written to `top` and not to BRIEFE, so that the output does not itself change a
                // folder the layout is looked for in.
                std::string rtf = f.archive.top.path + "/doc.rtf";
                EXPECT_EQ(ConvertFile(module, source.c_str(), rtf.c_str(), settings, names), 1) << what;
                std::string written = ReadFileBytes(rtf);
                if (style != nullptr) {
                    EXPECT_NE(written.find(std::string(style) + ";"), std::string::npos) << what << ": " << style;
                    EXPECT_TRUE(names.empty()) << what;
                } else {
                    EXPECT_EQ(names, std::vector<std::string>{unopened}) << what;
                    EXPECT_EQ(written.find("Drin;"), std::string::npos) << what;
                }
                if (round == 0) {
                    // What the first conversion found is kept, so that the
                    // second one shows it followed the change.
                    EXPECT_EQ(kept.layouts.size(), c.kept ? 1u : 0u) << what;
                    c.change(f);
                    // The change may have renewed the folders' dates. Dated back they look old
                    // again, so a recent date cannot be what gives the change away.
                    for (const std::string& folder : {f.archive.folder, f.own.path})
                        DateBack(folder);
                }
            }
        }
    }
    setenv("PATH", savedPath.c_str(), 1);
}

TEST(RootConfinement, TwoFoldersNeverShareAKeptLayout)
{
    Archive archive;
    std::string other = archive.root + "/ANDERE";
    WriteLayout(archive.folder + "/BRIEF.LAY", "Hier");
    WriteLayout(other + "/BRIEF.LAY", "Dort");
    KeptFiles kept;
    // BRIEFE comes twice with ANDERE in between: the second pass asks for the same layout name in
    // another folder, and the third has to get the first one's layout again.
    for (const char* folder : {"BRIEFE", "ANDERE", "BRIEFE"}) {
        std::string place = archive.root + "/" + folder;
        std::string source = place + "/doc.txt";
        WriteFileBytes(source, Document("Text", "UL=BRIEF", "Q4  PL"));
        DateBack(place);
        ConversionSettings settings = archive.Settings(true);
        settings.lookupFolder = place;
        settings.keptFiles = &kept;
        ModuleState module;
        std::vector<std::string> names;
        std::string rtf = archive.top.path + "/doc.rtf";
        ASSERT_EQ(ConvertFile(module, source.c_str(), rtf.c_str(), settings, names), 1);
        std::string written = ReadFileBytes(rtf);
        const char* mine = std::string(folder) == "BRIEFE" ? "Hier;" : "Dort;";
        const char* theirs = std::string(folder) == "BRIEFE" ? "Dort;" : "Hier;";
        EXPECT_NE(written.find(mine), std::string::npos) << folder;
        EXPECT_EQ(written.find(theirs), std::string::npos) << folder;
    }
    // Three conversions leave two entries, so the return to BRIEFE added none.
    EXPECT_EQ(kept.layouts.size(), 2u);
}

// An included file found in another case than the document gives it: the
// next document takes the kept listing of its folder only while the folder
// shows what it showed then, so that every change of the folder is followed.
TEST(RootConfinement, AnIncludedFileInAnotherCaseFollowsEveryChangeOfItsFolder)
{
    struct Case {
        const char* what;
        std::function<void(Archive&, const std::string&)> change;
        const char* second;  // the text the second document includes; nullptr: none
        bool confinedOnly = false;
    };
    // The document asks for ANHANG.TXT and the folder starts with anhang.txt. A name in the exact
    // case wins, which gives Gross. Otherwise the entry that sorts first is taken: Anhang.txt
    // stands before anhang.txt because A is 0x41 and a is 0x61, which gives Mittel.
    const std::vector<Case> cases = {
        {"the name written in its case beside it",
         [](Archive&, const std::string& folder) { WriteFileBytes(folder + "/ANHANG.TXT", "Gross"); }, "Gross"},
        {"another entry that sorts first",
         [](Archive&, const std::string& folder) { WriteFileBytes(folder + "/Anhang.txt", "Mittel"); }, "Mittel"},
        {"removed",
         [](Archive&, const std::string& folder) { ASSERT_EQ(unlink((folder + "/anhang.txt").c_str()), 0); },
         nullptr},
        {"rewritten in place", [](Archive&, const std::string& folder) { WriteFileBytes(folder + "/anhang.txt", "Neu"); },
         "Neu"},
        {"its folder replaced by a link out of the root",
         [](Archive& a, const std::string& folder) {
             // The moved folder still holds anhang.txt with Klein, so a conversion without a root
             // would go on finding it; only the root makes the name one that cannot be opened.
             std::filesystem::rename(folder, a.top.path + "/ANLAGEN");
             std::filesystem::create_symlink(a.top.path + "/ANLAGEN", folder);
         },
         nullptr, true},
    };
    for (const Case& c : cases) {
        for (bool confined : {true, false}) {
            if (c.confinedOnly && !confined)
                continue;
            Archive archive;
            std::string folder = archive.folder + "/ANLAGEN";
            WriteFileBytes(folder + "/anhang.txt", "Klein");
            std::string source = archive.folder + "/doc.txt";
            WriteFileBytes(source, Document(".FI ANLAGEN\\ANHANG.TXT\r\n", "", "X3  PL"));
            for (const std::string& place : {folder, archive.folder, archive.top.path})
                DateBack(place);
            KeptFiles kept;
            ConversionSettings settings = archive.Settings(confined);
            settings.keptFiles = &kept;
            std::string what = std::string(c.what) + (confined ? " with the root" : " without");
            for (int round = 0; round < 2; ++round) {
                const char* text = round == 0 ? "Klein" : c.second;
                ModuleState module;
                std::vector<std::string> names;
                std::string rtf = archive.top.path + "/doc.rtf";
                EXPECT_EQ(ConvertFile(module, source.c_str(), rtf.c_str(), settings, names), 1) << what;
                std::string body = BodyOf(ReadFileBytes(rtf));
                if (text != nullptr) {
                    EXPECT_NE(body.find(text), std::string::npos) << what << ": " << body;
                    EXPECT_TRUE(names.empty()) << what;
                } else {
                    EXPECT_EQ(names, std::vector<std::string>{"ANLAGEN\\ANHANG.TXT"}) << what;
                    EXPECT_EQ(body.find("Klein"), std::string::npos) << what;
                }
                if (round == 0) {
                    c.change(archive, folder);
                    // `top` is among them because doc.rtf was written there and, in the last case,
                    // ANLAGEN was moved there.
                    for (const std::string& place : {folder, archive.folder, archive.top.path})
                        DateBack(place);
                }
            }
        }
    }
}
