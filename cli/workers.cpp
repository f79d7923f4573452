#include "cli/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "cli/cleanup.h"
#include "cli/one_conversion.h"
#include "cli/os.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/temporary_names.h"
#include "cli/tree_walk.h"

namespace {

constexpr size_t none = static_cast<size_t>(-1);

// A job as the walk delivered it, and what became of it.
struct Entry {
    Job job;
    Outcome outcome;
    bool finished = false;
};

// Jobs next to each other in the walk whose RTF files share a folder, or the
// part of such a run that a worker split off for itself. The system lets one
// file at a time be created or renamed in a folder, so a piece is converted
// by one worker at a time.
struct Piece {
    size_t next = 0;    // its first entry that no worker has taken
    size_t end = 0;     // one past its last
    size_t folder = 0;  // the same for the pieces of one run of the walk
    bool held = false;  // a worker takes its jobs
};

// While the walk goes on, a folder is split for an idle worker only when it
// holds at least this many jobs no worker has taken: the walk lists folders
// much faster than a worker converts one, and splitting a small one would
// set two workers into one folder for no gain. A walk that has found nothing
// new for a worker in `slowWalk` is slow (a network file system, say), and
// then any folder is split.
constexpr size_t splitWhileWalking = 64;
constexpr std::chrono::milliseconds slowWalk(2);
constexpr std::chrono::milliseconds idleWait(100);

struct Run {
    explicit Run(const Options& given) : options(given) {}
    const Options& options;
    unsigned workers = 1;               // at most this many
    std::atomic<bool> stopped{false};   // --fail-fast after a failure
    std::mutex lock;                    // guards what follows
    std::condition_variable changed;    // a worker has ended, or many entries have been told
    std::condition_variable listed;     // more jobs, the end of the walk, or a stop
    // Grows at its end only, so that an entry stays where it is while the
    // walk adds more: a worker reads its jobs without the lock. Once told,
    // entries are taken off its front, so that a large run frees them as
    // it goes instead of all at its end.
    std::deque<Entry> entries;
    size_t dropped = 0;          // the entries taken off
    std::vector<Piece> pieces;   // in the order the walk found them, then those split off
    size_t firstFree = 0;        // every piece before it is held or has no jobs left
    size_t walkPiece = none;     // the piece the walk adds the jobs of its current folder to
    std::vector<size_t> holding; // by worker: the piece it holds, or none
    bool walked = false;         // the walk has delivered every job
    size_t done = 0;
    size_t told = 0;             // entries whose messages and trace have gone out
    Tally counts;                // of the entries told
    // The traces told and not yet written. Only the main thread opens and
    // writes the trace file: a worker's descriptors are its own.
    std::string traceText;
    FILE* traceFile = nullptr;   // the main thread's
    bool traceFailed = false;
    unsigned running = 0;        // workers started and not yet ended
    unsigned waiting = 0;        // workers waiting for the walk
    Progress progress;
    SweptFolders swept;
    // The private folder that the workers share, made for the first and
    // removed by the last: removing a folder costs more than its files.
    std::mutex placeLock;
    std::string privateFolder;
    unsigned placeUsers = 0;
    // The walk's own, on the main thread.
    std::vector<std::thread> threads;
    std::string lastFolder;      // of the last job delivered
    size_t folders = 0;
};

// The entry of the job at `index` in the walk's order.
Entry& At(Run& run, size_t index)
{
    return run.entries[index - run.dropped];
}

// The jobs the walk has delivered.
size_t Listed(const Run& run)
{
    return run.dropped + run.entries.size();
}

// Entries told are freed this many at a time.
constexpr size_t spentAtOnce = 1024;

// The main thread wakes to write the traces told once they hold this much.
constexpr size_t traceAtOnce = 64 * 1024;

// On the main thread, without the lock: writes traces taken from the run,
// opening the trace file with the first.
void WriteTrace(FILE*& file, bool& failed, const std::string& path, const std::string& trace)
{
    if (trace.empty() || failed)
        return;
    if (file == nullptr)
        file = fopen(path.c_str(), "ab");
    failed = file == nullptr || fwrite(trace.data(), 1, trace.size(), file) != trace.size();
}

// On the main thread, under the lock: writes the traces told so far, in
// their order, which the lock keeps while they are written without it.
void WriteToldTraces(Run& run, std::unique_lock<std::mutex>& hold)
{
    if (run.traceText.empty())
        return;
    std::string trace = std::move(run.traceText);
    run.traceText.clear();
    FILE* file = run.traceFile;
    bool failed = run.traceFailed;
    hold.unlock();
    WriteTrace(file, failed, run.options.traceFile, trace);
    hold.lock();
    run.traceFile = file;
    run.traceFailed = failed;
}

// Under the lock: the messages and traces of the finished jobs that no
// unfinished one comes before, so that they come out as they happen and in
// the same order for any number of workers. A progress line on the terminal
// is cleared first; it is drawn again under the same lock.
void TellReadyOutcomes(Run& run)
{
    while (run.told < Listed(run) && At(run, run.told).finished) {
        Entry& entry = At(run, run.told);
        if (!run.options.traceFile.empty() && !run.traceFailed)
            run.traceText += entry.outcome.trace;
        entry.outcome.trace.clear();
        std::string errors, listed;
        DescribeOutcome(entry.job, entry.outcome, run.options, errors, listed);
        if (!errors.empty()) {
            EndProgress(run.progress);
            WriteOutput(stderr, errors);
            fflush(stderr);
        }
        if (!listed.empty())
            WriteOutput(stdout, listed);
        Count(run.counts, entry.outcome);
        ++run.told;
    }
    if ((run.walked && run.told - run.dropped >= spentAtOnce) || run.traceText.size() >= traceAtOnce)
        run.changed.notify_all();
}

// Under the lock: moves the entries that have been told out of the run, to
// be freed without it.
void TakeSpent(Run& run, std::vector<Entry>& spent)
{
    while (run.dropped < run.told) {
        spent.push_back(std::move(run.entries.front()));
        run.entries.pop_front();
        ++run.dropped;
    }
}

// Under the lock.
void Finish(Run& run, Entry& entry, Outcome&& outcome)
{
    if (outcome.result == Result::failed && run.options.failFast) {
        run.stopped.store(true);
        run.listed.notify_all();
    }
    entry.outcome = std::move(outcome);
    entry.finished = true;
    ++run.done;
    TellReadyOutcomes(run);
}

// Nothing more is started after a failure with --fail-fast, or after an
// interruption.
bool Stopped(const Run& run)
{
    return run.stopped.load() || InterruptingSignal() != 0;
}

size_t Left(const Piece& piece)
{
    return piece.end - piece.next;
}

// A piece that no worker holds: the rest of `lastFolder`, where the worker
// asking was, when the walk has delivered more of it, else the first in walk
// order; none when there is none.
size_t FreePiece(Run& run, size_t lastFolder)
{
    if (run.walkPiece != none) {
        const Piece& piece = run.pieces[run.walkPiece];
        if (!piece.held && Left(piece) > 0 && piece.folder == lastFolder)
            return run.walkPiece;
    }
    while (run.firstFree < run.pieces.size() &&
           (run.pieces[run.firstFree].held || Left(run.pieces[run.firstFree]) == 0))
        ++run.firstFree;
    for (size_t i = run.firstFree; i < run.pieces.size(); ++i) {
        if (!run.pieces[i].held && Left(run.pieces[i]) > 0)
            return i;
    }
    return none;
}

// For a worker that would otherwise stand idle: the back half of the jobs
// left in the piece that has the most, as a piece of its own, when that has
// at least `least`; none when no piece has.
size_t SplitPiece(Run& run, size_t least)
{
    size_t largest = none;
    for (size_t held : run.holding) {
        if (held != none && (largest == none || Left(run.pieces[held]) > Left(run.pieces[largest])))
            largest = held;
    }
    if (largest == none || Left(run.pieces[largest]) < std::max<size_t>(least, 1))
        return none;
    Piece& victim = run.pieces[largest];
    Piece part;
    part.next = victim.next + Left(victim) / 2;
    part.end = victim.end;
    part.folder = victim.folder;
    victim.end = part.next;
    run.pieces.push_back(part);
    // The walk adds the rest of the folder to the part at its end.
    if (run.walkPiece == largest)
        run.walkPiece = run.pieces.size() - 1;
    return run.pieces.size() - 1;
}

// What a worker keeps of the pieces between its jobs.
struct Worker {
    unsigned slot = 0;
    size_t lastFolder = 0;  // of the piece it held last; 0: none yet
};

// Under the lock: the next job of `worker`, from the piece it holds while that
// has jobs left, then from a piece that no worker holds, and only when there
// is none from a piece split off another worker's. Waits while the walk has
// found no more; nullptr when there are none left or the run has stopped.
Entry* TakeJob(Run& run, Worker& worker, std::unique_lock<std::mutex>& hold)
{
    size_t& held = run.holding[worker.slot];
    bool waitedLong = false;  // for the walk, in vain
    while (!Stopped(run)) {
        if (held != none && Left(run.pieces[held]) > 0)
            return &At(run, run.pieces[held].next++);
        if (held != none)
            run.pieces[held].held = false;
        held = FreePiece(run, worker.lastFolder);
        if (held == none)
            held = SplitPiece(run, run.walked || waitedLong ? 1 : splitWhileWalking);
        if (held != none) {
            run.pieces[held].held = true;
            worker.lastFolder = run.pieces[held].folder;
            continue;
        }
        if (run.walked)
            break;
        // After a wait in vain with nothing to split, a long one: the timeout
        // then only looks at an interruption again, which nothing signals.
        ++run.waiting;
        waitedLong = run.listed.wait_for(hold, waitedLong ? idleWait : slowWalk) == std::cv_status::timeout;
        --run.waiting;
    }
    if (held != none)
        run.pieces[held].held = false;
    held = none;
    return nullptr;
}

// A worker's header and footer file in the run's private folder.
void PreparePlace(Run& run, WorkerPlace& place)
{
    if (!run.options.dryRun) {
        std::lock_guard<std::mutex> hold(run.placeLock);
        if (run.placeUsers == 0)
            run.privateFolder = MakePrivateFolder();
        if (!run.privateFolder.empty())
            ++run.placeUsers;
        place.privateFolder = run.privateFolder;
    }
    if (!place.privateFolder.empty())
        place.captureFile = CaptureFileIn(place.privateFolder, place.slot);
    GuardFolder(place.slot, place.privateFolder, place.captureFile);
    if (!place.privateFolder.empty())
        place.captureDescriptor = CreateKeptFile(place.captureFile);
}

void ClearPlace(Run& run, WorkerPlace& place)
{
    if (place.captureDescriptor >= 0)
        CloseFile(place.captureDescriptor);
    if (!place.privateFolder.empty()) {
        RemoveFileNow(place.captureFile.c_str());
        std::lock_guard<std::mutex> hold(run.placeLock);
        if (--run.placeUsers == 0) {
            RemoveFolderNow(run.privateFolder.c_str());
            run.privateFolder.clear();
        }
    }
    GuardFolder(place.slot, std::string(), std::string());
}

void Work(Run& run, unsigned slot)
{
    // First of all, so that it holds as few of the main thread's
    // descriptors as can be: what the walk has open now stays open for it.
    UsePrivateDescriptorTable();
    WorkerPlace place;
    place.slot = slot;
    place.swept = &run.swept;
    Worker worker;
    worker.slot = slot;
    // Before the first job: a worker is started only when there are jobs
    // for it, and one that has to wait for the walk makes its place meanwhile.
    PreparePlace(run, place);
    std::unique_lock<std::mutex> hold(run.lock);
    for (Entry* entry = TakeJob(run, worker, hold); entry != nullptr; entry = TakeJob(run, worker, hold)) {
        hold.unlock();
        Outcome outcome = ConvertOne(entry->job, run.options, place);
        hold.lock();
        Finish(run, *entry, std::move(outcome));
    }
    // The run may end its summary while the private folder is removed.
    --run.running;
    run.changed.notify_all();
    hold.unlock();
    ClearPlace(run, place);
}

// The folder of an RTF file as written: two jobs of one folder next to each
// other have the same.
std::string_view FolderPart(const std::string& target)
{
    size_t separator = target.find_last_of("/\\");
    return std::string_view(target).substr(0, separator == std::string::npos ? 0 : separator);
}

// Under the lock: a job the walk found, added to the piece of its folder
// while that is the folder the walk is in and its piece still takes jobs;
// true when it starts a piece of its own.
bool AddEntry(Run& run, Job&& job)
{
    std::string_view folder = FolderPart(job.target);
    size_t index = Listed(run);
    run.entries.emplace_back();
    run.entries.back().job = std::move(job);
    bool sameFolder = index > 0 && folder == run.lastFolder;
    // A piece its worker has left, all taken, is not taken up again: the
    // rest of its folder goes to a piece of its own, found like any other.
    if (sameFolder && run.walkPiece != none) {
        Piece& piece = run.pieces[run.walkPiece];
        if (piece.end == index && (piece.held || Left(piece) > 0)) {
            ++piece.end;
            return false;
        }
    }
    if (!sameFolder) {
        ++run.folders;
        run.lastFolder.assign(folder);
    }
    Piece piece;
    piece.next = index;
    piece.end = index + 1;
    piece.folder = run.folders;
    run.pieces.push_back(piece);
    run.walkPiece = run.pieces.size() - 1;
    return true;
}

// Takes the jobs the walk has found, in its order, and starts another worker
// for them while there are fewer than -j and than the jobs. Only as many
// waiting workers are woken as there are new pieces: waking all of them for
// every few jobs would cost more than the walk.
void Deliver(Run& run, std::vector<Job>& found, bool quiet)
{
    size_t wake = 0;
    size_t start = 0;
    {
        std::lock_guard<std::mutex> hold(run.lock);
        for (Job& job : found)
            wake += AddEntry(run, std::move(job));
        run.progress.total = Listed(run);
        if (!quiet)
            ShowProgress(run.progress, run.done, false);
        size_t wanted = std::min<size_t>(run.workers, Listed(run));
        start = wanted > run.threads.size() ? wanted - run.threads.size() : 0;
        run.running += static_cast<unsigned>(start);
        wake = std::min<size_t>(std::max<size_t>(wake, 1), run.waiting);
    }
    found.clear();
    for (size_t i = 0; i < wake; ++i)
        run.listed.notify_one();
    // Outside the lock, which a worker just started asks for at once.
    for (size_t i = 0; i < start; ++i)
        run.threads.emplace_back(Work, std::ref(run), static_cast<unsigned>(run.threads.size()));
}

}  // namespace

