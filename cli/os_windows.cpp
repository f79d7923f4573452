// The tool's calls on Windows.
#include "cli/os.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

void (*interruptCleanup)() = nullptr;

// Runs on a thread of its own; the default handler then ends the process.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    if (interruptCleanup != nullptr)
        interruptCleanup();
    return FALSE;
}

}  // namespace

FILE* OpenRegularFile(const std::string& path, std::string& what)
{
    what.clear();
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return nullptr;
    }
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return nullptr;
    }
    DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        CloseHandle(handle);
        what = type == FILE_TYPE_PIPE ? "a pipe" : type == FILE_TYPE_CHAR ? "a device" : "not a regular file";
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "rb");
    if (file == nullptr)
        _close(fd);
    return file;
}

long ReadHead(FILE* file, unsigned char* bytes, size_t size)
{
    int fd = _fileno(file);
    int got = _read(fd, bytes, static_cast<unsigned>(size));
    if (got < 0 || _lseek(fd, 0, SEEK_SET) != 0)
        return -1;
    return got;
}

FILE* CreateFreshFile(const std::string& path)
{
    if (!DeleteFileA(path.c_str())) {
        DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) {
            errno = ENOENT;
            return nullptr;
        }
        if (error != ERROR_FILE_NOT_FOUND) {
            errno = EACCES;
            return nullptr;
        }
    }
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT : EACCES;
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileA(path.c_str());
        errno = EACCES;
        return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
        DeleteFileA(path.c_str());
        errno = EACCES;
    }
    return file;
}

bool StandardErrorIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

std::string MakePrivateFolder()
{
    char base[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH)
        return std::string();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[MAX_PATH + 64];
        snprintf(name, sizeof name, "%slumora2rtf-%lu-%lu-%u", base, static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long>(GetCurrentThreadId()), static_cast<unsigned>(GetTickCount()) + attempt);
        if (CreateDirectoryA(name, nullptr))
            return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return std::string();
}

bool MoveIntoPlace(const std::string& from, const std::string& to)
{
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

void OnInterrupt(void (*cleanup)())
{
    interruptCleanup = cleanup;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool LocalTimeOf(long long seconds, struct tm& local)
{
    __time64_t moment = seconds;
    return _localtime64_s(&local, &moment) == 0;
}
