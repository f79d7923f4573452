// The files being written when the user interrupts: removed before the
// process ends, so that no half-written file is left behind.
#pragma once

#include <string>

// Room for `slots` workers, each with a few files; call before any worker starts.
void PrepareCleanup(unsigned slots);
// The files of one worker's conversion, removed in this order when interrupted
// (the last may be a folder).
void GuardFiles(unsigned slot, const std::string& temporaryOutput, const std::string& captureFile,
                const std::string& traceFile, const std::string& folder);
// The conversion of `slot` is over; nothing of it needs removing.
void ReleaseFiles(unsigned slot);
