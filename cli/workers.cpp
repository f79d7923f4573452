#include "cli/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cli/cleanup.h"
#include "cli/one_conversion.h"
#include "cli/os.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/temporary_names.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    const std::vector<Job>& jobs;
    const Options& options;
    std::vector<Outcome> outcomes;
    std::vector<size_t> chunks;  // where each run of documents that a worker takes at a time begins, then the end
    std::atomic<size_t> next{0};  // the next chunk
    std::atomic<bool> stopped{false};  // --fail-fast after a failure
    std::mutex lock;                   // guards what follows
    std::condition_variable changed;
    std::vector<bool> finished;
    size_t done = 0;
    size_t told = 0;             // outcomes whose messages and trace have gone out
    FILE* traceFile = nullptr;
    bool traceFailed = false;
    unsigned running = 0;        // workers not yet ended
    Progress progress;
    SweptFolders swept;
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
    while (run.told < run.finished.size() && run.finished[run.told]) {
        Outcome& outcome = run.outcomes[run.told];
        if (!run.options.traceFile.empty())
            WriteTrace(run, outcome.trace);
        outcome.trace.clear();
        std::string errors, listed;
        DescribeOutcome(run.jobs[run.told], outcome, run.options, errors, listed);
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

void Finish(Run& run, size_t index, Outcome outcome)
{
    std::lock_guard<std::mutex> hold(run.lock);
    if (outcome.result == Result::failed && run.options.failFast)
        run.stopped.store(true);
    run.outcomes[index] = std::move(outcome);
    run.finished[index] = true;
    ++run.done;
    TellReadyOutcomes(run);
}

// Nothing more is started after a failure with --fail-fast, or after an
// interruption.
bool Stopped(const Run& run)
{
    return run.stopped.load() || InterruptingSignal() != 0;
}

// Each worker takes the next few documents at a time, of one RTF folder:
// the system lets one file at a time be created or renamed in a folder, so
// that workers in different folders do not wait for each other.
void Work(Run& run, unsigned slot)
{
    WorkerPlace place;
    place.slot = slot;
    place.swept = &run.swept;
    if (!run.options.dryRun)
        place.privateFolder = MakePrivateFolder();
    if (!place.privateFolder.empty())
        place.captureFile = CaptureFileIn(place.privateFolder);
    GuardFolder(slot, place.privateFolder, place.captureFile);
    if (!place.privateFolder.empty())
        place.captureDescriptor = CreateKeptFile(place.captureFile);
    for (;;) {
        if (Stopped(run))
            break;
        size_t chunk = run.next.fetch_add(1);
        if (chunk + 1 >= run.chunks.size())
            break;
        size_t first = run.chunks[chunk];
        size_t end = run.chunks[chunk + 1];
        for (size_t index = first; index < end && !Stopped(run); ++index)
            Finish(run, index, ConvertOne(run.jobs[index], run.options, place));
    }
    if (place.captureDescriptor >= 0)
        CloseFile(place.captureDescriptor);
    if (!place.privateFolder.empty()) {
        RemoveFileNow(place.captureFile.c_str());
        RemoveFolderNow(place.privateFolder.c_str());
    }
    GuardFolder(slot, std::string(), std::string());
    std::lock_guard<std::mutex> hold(run.lock);
    --run.running;
    run.changed.notify_all();
}

// The chunks of the jobs: the runs of jobs whose RTF files share a folder, cut
// into pieces of at most `most` jobs.
std::vector<size_t> ChunksOf(const std::vector<Job>& jobs, size_t most)
{
    std::vector<size_t> starts;
    std::string folder;
    for (size_t i = 0; i < jobs.size(); ++i) {
        std::string next = fs::path(jobs[i].target).parent_path().string();
        if (starts.empty() || next != folder || i - starts.back() >= most)
            starts.push_back(i);
        folder = std::move(next);
    }
    starts.push_back(jobs.size());
    return starts;
}

}  // namespace

std::vector<Outcome> RunJobs(const std::vector<Job>& jobs, const Options& options)
{
    Run run{jobs, options, std::vector<Outcome>(jobs.size()), {}, {}, {}, {}, {}, std::vector<bool>(jobs.size()), 0, 0,
            nullptr, false, 0, {}, {}};
    unsigned workers = options.jobs;
    if (workers > jobs.size())
        workers = jobs.size() > 0 ? static_cast<unsigned>(jobs.size()) : 1;
    // Small enough that the last documents still spread over all workers.
    run.chunks = ChunksOf(jobs, std::clamp<size_t>(jobs.size() / (workers * 4), 1, 64));
    PrepareCleanup(workers);
    if (!options.dryRun)
        RemovePrivateLeftovers();
    bool quiet = options.singleForm || options.dryRun;
    StartProgress(run.progress, jobs.size(), StandardErrorIsTerminal());

    std::vector<std::thread> threads;
    run.running = workers;
    for (unsigned slot = 0; slot < workers; ++slot)
        threads.emplace_back(Work, std::ref(run), slot);
    {
        std::unique_lock<std::mutex> hold(run.lock);
        while (run.running > 0) {
            run.changed.wait_for(hold, std::chrono::milliseconds(100));
            if (!quiet)
                ShowProgress(run.progress, run.done, false);
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    EndProgress(run.progress);

    // Jobs that were never started have nothing to trace; the rest still goes out.
    for (size_t i = 0; i < jobs.size(); ++i)
        run.finished[i] = true;
    TellReadyOutcomes(run);
    if (run.traceFile != nullptr && fclose(run.traceFile) != 0)
        run.traceFailed = true;
    if (run.traceFailed)
        PrintOutput(stderr, "lumora2rtf: cannot write the trace file %s\n", options.traceFile.c_str());
    return std::move(run.outcomes);
}
