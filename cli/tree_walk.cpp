#include "cli/tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <system_error>
#include <utility>

#include "cli/os.h"
#include "cli/temporary_names.h"

namespace fs = std::filesystem;

namespace {

// The files whose RTF file would have one name, in walk order.
struct Claimants {
    std::string first;
    std::vector<std::string> later;
};

struct Walk {
    const Options& options;
    const JobDelivery& deliver;
    std::vector<Job> jobs;                       // found, not yet delivered
    fs::path current;                            // the current folder, asked once
    // By absolute folder, then name: most look-ups are of the files of the
    // folder being walked, in a small table of their own.
    std::unordered_map<std::string, std::unordered_set<std::string>> seen;  // the files listed
    std::unordered_map<std::string, std::unordered_map<std::string, Claimants>> targets;  // RTF files, and whose they would be
    std::string absoluteOutput;                  // -o as an absolute name, asked once
};

// Hands on what the walk has found, so that it can be converted while the
// walk goes on.
void Deliver(Walk& walk)
{
    if (walk.jobs.empty())
        return;
    walk.deliver(walk.jobs);
    walk.jobs.clear();
}

// The jobs found are handed on before each folder is listed and once its
// entries are done, and in between when a folder holds many.
constexpr size_t deliveredAtOnce = 64;

void Add(Walk& walk, Job&& job)
{
    walk.jobs.push_back(std::move(job));
    if (walk.jobs.size() >= deliveredAtOnce)
        Deliver(walk);
}

// A file's name for telling files apart: a current folder that the tool's
// form of names cannot hold gives its names in the path's own form.
std::string AbsoluteName(const Walk& walk, const fs::path& path)
{
    fs::path absolute = (path.is_absolute() ? path : walk.current / path).lexically_normal();
    std::string name = NameOf(absolute);
    return name.empty() ? absolute.string() : name;
}

// Where the RTF of a document goes: beside it, or below -o at `relative`.
std::string TargetFor(const Options& options, const fs::path& source, const std::string& relative)
{
    if (options.outputFolder.empty())
        return RtfNameFor(NameOf(source));
    return NameOf(PathOf(options.outputFolder) / PathOf(RtfNameFor(relative)));
}

// A file's place below -o: its name relative to the current folder when it
// lies below it, its bare name otherwise.
fs::path RelativeOfFile(const fs::path& source)
{
    fs::path normal = source.lexically_normal();
    if (normal.is_relative() && !normal.empty() && *normal.begin() != "..")
        return normal;
    return source.filename();
}

// The root of a file named on its own: --root, or the file's folder.
std::string RootOfFile(const Options& options, const fs::path& source)
{
    if (!options.root.empty())
        return options.root;
    fs::path folder = source.parent_path();
    return folder.empty() ? std::string(".") : NameOf(folder);
}

// A name in a folder, put together as the system's paths are.
std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder == ".")
        return name;
    char last = folder.back();
    if (last == '/' || last == static_cast<char>(fs::path::preferred_separator))
        return folder + name;
    return folder + static_cast<char>(fs::path::preferred_separator) + name;
}

// The names of a folder that the walk enters, worked out once for all its
// files: absolute, and with -o the folder of their RTF files below it, as
// written and as an absolute name.
struct FolderNames {
    std::string absolute;
    bool top = false;  // the folder given on the command line itself
    std::string output;
    std::string absoluteOutput;
    std::unordered_set<std::string>* seen = nullptr;                // the walk's table of its files
    std::unordered_map<std::string, Claimants>* targets = nullptr;  // and of their RTF files
};

// An absolute name cut at its last separator: its folder, and its last part.
std::pair<std::string, std::string> Split(const std::string& name)
{
    const char separators[] = {'/', static_cast<char>(fs::path::preferred_separator), '\0'};
    size_t cut = name.find_last_of(separators);
    if (cut == std::string::npos)
        return {std::string(), name};
    return {name.substr(0, cut), name.substr(cut + 1)};
}

