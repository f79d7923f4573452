// The one place that knows the operating system. posix.cpp and windows.cpp
// each implement everything declared here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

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

// Where a text lies in a longer one.
struct TextPlace {
    uint32_t at = 0;
    uint32_t length = 0;
};

// One section of an INI file, read once for the many look-ups of one
// conversion: the file cannot change meanwhile.
struct IniSection {
    std::string section;
    std::string path;  // as the system's own look-up needs it (Windows)
    std::vector<std::pair<std::string, std::string>> values;  // read here (POSIX): key in upper case, value; in the file's order
    std::vector<int> firstOfCode;  // (POSIX) for each two-letter key AA..ZZ the index of its first value, or -1
    // The font table's entries as written from these values, one after the
    // other, and where each lies by its form and code (length 0: not written
    // yet); they go with the values, so that a section read again is written
    // again.
    std::string fontEntries;
    std::vector<TextPlace> fontEntryPlaces;
};
#if !defined(_WIN32)
// What tells a file's version apart: a file rewritten in place changes its
// modification or change time, one put in its place its number.
struct FileVersion {
    dev_t device = 0;
    ino_t number = 0;
    off_t size = 0;
    struct timespec modified = {};
    struct timespec changed = {};
};

// A section read from a fonts file, kept while the file stays as it is.
struct KeptSection {
    FileVersion version;
    IniSection loaded;
};

// A folder's entries, as they are and by their readings without regard to
// case (each reading in upper case, in UTF-8), both sorted: the first entry
// of a reading is the first of its entries in sorted order. Sorted vectors,
// since a folder of PATH may hold thousands of entries, all read at once.
struct FolderListing {
    FileVersion version;
    std::vector<std::pair<std::string, std::string>> byReading;  // reading, entry
    std::vector<std::string> names;
    uint64_t lastUsed = 0;  // when a look-up last took it (KeptFiles::listingUses)
};

// One look that decided a look-up: the folder (its listing) or file at
// `path` must still show `version`. A file found below the conversion's root
// (`beneath` > 0, the length of the root and its '/' in `path`) is looked at
// below the root again, as the system keeps the look-up inside it.
struct KeptCheck {
    std::string path;
    FileVersion version;
    size_t beneath = 0;
};
#endif

// What decided the look-ups of one file a document names, noted while they
// run: every folder whose listing was read and every file found. `keepable`
// turns false where anything else decided (a file that is no regular file,
// a folder that could not be listed, the slower look-up below a root where
// the system's own cannot decide) or something was written too recently for
// its times to show the next change.
struct LookupNote {
#if !defined(_WIN32)
    bool keepable = true;
    std::vector<KeptCheck> checks;
#endif
};

// A layout file's look-up and bytes, kept for the next document that names
// it from the same folder while every look that decided it finds the same.
struct KeptLayout {
    bool pathSet = false;
    std::string pathVariable;  // PATH, as the look-up went along it
    LookupNote decided;
    bool absent = false;       // there nowhere; otherwise found at `path`
    std::string path;
    bool alongPath = false;
    std::string bytes;         // the file's bytes, as far as a layout reads them
};

// What one owner of conversions (the host's calls on one thread, one worker
// of the command line) keeps from one conversion to the next: the fonts
// files' sections and the folders' listings read, each read again when its
// file or folder has changed. Windows has its own look-ups and keeps nothing.
struct KeptFiles {
#if !defined(_WIN32)
    std::map<std::string, KeptSection> sections;  // by path and section
    std::string sectionKey;  // the room in which a look-up of `sections` makes its key
    // By the folder's device and number, whatever path led there: the
    // version proves the entries, and two paths to one folder (a link in
    // PATH) share its listing.
    std::map<std::pair<dev_t, ino_t>, FolderListing> listings;
    uint64_t listingUses = 0;
    // The folder that each path led to when its listing was last taken: a
    // hint only, the folder is looked at again before the listing is used.
    std::map<std::string, std::pair<dev_t, ino_t>> listingPlaces;
    std::map<std::string, KeptLayout> layouts;  // by root, folder and name as the document gives it
    // While a kept look-up runs: where it notes what decided it.
    LookupNote* note = nullptr;
    // The root folder that names are opened below, kept open while its path
    // still leads to the same folder (device and number as it was opened).
    std::string rootPath;
    int rootFolder = -1;
    dev_t rootDevice = 0;
    ino_t rootNumber = 0;
    KeptFiles() = default;
    KeptFiles(const KeptFiles&) = delete;
    KeptFiles& operator=(const KeptFiles&) = delete;
    ~KeptFiles();
#endif
};

