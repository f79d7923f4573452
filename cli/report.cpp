/*
 * Turns the outcomes of jobs into counts, messages and an exit code. Count adds an outcome to the
 * tally, and DescribeOutcome appends its lines to two texts of the caller; neither prints
 * anything. Report reads the finished tally, writes the summary line to standard error and returns
 * the code.
 */
#include "cli/report.h"

#include <cstdio>
#include <string>

#include "cli/output.h"

void Count(Tally& counts, const Outcome& outcome)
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
    // Counted whatever the result is, so a converted document can add warnings too.
    counts.warnings += outcome.unopenedFiles.size();
}

void DescribeOutcome(const Job& job, const Outcome& outcome, const Options& options, std::string& errors,
                     std::string& listed)
{
    const std::string prefix = "lumora2rtf: ";
    // The source is not added here, unlike in the other lines: the message has to name the file
    // itself.
    if (outcome.result == Result::failed)
        errors += prefix + outcome.message + "\n";
    for (const std::string& name : outcome.unopenedFiles)
        errors += prefix + "warning: " + job.source + ": cannot open " + name + "\n";
    // Goes to `listed`, apart from the messages, and does not depend on verbose.
    if (outcome.result == Result::wouldConvert)
        listed += job.source + " -> " + job.target + "\n";
    if (!options.verbose)
        return;
    switch (outcome.result) {
    case Result::converted: errors += prefix + "converted " + job.source + " -> " + job.target + "\n"; break;
    case Result::notDocument: errors += prefix + "skipped " + job.source + ": not a Lumora document\n"; break;
    case Result::notRegular:
        errors += prefix + "skipped " + job.source + ": " + outcome.message + ", not a regular file\n";
        break;
    case Result::outsideRoot:
        errors += prefix + "skipped " + job.source + ": a link to a file outside the root\n";
        break;
    case Result::upToDate: errors += prefix + "skipped " + job.source + ": " + job.target + " is newer\n"; break;
    case Result::notStarted: errors += prefix + "not started " + job.source + "\n"; break;
    // Failed and wouldConvert have had their lines above.
    default: break;
    }
}

int Report(const Tally& counts, const Options& options, int interrupting)
{
    // A single conversion stays silent unless verbose or interrupted.
    if (!options.singleForm || options.verbose || interrupting != 0) {
        std::string line = "lumora2rtf: ";
        line += options.dryRun ? std::to_string(counts.wouldConvert) + " to convert, "
                               : std::to_string(counts.converted) + " converted, ";
        line += std::to_string(counts.failed) + " failed, ";
        // 3 not documents, 2 up to date and 1 not regular read "6 skipped (3 not documents, 2 up
        // to date, 1 not a regular file)". The two rarer kinds are named only when there are some.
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
        // An interrupted run names the files not started even when there are none.
        if (interrupting != 0)
            line += ", " + std::to_string(counts.notStarted) + " not started, interrupted";
        else if (counts.notStarted > 0)
            line += ", " + std::to_string(counts.notStarted) + " not started after the first failure";
        PrintOutput(stderr, "%s\n", line.c_str());
    }
    // An interrupt outranks failures: SIGINT, 2, gives 130.
    if (interrupting != 0)
        return 128 + interrupting;
    // Skipped files and warnings leave the code at 0.
    return counts.failed > 0 || counts.notStarted > 0 ? 1 : 0;
}
