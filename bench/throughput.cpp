// Converts synthetic documents of several shapes and sizes and compares the
// conversion with a copy of the same bytes through the same buffered streams,
// measured in the same run; at the end prints one table of all cases.
//
//   lumora_bench [--sizes=1,16,128] [--iterations=N] [--overwrite] [Google Benchmark flags]
//
// Sizes are in MB (10^6 bytes) of source, included files counted. Each run
// writes new files; with --overwrite the copy and the RTF file replace those
// of the run before, and emptying them is timed with them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/documents.h"
#include "filter/streams.h"
#include "lumora.h"

namespace {

struct Figures {
    double sourceBytes = 0;
    double outputBytes = 0;
    double conversionSeconds = 0;
    double baselineSeconds = 0;
    long peakKiB = 0;
    bool done = false;
};

struct Case {
    Shape shape;
    double megabytes;
    bool trace;
};

std::string workDirectory;
bool anyFailed = false;
bool overwrite = false;  // the copy and the RTF file replace the last run's files
// The figures of the last run of each case, for the table at the end.
std::map<std::string, Figures> results;

// The one document on disk: each size and shape is generated when its first
// case runs, and the one before is removed.
struct CurrentDocument {
    Shape shape = Shape::letters;
    size_t bytes = 0;
    GeneratedDocument document;
} current;

void RemoveDocument()
{
    for (const std::string& path : current.document.inputs)
        unlink(path.c_str());
    current.document = GeneratedDocument();
}

const GeneratedDocument& DocumentFor(Shape shape, size_t bytes)
{
    if (current.document.path.empty() || current.shape != shape || current.bytes != bytes) {
        RemoveDocument();
        current.shape = shape;
        current.bytes = bytes;
        current.document = WriteDocument(shape, bytes, workDirectory);
    }
    return current.document;
}

// The peak resident memory since the last reset, in KiB; where the peak
// cannot be reset, the process's peak so far.
void ResetPeakMemory()
{
    if (FILE* file = fopen("/proc/self/clear_refs", "w")) {
        fputs("5", file);
        fclose(file);
    }
}

long PeakMemoryKiB()
{
    long peak = 0;
    if (FILE* file = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, file) != nullptr) {
            if (strncmp(line, "VmHWM:", 6) == 0)
                peak = strtol(line + 6, nullptr, 10);
        }
        fclose(file);
    }
    if (peak == 0) {
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        peak = usage.ru_maxrss;
    }
    return peak;
}

