// The fuzz target: converts one input with dwImportDoc, exactly as a host
// does, then again as a worker of the command-line tool does (ConvertFile
// with the input's folder as the root and the look-up folder, places of its
// own for the header and footer file and the trace, from another current
// directory), and checks what each conversion leaves behind.
//
// Input framing: the document, then any number of side files, each
// introduced by a line feed and "@@@ ", its name and a line feed:
//
//   DOCUMENT { "\n@@@ " NAME "\n" CONTENTS }
//
// NAME is a relative path of at most three parts made of letters, digits and
// "._$-" (no "." or ".." part); a section with any other name is dropped.
// The document becomes "doc.txt", the destination is "doc.rtf", the trace
// file is "lui32.out"; side files of these names are dropped. A side file
// named LUWFONTS.INI (any case) is the fonts INI file of the host. The
// directory "path" is put at the head of PATH, for layout files found on the
// PATH.
//
// Instead of a plain name, "link NAME -> TARGET" plants a symbolic link (to a
// name as above, within the work directory, or to /dev/zero) and "fifo NAME"
// a named pipe; their contents are ignored. They are planted after the plain
// side files, and not where a name is taken already.
//
// Checked on every input, beyond what the sanitizers check:
// - the result is 1 or -1; with -1 there is no destination file;
// - with 1 the destination is well-formed RTF (tests/fuzz/rtf_check.h);
// - no file is left but the inputs, the destination and the trace file
//   ("HFTEMP.$$$" must be gone, also when the input brought one along);
// - every plain side file but "HFTEMP.$$$" still holds its bytes: nothing
//   is written through a planted link;
// - no capture file is left open and no file descriptor stays open;
// - the byte loop alone gives the same RTF as the scanning path taken,
//   with the trace on or off for both;
// - the worker's conversion passes the same checks of its result, its RTF,
//   the files left and the side files, and its own header and footer file
//   and trace are gone or kept as its settings say.
//
// The fuzzer may stop in the middle of a conversion, with the work directory
// current, and write its crash file then: a relative -artifact_prefix is
// therefore made absolute here, and without one the crash files go to the
// directory the fuzzer was started in.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "filter/byte_scan.h"
#include "filter/conversion.h"
#include "filter/settings.h"
#include "filter/state.h"
#include "lumora.h"
#include "tests/fuzz/rtf_check.h"

namespace {

const char separator[] = "\n@@@ ";
const size_t separatorLength = sizeof separator - 1;
const size_t maxSideFiles = 8;
const size_t maxNameLength = 64;
const char documentName[] = "doc.txt";
const char destinationName[] = "doc.rtf";
const char traceName[] = "lui32.out";
const char tempFileName[] = "HFTEMP.$$$";

struct SideFile {
    enum Kind { plain, link, fifo };
    Kind kind = plain;
    std::string name;
    std::string bytes;   // of a plain file
    std::string target;  // of a link
};

struct FuzzInput {
    std::string document;
    std::vector<SideFile> sideFiles;
};

std::string workDirectory;   // the private directory, current during a conversion
std::string homeDirectory;   // the current directory of the fuzzer itself
std::string workerDirectory;  // a worker's private folder: its header and footer file and trace
FILE* quietOutput = nullptr;  // /dev/null, standing in for stdout and stderr

bool IsNameByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '$' || c == '-';
}

bool IsValidName(const std::string& name)
{
    if (name.empty() || name.size() > maxNameLength)
        return false;
    // The conversion's own files, and no directory in their place either.
    std::string first = name.substr(0, name.find('/'));
    if (first == documentName || first == destinationName || first == traceName)
        return false;
    int parts = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || ++parts > 3)
            return false;
        for (char c : part) {
            if (!IsNameByte(c))
                return false;
        }
        start = end + 1;
    }
    return true;
}

