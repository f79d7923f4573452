/*
 * Runs the filter on a document in a throwaway directory and gathers its result, RTF, trace and
 * both captured standard streams into one Conversion. The public converters lead to ConvertIn,
 * which writes the inputs, switches the trace variable, current directory and descriptors 1 and 2,
 * calls dwImportDoc, switches them back and then reads the files. Those settings belong to the
 * whole process, so two conversions must not overlap in it. Document and BodyOf work at either
 * end: one builds the input, the other cuts the body out of the RTF.
 */
#include "tests/support/convert.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "lumora.h"

std::string ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, which is why Conversion carries
    // rtfExists beside rtf: it tells a missing destination from an empty one.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::path target(path);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir()
{
    const char* base = getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, so it needs this writable string, and
    // `path` is taken from it only after the call.
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/lumora-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    path = pattern;
}

TempDir::~TempDir()
{
    // The overload taking an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace {

// Sends one standard stream into a file for the length of the object's life.
struct Redirect {
    int fd;
    int saved;
    std::string path;
    Redirect(int which, const std::string& file) : fd(which), path(file)
    {
        // Text still buffered by stdio belongs to the old destination, so it is flushed before the
        // descriptor changes; the destructor flushes again so that captured text reaches the file.
        fflush(nullptr);
        saved = dup(fd);
        int target = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(target, fd);
        close(target);
    }
    ~Redirect()
    {
        fflush(nullptr);
        dup2(saved, fd);
        close(saved);
    }
};

std::vector<std::string> Listing(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// With LUMORA_CORPUS_DIR set, every document converted by the tests is kept
// there with its side files, one directory per case, named by a hash of its
// contents: the corpus that other builds and the fuzzer are run on.
void KeepInCorpus(const std::string& document, const std::vector<SideFile>& sideFiles,
                  const std::string& iniPrefix)
{
    const char* corpus = getenv("LUMORA_CORPUS_DIR");
    // A case with an INI prefix is skipped, as the corpus directory holds only files and has no
    // place for the prefix.
    if (corpus == nullptr || corpus[0] == '\0' || !iniPrefix.empty())
        return;
    // An FNV-1a style hash: each byte is xored in, then multiplied, with unsigned overflow
    // wrapping. Equal cases get the same directory and overwrite each other; the order of the side
    // files counts.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const std::string& bytes) {
        for (unsigned char c : bytes)
            hash = (hash ^ c) * 1099511628211ull;
        // The extra step marks the end of each string, so "ab" followed by "c" is not mixed like
        // "a" followed by "bc".
        hash = (hash ^ 0xFF) * 1099511628211ull;
    };
    mix(document);
    for (const SideFile& file : sideFiles) {
        mix(file.name);
        mix(file.bytes);
    }
    char name[32];
    snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    std::string directory = std::string(corpus) + "/" + name;
    WriteFileBytes(directory + "/doc.txt", document);
    for (const SideFile& file : sideFiles)
        WriteFileBytes(directory + "/" + file.name, file.bytes);
}

void Plant(const std::string& directory, const PlantedFile& file)
{
    std::string path = directory + "/" + file.name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (file.kind) {
    case PlantedFile::link:
        std::filesystem::create_symlink(file.target, path);
        break;
    case PlantedFile::fifo:
        if (mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("cannot create the FIFO " + path);
        break;
    case PlantedFile::directory:
        std::filesystem::create_directories(path);
        break;
    }
}

Conversion ConvertIn(const std::string& document, const std::vector<SideFile>& sideFiles,
                     const std::string& iniPrefix, const std::vector<PlantedFile>& planted, bool traced = true)
{
    TempDir work;
    TempDir outside;  // trace and captured streams live apart from the inputs
    std::string directory = work.path;
    WriteFileBytes(directory + "/doc.txt", document);
    // Top-level names that do not count as left over. Listing does not descend, so only the first
    // component of a name is entered: "sub/a.txt" adds "sub", and files within it are not
    // examined.
    std::set<std::string> inputs = {"doc.txt", "doc.rtf"};
    for (const SideFile& file : sideFiles) {
        WriteFileBytes(directory + "/" + file.name, file.bytes);
        inputs.insert(std::filesystem::path(file.name).begin()->string());
    }
    for (const PlantedFile& file : planted) {
        Plant(directory, file);
        inputs.insert(std::filesystem::path(file.name).begin()->string());
    }

    std::string tracePath = outside.path + "/trace.out";
    const char* oldTrace = getenv("LUMORA_TRACE");
    // Copied because the setenv below may invalidate the pointer from getenv; the pointer itself
    // is later only tested for null, to tell an unset variable from an empty one.
    std::string savedTrace = oldTrace != nullptr ? oldTrace : "";
    setenv("LUMORA_TRACE", traced ? tracePath.c_str() : "", 1);
    std::filesystem::path oldDirectory = std::filesystem::current_path();
    std::filesystem::current_path(directory);

    Conversion conversion;
    {
        // The inner block ends both redirections before the captured files are read and before any
        // later output of the test.
        Redirect errors(2, outside.path + "/stderr");
        Redirect output(1, outside.path + "/stdout");
        conversion.result = dwImportDoc("doc.txt", "doc.rtf", iniPrefix.c_str());
    }

    // Goes back before the TempDir destructors run, so the process is not left standing in a
    // removed directory.
    std::filesystem::current_path(oldDirectory);
    if (oldTrace != nullptr)
        setenv("LUMORA_TRACE", savedTrace.c_str(), 1);
    else
        unsetenv("LUMORA_TRACE");

    conversion.rtfExists = std::filesystem::exists(directory + "/doc.rtf");
    conversion.rtf = ReadFileBytes(directory + "/doc.rtf");
    conversion.trace = ReadFileBytes(tracePath);
    conversion.notices = ReadFileBytes(outside.path + "/stderr");
    conversion.standardOutput = ReadFileBytes(outside.path + "/stdout");
    for (const std::string& name : Listing(directory)) {
        if (inputs.count(name) == 0)
            conversion.filesLeft.push_back(name);
    }
    return conversion;
}

}  // namespace

Conversion ConvertBytes(const std::string& document, const std::vector<SideFile>& sideFiles,
                        const std::string& iniPrefix)
{
    KeepInCorpus(document, sideFiles, iniPrefix);
    return ConvertIn(document, sideFiles, iniPrefix, {});
}

Conversion ConvertPlanted(const std::string& document, const std::vector<SideFile>& sideFiles,
                          const std::vector<PlantedFile>& planted)
{
    return ConvertIn(document, sideFiles, "", planted);
}

Conversion ConvertUntraced(const std::string& document, const std::vector<SideFile>& sideFiles)
{
    return ConvertIn(document, sideFiles, "", {}, false);
}

const ConversionSettings& HostSettings()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const ConversionSettings settings = {"LUWFONTS.INI", "", "HFTEMP.$$$", "", ""};
    return settings;
}

std::string Document(const std::string& body, const std::string& headerLine, const std::string& signature)
{
    // With a six-byte signature such as "X3  PL", the header line starts at offset 14: one command
    // character, six bytes, seven spaces.
    return "." + signature + "       " + headerLine + "\r\n" + body;
}

std::string BodyOf(const std::string& rtf)
{
    // The first "\plain " ends the prologue; later ones stay in the body. Without it, or without a
    // final brace, the returned text quotes the whole RTF, so a failed comparison shows what came
    // out.
    size_t start = rtf.find("\\plain ");
    if (start == std::string::npos || rtf.empty() || rtf.back() != '}')
        return "<no body in: " + rtf + ">";
    // Skips the seven characters of "\plain ". For "{\rtf1\plain abc}", 17 characters long, start
    // goes from 6 to 13 and 17 - 1 - 13 = 3 characters remain: "abc".
    start += 7;
    return rtf.substr(start, rtf.size() - 1 - start);
}

std::string ConvertBody(const std::string& body)
{
    return BodyOf(ConvertBytes(Document(body, "", "X3  PL")).rtf);
}
