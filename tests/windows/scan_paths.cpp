// Converts documents on every scanning path that this processor has, traced
// and not, and requires the RTF and the result of the byte loop with the
// trace on from each: the 32-bit build's word, vector and wide paths meet the
// same documents as the 64-bit build's tests.
//
//   lumora_scan_paths DIR...
//
// Each DIR holds a document doc.txt and the files it names; the conversions
// run with DIR as the current directory, write scan-paths.rtf and
// scan-paths-trace.out there, and collect the files that cannot be opened
// instead of showing them. Prints one summary line; exits 1 when any
// conversion differs.
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "filter/byte_scan.h"
#include "filter/conversion.h"

namespace {

const char destination[] = "scan-paths.rtf";
const char traceFile[] = "scan-paths-trace.out";

bool EnterDirectory(const std::string& path)
{
#if defined(_WIN32)
    return SetCurrentDirectoryA(path.c_str()) != 0;
#else
    return chdir(path.c_str()) == 0;
#endif
}

std::string FileBytes(const char* path)
{
    std::string bytes;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return bytes;
    char piece[65536];
    size_t got;
    while ((got = fread(piece, 1, sizeof piece, file)) > 0)
        bytes.append(piece, got);
    fclose(file);
    return bytes;
}

struct Outcome {
    int result;
    std::string rtf;
};

Outcome Convert(ScanPath path, bool traced)
{
    ModuleState module;
    module.scanPath = path;
    remove(destination);
    ConversionSettings settings;
    settings.fontIniPath = "LUWFONTS.INI";
    settings.captureFilePath = "HFTEMP.$$$";
    settings.tracePath = traced ? traceFile : "";
    std::vector<std::string> unopened;
    Outcome outcome;
    outcome.result = ConvertFile(module, "doc.txt", destination, settings, unopened);
    outcome.rtf = FileBytes(destination);
    return outcome;
}

}  // namespace

int main(int argc, char** argv)
{
    char start[4096];
#if defined(_WIN32)
    GetCurrentDirectoryA(sizeof start, start);
#else
    if (getcwd(start, sizeof start) == nullptr)
        return 2;
#endif
    ScanPath paths[8];
    int pathCount = AvailableScanPaths(paths);
    int documents = 0;
    int conversions = 0;
    int differing = 0;
    for (int i = 1; i < argc; ++i) {
        if (!EnterDirectory(start) || !EnterDirectory(argv[i])) {
            fprintf(stderr, "lumora_scan_paths: cannot enter %s\n", argv[i]);
            return 2;
        }
        Outcome reference = Convert(ScanPath::byteLoop, true);
        ++documents;
        for (int p = 0; p < pathCount; ++p) {
            for (bool traced : {true, false}) {
                if (p == 0 && traced)
                    continue;
                Outcome outcome = Convert(paths[p], traced);
                ++conversions;
                if (outcome.result != reference.result || outcome.rtf != reference.rtf) {
                    ++differing;
                    fprintf(stderr, "lumora_scan_paths: %s: path %d%s differs from the byte loop\n", argv[i],
                            static_cast<int>(paths[p]), traced ? " traced" : "");
                }
            }
        }
        remove(destination);
        remove(traceFile);
    }
    printf("%d documents on %d paths, %d conversions against the byte loop, %d differing\n", documents, pathCount,
           conversions, differing);
    return differing == 0 ? 0 : 1;
}
