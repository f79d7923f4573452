// The one place that knows the operating system. posix.cpp and windows.cpp
// each implement everything declared here.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The DOS (OEM) byte as the Windows ANSI code page has it.
unsigned char OemToAnsiByte(unsigned char oem);
// Converts a zero-terminated text from the OEM to the ANSI code page; `ansi`
// has room for the text and its terminator (it may be `oem` itself).
void OemToAnsiText(const char* oem, char* ansi);

// Looks `key` up in `section` of the INI file at `iniPath`; copies the value,
// or `fallback` when the file, section or key is missing, into `result`
// (at most resultSize - 1 bytes and a terminator).
void ReadIniString(const char* section, const char* key, const char* fallback,
                   char* result, size_t resultSize, const char* iniPath);

// One section of an INI file, read once for the many look-ups of one
// conversion: the file cannot change meanwhile.
struct IniSection {
    std::string section;
    std::string path;  // as the system's own look-up needs it (Windows)
    std::vector<std::pair<std::string, std::string>> values;  // read here (POSIX): key in upper case, value; in the file's order
    std::vector<int> firstOfCode;  // (POSIX) for each two-letter key AA..ZZ the index of its first value, or -1
};
// Reads `section` of the INI file at `iniPath` into `loaded`.
void LoadIniSection(const char* section, const char* iniPath, IniSection& loaded);
// ReadIniString's look-up of `key` in a section read before.
void LookUpIniString(const IniSection& loaded, const char* key, const char* fallback,
                     char* result, size_t resultSize);

// The trace file of a host's conversion; empty when tracing is turned off.
// A trace file is written only when it is a regular file of the user's own,
// never through a link; otherwise its lines are dropped.
std::string HostTracePath();
// Starts the trace of one conversion on this thread: until EndTrace, each
// trace text is appended to the file at `path` (nothing when it is empty),
// which stays open meanwhile.
void BeginTrace(const char* path);
// Closes the trace file of the conversion.
void EndTrace();
// Appends a trace text to the trace file with one write, so that it is there
// as soon as it is traced. Outside a conversion's trace, the host's trace
// file is opened and closed for each text. Failures are silent.
void AppendTraceText(const char* text, size_t length);
// False when tracing is turned off, so that callers can skip formatting.
bool TraceEnabled();

// A DOS name, in the DOS code page, in the form the system's own file names
// take: UTF-8 on POSIX, the ANSI code page on Windows; empty when the system
// cannot name it so (a character that the ANSI code page lacks).
std::string DosNameInSystemForm(const char* dosName);
// A DOS name as the user's system shows it: in UTF-8 on POSIX, in the ANSI
// code page on Windows, there with a look-alike for a character that the code
// page lacks.
std::string DosNameAsShown(const char* dosName);

// The modal notice "Datei NAME kann nicht geöffnet werden" with the caption
// "Lumora für DOS Import"; NAME, a DOS name, is shown as DosNameAsShown gives
// it. Returns when the user has dismissed it.
void ShowOpenFileNotice(const char* fileName);

// Writes a text to the process's standard output.
void WriteStandardOutput(const char* text);

// Opens a path exactly as given for binary reading; nullptr when it cannot be
// opened or names a directory.
FILE* OpenSourceFile(const char* path);

// Finds a file named as DOS names it: backslashes count as directory
// separators, and the exact name is tried first. Otherwise each component,
// folders included, is taken as written when it exists so, else as the entry
// of its directory equal to it without regard to the case of the DOS code
// page's letters, in the same bytes or (POSIX) in UTF-8 (the first in sorted
// order when several are). Returns the path to open, or an empty string when
// nothing fits.
std::string ResolveDosPath(const char* name);
// Opens a file named as DOS names it for binary reading; nullptr when it does
// not exist, cannot be read or is no regular file (a FIFO, a device, a
// directory). A link to a regular file is followed.
FILE* OpenDosFile(const char* name);
// True when ResolveDosPath finds a file (not a directory) of that name.
bool DosFileExists(const char* name);
// A name as DOS names it, placed in `folder` unless the name is absolute; an
// empty folder is the current directory.
std::string DosNameIn(const std::string& folder, const char* name);

// True when `path`, with every link followed, names something inside the
// folder `root` (below it, not the folder itself).
bool PathLiesInside(const std::string& path, const std::string& root);
// True when the open file is the one at `path` and that lies inside `root`,
// links followed.
bool FileLiesInside(FILE* file, const std::string& path, const std::string& root);

// The look-ups below the root of one conversion on this thread, until
// EndRootLookups: the root folder is opened and found once. Outside them (and
// for another root) each look-up finds the root itself.
void BeginRootLookups(const std::string& root);
void EndRootLookups();

// Opens `relative`, DOS name components joined by '/', below the folder
// `root` for binary reading, in a way in which the system itself keeps every
// step of the look-up, links followed, inside the root. True when that decides
// it: `file` is the file, or nullptr when there is none there or it is no
// regular file. False when it cannot be decided so (a link to an absolute
// name, a system without such a look-up): the caller looks the name up
// itself, with PathLiesInside and FileLiesInside.
bool OpenDosFileBeneath(const std::string& root, const std::string& relative, FILE** file);
// The same for DosFileExists: `exists` tells whether a file, not a
// directory, is there.
bool DosFileExistsBeneath(const std::string& root, const std::string& relative, bool* exists);

// The separator of the PATH environment variable's entries.
char PathListSeparator();
// The value of PATH, or nullptr when it is not set.
const char* PathVariable();

// Creates (or empties) a file for binary writing; nullptr on failure.
// `createdRegular` tells whether the file opened is a regular file, which a
// failed conversion may remove again.
FILE* CreateOutputFile(const char* path, bool* createdRegular);
// Creates (or empties) the temporary file of a capture for binary writing;
// nullptr when the name is a link or anything but a regular file, which is
// then left as it is.
FILE* CreateTemporaryFile(const char* path);
// CreateTemporaryFile as a plain descriptor; -1 on failure.
int CreateTemporaryDescriptor(const char* path);
// Opens the temporary file again for binary reading, with the same checks.
FILE* OpenTemporaryFile(const char* path);
// Writes what the stream holds and cuts or extends the file to `length`
// bytes; false on failure.
bool SetFileLength(FILE* file, long length);
// The same for a descriptor, which has nothing buffered.
bool SetDescriptorLength(int fd, long length);
// True when two open files are one and the same file.
bool IsSameFile(FILE* a, FILE* b);
// The same for two open descriptors.
bool IsSameDescriptorFile(int a, int b);

// Plain descriptors for the command line's conversions: no lock of the C
// library's streams is taken on the way. Reads up to `size` bytes with one
// read of the system: from a regular file, fewer only at its end. The count
// read, or -1 on an error.
long ReadDescriptor(int fd, void* bytes, size_t size);
// Writes all of it; false on an error.
bool WriteDescriptor(int fd, const void* bytes, size_t size);
// Back to the file's start; false on an error.
bool RewindDescriptor(int fd);
// Closes the descriptor; false when the close reports an error.
bool CloseDescriptor(int fd);
// Removes a file; failures are ignored.
void RemoveFile(const char* path);

// OpenDosFileBeneath that also tells, in `absent`, when it has decided that
// nothing of that name is there at all (not even a file that is no regular
// file, or a folder).
bool OpenDosFileBeneathOrAbsent(const std::string& root, const std::string& relative, FILE** file, bool* absent);
