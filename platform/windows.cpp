// The platform layer on Windows: the system's own code-page conversion, INI
// look-up and message box, and the fixed trace file on the first drive.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char traceFileName[] = "c:\\lui32.out";

// Text mode: each line feed is stored as CR LF.
FILE* OpenTraceFile(const char* path)
{
    return fopen(path, "a+t");
}

// Attributes of a path, or INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD AttributesOf(const char* path)
{
    return GetFileAttributesA(path);
}

bool IsDirectory(const char* path)
{
    DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FILE* OpenReadableFile(const char* path)
{
    if (IsDirectory(path))
        return nullptr;
    return fopen(path, "rb");
}

// A file on disk: not a device, a pipe or a directory, and, when links are
// refused, not a link either.
bool IsDiskFile(HANDLE handle, bool refuseLink)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info))
        return false;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    return !refuseLink || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Opens a path and keeps the handle only when it is a file on disk.
HANDLE OpenDiskFile(const char* path, DWORD access, DWORD disposition, bool refuseLink)
{
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (refuseLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    if (!IsDiskFile(handle, refuseLink)) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// The C library's descriptor of the handle; -1 on failure.
int DescriptorOf(HANDLE handle, int flags)
{
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

FILE* StreamOf(HANDLE handle, int flags, const char* mode)
{
    int fd = DescriptorOf(handle, flags);
    if (fd < 0)
        return nullptr;
    FILE* file = _fdopen(fd, mode);
    if (file == nullptr)
        _close(fd);
    return file;
}

// A file the document names: followed through links, read only from disk.
int OpenNamedFile(const char* path)
{
    return DescriptorOf(OpenDiskFile(path, GENERIC_READ, OPEN_EXISTING, false), _O_RDONLY | _O_BINARY);
}

bool IsDiskFilePath(const char* path)
{
    HANDLE handle = OpenDiskFile(path, GENERIC_READ, OPEN_EXISTING, false);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

void CopyCut(const char* text, char* result, size_t resultSize)
{
    if (resultSize == 0)
        return;
    size_t length = strnlen(text, resultSize - 1);
    memcpy(result, text, length);
    result[length] = '\0';
}

// The path with the current directory and drive put in front where it lacks
// them; the path itself when that cannot be done.
std::string FullPath(const char* path)
{
    DWORD needed = GetFullPathNameA(path, 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::vector<char> full(needed + 1);
    DWORD length = GetFullPathNameA(path, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return path;
    return std::string(full.data(), length);
}

// GetFinalPathNameByHandleA, which KERNEL32 has from Windows Vista on: the
// library is loaded by hosts on older systems too, so it is found at run
// time; nullptr where the system lacks it.
using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);

FinalPathFunction FinalPathByHandle()
{
    static const FinalPathFunction function = reinterpret_cast<FinalPathFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    return function;
}

// The path of an open file or folder as the system has it, links followed;
// empty when it cannot be told.
std::string FinalPathOf(HANDLE handle, FinalPathFunction finalPath)
{
    // FILE_NAME_NORMALIZED | VOLUME_NAME_DOS
    const DWORD dosName = 0;
    char small[MAX_PATH + 1];
    DWORD length = finalPath(handle, small, sizeof small, dosName);
    if (length == 0)
        return std::string();
    if (length < sizeof small)
        return std::string(small, length);
    std::vector<char> large(length + 1);
    length = finalPath(handle, large.data(), static_cast<DWORD>(large.size()), dosName);
    return length > 0 && length < large.size() ? std::string(large.data(), length) : std::string();
}

// Without the final path (before Vista, which has no links to files; a
// folder junction is not followed): the full path with its short 8.3
// components in their long form, or empty when nothing is there.
std::string LongFullPath(const std::string& path)
{
    std::string full = FullPath(path.c_str());
    DWORD needed = GetLongPathNameA(full.c_str(), nullptr, 0);
    if (needed == 0)
        return std::string();
    std::vector<char> longPath(needed + 1);
    DWORD length = GetLongPathNameA(full.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
    return length > 0 && length < longPath.size() ? std::string(longPath.data(), length) : std::string();
}

// The final path of whatever is at `path`, a file or a folder.
std::string FinalPathAt(const std::string& path)
{
    FinalPathFunction finalPath = FinalPathByHandle();
    if (finalPath == nullptr)
        return LongFullPath(path);
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::string();
    std::string result = FinalPathOf(handle, finalPath);
    CloseHandle(handle);
    return result;
}

// The final path of an open file that was opened at `path`.
std::string FinalPathOfFile(int file, const std::string& path)
{
    FinalPathFunction finalPath = FinalPathByHandle();
    if (finalPath == nullptr)
        return LongFullPath(path);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
    return handle != INVALID_HANDLE_VALUE ? FinalPathOf(handle, finalPath) : std::string();
}

bool FinalPathInside(const std::string& path, const std::string& root)
{
    if (path.empty() || root.empty())
        return false;
    size_t length = root.size();
    if (root.back() == '\\')
        --length;
    return path.size() > length + 1 && path[length] == '\\' &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), static_cast<int>(length), root.c_str(),
                          static_cast<int>(length)) == CSTR_EQUAL;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

unsigned char OemToAnsiByte(unsigned char oem)
{
    char in[2] = {static_cast<char>(oem), '\0'};
    char out[2] = {'\0', '\0'};
    OemToCharA(in, out);
    return static_cast<unsigned char>(out[0]);
}

void OemToAnsiText(const char* oem, char* ansi)
{
    // The conversion may run in place.
    OemToCharA(oem, ansi);
}

void ReadIniString(const char* section, const char* key, const char* fallback,
                   char* result, size_t resultSize, const char* iniPath)
{
    IniSection scratch;
    LookUpIniString(LoadIniSection(nullptr, section, iniPath, scratch), key, fallback, result, resultSize);
}

// The system's own look-up reads the file per key; only the full path is
// worked out once.
IniSection& LoadIniSection(KeptFiles*, const char* section, const char* iniPath, IniSection& loaded)
{
    // The system looks for an INI file named without a directory in the
    // Windows directory; the fonts INI file of a bare name lies in the current
    // directory, as every other file the document names.
    loaded = IniSection{section, iniPath[0] != '\0' ? FullPath(iniPath) : std::string(), {}, {}, {}, {}};
    // The system reads the file itself: only one on disk is handed to it.
    if (!loaded.path.empty() && !IsDiskFilePath(loaded.path.c_str()))
        loaded.path.clear();
    return loaded;
}

void LookUpIniString(const IniSection& loaded, const char* key, const char* fallback,
                     char* result, size_t resultSize)
{
    if (resultSize == 0)
        return;
    if (loaded.path.empty()) {
        CopyCut(fallback, result, resultSize);
        return;
    }
    GetPrivateProfileStringA(loaded.section.c_str(), key, fallback, result, static_cast<DWORD>(resultSize),
                             loaded.path.c_str());
}

std::string HostTracePath()
{
    return traceFileName;
}

void BeginTrace(TraceFile& trace, const char* path)
{
    EndTrace(trace);
    trace.running = true;
    trace.path = path;
}

void EndTrace(TraceFile& trace)
{
    if (trace.file != nullptr)
        fclose(trace.file);
    trace = TraceFile{};
}

bool TraceEnabled(const TraceFile& trace)
{
    if (trace.running)
        return !trace.path.empty() && !trace.openFailed;
    return true;
}

void AppendTraceText(TraceFile& trace, const char* text, size_t length)
{
    if (!trace.running) {
        FILE* file = OpenTraceFile(traceFileName);
        if (file == nullptr)
            return;
        fwrite(text, 1, length, file);
        fclose(file);
        return;
    }
    if (trace.path.empty() || trace.openFailed)
        return;
    if (trace.file == nullptr) {
        trace.file = OpenTraceFile(trace.path.c_str());
        trace.openFailed = trace.file == nullptr;
        if (trace.openFailed)
            return;
    }
    fwrite(text, 1, length, trace.file);
    fflush(trace.file);
}

namespace {

// A DOS name as wide characters, from the system's OEM code page.
std::wstring WideDosName(const char* dosName)
{
    int length = MultiByteToWideChar(CP_OEMCP, 0, dosName, -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, dosName, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// Wide characters in the ANSI code page; empty when it lacks one of them.
std::string AnsiText(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    BOOL lacking = FALSE;
    int size = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &lacking);
    if (length <= 0 || lacking)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, text.data(), length, nullptr, &lacking);
    return lacking ? std::string() : text;
}

}  // namespace

std::string DosNameInSystemForm(const char* dosName)
{
    return AnsiText(WideDosName(dosName));
}

// The system's own conversion.
std::string DosNameAsShown(const char* dosName)
{
    std::vector<char> name(strlen(dosName) + 1);
    OemToCharA(dosName, name.data());
    return name.data();
}

void ShowOpenFileNotice(const char* fileName)
{
    std::string text = "Datei ";
    text += DosNameAsShown(fileName);
    text += " kann nicht ge\xF6" "ffnet werden";
    MessageBoxA(GetFocus(), text.c_str(), "Lumora f\xFCr DOS Import", MB_OK | MB_ICONINFORMATION);
}

void WriteStandardOutput(const char* text)
{
    fputs(text, stdout);
    fflush(stdout);
}

FILE* OpenSourceFile(const char* path)
{
    return OpenReadableFile(path);
}

// The Windows file system matches names without regard to case and takes the
// backslash as separator: the name is the path.
std::string ResolveDosPath(DosLookups&, const char* name)
{
    if (name[0] == '\0' || AttributesOf(name) == INVALID_FILE_ATTRIBUTES)
        return std::string();
    return name;
}

int OpenDosFile(DosLookups& lookups, const char* name)
{
    std::string path = ResolveDosPath(lookups, name);
    if (path.empty())
        return -1;
    return OpenNamedFile(path.c_str());
}

bool DosFileExists(DosLookups& lookups, const char* name)
{
    std::string path = ResolveDosPath(lookups, name);
    return !path.empty() && !IsDirectory(path.c_str());
}

std::string DosNameIn(const std::string& folder, const char* name)
{
    bool absolute = name[0] == '\\' || name[0] == '/' || (name[0] != '\0' && name[1] == ':');
    if (folder.empty() || absolute)
        return name;
    char last = folder.back();
    return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

namespace {

// The conversion's root is found at the first look-up that needs it; its
// final path is kept as the root's canonical form.
std::string FinalRoot(DosLookups& lookups, const std::string& root)
{
    if (!lookups.running || root != lookups.root)
        return FinalPathAt(root);
    if (!lookups.found) {
        lookups.canonical = FinalPathAt(root);
        lookups.found = true;
    }
    return lookups.canonical;
}

}  // namespace

void BeginRootLookups(DosLookups& lookups, const std::string& root)
{
    EndRootLookups(lookups);
    lookups.running = !root.empty();
    lookups.root = root;
}

void EndRootLookups(DosLookups& lookups)
{
    KeptFiles* kept = lookups.kept;
    lookups = DosLookups();
    lookups.kept = kept;
}

// Windows keeps no look-up from one conversion to the next.
void BeginLookupNote(DosLookups&, LookupNote&)
{
}

void EndLookupNote(DosLookups&)
{
}

void NoteUnkeepable(DosLookups&)
{
}

const KeptLayout* KeptLayoutFor(DosLookups&, const std::string&, const std::string&, const char*)
{
    return nullptr;
}

void KeepLayout(DosLookups&, const std::string&, KeptLayout&&)
{
}

// Windows has no look-up that the system keeps inside a folder: the caller
// checks each name found.
bool OpenDosFileBeneath(DosLookups&, const std::string&, const std::string&, int* file)
{
    *file = -1;
    return false;
}

bool DosFileExistsBeneath(DosLookups&, const std::string&, const std::string&, bool* exists)
{
    *exists = false;
    return false;
}

bool PathLiesInside(DosLookups& lookups, const std::string& path, const std::string& root)
{
    return FinalPathInside(FinalPathAt(path), FinalRoot(lookups, root));
}

bool FileLiesInside(DosLookups& lookups, int file, const std::string& path, const std::string& root)
{
    return FinalPathInside(FinalPathOfFile(file, path), FinalRoot(lookups, root));
}

char PathListSeparator()
{
    return ';';
}

const char* PathVariable()
{
    return getenv("PATH");
}

FILE* CreateOutputFile(const char* path, bool* createdRegular)
{
    *createdRegular = false;
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return nullptr;
    // A device such as NUL or a named pipe is never removed again.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    *createdRegular = handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
    return file;
}

// Not through a link, and emptied only once it is known to be a file on disk.
FILE* CreateTemporaryFile(const char* path)
{
    HANDLE handle = OpenDiskFile(path, GENERIC_WRITE, OPEN_ALWAYS, true);
    if (handle != INVALID_HANDLE_VALUE &&
        (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(handle))) {
        CloseHandle(handle);
        return nullptr;
    }
    return StreamOf(handle, _O_WRONLY | _O_BINARY, "wb");
}

int CreateTemporaryDescriptor(const char* path)
{
    HANDLE handle = OpenDiskFile(path, GENERIC_WRITE, OPEN_ALWAYS, true);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(handle)) {
        CloseHandle(handle);
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

FILE* OpenTemporaryFile(const char* path)
{
    return StreamOf(OpenDiskFile(path, GENERIC_READ, OPEN_EXISTING, true), _O_RDONLY | _O_BINARY, "rb");
}

bool SetFileLength(FILE* file, long length)
{
    return fflush(file) == 0 && _chsize(_fileno(file), length) == 0;
}

bool SetDescriptorLength(int fd, long length)
{
    return _chsize(fd, length) == 0;
}

bool IsSameDescriptorFile(int a, int b)
{
    if (a < 0 || b < 0)
        return false;
    BY_HANDLE_FILE_INFORMATION first, second;
    HANDLE ha = reinterpret_cast<HANDLE>(_get_osfhandle(a));
    HANDLE hb = reinterpret_cast<HANDLE>(_get_osfhandle(b));
    if (!GetFileInformationByHandle(ha, &first) || !GetFileInformationByHandle(hb, &second))
        return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool IsSameLookedUpFile(DosLookups&, int opened, int other)
{
    return IsSameDescriptorFile(opened, other);
}

bool IsSameFile(FILE* a, FILE* b)
{
    return a != nullptr && b != nullptr && IsSameDescriptorFile(_fileno(a), _fileno(b));
}

long ReadDescriptor(int fd, void* bytes, size_t size)
{
    return _read(fd, bytes, static_cast<unsigned>(size < 0x40000000u ? size : 0x40000000u));
}

bool WriteDescriptor(int fd, const void* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        size_t want = size - done < 0x40000000u ? size - done : 0x40000000u;
        int piece = _write(fd, static_cast<const char*>(bytes) + done, static_cast<unsigned>(want));
        if (piece <= 0)
            return false;
        done += static_cast<size_t>(piece);
    }
    return true;
}

// The C library has no positioned write: a seek, then the plain write. The
// seek of the DLL's own imports takes a long offset.
bool WriteDescriptorAt(int fd, const void* bytes, size_t size, int64_t offset)
{
    if (offset < 0 || offset > 0x7FFFFFFF)
        return false;
    long at = static_cast<long>(offset);
    return _lseek(fd, at, SEEK_SET) == at && WriteDescriptor(fd, bytes, size);
}

bool RewindDescriptor(int fd)
{
    return _lseek(fd, 0, SEEK_SET) == 0;
}

bool CloseDescriptor(int fd)
{
    return _close(fd) == 0;
}

void RemoveFile(const char* path)
{
    remove(path);
}

bool OpenDosFileBeneathOrAbsent(DosLookups& lookups, const std::string& root, const std::string& relative, int* file, bool* absent)
{
    *absent = false;
    return OpenDosFileBeneath(lookups, root, relative, file);
}
