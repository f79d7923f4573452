/*
 * Turns the command line into an Options value and decides whether the program goes on.
 * ParseArguments binds the options to Options and to a GivenValues that holds raw text, lets CLI11
 * parse, then has CheckValues examine that text and SettleSingleForm choose between one conversion
 * and a tree walk. The steps depend on this order, since the form can only be judged once all
 * operands are collected. Each step answers -1 to go on or an exit status to end with: 2 for wrong
 * usage, and 0 or 1 after help or version text.
 */
#include "cli/arguments.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "cli/one_conversion.h"
#include "cli/os.h"
#include "cli/output.h"
#include "cli/tree_walk.h"

#ifndef LUMORA_VERSION
#define LUMORA_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

// The two escaped bytes are the UTF-8 form of u with diaeresis. A hex escape runs on through all
// hex digits after it, so the literal may stay in one piece only because 'r' is not one.
const char description[] =
    "Converts Lumora f\xC3\xBCr DOS documents into RTF files: one document, or whole folder trees.";

// The paragraph on the two forms puts the tests of IsSingleForm into words, and the exit status 2
// is the one UsageError returns; a change there has to be made here too.
const char footer[] =
    "Forms:\n"
    "  lumora2rtf INPUT [OUTPUT]  one document; OUTPUT defaults to INPUT with the extension .rtf,\n"
    "      - is standard output, and a folder named with a trailing slash (DIR/) receives\n"
    "      INPUT's RTF file. Two operands are this form when INPUT is not a folder and OUTPUT\n"
    "      is not a folder nor a Lumora document, and no -o or --files-from is given. It\n"
    "      converts even when OUTPUT is newer.\n"
    "  lumora2rtf [OPTIONS] PATH...  every other command line: files, and folders walked\n"
    "      recursively. Documents are recognised by their signature; other files found in\n"
    "      folders or lists are skipped, a named file that is no document fails. Each RTF goes\n"
    "      beside its document, or below -o DIR with the folder structure: a folder's files\n"
    "      relative to that folder, other files relative to the current folder (their bare\n"
    "      name when outside it). Documents whose RTF is newer are skipped unless --force.\n"
    "\n"
    "Layout files (NAME.LAY, also searched along PATH) and included files are looked for in\n"
    "the document's folder, and only inside the root: the folder given, for a file named on\n"
    "its own its folder, or --root DIR. A name from the document that begins with a backslash\n"
    "(\\TEXTE\\KOPF.TXT, C:\\TEXTE\\KOPF.TXT) lies below the root; names and links that lead out\n"
    "of it count as files that cannot be opened. FIFOs, devices and sockets are never read:\n"
    "found in a folder or list they are skipped and counted, named they fail. Links to\n"
    "folders are not followed. The fonts file LUWFONTS.INI is read from the document's\n"
    "folder unless --fonts is given. The archive is only read: the temporary header and\n"
    "footer file lives in a private temporary folder, and each RTF is written under a\n"
    "temporary name and renamed when complete. An existing file is replaced only when it is\n"
    "an RTF file or empty: a document or any other file at an RTF file's name makes that\n"
    "conversion fail. SIGINT, SIGTERM and SIGHUP stop the run: conversions under way are\n"
    "discarded, never left half-written, and a second one ends the run at once.\n"
    "\n"
    "Example:\n"
    "  lumora2rtf -o /srv/rtf -j 8 archive/ letters/brief.txt\n"
    "  find archive -name '*.TXT' -print0 | lumora2rtf --files-from - -0 -o /srv/rtf\n"
    "\n"
    "Exit status: 0 when every document converted, 1 when any failed (or a folder or list\n"
    "could not be read), 2 on wrong usage, 128 + the signal's number when interrupted.\n";

int UsageError(const std::string& message)
{
    // The message goes in as an argument, not as the format, because it can contain operands with
    // percent signs.
    PrintOutput(stderr, "lumora2rtf: %s\nTry 'lumora2rtf --help' for more information.\n", message.c_str());
    return 2;
}

bool IsFolder(const std::string& path)
{
    // With an error code the query does not throw: a path that does not exist, such as an output
    // still to be written, is simply no folder.
    std::error_code error;
    return fs::is_directory(PathOf(path), error);
}

// Only a regular file is read to find out: a terminal or pipe named as the
// output would wait for input.
bool IsDocument(const std::string& path)
{
    std::error_code error;
    std::string why;
    return fs::is_regular_file(PathOf(path), error) && KindOfFile(path, why) == Kind::document;
}

