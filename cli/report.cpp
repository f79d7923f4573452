#include "cli/report.h"

#include <cstdio>
#include <string>

#include "cli/output.h"

namespace {

struct Counts {
    size_t converted = 0;
    size_t failed = 0;
    size_t notDocuments = 0;
    size_t notRegular = 0;
    size_t outsideRoot = 0;
    size_t upToDate = 0;
    size_t wouldConvert = 0;
    size_t notStarted = 0;
    size_t warnings = 0;
};

void Count(Counts& counts, const Outcome& outcome)
{
    switch (outcome.result) {
    case Result::converted: ++counts.converted; break;
    case Result::failed: ++counts.failed; break;
    case Result::notDocument: ++counts.notDocuments; break;
    case Result::notRegular: ++counts.notRegular; break;
    case Result::outsideRoot: ++counts.outsideRoot; break;
    case Result::upToDate: ++counts.upToDate; break;
    case Result::wouldConvert: ++counts.wouldConvert; break;
    case Result::notStarted: ++counts.notStarted; break;
    }
    counts.warnings += outcome.unopenedFiles.size();
}

void ReportOne(const Job& job, const Outcome& outcome, const Options& options)
{
    if (outcome.result == Result::failed)
        PrintOutput(stderr, "lumora2rtf: %s\n", outcome.message.c_str());
    for (const std::string& name : outcome.unopenedFiles)
        PrintOutput(stderr, "lumora2rtf: warning: %s: cannot open %s\n", job.source.c_str(), name.c_str());
    if (outcome.result == Result::wouldConvert)
        PrintOutput(stdout, "%s -> %s\n", job.source.c_str(), job.target.c_str());
    if (!options.verbose)
        return;
    switch (outcome.result) {
    case Result::converted: PrintOutput(stderr, "lumora2rtf: converted %s -> %s\n", job.source.c_str(), job.target.c_str()); break;
    case Result::notDocument: PrintOutput(stderr, "lumora2rtf: skipped %s: not a Lumora document\n", job.source.c_str()); break;
    case Result::notRegular:
        PrintOutput(stderr, "lumora2rtf: skipped %s: %s, not a regular file\n", job.source.c_str(), outcome.message.c_str());
        break;
    case Result::outsideRoot:
        PrintOutput(stderr, "lumora2rtf: skipped %s: a link to a file outside the root\n", job.source.c_str());
        break;
    case Result::upToDate: PrintOutput(stderr, "lumora2rtf: skipped %s: %s is newer\n", job.source.c_str(), job.target.c_str()); break;
    case Result::notStarted: PrintOutput(stderr, "lumora2rtf: not started %s\n", job.source.c_str()); break;
    default: break;
    }
}

}  // namespace

int Report(const std::vector<Job>& jobs, const std::vector<Outcome>& outcomes, const Options& options)
{
    Counts counts;
    for (size_t i = 0; i < jobs.size(); ++i) {
        Count(counts, outcomes[i]);
        ReportOne(jobs[i], outcomes[i], options);
    }
    fflush(stdout);
    if (!options.singleForm || options.verbose) {
        std::string line = "lumora2rtf: ";
        line += options.dryRun ? std::to_string(counts.wouldConvert) + " to convert, "
                               : std::to_string(counts.converted) + " converted, ";
        line += std::to_string(counts.failed) + " failed, ";
        line += std::to_string(counts.notDocuments + counts.upToDate + counts.notRegular + counts.outsideRoot) +
                " skipped (" +
                std::to_string(counts.notDocuments) + " not documents, " + std::to_string(counts.upToDate) +
                " up to date";
        if (counts.notRegular > 0)
            line += ", " + std::to_string(counts.notRegular) +
                    (counts.notRegular == 1 ? " not a regular file" : " not regular files");
        if (counts.outsideRoot > 0)
            line += ", " + std::to_string(counts.outsideRoot) +
                    (counts.outsideRoot == 1 ? " link out of the root" : " links out of the root");
        line += "), ";
        line += std::to_string(counts.warnings) + (counts.warnings == 1 ? " warning" : " warnings");
        if (counts.notStarted > 0)
            line += ", " + std::to_string(counts.notStarted) + " not started after the first failure";
        PrintOutput(stderr, "%s\n", line.c_str());
    }
    return counts.failed > 0 || counts.notStarted > 0 ? 1 : 0;
}
