// Runs the fuzz target once on each input named on the command line (files,
// or directories of files) without the fuzzing engine: for the coverage build.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Defined by the fuzz target; main calls them in the engine's place, the first once and the second
// for each input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    fclose(file);
    return true;
}

void CollectInputs(const std::string& path, std::vector<std::string>& inputs)
{
    struct stat info;
    // stat follows links, so a link to a directory is walked like the directory itself.
    if (stat(path.c_str(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        inputs.push_back(path);
        return;
    }
    DIR* listing = opendir(path.c_str());
    if (listing == nullptr)
        return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing)) {
        // Besides hidden files this drops "." and "..", which would send the recursion round in
        // circles.
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(listing);
    // readdir gives no fixed order, and the target picks scanning path and trace by turn: sorting
    // gives each input the same turn in every run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        CollectInputs(path + "/" + name, inputs);
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come first: it makes the work directory, and it replaces argv with a copy that may hold
    // an added -artifact_prefix= flag, skipped below.
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            CollectInputs(argv[i], inputs);
    }
    size_t run = 0;
    for (const std::string& path : inputs) {
        std::vector<uint8_t> bytes;
        if (!ReadInput(path, bytes))
            continue;
        // A failed check aborts the whole run here, so later inputs are not reached.
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++run;
    }
    printf("ran %zu inputs\n", run);
    return 0;
}
