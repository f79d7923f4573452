// lumora2rtf: converts Lumora für DOS documents into RTF files, one or a
// whole archive at a time.
#include <cstdio>
#include <vector>

#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/report.h"
#include "cli/tree_walk.h"
#include "cli/workers.h"

int main(int argc, char** argv)
{
    Options options;
    int status = ParseArguments(argc, argv, options);
    if (status >= 0)
        return status;
    std::vector<Job> jobs;
    std::string error;
    if (!ListJobs(options, jobs, error)) {
        PrintOutput(stderr, "lumora2rtf: %s\n", error.c_str());
        return 2;
    }
    std::vector<Outcome> outcomes = RunJobs(jobs, options);
    return Report(jobs, outcomes, options);
}