// Reads `section` of the INI file at `iniPath`. Where `kept` holds it and the
// file has not changed, returns the kept section itself, which stays valid
// until the next load with the same `kept`; otherwise reads it into `scratch`
// (nullptr `kept`: nothing is kept) or into `kept`, and returns that. The
// caller may keep what it derives from the values in the section's own
// fields for them (fontEntries).
IniSection& LoadIniSection(KeptFiles* kept, const char* section, const char* iniPath, IniSection& scratch);
// ReadIniString's look-up of `key` in a section read before.
void LookUpIniString(const IniSection& loaded, const char* key, const char* fallback,
                     char* result, size_t resultSize);

// The trace file of a host's conversion; empty when tracing is turned off.
// A trace file is written only when it is a regular file of the user's own,
// never through a link; otherwise its lines are dropped.
std::string HostTracePath();

// The trace file of one conversion, from BeginTrace to EndTrace. The file is
// opened with the first text, so that a conversion that traces nothing
// leaves no file.
struct TraceFile {
    bool running = false;
    std::string path;  // empty: nothing is traced
    bool openFailed = false;
#if defined(_WIN32)
    FILE* file = nullptr;  // nullptr until opened
#else
    int fd = -1;  // -1 until opened
#endif
};
// Starts the trace of one conversion: until EndTrace, each trace text is
// appended to the file at `path` (nothing when it is empty), which stays open
// meanwhile.
void BeginTrace(TraceFile& trace, const char* path);
// Closes the trace file of the conversion.
void EndTrace(TraceFile& trace);
// Appends a trace text to the trace file with one write, so that it is there
// as soon as it is traced. Outside a conversion's trace (a record that has
// not begun), the host's trace file is opened and closed for each text.
// Failures are silent.
void AppendTraceText(TraceFile& trace, const char* text, size_t length);
// False when tracing is turned off, so that callers can skip formatting.
bool TraceEnabled(const TraceFile& trace);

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

// The look-ups of DOS names of one conversion. Between BeginRootLookups and
// EndRootLookups the conversion's root folder is opened and found once;
// outside them (and for another root) each look-up finds the root itself.
// The folders listed for names not found in their case are kept in `kept`
// (nullptr: nothing is kept).
struct DosLookups {
    KeptFiles* kept = nullptr;
    bool running = false;
    std::string root;
    int fd = -1;  // (POSIX) the root folder; -1 when it could not be opened
    bool opened = false;
    std::string canonical;  // the root with every link followed
    bool found = false;
    // (POSIX) the file that the look-ups opened last, and its device and
    // number as its open found them; -1: none.
    int identified = -1;
    unsigned long long identifiedDevice = 0, identifiedNumber = 0;
};
void BeginRootLookups(DosLookups& lookups, const std::string& root);
void EndRootLookups(DosLookups& lookups);

