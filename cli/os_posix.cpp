// The tool's calls on POSIX systems.
#include "cli/os.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

void UsePrivateDescriptorTable()
{
#if defined(CLONE_FILES)
    // Where it fails the thread shares the table, as every thread did.
    unshare(CLONE_FILES);
#endif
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

namespace {

// The tests' build of the tool can act as a system without unnamed files, or
// without the ways to name them: LUMORA2RTF_TEST_UNNAMED is "refused" (no
// unnamed file), "proc" (no naming through the descriptor, and no copy where
// /proc fails to name it either), "unlinkable" (no
// way at all), "taken" (an RTF file appears at the name just before it is
// given) or "taken by notes" (a file of notes does).
bool TestKnob(const char* value)
{
#if defined(LUMORA_TEST_KNOBS)
    const char* knob = getenv("LUMORA2RTF_TEST_UNNAMED");
    return knob != nullptr && strcmp(knob, value) == 0;
#else
    (void)value;
    return false;
#endif
}

// The "taken" knobs: another program writes a file at the place first.
void PlantRivalFile(const std::string& path, const std::string& content)
{
    size_t slash = path.rfind('/');
    if (path.compare(slash == std::string::npos ? 0 : slash + 1, 12, ".lumora2rtf-") == 0)
        return;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ssize_t written = write(fd, content.data(), content.size());
        (void)written;
        close(fd);
    }
}

bool LinkByDescriptor(int file, const std::string& path)
{
    if (TestKnob("proc") || TestKnob("unlinkable")) {
        errno = ENOENT;
        return false;
    }
    return linkat(file, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

bool LinkByProcEntry(int file, const std::string& path)
{
    if (TestKnob("unlinkable")) {
        errno = ENOENT;
        return false;
    }
    // The thread's own entry: a worker's descriptors are not in the table
    // of the process's first thread, which /proc/self shows.
    char entry[48];
    snprintf(entry, sizeof entry, "/proc/thread-self/fd/%d", file);
    return linkat(AT_FDCWD, entry, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

int CreateUnnamedFile(const std::string& folder)
{
#if defined(O_TMPFILE)
    if (TestKnob("refused")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // Without O_EXCL, so that it can be given a name.
    return open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool UnnamedFilesRefused(int error)
{
    // A kernel that knows no O_TMPFILE opens the folder itself: EISDIR.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

bool NameUnnamedFile(int file, const std::string& path, LinkWay& way)
{
    if (TestKnob("taken"))
        PlantRivalFile(path, "{\\rtf1 rival}");
    if (TestKnob("taken by notes"))
        PlantRivalFile(path, "Notizen\n");
    switch (way) {
    case LinkWay::descriptor:
        return LinkByDescriptor(file, path);
    case LinkWay::procEntry:
        return LinkByProcEntry(file, path);
    case LinkWay::none:
        errno = EOPNOTSUPP;
        return false;
    case LinkWay::unknown:
        break;
    }
    // A way that got as far as the name (EEXIST) works.
    bool named = LinkByDescriptor(file, path);
    if (named || errno == EEXIST) {
        way = LinkWay::descriptor;
        return named;
    }
    named = LinkByProcEntry(file, path);
    if (named || errno == EEXIST)
        way = LinkWay::procEntry;
    return named;
}

bool CopyFileContent(int from, int to)
{
    if (TestKnob("proc")) {
        errno = EOPNOTSUPP;
        return false;
    }
    char block[65536];
    off_t at = 0;
    for (;;) {
        ssize_t got = pread(from, block, sizeof block, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, block + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
        at += got;
    }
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

std::string NameInFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Utf8NameInFolder(const std::string& folder, const std::string& name)
{
    // Names are bytes: their UTF-8 form is what they are.
    return NameInFolder(folder, name);
}

std::string ArgumentOutsideNames(int, char**)
{
    return std::string();
}