bool EndsWithSeparator(const std::string& path)
{
    // Where the preferred separator is a backslash, both it and the slash count; elsewhere the two
    // tests are the same. An empty operand has no last character to look at.
    return !path.empty() && (path.back() == '/' || path.back() == static_cast<char>(fs::path::preferred_separator));
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    // Equal text is enough even when no such file exists yet; otherwise the file system is asked,
    // which also finds two spellings or links of one file. An error there counts as different
    // files.
    return a == b || fs::equivalent(PathOf(a), PathOf(b), error);
}

// INPUT OUTPUT or PATH PATH: see the help text.
bool IsSingleForm(const Options& options)
{
    if (!options.outputFolder.empty() || !options.filesFrom.empty())
        return false;
    // A single operand is one conversion unless it is a folder, so a name that does not exist also
    // takes this form.
    if (options.paths.size() == 1)
        return !IsFolder(options.paths[0]);
    if (options.paths.size() != 2 || IsFolder(options.paths[0]))
        return false;
    // An existing folder as the second operand is a target only with its trailing slash: "a.txt
    // out/" writes into out, while "a.txt out" makes both of them inputs.
    if (IsFolder(options.paths[1]))
        return EndsWithSeparator(options.paths[1]);
    // A second operand that is a document makes two inputs. The first operand named again still
    // counts as the single form, so that SettleSingleForm can refuse it as its own output.
    return !IsDocument(options.paths[1]) || SameFile(options.paths[0], options.paths[1]);
}

// The number of -j: 1 to 1024.
bool ParseJobs(const std::string& text, unsigned& jobs)
{
    // Digits alone rule out the signs and blanks that stoul would accept, and four of them at most
    // keep it from overflowing. "0008" gives 8, while "0" and "1025" fail the range below, after
    // jobs has already been set.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    jobs = static_cast<unsigned>(std::stoul(text));
    return jobs >= 1 && jobs <= 1024;
}

