#include "cli/cleanup.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/os.h"

namespace {

// Each on a cache line of its own: a worker writes only its own slot, and
// the counter that says it is inside a step that an interruption waits for.
struct alignas(64) Slot {
    std::atomic<unsigned> inside{0};
    std::string files[3];  // being written while `armed`
    bool armed = false;
    std::string folder;
    std::string keptFile;
    Slot() = default;
    Slot(const Slot&) {}
    Slot& operator=(const Slot&) { return *this; }
};

// Written only when an interruption comes: the workers read them at every
// step without writing a line that another core holds.
struct alignas(64) Shared {
    // The interrupting thread waits for no worker to be inside a step, and
    // until it clears this, no worker enters one: an interruption never
    // comes in the middle of a rename, and no rename follows the first one.
    std::atomic<bool> closing{false};
    std::atomic<int> interruptingSignal{0};
    std::atomic<bool> listing{true};
};
Shared shared;
// One thread at a time closes the steps: the interrupting one, or the one
// that makes the slots.
std::mutex closer;
// Each worker writes only its own slot. Never destroyed, so that a signal
// while the process ends still finds it.
std::vector<Slot>& slotTable = *new std::vector<Slot>(1);

constexpr std::chrono::microseconds stepWait(100);

// A worker's step that an interruption waits for: it enters only while no
// interruption is being taken, and the interrupting thread sees it inside
// before it goes on. The slot past the last serves any caller without one.
class Step {
public:
    explicit Step(unsigned slot)
        : counter(slotTable[std::min<size_t>(slot, slotTable.size() - 1)].inside)
    {
        for (;;) {
            counter.fetch_add(1);
            if (!shared.closing.load())
                return;
            counter.fetch_sub(1);
            while (shared.closing.load())
                std::this_thread::sleep_for(stepWait);
        }
    }
    ~Step() { counter.fetch_sub(1, std::memory_order_release); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    std::atomic<unsigned>& counter;
};

// Stops the workers' steps and waits for those under way to end.
void CloseSteps()
{
    shared.closing.store(true);
    for (Slot& slot : slotTable) {
        while (slot.inside.load() != 0)
            std::this_thread::sleep_for(stepWait);
    }
}

void OpenSteps()
{
    shared.closing.store(false);
}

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
    std::lock_guard<std::mutex> hold(closer);
    CloseSteps();
    // The steps stay closed, as below.
    if (shared.listing.load()) {
        RemoveGuardedFiles();
        EndBySignal(number);
    }
    int first = shared.interruptingSignal.load();
    if (first == 0) {
        shared.interruptingSignal.store(number);
        OpenSteps();
        return;
    }
    // The second one: the steps stay closed, so that no worker renames or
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
    shared.listing.store(false);
}

int InterruptingSignal()
{
    return shared.interruptingSignal.load();
}

void PrepareCleanup(unsigned slots)
{
    std::lock_guard<std::mutex> hold(closer);
    CloseSteps();
    // One more for a caller without a slot of its own.
    std::vector<Slot>(slots + 1).swap(slotTable);
    OpenSteps();
}

void GuardFolder(unsigned slot, const std::string& folder, const std::string& keptFile)
{
    Step step(slot);
    if (slot >= slotTable.size() - 1)
        return;
    slotTable[slot].folder = folder;
    slotTable[slot].keptFile = keptFile;
}

void GuardFiles(unsigned slot, const std::string& temporaryOutput, const std::string& captureFile,
                const std::string& traceFile)
{
    Step step(slot);
    if (slot >= slotTable.size() - 1)
        return;
    Slot& guarded = slotTable[slot];
    guarded.files[0] = temporaryOutput;
    guarded.files[1] = captureFile;
    guarded.files[2] = traceFile;
    guarded.armed = true;
}

int CreateGuardedFile(unsigned slot, const std::string& path)
{
    Step step(slot);
    return CreateFreshFile(path);
}

void ReleaseFiles(unsigned slot)
{
    Step step(slot);
    if (slot < slotTable.size() - 1)
        slotTable[slot].armed = false;
}

Commit CommitIntoPlace(unsigned slot, const std::string& temporary, const std::string& target)
{
    Step step(slot);
    if (shared.interruptingSignal.load() != 0)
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

Commit CommitUnnamedIntoPlace(unsigned slot, int file, const std::string& temporary, const std::string& target,
                              LinkWay& way)
{
    Step step(slot);
    if (shared.interruptingSignal.load() != 0)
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

Commit ReplaceByUnnamed(unsigned slot, int file, const std::string& temporary, const std::string& target,
                        LinkWay& way)
{
    Step step(slot);
    if (shared.interruptingSignal.load() != 0)
        return Commit::interrupted;
    if (!NameAtTemporary(file, temporary, way))
        return Commit::failed;
    return MoveOrRemove(temporary, target);
}