// The first time the walk meets the file of that absolute name.
bool FirstSeen(Walk& walk, const std::string& key)
{
    auto [folder, name] = Split(key);
    return walk.seen[folder].insert(std::move(name)).second;
}

FolderNames NamesOf(Walk& walk, const fs::path& base, const fs::path& folder)
{
    FolderNames names;
    names.absolute = AbsoluteName(walk, folder);
    // As Split cuts the absolute names of the folder's files.
    std::string folderKey = Split(Joined(names.absolute, "x")).first;
    names.seen = &walk.seen[folderKey];
    if (walk.options.outputFolder.empty()) {
        names.targets = &walk.targets[folderKey];
        return names;
    }
    std::string relative = NameOf(folder.lexically_relative(base));
    names.top = relative == ".";
    names.output = names.top ? walk.options.outputFolder
                             : NameOf(PathOf(walk.options.outputFolder) / PathOf(relative));
    names.absoluteOutput = names.top ? walk.absoluteOutput : Joined(walk.absoluteOutput, relative);
    names.targets = &walk.targets[Split(Joined(names.absoluteOutput, "x")).first];
    return names;
}

// A name in a folder as the system's paths put it together: a separator
// between them unless the folder ends in one (or, on Windows, is a drive).
std::string InFolder(const std::string& folder, const std::string& name)
{
    char last = folder.empty() ? '/' : folder.back();
    if (last == '/' || last == '\\' || last == ':')
        return NameOf(PathOf(folder) / PathOf(name));
    return folder + static_cast<char>(fs::path::preferred_separator) + name;
}

// Which files come before `job` with the same RTF file, of that name in the
// folder's table; whether they are documents is found out when they are
// converted.
void Claim(std::unordered_map<std::string, Claimants>& targets, std::string&& name, Job& job)
{
    auto [claimed, first] = targets.try_emplace(std::move(name));
    Claimants& claimants = claimed->second;
    if (first) {
        claimants.first = job.source;
        return;
    }
    job.claimants.push_back(claimants.first);
    job.claimants.insert(job.claimants.end(), claimants.later.begin(), claimants.later.end());
    claimants.later.push_back(job.source);
}

// A regular file found in a folder: like AddJob, with its names put together
// from the folder's instead of being worked out anew for every file.
void AddFolderFile(Walk& walk, const FolderNames& names, const fs::path& source, const std::string& name,
                   const std::string& root)
{
    if (!names.seen->insert(name).second)
        return;
    Job job;
    // The RTF file's name in its folder: what RtfNameFor makes of the last
    // part of the file's name, after a separator.
    std::string rtfName = names.top && !walk.options.outputFolder.empty() ? RtfNameFor(name)
                                                                          : RtfNameFor("/" + name).substr(1);
    job.source = NameOf(source);
    job.root = root;
    job.target = walk.options.outputFolder.empty() ? RtfNameFor(job.source) : InFolder(names.output, rtfName);
    Claim(*names.targets, std::move(rtfName), job);
    Add(walk, std::move(job));
}

void AddJob(Walk& walk, const fs::path& source, const fs::path& relative, bool named, const std::string& root)
{
    if (!FirstSeen(walk, AbsoluteName(walk, source)))
        return;
    Job job;
    job.source = NameOf(source);
    job.root = root;
    job.target = walk.options.singleForm && !walk.options.singleOutput.empty()
                     ? walk.options.singleOutput
                     : TargetFor(walk.options, source, NameOf(relative));
    job.named = named;
    auto [folder, name] = Split(AbsoluteName(walk, PathOf(job.target)));
    Claim(walk.targets[folder], std::move(name), job);
    Add(walk, std::move(job));
}

