// The module the page's worker loads: it converts one document of the
// in-memory file system as the command-line tool converts a document of an
// archive, through the same core and the same POSIX layer.
#include <emscripten/bind.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "filter/conversion.h"
#include "filter/settings.h"

namespace {

// One conversion the worker asks for; every name is a path of the in-memory
// file system.
struct WebJob {
    std::string source;
    std::string destination;
    std::string root;           // the archive's own folder, where its documents and side files lie
    std::string privateFolder;  // the module's own folder for the capture file, outside the archive
    bool hostDialect = false;   // the host's RTF instead of the standard one
};

// What became of it. `result` is "converted", "notDocument" or "failed";
// `detail` is the reason a conversion failed; `unopened` names the layout and
// included files that could not be opened, one per line, in UTF-8.
struct WebOutcome {
    std::string result;
    std::string detail;
    std::string unopened;
};

const char* const signatures[] = {"Q7  PL", "Q6  PL", "Q5  PL", "Q4  PL", "Q3  PL", "V3  PL", "X3  PL"};

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// Looks at the file's signature: true for a document; otherwise `outcome`
// says why not.
bool IsDocument(const std::string& path, WebOutcome& outcome)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        outcome.result = "failed";
        outcome.detail = strerror(errno);
        return false;
    }
    unsigned char head[7];
    size_t got = fread(head, 1, sizeof head, file);
    fclose(file);
    if (got == sizeof head) {
        for (const char* signature : signatures) {
            if (memcmp(head + 1, signature, 6) == 0)
                return true;
        }
    }
    outcome.result = "notDocument";
    return false;
}

// The last time the document was saved, on the browser's clock: the file's
// own date, which the page put into the file system with it.
DocumentDate ModificationDate(const std::string& path)
{
    DocumentDate date;
    struct stat status;
    struct tm local;
    if (stat(path.c_str(), &status) != 0 || localtime_r(&status.st_mtime, &local) == nullptr)
        return date;
    date = {true, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
            local.tm_hour, local.tm_min, local.tm_sec};
    return date;
}

// The document's name as the user chose it: its path below the archive's
// folder of the file system.
std::string ChosenPath(const WebJob& job)
{
    const std::string archive = "/archive/";
    return job.source.compare(0, archive.size(), archive) == 0 ? job.source.substr(archive.size()) : job.source;
}

// The places of one conversion, as the command-line tool gives them to a
// document of an archive: the fonts INI file and the layout and included
// files beside the document, inside the archive's folder; no trace.
ConversionSettings SettingsFor(const WebJob& job)
{
    ConversionSettings settings;
    std::string folder = FolderOf(job.source);
    settings.root = job.root;
    settings.lookupFolder = folder;
    settings.fontIniPath = folder + "/LUWFONTS.INI";
    settings.captureFilePath = job.privateFolder + "/HFTEMP.$$$";
    settings.dialect = job.hostDialect ? RtfDialect::host : RtfDialect::standard;
    settings.date = ModificationDate(job.source);
    settings.documentPath = ChosenPath(job);
    return settings;
}

WebOutcome Convert(const WebJob& job)
{
    WebOutcome outcome;
    if (!IsDocument(job.source, outcome))
        return outcome;
    // A browser has no PATH of the user's: layout files are found beside
    // the documents only.
    unsetenv("PATH");
    ConversionSettings settings = SettingsFor(job);
    std::vector<std::string> unopened;
    ModuleState module;
    errno = 0;
    if (ConvertFile(module, job.source.c_str(), job.destination.c_str(), settings, unopened) != 1) {
        outcome.result = "failed";
        outcome.detail = errno != 0 ? strerror(errno) : "";
        return outcome;
    }
    outcome.result = "converted";
    for (size_t i = 0; i < unopened.size(); ++i)
        outcome.unopened += (i > 0 ? "\n" : "") + unopened[i];  // in UTF-8 already, as the system shows it
    return outcome;
}

}  // namespace

EMSCRIPTEN_BINDINGS(lumora)
{
    emscripten::value_object<WebJob>("WebJob")
        .field("source", &WebJob::source)
        .field("destination", &WebJob::destination)
        .field("root", &WebJob::root)
        .field("privateFolder", &WebJob::privateFolder)
        .field("hostDialect", &WebJob::hostDialect);
    emscripten::value_object<WebOutcome>("WebOutcome")
        .field("result", &WebOutcome::result)
        .field("detail", &WebOutcome::detail)
        .field("unopened", &WebOutcome::unopened);
    emscripten::function("convert", &Convert);
}
