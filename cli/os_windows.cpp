// The tool's calls on Windows.
#include "cli/os.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

// Declared only for Vista and later; a code page of UTF-8 is newer still.
#ifndef WC_ERR_INVALID_CHARS
#define WC_ERR_INVALID_CHARS 0x00000080
#endif

// The C runtime's parse of the wide command line, by the rules of the
// narrow one.
struct WideStartupInfo {
    int newMode;
};
extern "C" __declspec(dllimport) int __cdecl __wgetmainargs(int* count, wchar_t*** arguments,
                                                            wchar_t*** environment, int expand,
                                                            WideStartupInfo* startup);

namespace {

// Set before the handler is registered, so the handler's thread does not meet the initial nullptr.
void (*interruptCallback)(int) = nullptr;

// Runs on a thread of its own. After a closed console, a logoff or a shutdown
// the system ends the process when this returns: it ends the run at once.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    // TRUE keeps the system's default handler from ending the process, so the run can stop in its
    // own way after the callback.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        interruptCallback(event == CTRL_C_EVENT ? SIGINT : SIGBREAK);
        return TRUE;
    }
    // Two calls stand for a repeated interrupt: there is no time to wait for a second event, since
    // the process is gone once this handler returns.
    interruptCallback(SIGTERM);
    interruptCallback(SIGTERM);
    return TRUE;
}

// A text as wide characters: from UTF-8, or from the ANSI code page when it
// is no UTF-8.
std::wstring WideText(const std::string& text)
{
    // MultiByteToWideChar fails on a length of zero, so an empty text is answered before the call.
    if (text.empty())
        return std::wstring();
    int size = static_cast<int>(text.size());
    UINT codePage = CP_UTF8;
    // With this flag bad UTF-8 makes the call return 0 instead of putting in replacement
    // characters, and that 0 selects the ANSI code page. A lone byte E4 is no UTF-8, so under code
    // page 1252 it is read as U+00E4. ANSI text that happens to be valid UTF-8 is taken as UTF-8.
    DWORD flags = MB_ERR_INVALID_CHARS;
    int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (length <= 0) {
        codePage = CP_ACP;
        flags = 0;
        length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    }
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
    return wide;
}

// Measures first, then converts into a buffer of exactly that length. The size passed leaves out
// the terminator, so none is counted in the result.
std::string Utf8Text(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    int size = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

// The console behind a stream, or nullptr when the stream goes elsewhere.
HANDLE ConsoleOf(FILE* stream)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console handle, so a file, a pipe or the NUL device gives
    // nullptr.
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

// Everything passes through wide characters: a console shows them whatever its code page is, and
// any other stream gets UTF-8, even where the text came in as ANSI. The byte E4 from code page
// 1252 reaches a file as C3 A4.
void WriteOutput(FILE* stream, const std::string& text)
{
    std::wstring wide = WideText(text);
    HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        std::string utf8 = Utf8Text(wide);
        fwrite(utf8.data(), 1, utf8.size(), stream);
        return;
    }
    // What the stream holds goes first, so that the order stays as written.
    fflush(stream);
    const wchar_t* at = wide.data();
    size_t left = wide.size();
    while (left > 0) {
        // Long texts go out in pieces: 20000 units as 8192, 8192 and 3616. The position moves by
        // what was written, which may be less than the piece.
        DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
        DWORD written = 0;
        // Success with nothing written would loop forever, so it ends the output just as an error
        // does.
        if (!WriteConsoleW(console, at, chunk, &written, nullptr) || written == 0)
            break;
        at += written;
        left -= written;
    }
}

int OpenRegularFile(const std::string& path, std::string& what, long long* modified)
{
    what.clear();
    // Asked first because CreateFileA, opened this way, refuses a folder with an access error,
    // which would be reported as EACCES instead of EISDIR.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return -1;
    }
    // Sharing for writing lets a file be read while another program has it open for writing.
    // Deletion is not shared, so the file cannot be removed or renamed while this handle is open.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return -1;
    }
    DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        CloseHandle(handle);
        // For something that is not a disk file the caller learns the kind from `what`; errno is
        // not set on this path.
        what = type == FILE_TYPE_PIPE ? "a pipe" : type == FILE_TYPE_CHAR ? "a device" : "not a regular file";
        return -1;
    }
    // On success the descriptor owns the handle, and CloseFile releases both; on failure the
    // handle is still ours to close. Binary mode keeps CR LF pairs and the byte 1A as they are in
    // the file.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return -1;
    }
    struct _stati64 info;
    // When the time cannot be read the file still opens, and *modified keeps the caller's value.
    if (modified != nullptr && _fstati64(fd, &info) == 0)
        *modified = static_cast<long long>(info.st_mtime);
    return fd;
}

long ReadHead(int file, unsigned char* bytes, size_t size)
{
    int got = _read(file, bytes, static_cast<unsigned>(size));
    // _read moves the file position, so it is set back to the start for the ReadBlock calls that
    // follow. If that fails the head is no use either, since the next read would miss those bytes.
    if (got < 0 || _lseek(file, 0, SEEK_SET) != 0)
        return -1;
    return got;
}

long ReadBlock(int file, unsigned char* bytes, size_t size)
{
    return _read(file, bytes, static_cast<unsigned>(size));
}

void UsePrivateDescriptorTable()
{
}

void CloseFile(int file)
{
    _close(file);
}