// What a file is that is neither a folder nor a regular file; empty for a
// link that leads nowhere or to a folder.
std::string SpecialKind(const fs::file_status& status)
{
    if (fs::is_fifo(status))
        return "a FIFO";
    if (fs::is_character_file(status) || fs::is_block_file(status))
        return "a device";
    if (fs::is_socket(status))
        return "a socket";
    return std::string();
}

// A FIFO, device or socket is never opened; it is listed to be counted.
void AddSpecial(Walk& walk, const fs::path& source, const std::string& kind)
{
    if (!FirstSeen(walk, AbsoluteName(walk, source)))
        return;
    Job job;
    job.source = NameOf(source);
    job.special = kind;
    Add(walk, std::move(job));
}

// A link found in a folder leads to a file inside the root, as the links
// that documents name must.
bool LeadsIntoRoot(const fs::path& link, const std::string& root)
{
    std::error_code error;
    fs::path target = fs::canonical(link, error);
    if (error)
        return false;
    fs::path base = fs::canonical(PathOf(root), error);
    if (error)
        return false;
    fs::path relative = target.lexically_relative(base);
    return !relative.empty() && *relative.begin() != "..";
}

void AddOutsideRoot(Walk& walk, const fs::path& source)
{
    if (!FirstSeen(walk, AbsoluteName(walk, source)))
        return;
    Job job;
    job.source = NameOf(source);
    job.outsideRoot = true;
    Add(walk, std::move(job));
}

// What the walk or the list could not get past, in its place among the jobs.
void AddFailure(Walk& walk, const fs::path& path, const std::string& message)
{
    Job job;
    std::string name = NameOf(path);
    job.source = name.empty() ? path.string() : name;
    job.failure = message;
    Add(walk, std::move(job));
}

bool IsOutputFolder(const Walk& walk, const fs::path& folder)
{
    std::error_code error;
    return !walk.options.outputFolder.empty() && fs::equivalent(folder, PathOf(walk.options.outputFolder), error);
}

// The entries of a folder sorted by name, each name taken out once (empty
// for a name that the tool's form cannot hold: those come first, in the
// order of their paths); false with `error` when the folder cannot be read
// to its end.
bool ListFolder(const fs::path& folder, std::vector<std::pair<std::string, fs::directory_entry>>& entries,
                std::error_code& error)
{
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.emplace_back(NameOf(it->path().filename()), *it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.path() < b.second.path();
    });
    return !error;
}

void WalkFolder(Walk& walk, const fs::path& base, const fs::path& folder, const std::string& root);

// One entry of a folder. Regular files are looked at, links to them only when
// they lead into the root; folders are entered unless they are links (which
// could lead out of the tree or round in a circle) or the output folder;
// pipes, devices and sockets are never opened, only counted. The entries know
// their type from the listing: only links and the rare FIFO, device or socket
// cost a look-up.
void WalkEntry(Walk& walk, const fs::path& base, const FolderNames& names, const std::string& name,
               const fs::directory_entry& entry, const std::string& root)
{
    const fs::path& path = entry.path();
    std::error_code error;
    unsigned long process = 0;
    if (name.empty()) {
        // Shown in the path's own form, which holds every character.
        bool folder = entry.is_directory(error) && !entry.is_symlink(error);
        AddFailure(walk, path, (folder ? "cannot read the folder " : "cannot open ") + path.string() +
                                   ": the ANSI code page lacks a character of its name");
        return;
    }
    if (IsTemporaryName(name, process))
        return;
    if (entry.is_symlink(error)) {
        fs::file_status status = fs::status(path, error);
        if (fs::is_regular_file(status) && LeadsIntoRoot(path, root))
            AddJob(walk, path, path.lexically_relative(base), false, root);
        else if (fs::is_regular_file(status))
            AddOutsideRoot(walk, path);
        else if (!SpecialKind(status).empty())
            AddSpecial(walk, path, SpecialKind(status));
        return;  // a link that leads nowhere or to a folder
    }
    if (entry.is_directory(error)) {
        if (!IsOutputFolder(walk, path))
            WalkFolder(walk, base, path, root);
    } else if (!error && entry.is_regular_file(error)) {
        AddFolderFile(walk, names, path, name, root);
    } else if (!error) {
        fs::file_status status = entry.status(error);
        if (!SpecialKind(status).empty())
            AddSpecial(walk, path, SpecialKind(status));
    }
    if (error)
        AddFailure(walk, path, "cannot look at " + path.string() + ": " + error.message());
}

