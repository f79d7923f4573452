#include "cli/progress.h"

#include <cstdio>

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
    progress.shown = false;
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
    double left = rate > 0 ? (progress.total - done) / rate : 0;
    char line[160];
    snprintf(line, sizeof line, "lumora2rtf: %zu of %zu files, %.0f/s, %.0f s left", done, progress.total, rate,
             left);
    if (progress.terminal) {
        fprintf(stderr, "\r%s\033[K", line);
        progress.shown = true;
    } else {
        fprintf(stderr, "%s\n", line);
    }
    fflush(stderr);
}

void EndProgress(Progress& progress)
{
    if (progress.terminal && progress.shown)
        fputs("\r\033[K", stderr);
    progress.shown = false;
    fflush(stderr);
}
