/*
 * Makes names that carry the process id and a running number for a run's unfinished RTF files and
 * its private folder, and recognises such names later to clean up. UniquePart writes the "PID-N"
 * part and ParseUniquePart reads it back, so a change to one needs the same change in the other.
 * Both removing functions pass the parsed id to ProcessHasEnded before they delete anything.
 */
#include "cli/temporary_names.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/os.h"

namespace fs = std::filesystem;

namespace {

const char rtfPrefix[] = ".lumora2rtf-";
const char rtfSuffix[] = ".tmp";
const char folderPrefix[] = "lumora2rtf-";

// One count for files and folders alike; atomic, so that threads asking at once get different
// numbers.
std::atomic<unsigned long> counter{0};

// "PID-N" made new for each name; the process is asked for its id once.
std::string UniquePart()
{
    static const std::string process = std::to_string(ThisProcessId()) + "-";
    return process + std::to_string(counter.fetch_add(1));
}

// `text` is "PID-N": the process id, which is not 0.
bool ParseUniquePart(const std::string& text, unsigned long& process)
{
    size_t dash = text.find('-');
    // Both sides of the dash need a digit, so "-7" and "4711-" fail. Ten digits hold any 32-bit
    // id, up to 4294967295.
    if (dash == 0 || dash == std::string::npos || dash + 1 == text.size() || dash > 10)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the first dash is exempt: "47-1-2" fails at its second.
        if (i != dash && (text[i] < '0' || text[i] > '9'))
            return false;
    }
    process = std::strtoul(text.substr(0, dash).c_str(), nullptr, 10);
    return process != 0;
}

bool StartsWith(const std::string& text, const char* prefix, size_t length)
{
    // `length` must be the whole length of `prefix`, as compare reads that to its NUL; a shorter
    // `text` is simply unequal.
    return text.compare(0, length, prefix) == 0;
}

bool IsPrivateFolderName(const std::string& name, unsigned long& process)
{
    const size_t length = sizeof folderPrefix - 1;
    return name.size() > length && StartsWith(name, folderPrefix, length) &&
           ParseUniquePart(name.substr(length), process);
}

}  // namespace

std::string TemporaryNameIn(const std::string& folder)
{
    return NameInFolder(folder, rtfPrefix + UniquePart() + rtfSuffix);
}

bool IsTemporaryName(const std::string& name, unsigned long& process)
{
    const size_t prefix = sizeof rtfPrefix - 1, suffix = sizeof rtfSuffix - 1;
    // The size is tested first: it keeps the subtraction below from wrapping and the prefix and
    // suffix from overlapping.
    if (name.size() <= prefix + suffix || !StartsWith(name, rtfPrefix, prefix) ||
        name.compare(name.size() - suffix, suffix, rtfSuffix) != 0)
        return false;
    // For ".lumora2rtf-4711-3.tmp", 22 characters less 12 and 4 leave "4711-3", so `process`
    // becomes 4711.
    return ParseUniquePart(name.substr(prefix, name.size() - prefix - suffix), process);
}

void RemoveLeftoversIn(const std::string& folder)
{
    std::error_code error;
    // A folder that cannot be opened or read further ends the loop quietly; what was removed
    // before stays removed.
    for (fs::directory_iterator it(PathOf(folder.empty() ? "." : folder), error), end; !error && it != end;
         it.increment(error)) {
        unsigned long process = 0;
        std::string name = NameOf(it->path().filename());
        if (IsTemporaryName(name, process) && ProcessHasEnded(process))
            RemoveFileNow(NameOf(it->path()).c_str());
    }
}

std::string MakePrivateFolder()
{
    std::string base = SystemTemporaryFolder();
    if (base.empty())
        return std::string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::error_code error;
        // create_directory returns false without an error when the folder already exists, so an
        // existing one is never taken over; a real error gives up at once.
        std::string folder = NameOf(PathOf(base) / (folderPrefix + UniquePart()));
        // A folder of that name, left by an earlier process of the same id: the next number.
        if (fs::create_directory(PathOf(folder), error))
            return folder;
        if (error)
            return std::string();
    }
    return std::string();
}

std::string CaptureFileIn(const std::string& privateFolder, unsigned slot)
{
    return NameOf(PathOf(privateFolder) / ("HFTEMP-" + std::to_string(slot) + ".$$$"));
}

std::string TraceFileIn(const std::string& privateFolder, unsigned slot)
{
    return NameOf(PathOf(privateFolder) / ("trace-" + std::to_string(slot)));
}

namespace {

// `text` is `prefix`, then digits, then `suffix`.
bool NumberedName(const std::string& text, const std::string& prefix, const std::string& suffix)
{
    // With "<=", at least one digit must stand between prefix and suffix: "trace-" fails,
    // "trace-0" passes.
    if (text.size() <= prefix.size() + suffix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < text.size() - suffix.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// A file that a worker keeps in a private folder; the names without a
// number are those of runs whose workers each had a folder of their own.
bool IsWorkerFile(const std::string& name)
{
    // Must keep matching the names from CaptureFileIn and TraceFileIn, or their files would be
    // left behind.
    return name == "HFTEMP.$$$" || name == "trace" || NumberedName(name, "HFTEMP-", ".$$$") ||
           NumberedName(name, "trace-", "");
}

}  // namespace

void RemovePrivateLeftovers()
{
    std::string base = SystemTemporaryFolder();
    std::error_code error;
    if (base.empty())
        return;
    for (fs::directory_iterator it(PathOf(base), error), end; !error && it != end; it.increment(error)) {
        unsigned long process = 0;
        std::error_code ignored;
        // is_directory follows links, so is_symlink is asked too: files are not deleted through a
        // link to some other folder.
        if (!IsPrivateFolderName(NameOf(it->path().filename()), process) || !it->is_directory(ignored) ||
            it->is_symlink(ignored) || !ProcessHasEnded(process))
            continue;
        // Apart from `error`, so that one unreadable folder does not end the outer loop.
        std::error_code unread;
        for (fs::directory_iterator file(it->path(), unread), last; !unread && file != last;
             file.increment(unread)) {
            if (IsWorkerFile(NameOf(file->path().filename())))
                RemoveFileNow(NameOf(file->path()).c_str());
        }
        RemoveFolderNow(NameOf(it->path()).c_str());
    }
}
