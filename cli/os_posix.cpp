// The tool's calls on POSIX systems.
#include "cli/os.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

void (*interruptCleanup)() = nullptr;

void OnSignal(int number)
{
    if (interruptCleanup != nullptr)
        interruptCleanup();
    signal(number, SIG_DFL);
    raise(number);
}

}  // namespace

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
