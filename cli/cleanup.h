// The files being written when the user interrupts: removed before the
// process ends, so that no half-written file is left behind.
#pragma once

#include <string>

// Room for `slots` workers, each with a few files; call before any worker starts.
void PrepareCleanup(unsigned slots);
// The private folder of a worker with the file it keeps there, both removed
// when interrupted (the folder when nothing else is left in it); an empty
// name: none.
void GuardFolder(unsigned slot, const std::string& folder, const std::string& keptFile);
// The files of one worker's conversion, removed when interrupted.
void GuardFiles(unsigned slot, const std::string& temporaryOutput, const std::string& captureFile,
                const std::string& traceFile);
// The conversion of `slot` is over; nothing of it needs removing.
void ReleaseFiles(unsigned slot);
