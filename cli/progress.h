// The progress of a run on standard error: one line redrawn on a terminal,
// a plain line now and then otherwise.
#pragma once

#include <chrono>
#include <cstddef>

struct Progress {
    bool terminal = false;
    size_t total = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastShown;
    size_t shownLength = 0;  // of the line on the terminal; 0: none
};

void StartProgress(Progress& progress, size_t total, bool terminal);
// Shows `done` of the total when it is time to (always when `final`).
void ShowProgress(Progress& progress, size_t done, bool final);
// Clears the redrawn line before other text is written.
void EndProgress(Progress& progress);
