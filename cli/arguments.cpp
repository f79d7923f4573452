#include "cli/arguments.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

const char description[] =
    "Converts Lumora f\xC3\xBCr DOS documents into RTF files: one document, or whole folder trees.";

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
    PrintOutput(stderr, "lumora2rtf: %s\nTry 'lumora2rtf --help' for more information.\n", message.c_str());
    return 2;
}

bool IsFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// Only a regular file is read to find out: a terminal or pipe named as the
// output would wait for input.
bool IsDocument(const std::string& path)
{
    std::error_code error;
    std::string why;
    return fs::is_regular_file(path, error) && KindOfFile(path, why) == Kind::document;
}

bool EndsWithSeparator(const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == static_cast<char>(fs::path::preferred_separator));
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return a == b || fs::equivalent(a, b, error);
}

// INPUT OUTPUT or PATH PATH: see the help text.
bool IsSingleForm(const Options& options)
{
    if (!options.outputFolder.empty() || !options.filesFrom.empty())
        return false;
    if (options.paths.size() == 1)
        return !IsFolder(options.paths[0]);
    if (options.paths.size() != 2 || IsFolder(options.paths[0]))
        return false;
    if (IsFolder(options.paths[1]))
        return EndsWithSeparator(options.paths[1]);
    return !IsDocument(options.paths[1]) || SameFile(options.paths[0], options.paths[1]);
}

// The number of -j: 1 to 1024.
bool ParseJobs(const std::string& text, unsigned& jobs)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    jobs = static_cast<unsigned>(std::stoul(text));
    return jobs >= 1 && jobs <= 1024;
}

// Text that --help or --version prints must arrive, also on a full disk.
int Printed(const std::string& text)
{
    WriteOutput(stdout, text);
    if (fflush(stdout) != 0 || ferror(stdout) != 0) {
        PrintOutput(stderr, "lumora2rtf: cannot write to standard output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int ParseArguments(int argc, char** argv, Options& options)
{
    CLI::App app(description, "lumora2rtf");
    app.get_formatter()->column_width(22);
    app.footer(footer);
    app.set_version_flag("--version", std::string("lumora2rtf ") + LUMORA_VERSION, "Show the version and exit");
    app.allow_extras();

    unsigned cores = std::thread::hardware_concurrency();
    options.jobs = cores > 0 ? cores : 1;
    bool keepGoing = false;
    std::string jobs;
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
    app.add_option("-j,--jobs", jobs, "Convert N documents at a time, 1 to 1024 (default: the number of cores)")
        ->type_name("N");
    app.add_flag("--keep-going", keepGoing, "Go on after a failure (the default)");
    app.add_flag("--fail-fast", options.failFast, "Start no further document after the first failure");
    app.add_flag("--force", options.force, "Convert documents whose RTF is newer too");
    app.add_flag("-n,--dry-run", options.dryRun, "List what would be converted and write nothing");
    app.add_flag("-v,--verbose", options.verbose, "Name every file looked at, skipped ones included");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return Printed(app.help());
    } catch (const CLI::CallForVersion&) {
        return Printed(std::string("lumora2rtf ") + LUMORA_VERSION + "\n");
    } catch (const CLI::ParseError& error) {
        return UsageError(error.what());
    }
    if (!jobs.empty() && !ParseJobs(jobs, options.jobs))
        return UsageError("-j wants a number of documents from 1 to 1024, not '" + jobs + "'");
    if (keepGoing && options.failFast)
        return UsageError("--keep-going and --fail-fast cannot both be given");
    if (options.nulSeparated && options.filesFrom.empty())
        return UsageError("-0 is for the names of a list: it needs --files-from");
    for (const std::string& extra : app.remaining()) {
        if (extra.size() > 1 && extra[0] == '-')
            return UsageError("unknown option " + extra);
        options.paths.push_back(extra);
    }
    if (options.paths.empty() && options.filesFrom.empty())
        return UsageError("no input document given");
    options.singleForm = IsSingleForm(options);
    if (options.singleForm && options.paths.size() == 2) {
        options.singleOutput = options.paths[1];
        if (EndsWithSeparator(options.singleOutput))
            options.singleOutput += RtfNameFor(fs::path(options.paths[0]).filename().string());
        options.paths.pop_back();
        if (SameFile(options.paths[0], options.singleOutput))
            return UsageError("the output file is the input document itself; nothing was written");
    }
    return -1;
}