// The line after "@@@ ": a plain name, "link NAME -> TARGET" or "fifo NAME".
bool ReadSideFileName(const std::string& line, SideFile& file)
{
    const std::string linkWord = "link ";
    const std::string fifoWord = "fifo ";
    const std::string arrow = " -> ";
    if (line.compare(0, linkWord.size(), linkWord) == 0) {
        size_t at = line.find(arrow);
        if (at == std::string::npos)
            return false;
        file.kind = SideFile::link;
        file.name = line.substr(linkWord.size(), at - linkWord.size());
        file.target = line.substr(at + arrow.size());
        file.bytes.clear();
        return IsValidName(file.name) && (IsValidName(file.target) || file.target == "/dev/zero");
    }
    if (line.compare(0, fifoWord.size(), fifoWord) == 0) {
        file.kind = SideFile::fifo;
        file.name = line.substr(fifoWord.size());
        file.bytes.clear();
        return IsValidName(file.name);
    }
    file.name = line;
    return IsValidName(file.name);
}

FuzzInput SplitInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FuzzInput input;
    size_t mark = bytes.find(separator);
    input.document = bytes.substr(0, mark);
    while (mark != std::string::npos) {
        size_t nameStart = mark + separatorLength;
        size_t nameEnd = bytes.find('\n', nameStart);
        if (nameEnd == std::string::npos)
            break;
        size_t next = bytes.find(separator, nameEnd);
        SideFile file;
        size_t contentStart = nameEnd + 1;
        file.bytes = bytes.substr(contentStart, next == std::string::npos ? std::string::npos : next - contentStart);
        if (ReadSideFileName(bytes.substr(nameStart, nameEnd - nameStart), file) &&
            input.sideFiles.size() < maxSideFiles)
            input.sideFiles.push_back(file);
        mark = next;
    }
    return input;
}

