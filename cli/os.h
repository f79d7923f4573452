// The few calls of the tool that differ between POSIX and Windows.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

// The files of a conversion are plain descriptors: unlike the C library's
// streams, opening and closing one takes no lock that all workers share.

// Opens a file for binary reading without waiting on a FIFO or device. When
// it is there but no regular file, `what` says what it is ("a FIFO") and it
// is not opened; otherwise -1 means it cannot be opened (errno). `modified`,
// when given, gets the file's modification time in seconds since 1970.
int OpenRegularFile(const std::string& path, std::string& what, long long* modified = nullptr);

// Reads the first bytes of a file opened by OpenRegularFile, which still
// starts at the beginning afterwards; the count read, or -1 (errno) when the
// file cannot be read (a folder).
long ReadHead(int file, unsigned char* bytes, size_t size);

// Reads up to `size` bytes from where a file opened by OpenRegularFile
// stands, with one read of the system: fewer only at the file's end. The
// count read, or -1 (errno).
long ReadBlock(int file, unsigned char* bytes, size_t size);

// Gives the calling thread a descriptor table of its own, a copy of the
// process's as it stands: its opens and closes then take no lock that the
// other threads share, and its reads and writes count no references. A
// descriptor it opens afterwards is for it alone; one it had from the copy
// stays open for it until it ends. Windows keeps one table.
void UsePrivateDescriptorTable();

// Closes a descriptor of the functions here.
void CloseFile(int file);

// Removes whatever has that name, a link as a link, and creates an empty file
// there, never through a link; returns it open for binary writing, or -1
// (with errno) on failure.
int CreateFreshFile(const std::string& path);

// How a file created without a name is given one: through its descriptor
// (which needs the right to reach any file by its descriptor), through its
// entry in /proc, or not at all (Windows, a system without /proc);
// `unknown` until one has worked or failed.
enum class LinkWay { unknown, descriptor, procEntry, none };

// Creates a file without a name in `folder` (empty: the current directory),
// open for reading and writing, with the mode a new file gets; it vanishes
// when closed unless NameUnnamedFile gives it a name. -1 with errno on
// failure.
int CreateUnnamedFile(const std::string& folder);

// True when the failure `error` of CreateUnnamedFile says that the folder's
// file system or the system makes no such file at all.
bool UnnamedFilesRefused(int error);

// Gives a file of CreateUnnamedFile the name `path`; never replaces what has
// that name already (false with EEXIST). `way` is the way known to work; from
// `unknown` each is tried and `way` becomes the one that worked. False with
// errno on failure.
bool NameUnnamedFile(int file, const std::string& path, LinkWay& way);

// Copies what `from` holds, from its start, to where `to` stands; false with
// errno on failure.
bool CopyFileContent(int from, int to);

// A worker's temporary header and footer file, created fresh and kept open
// for all its conversions; -1 where the system removes no open file (the
// conversions then open it themselves).
int CreateKeptFile(const std::string& path);

// Writes a text of the tool to standard output or standard error. The tool's
// texts are UTF-8; on Windows the names it has from the system are in the
// ANSI code page, and a text that is no UTF-8 is taken as such. A console
// gets the text as its characters, whatever its code page; a file or a pipe
// gets UTF-8.
void WriteOutput(FILE* stream, const std::string& text);

// True when standard error is a terminal (progress is redrawn in place).
bool StandardErrorIsTerminal();

// The system's folder for temporary files (TMPDIR, else /tmp); empty when
// there is none.
std::string SystemTemporaryFolder();

// The id of this process, and whether no process of an id runs any more.
unsigned long ThisProcessId();
bool ProcessHasEnded(unsigned long id);

// Standard output as a descriptor of its own for binary writing, which the
// caller closes; -1 (with errno) on failure.
int OpenStandardOutputCopy();

// Replaces `to` by `from` in one step; false (with errno) on failure.
bool MoveIntoPlace(const std::string& from, const std::string& to);

// Removes a file or an empty folder; failures are ignored.
void RemoveFileNow(const char* path);
void RemoveFolderNow(const char* path);

// Takes the interruptions (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break and a
// closed console on Windows) on a thread of its own, which calls
// `onInterrupt` with the signal's number for each, as ordinary code that may
// take locks. Called before any other thread starts, so that no other thread
// ever takes them. A closed console leaves no time: `onInterrupt` is called
// twice at once.
void WatchInterrupts(void (*onInterrupt)(int number));

// Memory that a conversion frees stays with the process for the next one:
// handing it back to the system after every document costs a call and, with
// several workers, a flush of every core's address cache.
void KeepFreedMemory();

// Ends the process as the signal `number` ends it when nothing takes it (on
// Windows with the status 128 + number); called on the thread of
// WatchInterrupts.
[[noreturn]] void EndBySignal(int number);

// The local time of a moment (seconds since 1970, UTC) as the system's
// clock shows it; false when the system cannot tell.
bool LocalTimeOf(long long seconds, struct tm& local);

// The tool keeps every file name in the one form that the system's narrow
// calls, its command line and the converter take: the bytes as they are on
// POSIX, the ANSI code page on Windows. A std::filesystem path is made from
// such a name, and a name from a path, only through these two; on Windows the
// library's own narrow strings are UTF-8.
std::filesystem::path PathOf(const std::string& name);
// `name`, a plain file name, placed in `folder` as PathOf(folder) / name
// places it, without taking the folder apart.
std::string NameInFolder(const std::string& folder, const std::string& name);
// The UTF-8 form of a plain file name placed in a folder whose name is in
// UTF-8, absolute and lexically normal, as (folder / name).lexically_normal()
// has it; empty where it is not had so quickly (Windows).
std::string Utf8NameInFolder(const std::string& folder, const std::string& name);
// Empty when the tool's form cannot hold the name (on Windows a character
// that the ANSI code page lacks): a stand-in character could name another
// file. The path's own string() shows it in a message whatever it holds.
std::string NameOf(const std::filesystem::path& path);

// An argument of the command line that the tool's form of names cannot hold
// (on Windows the system has put a look-alike or '?' in its place, which
// could name another file), in UTF-8; empty when there is none.
std::string ArgumentOutsideNames(int argc, char** argv);
