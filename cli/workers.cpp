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

// A job as the walk delivered it, and what became of it.
struct Entry {
    Job job;
    Outcome outcome;
    size_t folder = 0;  // the run of jobs whose RTF files share a folder that it belongs to
    bool finished = false;
};

struct Run {
    explicit Run(const Options& given) : options(given) {}
    const Options& options;
    unsigned workers = 1;               // at most this many
    std::atomic<bool> stopped{false};   // --fail-fast after a failure
    std::mutex lock;                    // guards what follows
    std::condition_variable changed;    // a worker has ended
    std::condition_variable listed;     // more jobs, the end of the walk, or a stop
    // Grows at its end only, so that an entry stays where it is while the
    // walk adds more: a worker reads its jobs without the lock.
    std::deque<Entry> entries;
    size_t next = 0;             // the first entry that no worker has taken
    bool walked = false;         // the walk has delivered every job
    size_t done = 0;
    size_t told = 0;             // entries whose messages and trace have gone out
    FILE* traceFile = nullptr;
    bool traceFailed = false;
    unsigned running = 0;        // workers started and not yet ended
    unsigned waiting = 0;        // workers waiting for the walk
    Progress progress;
    SweptFolders swept;
    // The walk's own, on the main thread.
    std::vector<std::thread> threads;
    std::string lastFolder;      // of the last job delivered
    size_t folders = 0;
};

void WriteTrace(Run& run, const std::string& trace)
{
    if (trace.empty() || run.traceFailed)
        return;
    if (run.traceFile == nullptr)
        run.traceFile = fopen(run.options.traceFile.c_str(), "ab");
    run.traceFailed = run.traceFile == nullptr || fwrite(trace.data(), 1, trace.size(), run.traceFile) != trace.size();
}

// Under the lock: the messages and traces of the finished jobs that no
// unfinished one comes before, so that they come out as they happen and in
// the same order for any number of workers. A progress line on the terminal
// is cleared first; it is drawn again under the same lock.
void TellReadyOutcomes(Run& run)
{
    while (run.told < run.entries.size() && run.entries[run.told].finished) {
        Entry& entry = run.entries[run.told];
        if (!run.options.traceFile.empty())
            WriteTrace(run, entry.outcome.trace);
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
        ++run.told;
    }
}