// Every RTF file is written under its temporary name and moved into place.
int CreateUnnamedFile(const std::string&)
{
    errno = ENOSYS;
    return -1;
}

bool UnnamedFilesRefused(int)
{
    return true;
}

bool NameUnnamedFile(int, const std::string&, LinkWay& way)
{
    // Records that no way exists, besides failing this one call.
    way = LinkWay::none;
    errno = ENOSYS;
    return false;
}

bool CopyFileContent(int, int)
{
    errno = ENOSYS;
    return false;
}

int CreateFreshFile(const std::string& path)
{
    // Deleting a link removes the link and leaves its target. Nothing at the name is the usual
    // case and goes on; a missing folder gives ENOENT, and anything that cannot be deleted gives
    // EACCES.
    if (!DeleteFileA(path.c_str())) {
        DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) {
            errno = ENOENT;
            return -1;
        }
        if (error != ERROR_FILE_NOT_FOUND) {
            errno = EACCES;
            return -1;
        }
    }
    // CREATE_NEW fails if something has appeared at the name since the deletion. Share mode 0
    // keeps others from opening the file until it is closed.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT : EACCES;
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        // The empty file already exists by now. Its handle is closed first, because an open handle
        // without delete sharing would block the deletion.
        CloseHandle(handle);
        DeleteFileA(path.c_str());
        errno = EACCES;
    }
    return fd;
}

bool StandardErrorIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

std::string SystemTemporaryFolder()
{
    char base[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof base, base);
    // On success the length leaves out the terminator; a buffer too small gives the size needed
    // instead, which is above MAX_PATH.
    if (length == 0 || length > MAX_PATH)
        return std::string();
    return std::string(base, length);
}

unsigned long ThisProcessId()
{
    return static_cast<unsigned long>(GetCurrentProcessId());
}

bool ProcessHasEnded(unsigned long id)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    // Other errors, such as denied access, mean that the process exists, so it does not count as
    // ended.
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    // A process that has ended can still be opened while someone holds a handle to it. The wait of
    // zero milliseconds asks for its state without blocking.
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

int CreateKeptFile(const std::string&)
{
    return -1;
}

int OpenStandardOutputCopy()
{
    // Text still in the stdout buffer must come before the bytes written through the copy.
    fflush(stdout);
    int fd = _dup(_fileno(stdout));
    if (fd >= 0)
        _setmode(fd, _O_BINARY);
    return fd;
}

bool MoveIntoPlace(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails rather than turning into a copy
    // that could be seen half written.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = EACCES;
    return false;
}

void RemoveFileNow(const char* path)
{
    DeleteFileA(path);
}

void RemoveFolderNow(const char* path)
{
    RemoveDirectoryA(path);
}

void WatchInterrupts(void (*onInterrupt)(int number))
{
    interruptCallback = onInterrupt;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void KeepFreedMemory()
{
}

void EndBySignal(int number)
{
    // Ends with the status a shell would show for the signal: SIGINT, 2, gives 130. No destructors
    // or atexit handlers run.
    _Exit(128 + number);
}

bool LocalTimeOf(long long seconds, struct tm& local)
{
    __time64_t moment = seconds;
    return _localtime64_s(&local, &moment) == 0;
}

std::filesystem::path PathOf(const std::string& name)
{
    if (name.empty())
        return std::filesystem::path();
    int size = static_cast<int>(name.size());
    // Unlike WideText this does not try UTF-8 first: names are in the ANSI code page, as the file
    // calls ending in A expect them.
    int length = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), length);
    return std::filesystem::path(wide);
}

std::string NameOf(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    if (wide.empty())
        return std::string();
    // A code page of UTF-8 holds every character, and takes no flags.
    bool utf8 = GetACP() == CP_UTF8;
    // Best fit would turn a character the code page lacks into a similar one, and the name could
    // then mean another file.
    DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL lacking = FALSE;
    BOOL* lacks = utf8 ? nullptr : &lacking;
    int size = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, lacks);
    // An empty result says that the path has no exact name: U+4E2D under code page 1252 sets
    // `lacking`.
    if (length <= 0 || lacking)
        return std::string();
    std::string name(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), size, name.data(), length, nullptr, lacks);
    return lacking ? std::string() : name;
}

std::string NameInFolder(const std::string& folder, const std::string& name)
{
    // Joined as wide paths because in double-byte code pages such as 932 a backslash byte can be
    // the second half of a character. An absolute name replaces the folder.
    return NameOf(PathOf(folder) / PathOf(name));
}

std::string Utf8NameInFolder(const std::string&, const std::string&)
{
    return std::string();
}

std::string ArgumentOutsideNames(int argc, char** argv)
{
    int count = 0;
    wchar_t** arguments = nullptr;
    wchar_t** environment = nullptr;
    WideStartupInfo startup = {0};
    // Arguments can be compared by index only when both parses give the same number.
    if (__wgetmainargs(&count, &arguments, &environment, 0, &startup) < 0 || count != argc || arguments == nullptr)
        return std::string();
    // What the system gave the narrow command line is not what was typed.
    for (int i = 1; i < argc; ++i) {
        std::wstring wide = arguments[i];
        // NameOf gives an empty string for an argument the code page cannot hold, which differs
        // from the substitute in argv. An argument that is really empty compares equal.
        if (NameOf(std::filesystem::path(wide)) != argv[i])
            return Utf8Text(wide);
    }
    return std::string();
}
