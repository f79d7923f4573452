#include "cli/tree_walk.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct Walk {
    const Options& options;
    std::vector<Job>& jobs;
    fs::path current;                            // the current folder, asked once
    std::set<std::string> seen;                  // documents by absolute name
    std::map<std::string, std::string> targets;  // RTF files by absolute name, and whose they are
};

std::string AbsoluteName(const Walk& walk, const fs::path& path)
{
    return (path.is_absolute() ? path : walk.current / path).lexically_normal().string();
}

// Where the RTF of a document goes: beside it, or below -o at `relative`.
std::string TargetFor(const Options& options, const fs::path& source, const fs::path& relative)
{
    if (options.outputFolder.empty())
        return RtfNameFor(source.string());
    return (fs::path(options.outputFolder) / RtfNameFor(relative.string())).string();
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

void AddJob(Walk& walk, const fs::path& source, const fs::path& relative, bool named)
{
    std::string key = AbsoluteName(walk, source);
    if (!walk.seen.insert(key).second)
        return;
    Job job;
    job.source = source.string();
    job.target = walk.options.singleForm && !walk.options.singleOutput.empty()
                     ? walk.options.singleOutput
                     : TargetFor(walk.options, source, relative);
    job.named = named;
    auto placed = walk.targets.emplace(AbsoluteName(walk, job.target), job.source);
    if (!placed.second)
        job.conflict = placed.first->second;
    walk.jobs.push_back(job);
}

bool IsOutputFolder(const Walk& walk, const fs::path& folder)
{
    std::error_code error;
    return !walk.options.outputFolder.empty() && fs::equivalent(folder, walk.options.outputFolder, error);
}

// Regular files are looked at; folders are entered unless they are links
// (which could lead round in a circle) or the output folder; pipes, devices
// and the like are never opened.
void WalkFolder(Walk& walk, const fs::path& base, const fs::path& folder)
{
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    // The entries know their type from the listing: only links cost a look-up.
    for (const fs::directory_entry& entry : entries) {
        if (entry.is_symlink(error)) {
            if (fs::is_regular_file(fs::status(entry.path(), error)))
                AddJob(walk, entry.path(), entry.path().lexically_relative(base), false);
        } else if (entry.is_directory(error)) {
            if (!IsOutputFolder(walk, entry.path()))
                WalkFolder(walk, base, entry.path());
        } else if (entry.is_regular_file(error)) {
            AddJob(walk, entry.path(), entry.path().lexically_relative(base), false);
        }
    }
}

bool ReadList(const Options& options, std::vector<std::string>& names, std::string& error)
{
    bool standardInput = options.filesFrom == "-";
    FILE* file = standardInput ? stdin : fopen(options.filesFrom.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read the list " + options.filesFrom;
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
    if (!standardInput)
        fclose(file);
    if (failed)
        error = "cannot read the list " + options.filesFrom;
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

bool ListJobs(const Options& options, std::vector<Job>& jobs, std::string& error)
{
    std::error_code ignored;
    Walk walk{options, jobs, fs::current_path(ignored), {}, {}};
    for (const std::string& operand : options.paths) {
        if (!options.singleForm && fs::is_directory(operand, ignored))
            WalkFolder(walk, operand, operand);
        else
            AddJob(walk, operand, RelativeOfFile(operand), true);
    }
    if (options.filesFrom.empty())
        return true;
    std::vector<std::string> names;
    if (!ReadList(options, names, error))
        return false;
    for (const std::string& name : names) {
        if (fs::is_regular_file(name, ignored) || !fs::exists(fs::symlink_status(name, ignored)))
            AddJob(walk, name, RelativeOfFile(name), false);
    }
    return true;
}
