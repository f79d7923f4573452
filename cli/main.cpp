// lumora2rtf: converts Lumora für DOS documents into RTF files, one or a
// whole archive at a time.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/arguments.h"
#include "cli/cleanup.h"
#include "cli/os.h"
#include "cli/output.h"
#include "cli/report.h"
#include "cli/workers.h"

int main(int argc, char** argv)
{
    Options options;
    int status = ParseArguments(argc, argv, options);
    if (status >= 0)
        return status;
    // Before any thread starts, so that no other thread takes the signals.
    WatchForInterrupts();
    KeepFreedMemory();
    Tally counts = RunJobs(options);
    status = Report(counts, options, InterruptingSignal());
    // What --dry-run lists must all arrive.
    if (fflush(stdout) != 0 || ferror(stdout) != 0) {
        PrintOutput(stderr, "lumora2rtf: cannot write to standard output: %s\n", strerror(errno));
        if (status == 0)
            status = 1;
    }
    return status;
}