void WalkFolder(Walk& walk, const fs::path& base, const fs::path& folder, const std::string& root)
{
    std::error_code error;
    std::vector<std::pair<std::string, fs::directory_entry>> entries;
    Deliver(walk);  // before the wait for the system's listing
    bool whole = ListFolder(folder, entries, error);
    FolderNames names = NamesOf(walk, base, folder);
    for (const auto& [name, entry] : entries)
        WalkEntry(walk, base, names, name, entry, root);
    if (!whole)
        AddFailure(walk, folder, "cannot read the folder " + folder.string() + ": " + error.message());
    Deliver(walk);
}

bool ReadList(const Options& options, std::vector<std::string>& names, std::string& error)
{
    bool standardInput = options.filesFrom == "-";
    FILE* file = standardInput ? stdin : fopen(options.filesFrom.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read the list " + options.filesFrom + ": " + std::generic_category().message(errno);
        return false;
    }
    const int separator = options.nulSeparated ? '\0' : '\n';
    std::string name;
    int c;
    while ((c = fgetc(file)) != EOF) {
        if (c != separator) {
            name += static_cast<char>(c);
            continue;
        }
        if (!options.nulSeparated && !name.empty() && name.back() == '\r')
            name.pop_back();
        if (!name.empty())
            names.push_back(name);
        name.clear();
    }
    if (!name.empty())
        names.push_back(name);
    bool failed = ferror(file) != 0;
    int reason = errno;
    if (!standardInput)
        fclose(file);
    if (failed)
        error = "cannot read the list " + options.filesFrom + ": " + std::generic_category().message(reason);
    return !failed;
}

}  // namespace

std::string RtfNameFor(const std::string& document)
{
    size_t slash = document.find_last_of("/\\");
    size_t dot = document.rfind('.');
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? document.substr(0, dot) : document) + ".rtf";
}

void ListJobs(const Options& options, const JobDelivery& deliver)
{
    std::error_code ignored;
    Walk walk{options, deliver, {}, fs::current_path(ignored), {}, {}, {}};
    if (!options.outputFolder.empty())
        walk.absoluteOutput = AbsoluteName(walk, PathOf(options.outputFolder));
    for (const std::string& operand : options.paths) {
        fs::path path = PathOf(operand);
        if (!options.singleForm && fs::is_directory(path, ignored))
            WalkFolder(walk, path, path, options.root.empty() ? operand : options.root);
        else
            AddJob(walk, path, RelativeOfFile(path), true, RootOfFile(options, path));
    }
    Deliver(walk);
    if (options.filesFrom.empty())
        return;
    std::vector<std::string> names;
    std::string error;
    // The names read before a failure are still converted.
    bool whole = ReadList(options, names, error);
    for (const std::string& name : names) {
        fs::path path = PathOf(name);
        fs::file_status status = fs::status(path, ignored);
        // Anything that is no folder, FIFO, device or socket is opened, and
        // fails with its reason when it cannot be.
        if (fs::is_regular_file(status) || !fs::exists(fs::symlink_status(path, ignored)))
            AddJob(walk, path, RelativeOfFile(path), false, RootOfFile(options, path));
        else if (!SpecialKind(status).empty())
            AddSpecial(walk, path, SpecialKind(status));
    }
    if (!whole)
        AddFailure(walk, PathOf(options.filesFrom), error);
    Deliver(walk);
}
