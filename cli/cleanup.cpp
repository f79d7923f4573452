#include "cli/cleanup.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "cli/os.h"

namespace {

// Fixed buffers, so that the interrupt handler reads them without allocating.
constexpr size_t pathSize = 4096;

struct Slot {
    std::atomic<bool> armed{false};
    char paths[4][pathSize];
};

std::unique_ptr<Slot[]> slotTable;
unsigned slotCount = 0;

void CopyPath(char* to, const std::string& from)
{
    size_t length = from.size() < pathSize ? from.size() : 0;  // too long: not guarded
    memcpy(to, from.data(), length);
    to[length] = '\0';
}

void RemoveGuardedFiles()
{
    for (unsigned i = 0; i < slotCount; ++i) {
        Slot& slot = slotTable[i];
        if (!slot.armed.load())
            continue;
        for (int j = 0; j < 3; ++j) {
            if (slot.paths[j][0] != '\0')
                RemoveFileNow(slot.paths[j]);
        }
        if (slot.paths[3][0] != '\0')
            RemoveFolderNow(slot.paths[3]);
    }
}

}  // namespace

void PrepareCleanup(unsigned slots)
{
    slotTable.reset(new Slot[slots]);
    slotCount = slots;
    OnInterrupt(RemoveGuardedFiles);
}

void GuardFiles(unsigned slot, const std::string& temporaryOutput, const std::string& captureFile,
                const std::string& traceFile, const std::string& folder)
{
    if (slot >= slotCount)
        return;
    Slot& guarded = slotTable[slot];
    guarded.armed.store(false);
    CopyPath(guarded.paths[0], temporaryOutput);
    CopyPath(guarded.paths[1], captureFile);
    CopyPath(guarded.paths[2], traceFile);
    CopyPath(guarded.paths[3], folder);
    guarded.armed.store(true);
}

void ReleaseFiles(unsigned slot)
{
    if (slot < slotCount)
        slotTable[slot].armed.store(false);
}
