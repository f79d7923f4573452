// The tool's calls on POSIX systems.
#include "cli/os.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

void (*interruptCleanup)() = nullptr;

void OnSignal(int number)
{
    if (interruptCleanup != nullptr)
        interruptCleanup();
    signal(number, SIG_DFL);
    raise(number);
}

const char* WhatItIs(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

}  // namespace

FILE* OpenRegularFile(const std::string& path, std::string& what)
{
    what.clear();
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    int status = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        if (S_ISDIR(info.st_mode))
            errno = EISDIR;
        else
            what = WhatItIs(info.st_mode);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr)
        close(fd);
    return file;
}

bool CreateFreshFile(const std::string& path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool StandardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

std::string MakePrivateFolder()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/lumora2rtf-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    return pattern;
}

bool MoveIntoPlace(const std::string& from, const std::string& to)
{
    return rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFileNow(const char* path)
{
    unlink(path);
}

void RemoveFolderNow(const char* path)
{
    rmdir(path);
}

void OnInterrupt(void (*cleanup)())
{
    interruptCleanup = cleanup;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
}
