/*
 * Runs the built command line tool through the shell on documents in temporary folders and checks
 * its exit status, messages and RTF. The tests share one line of text made of variables, so what
 * appears in the RTF shows which user data, date and path the tool used. A test writes its
 * documents first, sets their times if it needs to, and then starts the tool, because writing a
 * file again would change its time. RunTool serves the runs on a single document; the test with a
 * whole folder builds its own command.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "tests/support/convert.h"

// The tool's two dialects and what its options give the variables.

namespace {

// A status of -1 stands for a run that did not exit normally.
struct ToolRun {
    int status = -1;
    std::string err;
    std::string rtf;
};

// Runs the tool in `directory` on doc.txt, writing doc.rtf.
ToolRun RunTool(const std::string& directory, const std::string& options)
{
    // The error stream goes to a folder of its own, so that capturing it adds no file to the
    // directory under test.
    TempDir streams;
    // The options go in unquoted: the shell splits them into arguments, and a value with a space
    // needs quotes of its own.
    std::string command = "cd '" + directory + "' && '" LUMORA_CLI "' " + options + " doc.txt doc.rtf 2>'" +
                          streams.path + "/err'";
    int raw = system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = ReadFileBytes(streams.path + "/err");
    // This reads whatever doc.rtf lies there after the run, so a test that runs the tool twice in
    // one directory must check the status before it trusts the text.
    run.rtf = ReadFileBytes(directory + "/doc.rtf");
    return run;
}

// With no user data the first two variables give nothing, and only the characters around them
// stay: ", : " and then the weekday.
const std::string body = "&&Benutzername&, &&Benutzerort&: &&Wochentag&, &&Datum0& &&Uhrzeit0& &&PFDatei&\r\n";

}  // namespace

TEST(DialectOptions, StandardByDefaultAndTheHostsOnRequest)
{
    TempDir dir;
    WriteFileBytes(dir.path + "/doc.txt", Document(body, "", "X3  PL"));
    ToolRun standard = RunTool(dir.path, "");
    ASSERT_EQ(standard.status, 0) << standard.err;
    // rfind with position 0 matches only at the very start, so this tests a prefix.
    EXPECT_EQ(standard.rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deflang1031 ", 0), 0u) << standard.rtf;

    ToolRun host = RunTool(dir.path, "--host-rtf");
    ASSERT_EQ(host.status, 0) << host.err;
    // The host's call, in a directory of its own.
    EXPECT_EQ(host.rtf, ConvertBytes(Document(body, "", "X3  PL")).rtf);
}

TEST(DialectOptions, TheDateIsTheTimeTheDocumentWasSaved)
{
    TempDir dir;
    WriteFileBytes(dir.path + "/doc.txt", Document(body, "", "X3  PL"));
    // Saved on Sunday, 31 December 1995, at 23:58 local time.
    struct tm saved = {};
    // tm_year counts from 1900 and tm_mon from 0, so 95 and 11 mean December 1995.
    saved.tm_year = 95;
    saved.tm_mon = 11;
    saved.tm_mday = 31;
    saved.tm_hour = 23;
    saved.tm_min = 58;
    // With -1 mktime works out for itself whether summer time applies, so the local hour stays 23.
    saved.tm_isdst = -1;
    struct utimbuf times = {mktime(&saved), mktime(&saved)};
    ASSERT_EQ(utime((dir.path + "/doc.txt").c_str(), &times), 0);
    ToolRun run = RunTool(dir.path, "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(BodyOf(run.rtf), ", : Sonntag, 31.12.1995 23:58 " + dir.path + "/doc.txt\\par\r\n\\sl24");
    EXPECT_NE(run.rtf.find("{\\info{\\revtim\\yr1995\\mo12\\dy31\\hr23\\min58}}"), std::string::npos);
}

// One worker converts the documents of a folder one after the other: each
// shows its own date and name, whether it was saved in the same second as
// the one before or not.
TEST(DialectOptions, EachDocumentOfAWorkerShowsItsOwnDate)
{
    TempDir dir;
    struct Saved {
        const char* name;
        int year;
        int minute;
        const char* shown;
    };
    // a and b share one second, c differs and d returns to the first date. A date kept from the
    // document before would show up in c or d, and a kept name already in b.
    const Saved saved[] = {
        {"a.txt", 95, 58, "Sonntag, 31.12.1995 23:58"},
        {"b.txt", 95, 58, "Sonntag, 31.12.1995 23:58"},
        {"c.txt", 101, 7, "Montag, 31.12.2001 23:07"},
        {"d.txt", 95, 58, "Sonntag, 31.12.1995 23:58"},
    };
    for (const Saved& document : saved) {
        std::string path = dir.path + "/in/" + document.name;
        std::filesystem::create_directories(dir.path + "/in");
        WriteFileBytes(path, Document(body, "", "X3  PL"));
        struct tm local = {};
        local.tm_year = document.year;
        local.tm_mon = 11;
        local.tm_mday = 31;
        local.tm_hour = 23;
        local.tm_min = document.minute;
        local.tm_isdst = -1;
        struct utimbuf times = {mktime(&local), mktime(&local)};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }
    // With -j 1 a single worker converts all four documents, which is what could carry a value
    // from one to the next.
    std::string command = "cd '" + dir.path + "' && '" LUMORA_CLI "' -j 1 -o out in 2>err";
    ASSERT_EQ(system(command.c_str()), 0) << ReadFileBytes(dir.path + "/err");
    for (const Saved& document : saved) {
        // Only the first letter of the name is taken, so a.txt is looked up as out/a.rtf; the
        // names in the table must differ in that letter.
        std::string rtf = ReadFileBytes(dir.path + "/out/" + std::string(document.name, 1) + ".rtf");
        EXPECT_EQ(BodyOf(rtf), std::string(", : ") + document.shown + " " + dir.path + "/in/" + document.name +
                                   "\\par\r\n\\sl24")
            << document.name;
    }
}

TEST(DialectOptions, DateAndUserDataGiven)
{
    TempDir dir;
    WriteFileBytes(dir.path + "/doc.txt", Document(body, "", "X3  PL"));
    // Only the [user] section counts, so Nobody must not appear; keys match in either case, and
    // the quotes around the value are dropped. The literal is split before "fer" because f and e
    // are hex digits and would join the escape \xA4.
    WriteFileBytes(dir.path + "/user.ini",
                   "\xEF\xBB\xBF; the sender\r\n[Other]\r\nName=Nobody\r\n[user]\r\nname = \"Anna Sch\xC3\xA4" "fer\"\r\n"
                   "CITY=M\xC3\xBCnchen\r\n# no fax\r\nUnknown=x\r\n");
    // The given date replaces the file's own time. The UTF-8 bytes C3 A4 of the name come out as
    // the single escape \'e4.
    ToolRun run = RunTool(dir.path, "--user-data user.ini --date 2024-02-29T07:05");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(BodyOf(run.rtf),
              " Anna Sch\\'e4fer, M\\'fcnchen: Donnerstag, 29.02.2024 07:05 " + dir.path + "/doc.txt\\par\r\n\\sl24");
    // A space may stand in place of the T, and seconds are accepted but not shown: 09:07:59 gives
    // 09:07.
    ToolRun dateOnly = RunTool(dir.path, "--date '2024-03-05 09:07:59'");
    EXPECT_NE(dateOnly.rtf.find("Dienstag, 05.03.2024 09:07"), std::string::npos) << dateOnly.rtf;
}

TEST(DialectOptions, WrongDatesAndUnreadableUserDataAreUsageErrors)
{
    TempDir dir;
    WriteFileBytes(dir.path + "/doc.txt", Document(body, "", "X3  PL"));
    // Each entry breaks one rule: 2023 has no 29 February, second 60 is out of range, 9:07 lacks a
    // digit, and a trailing letter or space is not ignored.
    for (const char* date : {"2023-02-29", "2024-13-01", "24-03-05", "2024-03-05T25:00", "2024-03-05T09:07:60",
                             "2024-03-05T9:07", "2024-03-05x", "-024-03-05", "2024-03-05T09:07 ", "heute"}) {
        ToolRun run = RunTool(dir.path, std::string("--date '") + date + "'");
        EXPECT_EQ(run.status, 2) << date;
        EXPECT_NE(run.err.find(std::string("lumora2rtf: --date ") + date + ": not a date"), std::string::npos)
            << run.err;
    }
    ToolRun missing = RunTool(dir.path, "--user-data fehlt.ini");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("lumora2rtf: --user-data fehlt.ini: cannot read it: "), std::string::npos)
        << missing.err;
    // None of the eleven refused runs may have left an output file.
    EXPECT_FALSE(ReadFileBytes(dir.path + "/doc.rtf").size() > 0);
}
