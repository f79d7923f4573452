#include "cli/cleanup.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "cli/os.h"

namespace {

// Fixed buffers, so that the interrupt handler reads them without allocating.
constexpr size_t pathSize = 4096;

struct Slot {
    std::atomic<bool> armed{false};        // the files are being written
    std::atomic<bool> folderArmed{false};
    char paths[3][pathSize];
    char folder[pathSize];
    char keptFile[pathSize];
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
        for (int j = 0; j < 3 && slot.armed.load(); ++j) {
            if (slot.paths[j][0] != '\0')
                RemoveFileNow(slot.paths[j]);
        }
        if (slot.folderArmed.load() && slot.keptFile[0] != '\0')
            RemoveFileNow(slot.keptFile);
        if (slot.folderArmed.load() && slot.folder[0] != '\0')
            RemoveFolderNow(slot.folder);
    }
}

}  // namespace

void PrepareCleanup(unsigned slots)
{
    slotTable.reset(new Slot[slots]);
    slotCount = slots;
    OnInterrupt(RemoveGuardedFiles);
}

void GuardFolder(unsigned slot, const std::string& folder, const std::string& keptFile)
{
    if (slot >= slotCount)
        return;
    slotTable[slot].folderArmed.store(false);
    CopyPath(slotTable[slot].folder, folder);
    CopyPath(slotTable[slot].keptFile, keptFile);
    slotTable[slot].folderArmed.store(!folder.empty());
}

void GuardFiles(unsigned slot, const std::string& temporaryOutput, const std::string& captureFile,
                const std::string& traceFile)
{
    if (slot >= slotCount)
        return;
    Slot& guarded = slotTable[slot];
    guarded.armed.store(false);
    CopyPath(guarded.paths[0], temporaryOutput);
    CopyPath(guarded.paths[1], captureFile);
    CopyPath(guarded.paths[2], traceFile);
    guarded.armed.store(true);
}

void ReleaseFiles(unsigned slot)
{
    if (slot < slotCount)
        slotTable[slot].armed.store(false);
}
