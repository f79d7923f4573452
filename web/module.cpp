// The module the page's worker loads: it converts one document of the
// in-memory file system as the command-line tool converts a document of an
// archive, through the same core and the same POSIX layer.
#include <emscripten/bind.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter/conversion.h"
#include "filter/settings.h"
#include "platform/platform.h"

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

// Appends the character U+code in UTF-8.
void AppendUtf8(std::string& text, unsigned code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A file name as the document gives it, in the DOS code page, as the page
// shows it: through the Windows ANSI code page, as the RTF has its text.
std::string DosNameAsUtf8(const std::string& name)
{
    // Windows code page 1252 from 0x80 to 0x9F; its five unused bytes stay as they are.
    static const unsigned short high[32] = {
        0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
        0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
    std::string text;
    for (char c : name) {
        unsigned char ansi = static_cast<unsigned char>(c) < 0x80 ? static_cast<unsigned char>(c)
                                                                  : OemToAnsiByte(static_cast<unsigned char>(c));
        AppendUtf8(text, ansi >= 0x80 && ansi < 0xA0 ? high[ansi - 0x80] : ansi);
    }
    return text;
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
    // The RTF dialect is chosen here: the standard one unless job.hostDialect.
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
    ResetModuleState();
    errno = 0;
    if (ConvertFile(job.source.c_str(), job.destination.c_str(), settings, unopened) != 1) {
        outcome.result = "failed";
        outcome.detail = errno != 0 ? strerror(errno) : "";
        return outcome;
    }
    outcome.result = "converted";
    for (size_t i = 0; i < unopened.size(); ++i)
        outcome.unopened += (i > 0 ? "\n" : "") + DosNameAsUtf8(unopened[i]);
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