// Finds a file named as DOS names it: backslashes count as directory
// separators, and the exact name is tried first. Otherwise each component,
// folders included, is taken as written when it exists so, else as the entry
// of its directory equal to it without regard to the case of the DOS code
// page's letters, in the same bytes or (POSIX) in UTF-8 (the first in sorted
// order when several are). Returns the path to open, or an empty string when
// nothing fits.
std::string ResolveDosPath(DosLookups& lookups, const char* name);
// Opens a file named as DOS names it for binary reading, as a plain
// descriptor (closed with CloseDescriptor); -1 when it does not exist, cannot
// be read or is no regular file (a FIFO, a device, a directory). A link to a
// regular file is followed.
int OpenDosFile(DosLookups& lookups, const char* name);
// True when ResolveDosPath finds a file (not a directory) of that name.
bool DosFileExists(DosLookups& lookups, const char* name);
// A name as DOS names it, placed in `folder` unless the name is absolute; an
// empty folder is the current directory.
std::string DosNameIn(const std::string& folder, const char* name);

// True when `path`, with every link followed, names something inside the
// folder `root` (below it, not the folder itself).
bool PathLiesInside(DosLookups& lookups, const std::string& path, const std::string& root);
// True when the open file is the one at `path` and that lies inside `root`,
// links followed.
bool FileLiesInside(DosLookups& lookups, int file, const std::string& path, const std::string& root);

// Opens `relative`, DOS name components joined by '/', below the folder
// `root` for binary reading, in a way in which the system itself keeps every
// step of the look-up, links followed, inside the root. True when that decides
// it: `file` is the file's descriptor, or -1 when there is none there or it is no
// regular file. False when it cannot be decided so (a link to an absolute
// name, a system without such a look-up): the caller looks the name up
// itself, with PathLiesInside and FileLiesInside.
bool OpenDosFileBeneath(DosLookups& lookups, const std::string& root, const std::string& relative, int* file);
// The same for DosFileExists: `exists` tells whether a file, not a
// directory, is there.
bool DosFileExistsBeneath(DosLookups& lookups, const std::string& root, const std::string& relative, bool* exists);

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
// IsSameDescriptorFile of a file that a look-up of `lookups` has just opened
// (OpenDosFile, OpenDosFileBeneath) and another: what its open found of it
// is not asked for again.
bool IsSameLookedUpFile(DosLookups& lookups, int opened, int other);

// Plain descriptors for the command line's conversions: no lock of the C
// library's streams is taken on the way. Reads up to `size` bytes with one
// read of the system: from a regular file, fewer only at its end. The count
// read, or -1 on an error.
long ReadDescriptor(int fd, void* bytes, size_t size);
// Writes all of it; false on an error.
bool WriteDescriptor(int fd, const void* bytes, size_t size);
// Writes all of it at `offset` in the file, whatever the descriptor's own
// offset; false on an error.
bool WriteDescriptorAt(int fd, const void* bytes, size_t size, int64_t offset);
// Back to the file's start; false on an error.
bool RewindDescriptor(int fd);
// Closes the descriptor; false when the close reports an error.
bool CloseDescriptor(int fd);
// Removes a file; failures are ignored.
void RemoveFile(const char* path);

// Notes what decides the look-ups made through `lookups` into `note` until
// EndLookupNote; nothing is noted without a `kept`.
void BeginLookupNote(DosLookups& lookups, LookupNote& note);
void EndLookupNote(DosLookups& lookups);
// Marks the look-up noted as decided by something that a kept result cannot
// check again.
void NoteUnkeepable(DosLookups& lookups);
// The layout kept under `key` for the same PATH, when every look that
// decided it still finds the same (a file found below `root` found there
// again); nullptr otherwise (and always on Windows).
const KeptLayout* KeptLayoutFor(DosLookups& lookups, const std::string& key, const std::string& root,
                                const char* pathVariable);
// Keeps `layout` under `key` when what decided it can be checked again.
void KeepLayout(DosLookups& lookups, const std::string& key, KeptLayout&& layout);

// OpenDosFileBeneath that also tells, in `absent`, when it has decided that
// nothing of that name is there at all (not even a file that is no regular
// file, or a folder).
bool OpenDosFileBeneathOrAbsent(DosLookups& lookups, const std::string& root, const std::string& relative, int* file, bool* absent);
