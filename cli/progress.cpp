/*
 * Shows how far a run is, with its rate and the time left, on standard error. StartProgress must
 * come first, since the interval and the rate count from its time. ShowProgress keeps the length
 * of the terminal line in shownLength, and EndProgress uses it to blank that line.
 */
#include "cli/progress.h"

#include <cstdio>
#include <cstring>

#include "cli/output.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the terminal line is redrawn, and a plain line written.
constexpr std::chrono::milliseconds terminalInterval(100);
constexpr std::chrono::seconds plainInterval(5);

}  // namespace

void StartProgress(Progress& progress, size_t total, bool terminal)
{
    progress.terminal = terminal;
    progress.total = total;
    progress.start = Clock::now();
    progress.lastShown = progress.start;
    progress.shownLength = 0;
}

void ShowProgress(Progress& progress, size_t done, bool final)
{
    Clock::time_point now = Clock::now();
    auto interval = progress.terminal ? Clock::duration(terminalInterval) : Clock::duration(plainInterval);
    if (!final && now - progress.lastShown < interval)
        return;
    if (final && !progress.terminal)
        return;  // the summary follows
    progress.lastShown = now;
    double seconds = std::chrono::duration<double>(now - progress.start).count();
    double rate = seconds > 0 ? done / seconds : 0;
    // 50 of 200 files after 10 seconds is 5/s, so 150 / 5 = 30 s are left. `done` must not exceed
    // the total: the subtraction is unsigned.
    double left = rate > 0 ? (progress.total - done) / rate : 0;
    char line[160];
    snprintf(line, sizeof line, "lumora2rtf: %zu of %zu files, %.0f/s, %.0f s left", done, progress.total, rate,
             left);
    if (progress.terminal) {
        // Blanks over what is left of a longer line: no terminal escapes needed.
        size_t length = strlen(line);
        // After a line of 60 characters, one of 57 gets 3 blanks.
        int blanks = progress.shownLength > length ? static_cast<int>(progress.shownLength - length) : 0;
        PrintOutput(stderr, "\r%s%*s", line, blanks, "");
        progress.shownLength = length;
    } else {
        PrintOutput(stderr, "%s\n", line);
    }
    fflush(stderr);
}

void EndProgress(Progress& progress)
{
    if (progress.terminal && progress.shownLength > 0)
        PrintOutput(stderr, "\r%*s\r", static_cast<int>(progress.shownLength), "");
    progress.shownLength = 0;
    fflush(stderr);
}
