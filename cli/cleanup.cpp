#include "cli/cleanup.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "cli/os.h"

namespace {

struct Slot {
    std::string files[3];  // being written while `armed`
    bool armed = false;
    std::string folder;
    std::string keptFile;
};

// Shared by the workers while they rename into place or change their own
// slot, so that they do not wait for each other; held alone by the
// interrupting thread: an interruption never comes in the middle of a
// rename, and no rename follows the first one.
std::shared_mutex commitLock;
std::atomic<int> interruptingSignal{0};
std::atomic<bool> listing{true};
// Each worker writes only its own slot. Never destroyed, so that a signal
// while the process ends still finds it.
std::vector<Slot>& slotTable = *new std::vector<Slot>();

void RemoveGuardedFiles()
{
    for (Slot& slot : slotTable) {
        for (int j = 0; j < 3 && slot.armed; ++j) {
            if (!slot.files[j].empty())
                RemoveFileNow(slot.files[j].c_str());
        }
        if (!slot.keptFile.empty())
            RemoveFileNow(slot.keptFile.c_str());
        if (!slot.folder.empty())
            RemoveFolderNow(slot.folder.c_str());
    }
}

void OnInterrupt(int number)
{
    std::unique_lock<std::shared_mutex> hold(commitLock);
    // The lock stays taken, as below.
    if (listing.load()) {
        RemoveGuardedFiles();
        EndBySignal(number);
    }
    int first = interruptingSignal.load();
    if (first == 0) {
        interruptingSignal.store(number);
        return;
    }
    // The second one: the lock stays taken, so that no worker renames or
    // starts a file until the process has ended.
    RemoveGuardedFiles();
    std::_Exit(128 + first);
}

}  // namespace

void WatchForInterrupts()
{
    WatchInterrupts(OnInterrupt);
}

void ListingFinished()
{
    listing.store(false);
}

int InterruptingSignal()
{
    return interruptingSignal.load();
}

void PrepareCleanup(unsigned slots)
{
    std::unique_lock<std::shared_mutex> hold(commitLock);
    slotTable.assign(slots, Slot());
}

void GuardFolder(unsigned slot, const std::string& folder, const std::string& keptFile)
{
    std::shared_lock<std::shared_mutex> hold(commitLock);
    if (slot >= slotTable.size())
        return;
    slotTable[slot].folder = folder;
    slotTable[slot].keptFile = keptFile;
}

void GuardFiles(unsigned slot, const std::string& temporaryOutput, const std::string& captureFile,
                const std::string& traceFile)
{
    std::shared_lock<std::shared_mutex> hold(commitLock);
    if (slot >= slotTable.size())
        return;
    Slot& guarded = slotTable[slot];
    guarded.files[0] = temporaryOutput;
    guarded.files[1] = captureFile;
    guarded.files[2] = traceFile;
    guarded.armed = true;
}

int CreateGuardedFile(const std::string& path)
{
    std::shared_lock<std::shared_mutex> hold(commitLock);
    return CreateFreshFile(path);
}

void ReleaseFiles(unsigned slot)
{
    std::shared_lock<std::shared_mutex> hold(commitLock);
    if (slot < slotTable.size())
        slotTable[slot].armed = false;
}

Commit CommitIntoPlace(const std::string& temporary, const std::string& target)
{
    std::shared_lock<std::shared_mutex> hold(commitLock);
    if (interruptingSignal.load() != 0)
        return Commit::interrupted;
    if (!MoveIntoPlace(temporary, target))
        return Commit::failed;
    return Commit::done;
}

namespace {

// The rename of a file at its temporary name, which is removed when that fails.
Commit MoveOrRemove(const std::string& temporary, const std::string& target)
{
    if (MoveIntoPlace(temporary, target))
        return Commit::done;
    int error = errno;
    RemoveFileNow(temporary.c_str());
    errno = error;
    return Commit::failed;
}

// Names the file `temporary`, where a leftover of an earlier process of the
// same id is removed first.
bool NameAtTemporary(int file, const std::string& temporary, LinkWay& way)
{
    if (NameUnnamedFile(file, temporary, way))
        return true;
    if (errno != EEXIST)
        return false;
    RemoveFileNow(temporary.c_str());
    return NameUnnamedFile(file, temporary, way);
}

// The file's content under its temporary name, where no way of naming it works.
bool CopyToTemporary(int file, const std::string& temporary)
{
    int copy = CreateFreshFile(temporary);
    if (copy < 0)
        return false;
    bool copied = CopyFileContent(file, copy);
    int error = errno;
    CloseFile(copy);
    if (!copied) {
        RemoveFileNow(temporary.c_str());
        errno = error;
    }
    return copied;
}

}  // namespace

Commit CommitUnnamedIntoPlace(int file, const std::string& temporary, const std::string& target, LinkWay& way)
{
    std::shared_lock<std::shared_mutex> hold(commitLock);
    if (interruptingSignal.load() != 0)
        return Commit::interrupted;
    LinkWay before = way;
    if (NameUnnamedFile(file, target, way))
        return Commit::done;
    if (errno == EEXIST)
        return Commit::taken;
    // Only a file under the temporary name tells that the ways of naming do
    // not work here, rather than the folder refusing every new name.
    if (before != LinkWay::unknown || !CopyToTemporary(file, temporary))
        return Commit::failed;
    way = LinkWay::none;
    return MoveOrRemove(temporary, target);
}

Commit ReplaceByUnnamed(int file, const std::string& temporary, const std::string& target, LinkWay& way)
{
    std::shared_lock<std::shared_mutex> hold(commitLock);
    if (interruptingSignal.load() != 0)
        return Commit::interrupted;
    if (!NameAtTemporary(file, temporary, way))
        return Commit::failed;
    return MoveOrRemove(temporary, target);
}
