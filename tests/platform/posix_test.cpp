/*
 * Checks the layer between the converter and a POSIX file system: code page conversion, INI
 * look-ups, DOS names found without regard to case, the trace and the removal of files. Apart from
 * the code page test, the tests write small files into temporary folders, call the functions
 * directly and compare the text, paths, descriptors or bytes on disk that result. Tests of kept
 * data share one KeptFiles between calls, change a file or folder and ask again. Environment
 * variables and the current directory belong to the whole process, so code that changes them puts
 * them back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "filter/diagnostics.h"
#include "platform/platform.h"
#include "tests/support/convert.h"

namespace {

// The value is copied into the returned string before the temporary folder goes. The 64-byte
// buffer leaves 63 for the value and one for the terminating zero, so 80 letters come back as 63;
// a missing key shows as DEF unless the caller names another fallback.
std::string Ini(const std::string& content, const char* section, const char* key, const char* fallback = "DEF")
{
    TempDir dir;
    std::string path = dir.path + "/fonts.ini";
    WriteFileBytes(path, content);
    char value[64];
    ReadIniString(section, key, fallback, value, sizeof value, path.c_str());
    return value;
}

// Points the trace at a file for the length of a test.
struct TraceTo {
    std::string saved;
    // Tells a variable that was not set from one set to the empty string; saved is empty in both
    // cases, but the destructor must remove the first and restore the second.
    bool had;
    explicit TraceTo(const std::string& path)
    {
        const char* old = getenv("LUMORA_TRACE");
        had = old != nullptr;
        saved = had ? old : "";
        setenv("LUMORA_TRACE", path.c_str(), 1);
    }
    ~TraceTo()
    {
        if (had)
            setenv("LUMORA_TRACE", saved.c_str(), 1);
        else
            unsetenv("LUMORA_TRACE");
    }
};

// Dates a file or folder back by an hour, as one that has stayed as it is.
void DateBack(const std::string& path)
{
    // Access and modification time go back 3600 seconds, while the system sets the change time to
    // now, which the caller cannot choose. For a folder this has to come after the last entry is
    // added or removed, since each such change renews its modification time.
    struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string FaceOf(KeptFiles& kept, const std::string& iniPath, const char* section = "LU40")
{
    IniSection scratch;
    const IniSection& faces = LoadIniSection(&kept, section, iniPath.c_str(), scratch);
    char value[64];
    LookUpIniString(faces, "AA", "DEF", value, sizeof value);
    return value;
}

}  // namespace

TEST(CodePage, HighBytesFollowTheMeasuredTable)
{
    EXPECT_EQ(OemToAnsiByte('A'), 'A');
    EXPECT_EQ(OemToAnsiByte(0x00), 0x00);
    EXPECT_EQ(OemToAnsiByte(0x7F), 0x7F);
    EXPECT_EQ(OemToAnsiByte(0x81), 0xFC);  // u with diaeresis
    EXPECT_EQ(OemToAnsiByte(0x94), 0xF6);  // o with diaeresis
    EXPECT_EQ(OemToAnsiByte(0xE1), 0xDF);  // sharp s
    EXPECT_EQ(OemToAnsiByte(0x9E), 0x50);  // best fit: P
    EXPECT_EQ(OemToAnsiByte(0xC4), 0x2D);  // best fit: hyphen
    char text[] = "M\x81ller";
    // Source and target are the same buffer, which works because one byte becomes one byte: 81
    // turns into FC and the length stays at six.
    OemToAnsiText(text, text);
    EXPECT_STREQ(text, "M\xFCller");
}

TEST(IniLookup, FollowsTheProfileRules)
{
    struct Case {
        const char* content;
        const char* section;
        const char* key;
        const char* expected;
    };
    // Names of sections and keys match whole and without regard to case, blanks around names and
    // values are dropped, and quotes go only as a matching pair. The first matching section and
    // key decide: AC in a second [LU40] is not found, and AB=First hides AB=Second. A key with
    // nothing after the equals sign gives an empty value, not the default.
    const Case cases[] = {
        {"[LU40]\nAB=Garamond\n", "LU40", "AB", "Garamond"},
        {"[lu40]\r\nab = Garamond Bold \r\n", "LU40", "AB", "Garamond Bold"},
        {"[ LU40 ]\nAB=\t x \t\n", "LU40", "AB", "x"},
        {"[LU40]\nAB=\"Quoted Face\"\n", "LU40", "AB", "Quoted Face"},
        {"[LU40]\nAB='Single'\n", "LU40", "AB", "Single"},
        {"[LU40]\nAB=\"Unmatched'\n", "LU40", "AB", "\"Unmatched'"},
        {"[LU40]\n; AB=Comment\n  ;AB=Comment\n\nAB=Real\n", "LU40", "AB", "Real"},
        {"[LU40]\nAB=First\nAB=Second\n", "LU40", "AB", "First"},
        {"[LU40]\nAB=First\n[LU40]\nAC=Second\n", "LU40", "AC", "DEF"},
        {"[LU30]\nAB=Other\n[LU40]\nAC=x\n", "LU40", "AB", "DEF"},
        {"AB=Outside\n[LU40]\n", "LU40", "AB", "DEF"},
        {"[LU40]\nAB=\n", "LU40", "AB", ""},
        {"[LU40]\nNoEquals\nAB=y", "LU40", "AB", "y"},
        {"", "LU40", "AB", "DEF"},
        {"[LU40]\nFace=x\nFACE=y\nAB=z\n", "LU40", "face", "x"},
        {"[LU40]\nA1=x\nA=y\n", "LU40", "A", "y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ini(c.content, c.section, c.key), c.expected) << c.content;
}

TEST(IniLookup, ValuesAreCutAt63BytesAndMissingFilesGiveTheDefault)
{
    std::string longFace(80, 'x');
    EXPECT_EQ(Ini("[P]\nAA=" + longFace + "\n", "P", "AA"), std::string(63, 'x'));
    char value[64];
    ReadIniString("P", "AA", "Courier New", value, sizeof value, "/nonexistent/LUWFONTS.INI");
    EXPECT_STREQ(value, "Courier New");
}

TEST(IniLookup, OneReadOfASectionAnswersEveryKey)
{
    TempDir dir;
    WriteFileBytes(dir.path + "/LUWFONTS.INI",
                   "[LU30]\nAA=Other\n[lu40]\nzz=Last\nAB=First\nab=Second\nAA = \"Quoted\"\n[LU40]\nAC=Late\n");
    IniSection scratch;
    // No KeptFiles is passed, which leaves scratch as the only place for the section. The name is
    // given in lower case though the file is in capitals, so the file too has to be found without
    // regard to case.
    const IniSection& faces = LoadIniSection(nullptr, "LU40", (dir.path + "/luwfonts.ini").c_str(), scratch);
    const char* const expected[][2] = {
        {"AA", "Quoted"}, {"AB", "First"}, {"aB", "First"}, {"ZZ", "Last"}, {"AC", "DEF"}, {"YY", "DEF"},
    };
    for (const auto& pair : expected) {
        char value[64];
        LookUpIniString(faces, pair[0], "DEF", value, sizeof value);
        EXPECT_STREQ(value, pair[1]) << pair[0];
    }
}

// What an owner keeps of a fonts file or a folder's listing is read again
// once the file or folder has changed, even to the same size and times.
TEST(IniLookup, AKeptSectionFollowsTheFile)
{
    TempDir dir;
    KeptFiles kept;
    std::string path = dir.path + "/LUWFONTS.INI";
    // Old, New, Put and Sub have the same length, so each version of the file is 14 bytes long and
    // its size cannot give the change away.
    WriteFileBytes(path, "[LU40]\nAA=Old\n");
    DateBack(path);
    EXPECT_EQ(FaceOf(kept, path), "Old");
    EXPECT_EQ(FaceOf(kept, path), "Old");
    WriteFileBytes(path, "[LU40]\nAA=New\n");
    DateBack(path);  // the same size and modification time: the change time differs
    EXPECT_EQ(FaceOf(kept, path), "New");
    WriteFileBytes(dir.path + "/other.ini", "[LU40]\nAA=Put\n");
    DateBack(dir.path + "/other.ini");
    ASSERT_EQ(rename((dir.path + "/other.ini").c_str(), path.c_str()), 0);
    EXPECT_EQ(FaceOf(kept, path), "Put");
    // Another folder's file of the same name is its own.
    WriteFileBytes(dir.path + "/sub/LUWFONTS.INI", "[LU40]\nAA=Sub\n");
    DateBack(dir.path + "/sub/LUWFONTS.INI");
    EXPECT_EQ(FaceOf(kept, dir.path + "/sub/LUWFONTS.INI"), "Sub");
    EXPECT_EQ(FaceOf(kept, path), "Put");
}

// One read of a kept file serves each of its sections, and one it lacks.
TEST(IniLookup, EverySectionOfAKeptFileFollowsTheFile)
{
    TempDir dir;
    KeptFiles kept;
    std::string path = dir.path + "/LUWFONTS.INI";
    WriteFileBytes(path, "[LU30]\nAA=Thirty\n[ lu40 ]\nAA=Forty\n[LU40]\nAA=Late\n");
    DateBack(path);
    // PRINTER is asked for while the file lacks it, and lu30 repeats LU30 in another case. Forty
    // comes from the first matching heading, [ lu40 ], so Late is not seen.
    const char* const sections[] = {"LU40", "LU30", "PRINTER", "lu30"};
    const char* const before[] = {"Forty", "Thirty", "DEF", "Thirty"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FaceOf(kept, path, sections[i]), before[i]) << sections[i];
    WriteFileBytes(path, "[LU30]\nAA=Neu30\n[PRINTER]\nAA=Drucker\n");
    DateBack(path);
    // LU40 has gone and PRINTER has come, so a section remembered as missing has to be forgotten
    // along with the ones that were found.
    const char* const after[] = {"DEF", "Neu30", "Drucker", "Neu30"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FaceOf(kept, path, sections[i]), after[i]) << sections[i];
}

TEST(DosLookup, AKeptListingFollowsTheFolder)
{
    TempDir dir;
    KeptFiles kept;
    DosLookups lookups;
    lookups.kept = &kept;
    std::string folder = dir.path + "/path";
    WriteFileBytes(folder + "/other.lay", "1");
    DateBack(folder);
    EXPECT_EQ(ResolveDosPath(lookups, (folder + "/LETTER.LAY").c_str()), "");
    WriteFileBytes(folder + "/letter.lay", "2");
    DateBack(folder);
    EXPECT_EQ(ResolveDosPath(lookups, (folder + "/LETTER.LAY").c_str()), folder + "/letter.lay");
    WriteFileBytes(folder + "/Letter.lay", "3");
    DateBack(folder);
    // Both spellings fit now, and L (0x4C) sorts before l (0x6C), so a listing kept from before
    // this file was added would give the wrong name.
    EXPECT_EQ(ResolveDosPath(lookups, (folder + "/LETTER.LAY").c_str()), folder + "/Letter.lay");
    ASSERT_EQ(unlink((folder + "/Letter.lay").c_str()), 0);
    ASSERT_EQ(unlink((folder + "/letter.lay").c_str()), 0);
    DateBack(folder);
    EXPECT_EQ(ResolveDosPath(lookups, (folder + "/LETTER.LAY").c_str()), "");
}

// One listing serves every path to a folder (a link among the PATH folders):
// each path is looked at for itself, so that a link pointed elsewhere, or a
// change seen through the other path, is followed.
TEST(DosLookup, TwoPathsToOneFolderShareItsListingAndFollowIt)
{
    TempDir dir;
    KeptFiles kept;
    DosLookups lookups;
    lookups.kept = &kept;
    std::string real = dir.path + "/real", other = dir.path + "/other", alias = dir.path + "/alias";
    WriteFileBytes(real + "/x.lay", "1");
    WriteFileBytes(other + "/Letter.lay", "2");
    ASSERT_EQ(symlink("real", alias.c_str()), 0);
    for (const std::string& folder : {real, other, dir.path})
        DateBack(folder);
    EXPECT_EQ(ResolveDosPath(lookups, (real + "/LETTER.LAY").c_str()), "");
    EXPECT_EQ(ResolveDosPath(lookups, (alias + "/LETTER.LAY").c_str()), "");
    // One listing for two paths: real and alias lead to the same folder. Finding that folder left
    // no listing of its parent either, or the count would be higher.
    EXPECT_EQ(kept.listings.size(), 1u);
    WriteFileBytes(real + "/letter.lay", "3");
    DateBack(real);
    // The new file came in through real and is found through alias, and the answer keeps the
    // folder as the caller wrote it.
    EXPECT_EQ(ResolveDosPath(lookups, (alias + "/LETTER.LAY").c_str()), alias + "/letter.lay");
    ASSERT_EQ(unlink(alias.c_str()), 0);
    ASSERT_EQ(symlink("other", alias.c_str()), 0);
    DateBack(dir.path);
    EXPECT_EQ(ResolveDosPath(lookups, (alias + "/LETTER.LAY").c_str()), alias + "/Letter.lay");
    EXPECT_EQ(ResolveDosPath(lookups, (real + "/LETTER.LAY").c_str()), real + "/letter.lay");
}

TEST(DosLookup, FindsNamesRegardlessOfCase)
{
    TempDir dir;
    WriteFileBytes(dir.path + "/sub/Letter.LAY", "1");
    WriteFileBytes(dir.path + "/sub/letter.lay", "2");
    WriteFileBytes(dir.path + "/sub/EXACT.TXT", "3");
    mkdir((dir.path + "/sub/folder.txt").c_str(), 0700);
    DosLookups lookups;

    EXPECT_EQ(ResolveDosPath(lookups, (dir.path + "/sub/EXACT.TXT").c_str()), dir.path + "/sub/EXACT.TXT");
    EXPECT_EQ(ResolveDosPath(lookups, (dir.path + "/sub/exact.txt").c_str()), dir.path + "/sub/EXACT.TXT");
    // Several entries fit: the first in sorted order.
    EXPECT_EQ(ResolveDosPath(lookups, (dir.path + "/sub/LETTER.LAY").c_str()), dir.path + "/sub/Letter.LAY");
    EXPECT_EQ(ResolveDosPath(lookups, (dir.path + "\\sub\\exact.txt").c_str()), dir.path + "/sub/EXACT.TXT");
    EXPECT_EQ(ResolveDosPath(lookups, (dir.path + "/sub/missing.txt").c_str()), "");
    // Folders are matched without regard to case as well.
    EXPECT_EQ(ResolveDosPath(lookups, (dir.path + "/SUB/EXACT.TXT").c_str()), dir.path + "/sub/EXACT.TXT");

    EXPECT_TRUE(DosFileExists(lookups, (dir.path + "/sub/exact.txt").c_str()));
    EXPECT_FALSE(DosFileExists(lookups, (dir.path + "/sub/FOLDER.TXT").c_str()));
    EXPECT_EQ(OpenDosFile(lookups, (dir.path + "/sub/folder.txt").c_str()), -1);
    // letter.lay exists exactly as written, so it is taken ahead of the sorted order, which would
    // give Letter.LAY. The byte 2 read from it tells the two apart, and the descriptor is the
    // caller's to close.
    int file = OpenDosFile(lookups, (dir.path + "/sub/letter.lay").c_str());
    ASSERT_GE(file, 0);
    char c = 0;
    EXPECT_EQ(ReadDescriptor(file, &c, 1), 1);
    EXPECT_EQ(c, '2');
    CloseDescriptor(file);
}

TEST(DosLookup, FindsEveryFolderRegardlessOfCase)
{
    TempDir dir;
    WriteFileBytes(dir.path + "/Texte/Briefe/Anhang.TXT", "1");
    WriteFileBytes(dir.path + "/texte/anhang.txt", "2");
    WriteFileBytes(dir.path + "/daten/Alt/2024/liste.txt", "3");
    WriteFileBytes(dir.path + "/Datei.txt", "4");
    DosLookups lookups;
    const char* const cases[][2] = {
        // As written where a component exists so.
        {"texte/anhang.txt", "texte/anhang.txt"},
        {"texte/ANHANG.TXT", "texte/anhang.txt"},
        {"Texte/BRIEFE/anhang.txt", "Texte/Briefe/Anhang.TXT"},
        // Otherwise the first entry in sorted order: "Texte" before "texte",
        // and the walk does not go back to try the other.
        {"TEXTE\\BRIEFE\\ANHANG.TXT", "Texte/Briefe/Anhang.TXT"},
        {"TEXTE\\ANHANG.TXT", ""},
        {"DATEN\\ALT\\2024\\LISTE.TXT", "daten/Alt/2024/liste.txt"},
        {"daten//alt/2024/LISTE.txt", "daten/Alt/2024/liste.txt"},
        {"DATEN/NEU/2024/LISTE.TXT", ""},
        // A file is no folder; a name ending in a separator names no file.
        {"DATEI.TXT/X", ""},
        {"DATEN\\", ""},
    };
    for (const auto& k : cases) {
        std::string expected = k[1][0] == '\0' ? "" : dir.path + "/" + k[1];
        EXPECT_EQ(ResolveDosPath(lookups, (dir.path + "/" + k[0]).c_str()), expected) << k[0];
    }

    // A name relative to the current directory.
    std::string saved = std::filesystem::current_path();
    // The look-ups run first, and the directory is restored before their results are checked. Both
    // results stay relative, as the names given were.
    std::filesystem::current_path(dir.path);
    std::string relative = ResolveDosPath(lookups, "DATEN\\ALT\\2024\\LISTE.TXT");
    std::string bare = ResolveDosPath(lookups, "DATEI.TXT");
    std::filesystem::current_path(saved);
    EXPECT_EQ(relative, "daten/Alt/2024/liste.txt");
    EXPECT_EQ(bare, "Datei.txt");
}

// Below a root the system keeps each step of the look-up inside it; what it
// cannot decide so (links that leave or name an absolute path) is left to
// the caller's check of the path found.
TEST(DosLookup, BelowARootTheSystemKeepsTheLookUpInside)
{
    TempDir top;
    std::string root = top.path + "/archiv";
    WriteFileBytes(top.path + "/GEHEIM.TXT", "geheim");
    WriteFileBytes(root + "/Texte/Kopf.TXT", "kopf");
    std::filesystem::create_directories(root + "/docs/Folder");
    ASSERT_EQ(mkfifo((root + "/docs/fifo").c_str(), 0600), 0);
    // Read from docs, ../Texte stays below the root, while the next link climbs with ../../ to the
    // folder above it. abs.txt names a file inside by an absolute path, and ordner leads to the
    // whole parent folder.
    std::filesystem::create_symlink("../Texte/Kopf.TXT", root + "/docs/drin.txt");
    std::filesystem::create_symlink("../../GEHEIM.TXT", root + "/docs/raus.txt");
    std::filesystem::create_symlink(root + "/Texte/Kopf.TXT", root + "/docs/abs.txt");
    std::filesystem::create_symlink(top.path, root + "/docs/ordner");
    DosLookups lookups;
    int probe = -1;
    // A plain file inside the root must be decided, so false here means that the system lacks the
    // call, not that the file is missing.
    if (!OpenDosFileBeneath(lookups, root, "Texte/Kopf.TXT", &probe))
        GTEST_SKIP() << "the system has no look-up kept below a folder";
    CloseDescriptor(probe);

    struct Case {
        const char* relative;
        bool decided;
        const char* text;  // read from the file opened; nullptr: none
        bool exists;
    };
    // The FIFO exists but is not opened, while the folder does not even count as existing.
    // TEXTE/KOPF.TXT finds Texte/Kopf.TXT, so names are matched without regard to case below the
    // root too.
    const Case cases[] = {
        {"Texte/Kopf.TXT", true, "kopf", true},
        {"TEXTE/KOPF.TXT", true, "kopf", true},
        {"Texte/KOPF.txt", true, "kopf", true},
        {"docs/drin.txt", true, "kopf", true},
        {"docs/missing.txt", true, nullptr, false},
        {"docs/fifo", true, nullptr, true},
        {"docs/Folder", true, nullptr, false},
        {"docs/raus.txt", false, nullptr, false},
        {"DOCS/RAUS.TXT", false, nullptr, false},
        {"docs/abs.txt", false, nullptr, false},
        {"docs/ordner/GEHEIM.TXT", false, nullptr, false},
    };
    // With the root of a conversion and on its own.
    for (bool conversion : {true, false}) {
        // The first pass runs between BeginRootLookups and EndRootLookups; the second uses the
        // same look-ups after the end and must give the same answers.
        if (conversion)
            BeginRootLookups(lookups, root);
        for (const Case& c : cases) {
            std::string what = std::string(c.relative) + (conversion ? " in a conversion" : "");
            // Starts as a value other than -1, so a call that leaves it alone when nothing is
            // opened fails the check.
            int file = 1000;
            EXPECT_EQ(OpenDosFileBeneath(lookups, root, c.relative, &file), c.decided) << what;
            if (c.text == nullptr) {
                EXPECT_EQ(file, -1) << what;
            } else if (file >= 0) {
                char text[16] = {};
                EXPECT_EQ(ReadDescriptor(file, text, sizeof text - 1), static_cast<long>(strlen(c.text))) << what;
                EXPECT_STREQ(text, c.text) << what;
                CloseDescriptor(file);
            } else {
                ADD_FAILURE() << what << " was not opened";
            }
            // Starts as the opposite of the expected answer, so a call that does not set it is
            // noticed, even where the answer is false.
            bool exists = !c.exists;
            EXPECT_EQ(DosFileExistsBeneath(lookups, root, c.relative, &exists), c.decided) << what;
            EXPECT_EQ(exists, c.exists) << what;
        }
        if (conversion)
            EndRootLookups(lookups);
    }
}

// The root folder kept from one conversion to the next is given up once its
// path leads to another folder: a renamed archive's files are not read.
TEST(DosLookup, AKeptRootFollowsTheFolderAtItsPath)
{
    TempDir top;
    std::string root = top.path + "/archiv";
    WriteFileBytes(root + "/TEXT.TXT", "erster");
    KeptFiles kept;
    DosLookups lookups;
    lookups.kept = &kept;
    // Each call stands for one conversion, while lookups and kept live on between calls, so a root
    // folder can be carried over. An empty text means the look-up was decided but gave no bytes;
    // (undecided) means it was left to the caller.
    auto textBelowRoot = [&]() {
        BeginRootLookups(lookups, root);
        int file = -1;
        std::string text;
        if (!OpenDosFileBeneath(lookups, root, "text.txt", &file))
            text = "(undecided)";
        if (file >= 0) {
            char bytes[16] = {};
            long got = ReadDescriptor(file, bytes, sizeof bytes);
            text = std::string(bytes, got > 0 ? static_cast<size_t>(got) : 0);
            CloseDescriptor(file);
        }
        EndRootLookups(lookups);
        return text;
    };
    std::string first = textBelowRoot();
    if (first == "(undecided)")
        GTEST_SKIP() << "the system has no look-up kept below a folder";
    EXPECT_EQ(first, "erster");
    EXPECT_EQ(textBelowRoot(), "erster");
    // A folder held open still leads to the renamed one, so erster would come back if the path
    // were not checked again.
    ASSERT_EQ(rename(root.c_str(), (top.path + "/alt").c_str()), 0);
    WriteFileBytes(root + "/text.txt", "zweiter");
    EXPECT_EQ(textBelowRoot(), "zweiter");
    // This takes a second new name, since alt is already a folder with a file in it and rename
    // would not replace it.
    ASSERT_EQ(rename(root.c_str(), (top.path + "/alt2").c_str()), 0);
    // No folder at the path: the kept one is not taken for it.
    EXPECT_EQ(textBelowRoot(), "(undecided)");
}

TEST(TraceFile, AppendsTextAsFormatted)
{
    TempDir dir;
    std::string path = dir.path + "/trace.out";
    TraceTo to(path);
    ConversionTrace trace;
    // The percent sign comes in through the argument and must reach the file unchanged: formatted
    // text is not to be formatted again.
    Trace(trace, "Stil %s\n", "100% sicher");
    Trace(trace, "%s", std::string(600, 'x').c_str());
    EXPECT_EQ(ReadFileBytes(path), "Stil 100% sicher\n" + std::string(511, 'x'));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(TraceFile, EmptySettingTurnsTracingOffAndLinksAreNotFollowed)
{
    TempDir dir;
    {
        TraceTo off("");
        ConversionTrace trace;
        EXPECT_FALSE(TraceEnabled(trace.file));
        Trace(trace, "nothing\n");
    }
    std::string target = dir.path + "/target";
    std::string link = dir.path + "/lui32.out";
    WriteFileBytes(target, "");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    TraceTo to(link);
    ConversionTrace trace;
    Trace(trace, "planted\n");
    EXPECT_EQ(ReadFileBytes(target), "");
}

TEST(RemoveFile, RemovesFilesButNeverADirectory)
{
    TempDir dir;
    std::string file = dir.path + "/HFTEMP.$$$";
    WriteFileBytes(file, "old");
    RemoveFile(file.c_str());
    struct stat info;
    EXPECT_NE(stat(file.c_str(), &info), 0);

    std::string folder = dir.path + "/EMPTY.DIR";
    // The folder is empty, the one kind that the C function remove would delete, so the check
    // would notice a plain call of it.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    RemoveFile(folder.c_str());
    EXPECT_EQ(stat(folder.c_str(), &info), 0);
}