// The entries of a directory but "." and ".."; none when it cannot be read.
std::vector<std::string> NamesIn(const std::string& directory, bool* opened = nullptr)
{
    std::vector<std::string> names;
    DIR* listing = opendir(directory.c_str());
    if (opened != nullptr)
        *opened = listing != nullptr;
    if (listing == nullptr)
        return names;
    while (dirent* entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    closedir(listing);
    return names;
}

void RemoveTree(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        for (const std::string& name : NamesIn(path))
            RemoveTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

void RemoveWorkDirectory()
{
    if (!workDirectory.empty())
        RemoveTree(workDirectory);
    if (!workerDirectory.empty())
        RemoveTree(workerDirectory);
}

// A failed check: the fuzzer takes the abort as a crash and keeps the input.
[[noreturn]] void Fail(const std::string& what)
{
    fprintf(stderr, "\nlumora-fuzz: %s\n", what.c_str());
    fflush(stderr);
    RemoveWorkDirectory();
    abort();
}

void EmptyWorkDirectory()
{
    bool opened;
    std::vector<std::string> names = NamesIn(workDirectory, &opened);
    if (!opened)
        Fail("the work directory is gone: " + workDirectory);
    for (const std::string& name : names)
        RemoveTree(workDirectory + "/" + name);
    mkdir((workDirectory + "/path").c_str(), 0700);
}

void MakeParentDirectories(const std::string& name)
{
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        mkdir((workDirectory + "/" + name.substr(0, slash)).c_str(), 0700);
}

// Writes a file below the work directory, making its directories; a file that
// cannot be written (a name already taken by a directory) is left out.
bool WriteWorkFile(const std::string& name, const std::string& bytes)
{
    MakeParentDirectories(name);
    int fd = open((workDirectory + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = write(fd, p, left);
        if (written <= 0)
            break;
        p += written;
        left -= static_cast<size_t>(written);
    }
    close(fd);
    return left == 0;
}

// A link or FIFO side file; nothing where the name is taken already.
void PlantWorkFile(const SideFile& file)
{
    MakeParentDirectories(file.name);
    std::string path = workDirectory + "/" + file.name;
    if (file.kind == SideFile::link)
        symlink(file.target.c_str(), path.c_str());
    else
        mkfifo(path.c_str(), 0600);
}

bool ReadWorkFile(const std::string& name, std::string& bytes)
{
    int fd = open((workDirectory + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char block[65536];
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0)
        bytes.append(block, static_cast<size_t>(got));
    close(fd);
    return true;
}

// Every path below the work directory, relative to it; directories end in '/'.
void ListTree(const std::string& relative, std::vector<std::string>& paths)
{
    std::string directory = relative.empty() ? workDirectory : workDirectory + "/" + relative;
    for (const std::string& name : NamesIn(directory)) {
        std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info;
        if (lstat((workDirectory + "/" + path).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            paths.push_back(path + "/");
            ListTree(path, paths);
        } else {
            paths.push_back(path);
        }
    }
}

// The lowest free descriptor: a descriptor left open by the conversion takes it.
int LowestFreeDescriptor()
{
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    return fd;
}

// `hostCapture`: the header and footer file is the host's, in the work
// directory, and a conversion that ran removed one found there.
void CheckFilesLeft(const FuzzInput& input, int result, bool hostCapture = true)
{
    std::set<std::string> allowed = {documentName, traceName, "path/"};
    if (result == 1)
        allowed.insert(destinationName);
    for (const SideFile& file : input.sideFiles) {
        // A temporary file that was there before is deleted by a conversion that ran.
        if (file.name == tempFileName && result == 1 && hostCapture)
            continue;
        allowed.insert(file.name);
        for (size_t slash = file.name.find('/'); slash != std::string::npos; slash = file.name.find('/', slash + 1))
            allowed.insert(file.name.substr(0, slash + 1));
    }
    std::vector<std::string> paths;
    ListTree("", paths);
    for (const std::string& path : paths) {
        if (allowed.count(path) == 0)
            Fail("the conversion left the file \"" + path + "\" behind (result " + std::to_string(result) + ")");
    }
}

void CheckSideFilesUnchanged(const std::map<std::string, std::string>& written, bool hostCapture = true)
{
    for (const auto& [name, bytes] : written) {
        if (name == tempFileName && hostCapture)
            continue;
        std::string now;
        if (!ReadWorkFile(name, now) || now != bytes)
            Fail("the side file \"" + name + "\" was changed or removed by the conversion");
    }
}

void CheckDestination(int result)
{
    std::string rtf;
    bool exists = ReadWorkFile(destinationName, rtf);
    if (result == -1) {
        if (exists)
            Fail("result -1, but the destination file exists");
        return;
    }
    if (!exists)
        Fail("result 1, but there is no destination file");
    RtfProblem problem = CheckRtf(rtf);
    if (problem.what == nullptr)
        return;
    size_t from = problem.offset > 60 ? problem.offset - 60 : 0;
    std::string around = rtf.substr(from, 80);
    for (char& c : around) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = '.';
    }
    Fail(std::string("the RTF is not well-formed: ") + problem.what + " at offset " + std::to_string(problem.offset) +
         " of " + std::to_string(rtf.size()) + ", near \"" + around + "\"");
}

// Standard RTF holds no raw byte above 0x7E and no raw control byte but the
// line ends: every other byte is escaped.
void CheckPlainBytes(int result)
{
    std::string rtf;
    if (result != 1 || !ReadWorkFile(destinationName, rtf))
        return;
    for (size_t at = 0; at < rtf.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(rtf[at]);
        if ((c < 0x20 && c != '\r' && c != '\n') || c > 0x7E)
            Fail("the standard RTF holds the raw byte " + std::to_string(c) + " at offset " + std::to_string(at));
    }
}

int Convert()
{
    if (chdir(workDirectory.c_str()) != 0)
        Fail("cannot enter the work directory " + workDirectory);
    // The open-error notices go to stderr; keep them out of the fuzzer's log.
    // The sanitizers write their reports to the descriptor, not through stderr.
    FILE* savedOut = stdout;
    FILE* savedErr = stderr;
    stdout = quietOutput;
    stderr = quietOutput;
    int result = dwImportDoc(documentName, destinationName, "");
    stdout = savedOut;
    stderr = savedErr;
    if (chdir(homeDirectory.c_str()) != 0)
        Fail("cannot go back to " + homeDirectory);
    return result;
}

// The fuzzer reads its flags after this hook: anchor the crash file paths to
// the start directory.
void AnchorArtifactPaths(int* argc, char*** argv)
{
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    const std::string prefixFlag = "-artifact_prefix=";
    const std::string exactFlag = "-exact_artifact_path=";
    bool prefixGiven = false;
    for (int i = 0; i < *argc; ++i) {
        std::string argument = (*argv)[i];
        for (const std::string& flag : {prefixFlag, exactFlag}) {
            if (argument.compare(0, flag.size(), flag) != 0)
                continue;
            prefixGiven = prefixGiven || flag == prefixFlag;
            if (argument.size() > flag.size() && argument[flag.size()] != '/')
                argument = flag + homeDirectory + "/" + argument.substr(flag.size());
        }
        arguments.push_back(argument);
    }
    if (!prefixGiven)
        arguments.push_back(prefixFlag + homeDirectory + "/");
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = pointers.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr)
        Fail("cannot read the current directory");
    homeDirectory = here;
    AnchorArtifactPaths(argc, argv);
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/lumora-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        Fail("cannot create a work directory");
    char* canonical = realpath(pattern.c_str(), nullptr);
    if (canonical == nullptr)
        Fail("cannot find the work directory");
    workDirectory = canonical;
    free(canonical);
    workerDirectory = workDirectory + "-worker";
    if (mkdir(workerDirectory.c_str(), 0700) != 0)
        Fail("cannot create the worker's folder");
    atexit(RemoveWorkDirectory);

    setenv("LUMORA_TRACE", (workDirectory + "/" + traceName).c_str(), 1);
    const char* path = getenv("PATH");
    std::string searched = workDirectory + "/path";
    if (path != nullptr && path[0] != '\0')
        searched += std::string(":") + path;
    setenv("PATH", searched.c_str(), 1);

    quietOutput = fopen("/dev/null", "w");
    if (quietOutput == nullptr)
        Fail("cannot open /dev/null");

    // A conversion that writes without end is stopped at 256 MB (libFuzzer
    // reports the signal as a crash) instead of filling the disk.
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        rlim_t wanted = 256u << 20;
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted) {
            limit.rlim_cur = wanted;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    }
    return 0;
}

namespace {

// The work directory as the input describes it; `written` gets the plain
// files as written last under each name, to be found unchanged.
void PrepareWorkDirectory(const FuzzInput& input, std::map<std::string, std::string>& written)
{
    EmptyWorkDirectory();
    WriteWorkFile(documentName, input.document);
    written.clear();
    for (const SideFile& file : input.sideFiles) {
        if (file.kind != SideFile::plain)
            continue;
        if (WriteWorkFile(file.name, file.bytes))
            written[file.name] = file.bytes;
        else
            written.erase(file.name);
    }
    for (const SideFile& file : input.sideFiles) {
        if (file.kind != SideFile::plain)
            PlantWorkFile(file);
    }
}

// How an input is converted first: on one of the scanning paths that run
// ahead of the byte loop, traced or not, each in turn. The byte loop converts
// each input again with the same trace, and the RTF must be the same: the
// trace file is a file that a document may name, so it is there only when
// both conversions trace.
struct FirstConversion {
    ScanPath path;
    bool traced;
};

FirstConversion NextFirstConversion()
{
    static unsigned turn = 0;
    ScanPath paths[8];
    unsigned count = static_cast<unsigned>(AvailableScanPaths(paths)) - 1;
    FirstConversion first = {paths[1 + turn % count], (turn / count) % 2 == 0};
    ++turn;
    return first;
}

void TraceTo(bool traced)
{
    setenv("LUMORA_TRACE", traced ? (workDirectory + "/" + traceName).c_str() : "", 1);
}

void CheckSameAsByteLoop(const FuzzInput& input, int result, FirstConversion first)
{
    std::string rtf;
    ReadWorkFile(destinationName, rtf);
    std::map<std::string, std::string> written;
    PrepareWorkDirectory(input, written);
    ScanPath before = HostModuleState().scanPath;
    HostModuleState().scanPath = ScanPath::byteLoop;
    TraceTo(first.traced);
    int again = Convert();
    HostModuleState().scanPath = before;
    std::string reference;
    ReadWorkFile(destinationName, reference);
    if (again != result || reference != rtf) {
        size_t at = 0;
        while (at < rtf.size() && at < reference.size() && rtf[at] == reference[at])
            ++at;
        Fail("scanning path " + std::to_string(static_cast<int>(first.path)) + (first.traced ? " traced" : " untraced") +
             " and the byte loop differ (results " + std::to_string(result) + " and " + std::to_string(again) +
             ", first at offset " + std::to_string(at) + ")");
    }
}

// The worker's conversion: from the fuzzer's own directory, with every name
// looked up below the work directory as the root; the header and footer file
// is kept for the next conversion every other time, as a worker keeps it.
void ConvertAsWorker(const FuzzInput& input)
{
    static unsigned turn = 0;
    bool keep = turn % 2 == 0, traced = turn % 4 < 2;
    ++turn;
    std::map<std::string, std::string> written;
    PrepareWorkDirectory(input, written);
    ConversionSettings settings;
    settings.root = workDirectory;
    settings.lookupFolder = workDirectory;
    settings.fontIniPath = workDirectory + "/LUWFONTS.INI";
    settings.captureFilePath = workerDirectory + "/HFTEMP.$$$";
    settings.keepCaptureFile = keep;
    settings.tracePath = traced ? workerDirectory + "/trace" : std::string();
    // The command line's own RTF, with every variable given a value.
    settings.dialect = RtfDialect::standard;
    settings.date = {true, 1991, 2, 28, 4, 9, 5, 0};
    settings.user.name = "Henriette M\xC3\xBCller";
    settings.user.city = "M\xC3\xBCnchen";
    std::string source = workDirectory + "/" + documentName;
    settings.documentPath = source;
    std::string destination = workDirectory + "/" + destinationName;
    std::vector<std::string> unopened;
    int freeBefore = LowestFreeDescriptor();
    ModuleState module;
    int result = ConvertFile(module, source.c_str(), destination.c_str(), settings, unopened);
    if (result != 1 && result != -1)
        Fail("the worker's ConvertFile returned " + std::to_string(result));
    if (module.captureFile != nullptr)
        Fail("a header or footer capture of the worker is still open after the conversion");
    if (LowestFreeDescriptor() != freeBefore)
        Fail("the worker's conversion left a file descriptor open");
    CheckDestination(result);
    CheckPlainBytes(result);
    CheckFilesLeft(input, result, false);
    CheckSideFilesUnchanged(written, false);
    for (const std::string& name : NamesIn(workerDirectory)) {
        bool expected = (name == "trace" && traced) || (name == tempFileName && keep);
        if (!expected)
            Fail("the worker's conversion left \"" + name + "\" in its private folder");
        unlink((workerDirectory + "/" + name).c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input = SplitInput(data, size);
    std::map<std::string, std::string> written;
    PrepareWorkDirectory(input, written);

    FirstConversion first = NextFirstConversion();
    ScanPath before = HostModuleState().scanPath;
    HostModuleState().scanPath = first.path;
    TraceTo(first.traced);
    int freeBefore = LowestFreeDescriptor();
    int result = Convert();
    HostModuleState().scanPath = before;
    if (result != 1 && result != -1)
        Fail("dwImportDoc returned " + std::to_string(result));
    if (HostModuleState().captureFile != nullptr)
        Fail("a header or footer capture is still open after the conversion");
    if (LowestFreeDescriptor() != freeBefore)
        Fail("the conversion left a file descriptor open");
    CheckDestination(result);
    CheckFilesLeft(input, result);
    CheckSideFilesUnchanged(written);
    if (result == 1)
        CheckSameAsByteLoop(input, result, first);
    ConvertAsWorker(input);
    return 0;
}