// Text that --help or --version prints must arrive, also on a full disk.
int Printed(const std::string& text)
{
    WriteOutput(stdout, text);
    // Output may sit in the buffer until the flush, so a full disk can show up only here; ferror
    // also catches a write that failed earlier.
    if (fflush(stdout) != 0 || ferror(stdout) != 0) {
        PrintOutput(stderr, "lumora2rtf: cannot write to standard output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}

// True when `text` has a digit wherever `picture` has '0', a 'T' or a space
// where it has 'T', and the picture's own byte elsewhere.
bool FitsPicture(const std::string& text, const char* picture)
{
    // Equal lengths make the whole text fit, with nothing left over, and keep the index below
    // inside the picture.
    if (text.size() != strlen(picture))
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool fits = picture[i] == '0' ? (c >= '0' && c <= '9') : picture[i] == 'T' ? (c == 'T' || c == ' ') : c == picture[i];
        if (!fits)
            return false;
    }
    return true;
}

// DATE as --date takes it: YYYY-MM-DD, optionally followed by THH:MM and
// :SS (a space in place of the T); false when it is no such date.
bool ParseDate(const std::string& text, DocumentDate& date)
{
    bool withTime = FitsPicture(text, "0000-00-00T00:00");
    bool withSeconds = FitsPicture(text, "0000-00-00T00:00:00");
    if (!FitsPicture(text, "0000-00-00") && !withTime && !withSeconds)
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The picture has already proved that digits stand in each place, so the results of sscanf
    // need no check. The widths keep each field to its own digits.
    sscanf(text.c_str(), "%4d-%2d-%2d", &year, &month, &day);
    // Index 11 is the first digit of the hour, after ten bytes of date and the separator; index 17
    // below is the first digit of the seconds.
    if (withTime || withSeconds)
        sscanf(text.c_str() + 11, "%2d:%2d", &hour, &minute);
    if (withSeconds)
        sscanf(text.c_str() + 17, "%2d", &second);
    namespace chrono = std::chrono;
    chrono::year_month_day civil{chrono::year{year}, chrono::month{static_cast<unsigned>(month)},
                                 chrono::day{static_cast<unsigned>(day)}};
    // The picture checks only the shape: 2023-02-29 fits it and is refused here, because ok()
    // knows month lengths and leap years. The date passed in is not touched before this point.
    if (!civil.ok() || hour > 23 || minute > 59 || second > 59)
        return false;
    date.known = true;
    date.year = year;
    date.month = month;
    date.day = day;
    // The encoding counts from Sunday as 0 to Saturday as 6, so 2024-01-01, a Monday, gives 1.
    date.weekday = static_cast<int>(chrono::weekday{chrono::sys_days{civil}}.c_encoding());
    date.hour = hour;
    date.minute = minute;
    date.second = second;
    return true;
}

std::string Trimmed(const std::string& text)
{
    // The carriage return is in the set because the INI file is read in binary mode, where getline
    // leaves it at the end of a CR LF line.
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// An INI value without the double quotes it may stand in.
std::string Unquoted(const std::string& value)
{
    // The length test keeps a lone quote from serving as both the opening and the closing one. One
    // pair is removed, and quotes further in stay.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// Equal apart from the case of ASCII letters.
bool SameKey(const std::string& a, const char* b)
{
    if (a.size() != strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Only A to Z are folded, whatever the locale; bytes of UTF-8 sequences must match
        // exactly.
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
            return false;
    }
    return true;
}

// The value of the user data that a key of the [User] section sets, or nullptr.
std::string* UserField(UserData& user, const std::string& key)
{
    struct Field {
        const char* key;
        std::string UserData::*value;
    };
    // Each key is paired with a pointer to a member, so a new field needs just one more entry. The
    // address returned points into the caller's UserData and lasts no longer than it.
    static const Field fields[] = {
        {"Name", &UserData::name},     {"Company", &UserData::company}, {"Department", &UserData::department},
        {"Street", &UserData::street}, {"POBox", &UserData::poBox},     {"City", &UserData::city},
        {"Phone", &UserData::phone},   {"Fax", &UserData::fax},
    };
    for (const Field& field : fields) {
        if (SameKey(key, field.key))
            return &(user.*field.value);
    }
    return nullptr;
}

// Reads the [User] section of an INI file in UTF-8 (section and keys in any
// case, ';' and '#' begin comment lines, a value may stand in double quotes);
// other sections and keys are passed over. False when the file cannot be read.
bool ReadUserData(const std::string& path, UserData& user, std::string& why)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = strerror(errno);
        return false;
    }
    std::string line;
    bool inUser = false;
    bool first = true;
    while (std::getline(file, line)) {
        // A byte order mark would otherwise stand before the '[' of a section on the first line,
        // which would then not be seen as one.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        first = false;
        std::string text = Trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        if (text[0] == '[') {
            size_t close = text.find(']');
            // For "[User]" the bracket closes at index 5, so four characters are taken from index
            // 1. A header without a closing bracket ends the section before it as well.
            inUser = close != std::string::npos && SameKey(Trimmed(text.substr(1, close - 1)), "User");
            continue;
        }
        // The first '=' divides the line, so a value may contain others. When a key comes twice,
        // the later line wins.
        size_t equals = text.find('=');
        if (!inUser || equals == std::string::npos)
            continue;
        if (std::string* value = UserField(user, Trimmed(text.substr(0, equals))))
            *value = Unquoted(Trimmed(text.substr(equals + 1)));
    }
    // Reaching the end of the file also stops getline, but sets no bad bit; only a real read error
    // does.
    if (file.bad()) {
        why = "read error";
        return false;
    }
    return true;
}

// The option values that are checked once the parser is done.
struct GivenValues {
    // Going on is the default, so this flag serves only to notice the contradiction with
    // --fail-fast.
    bool keepGoing = false;
    std::string jobs;
    std::string date;
    std::string userData;
};

// The parser keeps references to these members and fills them during parse, so both objects must
// stay alive and in place until then.
void DeclareOptions(CLI::App& app, Options& options, GivenValues& given)
{
    app.add_option("PATH", options.paths, "Documents and folders to convert (INPUT [OUTPUT] in the single form)")
        ->type_name("");
    app.add_option("-o,--output", options.outputFolder, "Write each RTF below DIR, with the inputs' folder structure")
        ->type_name("DIR");
    app.add_option("--fonts", options.fontsFolder, "Folder of the fonts file LUWFONTS.INI (default: each document's)")
        ->type_name("DIR");
    app.add_option("--root", options.root,
                   "Layout and included files only inside DIR (default: the folder given, a file's own)")
        ->type_name("DIR");
    app.add_option("--trace", options.traceFile,
                   "Append the trace of every conversion to FILE, one block per document in document order")
        ->type_name("FILE");
    app.add_option("--files-from", options.filesFrom, "Also convert the files named in FILE, one a line (- for standard input)")
        ->type_name("FILE");
    app.add_flag("-0,--null", options.nulSeparated, "The names in --files-from end with a NUL byte, not a line end");
    app.add_option("-j,--jobs", given.jobs, "Convert N documents at a time, 1 to 1024 (default: the number of cores)")
        ->type_name("N");
    app.add_flag("--keep-going", given.keepGoing, "Go on after a failure (the default)");
    app.add_flag("--fail-fast", options.failFast, "Start no further document after the first failure");
    app.add_flag("--force", options.force, "Convert documents whose RTF is newer too");
    app.add_flag("-n,--dry-run", options.dryRun, "List what would be converted and write nothing");
    app.add_flag("-v,--verbose", options.verbose, "Name every file looked at, skipped ones included");
    app.add_flag("--host-rtf", options.hostRtf,
                 "Write the host word processor's RTF, as the import filter does, not standard RTF");
    app.add_option("--date", given.date,
                   "The date and time variables show DATE (YYYY-MM-DD[THH:MM[:SS]]), not the modification time")
        ->type_name("DATE");
    app.add_option("--user-data", given.userData, "The user-data variables show the [User] section of the INI file FILE")
        ->type_name("FILE");
}

// The values parsed that need more than the parser's checks, and the
// operands it left over; -1 when all are good, otherwise the exit status.
int CheckValues(const CLI::App& app, const GivenValues& given, Options& options)
{
    // An option that was not given leaves its text empty, and the number of cores set by
    // ParseArguments stands.
    if (!given.jobs.empty() && !ParseJobs(given.jobs, options.jobs))
        return UsageError("-j wants a number of documents from 1 to 1024, not '" + given.jobs + "'");
    if (given.keepGoing && options.failFast)
        return UsageError("--keep-going and --fail-fast cannot both be given");
    if (options.nulSeparated && options.filesFrom.empty())
        return UsageError("-0 is for the names of a list: it needs --files-from");
    // A lone "-" remains an operand, since it names standard output; anything longer that begins
    // with a dash is reported. This loop has to run before the test for missing inputs below, as
    // it may add paths.
    for (const std::string& extra : app.remaining()) {
        if (extra.size() > 1 && extra[0] == '-')
            return UsageError("unknown option " + extra);
        options.paths.push_back(extra);
    }
    if (!given.date.empty() && !ParseDate(given.date, options.date))
        return UsageError("--date " + given.date +
                          ": not a date of the form YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS");
    std::string why;
    if (!given.userData.empty() && !ReadUserData(given.userData, options.user, why))
        return UsageError("--user-data " + given.userData + ": cannot read it: " + why);
    if (options.paths.empty() && options.filesFrom.empty())
        return UsageError("no input document given");
    return -1;
}

// INPUT [OUTPUT]: the output operand becomes the single output; -1, or the
// exit status when it is the input itself.
int SettleSingleForm(Options& options)
{
    // Decided while both operands are still in the list, before the output is taken out of it
    // below.
    options.singleForm = IsSingleForm(options);
    if (options.singleForm && options.paths.size() == 2) {
        options.singleOutput = options.paths[1];
        // For "a/brief.txt out/" the RTF name made from "brief.txt" is appended to "out/"; the
        // input's own folder is dropped.
        if (EndsWithSeparator(options.singleOutput))
            options.singleOutput += RtfNameFor(NameOf(PathOf(options.paths[0]).filename()));
        options.paths.pop_back();
        // Compared only after the file name has been added, because the finished path is the one
        // that would be written.
        if (SameFile(options.paths[0], options.singleOutput))
            return UsageError("the output file is the input document itself; nothing was written");
    }
    return -1;
}

}  // namespace

int ParseArguments(int argc, char** argv, Options& options)
{
    CLI::App app(description, "lumora2rtf");
    app.get_formatter()->column_width(22);
    app.footer(footer);
    app.set_version_flag("--version", std::string("lumora2rtf ") + LUMORA_VERSION, "Show the version and exit");
    // Arguments the parser does not know are kept instead of raising an error, so that CheckValues
    // can sort them into operands and unknown options.
    app.allow_extras();

    // The library may answer 0 when it cannot tell the number of cores; one job is used then.
    unsigned cores = std::thread::hardware_concurrency();
    options.jobs = cores > 0 ? cores : 1;
    GivenValues given;
    DeclareOptions(app, options, given);
    std::string outside = ArgumentOutsideNames(argc, argv);
    if (!outside.empty())
        return UsageError("the ANSI code page lacks a character of the argument " + outside);
    // CLI11 reports help and version requests as exceptions derived from ParseError, so their
    // handlers must come before the general one, or both would end as wrong usage.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return Printed(app.help());
    } catch (const CLI::CallForVersion&) {
        return Printed(std::string("lumora2rtf ") + LUMORA_VERSION + "\n");
    } catch (const CLI::ParseError& error) {
        return UsageError(error.what());
    }
    int status = CheckValues(app, given, options);
    if (status != -1)
        return status;
    return SettleSingleForm(options);
}