// The copy that the conversion is measured against: every input read once
// and every byte written through the converter's own buffered streams.
void CopyInputs(const GeneratedDocument& document, const std::string& destination)
{
    FILE* out = fopen(destination.c_str(), "wb");
    OutputStream output;
    OpenOutput(output, out);
    for (const std::string& path : document.inputs) {
        FILE* in = fopen(path.c_str(), "rb");
        SourceStream source;
        OpenSource(source, in);
        while (FillSource(source) != endOfFile) {
            --source.pos;
            WriteBytes(output, reinterpret_cast<const char*>(source.buffer.data() + source.pos),
                       source.end - source.pos);
            source.pos = source.end;
        }
        ReleaseSource(source);
        fclose(in);
    }
    CloseOutput(output);
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimedCopy(const GeneratedDocument& document, const std::string& copy)
{
    auto start = std::chrono::steady_clock::now();
    CopyInputs(document, copy);
    return Seconds(start);
}

long FileSize(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fclose(file);
    return size;
}

std::string CaseName(const Case& k)
{
    char name[64];
    snprintf(name, sizeof name, "%s/%gMB/trace_%s", ShapeName(k.shape), k.megabytes, k.trace ? "on" : "off");
    return name;
}

void RunCase(benchmark::State& state, Case k)
{
    const GeneratedDocument& document = DocumentFor(k.shape, static_cast<size_t>(k.megabytes * 1e6));
    std::string destination = workDirectory + "/out.rtf";
    std::string copy = workDirectory + "/copy.bin";
    std::string trace = workDirectory + "/trace.out";
    setenv("LUMORA_TRACE", k.trace ? trace.c_str() : "", 1);
    Figures figures;
    long iteration = 0;
    for (auto _ : state) {
        // Both write new files: emptying the last run's file is not timed,
        // unless --overwrite asks for it.
        if (!overwrite) {
            unlink(copy.c_str());
            unlink(destination.c_str());
        }
        // The copy and the conversion take turns at going first: the one that
        // writes second may find the system busy with the first one's pages.
        double baseline = 0;
        if (iteration % 2 == 0)
            baseline = TimedCopy(document, copy);
        ResetPeakMemory();
        auto start = std::chrono::steady_clock::now();
        short result = dwImportDoc(document.path.c_str(), destination.c_str(), "");
        double conversion = Seconds(start);
        figures.peakKiB = std::max(figures.peakKiB, PeakMemoryKiB());
        if (iteration % 2 == 1)
            baseline = TimedCopy(document, copy);
        ++iteration;
        state.SetIterationTime(conversion);
        if (result != 1) {
            state.SkipWithError("the conversion failed");
            anyFailed = true;
            break;
        }
        figures.baselineSeconds += baseline;
        figures.conversionSeconds += conversion;
        figures.sourceBytes += static_cast<double>(document.sourceBytes);
        figures.outputBytes += static_cast<double>(FileSize(destination));
        unlink(trace.c_str());
    }
    unlink(destination.c_str());
    unlink(copy.c_str());
    if (figures.conversionSeconds <= 0)
        return;
    figures.done = true;
    results[CaseName(k)] = figures;
    state.counters["ratio"] = figures.baselineSeconds / figures.conversionSeconds;
    state.counters["in_MB/s"] = figures.sourceBytes / 1e6 / figures.conversionSeconds;
    state.counters["out_MB/s"] = figures.outputBytes / 1e6 / figures.conversionSeconds;
    state.counters["copy_MB/s"] = figures.sourceBytes / 1e6 / figures.baselineSeconds;
    state.counters["peak_MiB"] = static_cast<double>(figures.peakKiB) / 1024;
}

std::vector<double> ParseSizes(const char* text)
{
    std::vector<double> sizes;
    while (*text != '\0') {
        char* end = nullptr;
        double size = strtod(text, &end);
        if (end == text || size <= 0)
            return {};
        sizes.push_back(size);
        text = *end == ',' ? end + 1 : end;
    }
    return sizes;
}

double MegabytesPerSecond(double bytes, double seconds)
{
    return seconds > 0 ? bytes / 1e6 / seconds : 0;
}

// One row per shape and size: the ratios first, then the speeds and the peak.
void PrintTable(const std::vector<double>& sizes)
{
    printf("\n| shape | size | ratio, trace off | ratio, trace on | in MB/s | out MB/s | in MB/s, trace on | copy MB/s | peak MiB |\n");
    printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (Shape shape : allShapes) {
        for (double size : sizes) {
            const Figures& off = results[CaseName({shape, size, false})];
            const Figures& on = results[CaseName({shape, size, true})];
            if (!off.done && !on.done)
                continue;
            double copy = MegabytesPerSecond(off.sourceBytes + on.sourceBytes, off.baselineSeconds + on.baselineSeconds);
            printf("| %s | %g MB | %.2f | %.2f | %.0f | %.0f | %.0f | %.0f | %.1f |\n", ShapeName(shape), size,
                   off.done ? off.baselineSeconds / off.conversionSeconds : 0,
                   on.done ? on.baselineSeconds / on.conversionSeconds : 0,
                   MegabytesPerSecond(off.sourceBytes, off.conversionSeconds),
                   MegabytesPerSecond(off.outputBytes, off.conversionSeconds),
                   MegabytesPerSecond(on.sourceBytes, on.conversionSeconds), copy,
                   static_cast<double>(std::max(off.peakKiB, on.peakKiB)) / 1024);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<double> sizes = {1, 16, 128};
    long iterations = 0;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "--sizes=", 8) == 0)
            sizes = ParseSizes(argv[i] + 8);
        else if (strncmp(argv[i], "--iterations=", 13) == 0)
            iterations = strtol(argv[i] + 13, nullptr, 10);
        else if (strcmp(argv[i], "--overwrite") == 0)
            overwrite = true;
        else
            rest.push_back(argv[i]);
    }
    if (sizes.empty()) {
        fprintf(stderr, "lumora_bench: --sizes takes a list of sizes in MB, such as --sizes=1,16,128\n");
        return 2;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 2;

    std::string directory = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/lumora-bench-XXXXXX";
    if (mkdtemp(directory.data()) == nullptr) {
        perror("lumora_bench: mkdtemp");
        return 1;
    }
    workDirectory = directory;
    // Included files and the header capture are found in the current directory.
    if (chdir(workDirectory.c_str()) != 0)
        return 1;

    for (Shape shape : allShapes) {
        for (double size : sizes) {
            for (bool trace : {false, true}) {
                Case k = {shape, size, trace};
                auto* bench = benchmark::RegisterBenchmark(CaseName(k).c_str(), RunCase, k);
                bench->UseManualTime()->Unit(benchmark::kMillisecond);
                if (iterations > 0)
                    bench->Iterations(iterations);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveDocument();
    unlink("HFTEMP.$$$");
    rmdir(workDirectory.c_str());
    PrintTable(sizes);
    return anyFailed ? 1 : 0;
}
