// Interruptions of a run, and the files being written when one comes: an RTF
// file is renamed into place only while the run is not interrupted, and what
// is left under temporary names is removed before the process ends.
#pragma once

#include <cstdio>
#include <string>

#include "cli/os.h"

// Starts taking SIGINT, SIGTERM and SIGHUP on a thread of the tool's own;
// call before any other thread starts. The first interruption stops the run:
// no RTF file is renamed into place after it, the workers start no further
// document, and each removes its own files. A second one removes every
// guarded file at once and ends the process with 128 + the signal number.
// Until ListingFinished, while the files are still being listed, the first
// one does that, and ends the process as the signal itself would: a list
// read from a terminal is not waited for.
void WatchForInterrupts();
// The files of the run are all listed: an interruption stops it cleanly.
void ListingFinished();

// 0 while the run goes on; after an interruption, the number of its signal.
int InterruptingSignal();

// Room for `slots` workers, each with a few files; call before any worker starts.
void PrepareCleanup(unsigned slots);
// The private folder of a worker with the file it keeps there, both removed
// by a second interruption (the folder when nothing else is left in it); an
// empty name: none.
void GuardFolder(unsigned slot, const std::string& folder, const std::string& keptFile);
// The files of one worker's conversion, removed by a second interruption.
void GuardFiles(unsigned slot, const std::string& temporaryOutput, const std::string& captureFile,
                const std::string& traceFile);
// CreateFreshFile of a temporary file guarded already, never after a second
// interruption has removed the guarded files.
int CreateGuardedFile(unsigned slot, const std::string& path);
// The conversion of `slot` is over; nothing of it needs removing.
void ReleaseFiles(unsigned slot);

// `taken`: the RTF file's name was taken (CommitUnnamedIntoPlace); `refused`:
// what took it is not to be replaced.
enum class Commit { done, failed, interrupted, taken, refused };
// Renames a finished RTF file from its temporary name into place, unless the
// run has been interrupted; `failed` leaves errno.
Commit CommitIntoPlace(unsigned slot, const std::string& temporary, const std::string& target);
// Gives a finished RTF file written without a name (CreateUnnamedFile) its
// name, unless the run has been interrupted; an interrupted one never gets a
// name, and vanishes when closed. `taken` where something has that name: it
// is left as it is. Where no way of naming the file works (`way` then none),
// a copy of it is renamed into place from `temporary`. `failed` leaves errno.
Commit CommitUnnamedIntoPlace(unsigned slot, int file, const std::string& temporary, const std::string& target,
                              LinkWay& way);
// Replaces what has taken the name of an unnamed RTF file by it, unless the
// run has been interrupted: the file is named `temporary` and renamed into
// place, as CommitIntoPlace does.
Commit ReplaceByUnnamed(unsigned slot, int file, const std::string& temporary, const std::string& target,
                        LinkWay& way);