void Finish(Run& run, Entry& entry, Outcome outcome)
{
    std::lock_guard<std::mutex> hold(run.lock);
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

// The next few jobs, of one RTF folder: the system lets one file at a time be
// created or renamed in a folder, so that workers in different folders do
// not wait for each other. The walk hands on a folder's jobs together; once
// it is done, fewer are taken as the jobs left run short, so that the last
// ones still spread over all workers. Waits while the walk has found no more;
// false when there are none left or the run has stopped.
bool TakeJobs(Run& run, std::vector<Entry*>& taken)
{
    taken.clear();
    std::unique_lock<std::mutex> hold(run.lock);
    // The timeout only looks at an interruption again, which nothing signals.
    while (!Stopped(run) && run.next == run.entries.size() && !run.walked) {
        ++run.waiting;
        run.listed.wait_for(hold, std::chrono::milliseconds(100));
        --run.waiting;
    }
    if (Stopped(run) || run.next == run.entries.size())
        return false;
    size_t most = run.walked ? std::clamp<size_t>((run.entries.size() - run.next) / (run.workers * 2), 1, 64) : 64;
    size_t folder = run.entries[run.next].folder;
    while (taken.size() < most && run.next < run.entries.size() && run.entries[run.next].folder == folder)
        taken.push_back(&run.entries[run.next++]);
    return true;
}

// A worker's private folder with its header and footer file, made when it
// takes its first document.
void PreparePlace(const Run& run, WorkerPlace& place)
{
    if (!run.options.dryRun)
        place.privateFolder = MakePrivateFolder();
    if (!place.privateFolder.empty())
        place.captureFile = CaptureFileIn(place.privateFolder);
    GuardFolder(place.slot, place.privateFolder, place.captureFile);
    if (!place.privateFolder.empty())
        place.captureDescriptor = CreateKeptFile(place.captureFile);
}

void ClearPlace(WorkerPlace& place)
{
    if (place.captureDescriptor >= 0)
        CloseFile(place.captureDescriptor);
    if (!place.privateFolder.empty()) {
        RemoveFileNow(place.captureFile.c_str());
        RemoveFolderNow(place.privateFolder.c_str());
    }
    GuardFolder(place.slot, std::string(), std::string());
}

void Work(Run& run, unsigned slot)
{
    WorkerPlace place;
    place.slot = slot;
    place.swept = &run.swept;
    bool prepared = false;
    std::vector<Entry*> taken;
    while (TakeJobs(run, taken)) {
        if (!prepared)
            PreparePlace(run, place);
        prepared = true;
        for (Entry* entry : taken) {
            if (Stopped(run))
                break;
            Finish(run, *entry, ConvertOne(entry->job, run.options, place));
        }
    }
    if (prepared)
        ClearPlace(place);
    std::lock_guard<std::mutex> hold(run.lock);
    --run.running;
    run.changed.notify_all();
}

// The folder of an RTF file as written: two jobs of one folder next to each
// other have the same.
std::string_view FolderPart(const std::string& target)
{
    size_t separator = target.find_last_of("/\\");
    return std::string_view(target).substr(0, separator == std::string::npos ? 0 : separator);
}

// Takes the jobs the walk has found, in its order, and starts another worker
// for them while there are fewer than -j and than the jobs. Only as many
// waiting workers are woken as the jobs fill takings: waking all of them for
// every few jobs would cost more than the walk.
void Deliver(Run& run, std::vector<Job>& found, bool quiet)
{
    size_t wake = 0;
    {
        std::lock_guard<std::mutex> hold(run.lock);
        for (Job& job : found) {
            std::string_view folder = FolderPart(job.target);
            if (run.entries.empty() || folder != run.lastFolder) {
                ++run.folders;
                ++wake;
                run.lastFolder.assign(folder);
            }
            run.entries.emplace_back();
            run.entries.back().job = std::move(job);
            run.entries.back().folder = run.folders;
        }
        run.progress.total = run.entries.size();
        if (!quiet)
            ShowProgress(run.progress, run.done, false);
        while (run.threads.size() < run.workers && run.threads.size() < run.entries.size()) {
            ++run.running;
            run.threads.emplace_back(Work, std::ref(run), static_cast<unsigned>(run.threads.size()));
        }
        wake = std::min<size_t>(std::max<size_t>(wake, 1), run.waiting);
    }
    found.clear();
    for (size_t i = 0; i < wake; ++i)
        run.listed.notify_one();
}

}  // namespace

std::vector<Outcome> RunJobs(const Options& options)
{
    Run run(options);
    run.workers = std::max(options.jobs, 1u);
    PrepareCleanup(run.workers);
    if (!options.dryRun)
        RemovePrivateLeftovers();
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
    {
        std::unique_lock<std::mutex> hold(run.lock);
        while (run.running > 0) {
            run.changed.wait_for(hold, std::chrono::milliseconds(100));
            if (!quiet)
                ShowProgress(run.progress, run.done, false);
        }
    }
    for (std::thread& thread : run.threads)
        thread.join();
    EndProgress(run.progress);

    // Jobs that were never started have nothing to trace; the rest still goes out.
    for (Entry& entry : run.entries)
        entry.finished = true;
    TellReadyOutcomes(run);
    if (run.traceFile != nullptr && fclose(run.traceFile) != 0)
        run.traceFailed = true;
    if (run.traceFailed)
        PrintOutput(stderr, "lumora2rtf: cannot write the trace file %s\n", options.traceFile.c_str());
    std::vector<Outcome> outcomes;
    outcomes.reserve(run.entries.size());
    for (Entry& entry : run.entries)
        outcomes.push_back(std::move(entry.outcome));
    return outcomes;
}
