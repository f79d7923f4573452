// The few calls of the tool that differ between POSIX and Windows.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

// Opens a file for binary reading without waiting on a FIFO or device. When
// it is there but no regular file, `what` says what it is ("a FIFO") and it
// is not opened; otherwise nullptr means it cannot be opened (errno).
FILE* OpenRegularFile(const std::string& path, std::string& what);

// Reads the first bytes of a file opened by OpenRegularFile without touching
// the stream, which still starts at the beginning; the count read, or -1
// (errno) when the file cannot be read (a folder).
long ReadHead(FILE* file, unsigned char* bytes, size_t size);

// Removes whatever has that name, a link as a link, and creates an empty file
// there, never through a link; returns it open for binary writing, or nullptr
// (with errno) on failure.
FILE* CreateFreshFile(const std::string& path);

// True when standard error is a terminal (progress is redrawn in place).
bool StandardErrorIsTerminal();

// Creates a new folder of the tool's own below the system's temporary folder;
// empty on failure.
std::string MakePrivateFolder();

// Replaces `to` by `from` in one step; false (with errno) on failure.
bool MoveIntoPlace(const std::string& from, const std::string& to);

// Removes a file or an empty folder; safe inside an interrupt handler.
void RemoveFileNow(const char* path);
void RemoveFolderNow(const char* path);

// Calls `cleanup` when the user interrupts or the process is told to end,
// then ends the process as that interruption would.
void OnInterrupt(void (*cleanup)());

// The local time of a moment (seconds since 1970, UTC) as the system's
// clock shows it; false when the system cannot tell.
bool LocalTimeOf(long long seconds, struct tm& local);
