// The tool's calls on POSIX systems.
#include "cli/os.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace {

void (*interruptCallback)(int) = nullptr;
sigset_t watchedSignals;

// A signal ignored when the tool starts (SIGHUP under nohup) stays ignored.
sigset_t InterruptSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old = {};
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaddset(&signals, number);
    }
    return signals;
}

void WaitForSignals()
{
    sigset_t signals = watchedSignals;
    for (;;) {
        int number = 0;
        if (sigwait(&signals, &number) == 0)
            interruptCallback(number);
    }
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

int OpenRegularFile(const std::string& path, std::string& what, long long* modified)
{
    what.clear();
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    // O_NONBLOCK stays: it changes nothing for a regular file.
    if (fstat(fd, &info) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        if (S_ISDIR(info.st_mode))
            errno = EISDIR;
        else
            what = WhatItIs(info.st_mode);
        return -1;
    }
    if (modified != nullptr)
        *modified = static_cast<long long>(info.st_mtime);
    return fd;
}

long ReadHead(int file, unsigned char* bytes, size_t size)
{
    return static_cast<long>(pread(file, bytes, size, 0));
}

long ReadBlock(int file, unsigned char* bytes, size_t size)
{
    for (;;) {
        ssize_t got = read(file, bytes, size);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

void CloseFile(int file)
{
    close(file);
}

int CreateFreshFile(const std::string& path)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path.c_str(), flags, 0666);
    // Something is there (a leftover, a link): removed as it is, never followed.
    if (fd < 0 && errno == EEXIST) {
        if (unlink(path.c_str()) != 0)
            return -1;
        fd = open(path.c_str(), flags, 0666);
    }
    return fd;
}

void WriteOutput(FILE* stream, const std::string& text)
{
    fwrite(text.data(), 1, text.size(), stream);
}

bool StandardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

std::string SystemTemporaryFolder()
{
    const char* base = getenv("TMPDIR");
    return base != nullptr && base[0] != '\0' ? base : "/tmp";
}

unsigned long ThisProcessId()
{
    return static_cast<unsigned long>(getpid());
}

bool ProcessHasEnded(unsigned long id)
{
    // EPERM: it runs, as another user.
    return id > 0 && kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

int CreateKeptFile(const std::string& path)
{
    return CreateFreshFile(path);
}

int OpenStandardOutputCopy()
{
    return fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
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

void WatchInterrupts(void (*onInterrupt)(int number))
{
    interruptCallback = onInterrupt;
    // Blocked here, in the thread that starts all others: they inherit it.
    watchedSignals = InterruptSignals();
    pthread_sigmask(SIG_BLOCK, &watchedSignals, nullptr);
    std::thread(WaitForSignals).detach();
}

void KeepFreedMemory()
{
#if defined(__GLIBC__)
    // A fixed mapping threshold as well: setting the trim threshold turns
    // off its growth, and a large buffer would be mapped for every document.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

void EndBySignal(int number)
{
    signal(number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    // Blocked in every thread: this one takes it now.
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(number);
    _Exit(128 + number);
}

bool LocalTimeOf(long long seconds, struct tm& local)
{
    time_t moment = static_cast<time_t>(seconds);
    return localtime_r(&moment, &local) != nullptr;
}

std::filesystem::path PathOf(const std::string& name)
{
    return std::filesystem::path(name);
}

std::string NameOf(const std::filesystem::path& path)
{
    return path.string();
}

std::string ArgumentOutsideNames(int, char**)
{
    return std::string();
}