Tally RunJobs(const Options& options)
{
    Run run(options);
    run.workers = std::max(options.jobs, 1u);
    run.holding.assign(run.workers, none);
    PrepareCleanup(run.workers);
    bool quiet = options.singleForm || options.dryRun;
    StartProgress(run.progress, 0, StandardErrorIsTerminal());

    // The workers convert what the walk has found while it goes on.
    ListJobs(options, [&](std::vector<Job>& found) { Deliver(run, found, quiet); });
    {
        std::unique_lock<std::mutex> hold(run.lock);
        run.walked = true;
        run.listed.notify_all();
    }
    ListingFinished();
    // While the workers convert: the private folders of runs that were
    // killed, which no worker of this run looks at.
    if (!options.dryRun)
        RemovePrivateLeftovers();
    {
        std::vector<Entry> spent;
        std::unique_lock<std::mutex> hold(run.lock);
        while (run.running > 0) {
            run.changed.wait_for(hold, std::chrono::milliseconds(100));
            if (!quiet)
                ShowProgress(run.progress, run.done, false);
            WriteToldTraces(run, hold);
            TakeSpent(run, spent);
            if (!spent.empty()) {
                hold.unlock();
                spent.clear();
                hold.lock();
            }
        }
    }
    EndProgress(run.progress);

    // Jobs that were never started have nothing to trace; the rest still goes out.
    for (Entry& entry : run.entries)
        entry.finished = true;
    TellReadyOutcomes(run);
    WriteTrace(run.traceFile, run.traceFailed, options.traceFile, run.traceText);
    run.traceText.clear();
    if (run.traceFile != nullptr && fclose(run.traceFile) != 0)
        run.traceFailed = true;
    if (run.traceFailed)
        PrintOutput(stderr, "lumora2rtf: cannot write the trace file %s\n", options.traceFile.c_str());
    // Freed while the workers still remove their private folders.
    run.entries.clear();
    for (std::thread& thread : run.threads)
        thread.join();
    return run.counts;
}
