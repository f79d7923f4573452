// A minimal host of the import filter: loads the library the way a word
// processor does, finds both entry points by name, and converts documents.
// The same program runs on Windows (LoadLibrary) and on Linux (dlopen), so
// that both builds of the filter are driven by the same steps.
//
//   lumora_host [-l LIBRARY] [-r RESULTS] [-p PREFIX] [-t TRACE] [-n NOTICES]
//               [-C DIR] SOURCE DESTINATION ... [@FILE]
//
// Arguments are taken in order: -C DIR makes DIR (relative to the directory
// the host started in) the current directory for the conversions after it;
// -p sets the fonts INI prefix (default empty). With -t, each conversion's
// trace is left in the file TRACE of the current directory; with -n, its
// open-error notices are appended to NOTICES there, one a line: "CAPTION:
// TEXT" from the message box on Windows (in UTF-8, as the box shows it), the
// standard error line on Linux.
// @FILE reads further arguments from FILE, one a line. RESULTS (default:
// standard output) gets the description line and one line per conversion:
// "DIR SOURCE RESULT".
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "lumora.h"

namespace {

// The public header's declarations give the pointer types, calling
// convention included; nothing links the functions themselves.
using ImportTypeFunction = decltype(&dwImportType);
using ImportDocFunction = decltype(&dwImportDoc);
#if defined(_WIN32)
const char defaultLibrary[] = "lumora.dll";
#else
const char defaultLibrary[] = "liblumora.so";
#endif

struct Filter {
    ImportTypeFunction importType = nullptr;
    ImportDocFunction importDoc = nullptr;
};

struct Settings {
    std::string library = defaultLibrary;
    std::string results;
    std::string prefix;
    std::string trace;
    std::string notices;
    std::string directory = ".";
};

int Fail(const std::string& message)
{
    fprintf(stderr, "lumora_host: %s\n", message.c_str());
    return 2;
}

#if defined(_WIN32)

// Where the message box stand-in appends the notices; empty: nowhere.
std::string noticeFile;

// A text in the ANSI code page as the message box shows it, in UTF-8.
std::string ShownText(LPCSTR text)
{
    if (text == nullptr)
        return "(null)";
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> utf8(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, utf8.data(), size, nullptr, nullptr);
    return utf8.data();
}

// Stands in for the message box of the filter: records caption and text as
// it shows them, in UTF-8, and flags a call with another style or owner than
// the filter's notice has.
int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (noticeFile.empty())
        return IDOK;
    FILE* file = fopen(noticeFile.c_str(), "ab");
    if (file == nullptr)
        return IDOK;
    fprintf(file, "%s: %s\n", ShownText(caption).c_str(), ShownText(text).c_str());
    if (type != (MB_OK | MB_ICONINFORMATION) || owner != GetFocus())
        fprintf(file, "unexpected message box: type %#x, owner %p\n", type, static_cast<void*>(owner));
    fclose(file);
    return IDOK;
}

// Points the library's import of `function` from `dllName` at `replacement`,
// as a host that records dialogs does. False when the library does not import it.
bool ReplaceImport(HMODULE module, const char* dllName, const char* function, void* replacement)
{
    BYTE* base = reinterpret_cast<BYTE*>(module);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return false;
    auto import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    for (; import->Name != 0; ++import) {
        if (_stricmp(reinterpret_cast<char*>(base + import->Name), dllName) != 0)
            continue;
        DWORD namesAt = import->OriginalFirstThunk != 0 ? import->OriginalFirstThunk : import->FirstThunk;
        auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(byName->Name), function) != 0)
                continue;
            DWORD protection;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

bool LoadFilter(const std::string& path, Filter& filter, std::string& error)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (!ReplaceImport(module, "USER32.dll", "MessageBoxA", reinterpret_cast<void*>(&RecordMessageBox))) {
        error = path + " does not import MessageBoxA from USER32.dll";
        return false;
    }
    filter.importType = reinterpret_cast<ImportTypeFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "dwImportType")));
    filter.importDoc = reinterpret_cast<ImportDocFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "dwImportDoc")));
    return true;
}

bool ChangeDirectory(const std::string& path)
{
    return SetCurrentDirectoryA(path.c_str()) != 0;
}

std::string CurrentDirectory()
{
    char buffer[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string(".");
}

// The filter appends to its fixed trace file; it is moved away after each
// conversion so that every document's trace stands alone.
const char fixedTraceFile[] = "c:\\lui32.out";

void BeforeConversion(const Settings& settings)
{
    if (!settings.trace.empty())
        DeleteFileA(fixedTraceFile);
    noticeFile = settings.notices;
}

void AfterConversion(const Settings& settings)
{
    if (!settings.trace.empty())
        MoveFileExA(fixedTraceFile, settings.trace.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
}

#else

bool LoadFilter(const std::string& path, Filter& filter, std::string& error)
{
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error = dlerror();
        return false;
    }
    filter.importType = reinterpret_cast<ImportTypeFunction>(dlsym(module, "dwImportType"));
    filter.importDoc = reinterpret_cast<ImportDocFunction>(dlsym(module, "dwImportDoc"));
    return true;
}

bool ChangeDirectory(const std::string& path)
{
    return chdir(path.c_str()) == 0;
}

std::string CurrentDirectory()
{
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// Standard error as it was before the notices were sent into their file.
int savedStandardError = -1;

// The POSIX filter traces into the file LUMORA_TRACE names; a relative name
// lands in the current directory of the conversion. Its notices go to
// standard error, which is sent into the notices file meanwhile.
void BeforeConversion(const Settings& settings)
{
    if (!settings.trace.empty()) {
        remove(settings.trace.c_str());
        setenv("LUMORA_TRACE", settings.trace.c_str(), 1);
    } else {
        setenv("LUMORA_TRACE", "", 1);
    }
    if (!settings.notices.empty()) {
        int file = open(settings.notices.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (file >= 0) {
            fflush(stderr);
            savedStandardError = dup(2);
            dup2(file, 2);
            close(file);
        }
    }
}

void AfterConversion(const Settings& settings)
{
    if (savedStandardError < 0)
        return;
    fflush(stderr);
    dup2(savedStandardError, 2);
    close(savedStandardError);
    savedStandardError = -1;
    // No notice, no file: as on Windows, where the file is made by the first one.
    struct stat info;
    if (stat(settings.notices.c_str(), &info) == 0 && info.st_size == 0)
        remove(settings.notices.c_str());
}

#endif

// Reads the arguments of an @FILE, one a line (a CR before the LF is dropped).
bool ReadArgumentFile(const std::string& path, std::vector<std::string>& arguments)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::string line;
    int c;
    while ((c = fgetc(file)) != EOF) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        arguments.push_back(line);
        line.clear();
    }
    if (!line.empty())
        arguments.push_back(line);
    fclose(file);
    return true;
}

bool ExpandArguments(int argc, char** argv, std::vector<std::string>& arguments, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.size() > 1 && argument[0] == '@') {
            if (!ReadArgumentFile(argument.substr(1), arguments)) {
                error = "cannot read " + argument.substr(1);
                return false;
            }
        } else {
            arguments.push_back(argument);
        }
    }
    return true;
}

// The description line: the result, how many bytes of the buffer were
// touched, and the text in hex up to and including its terminating zero.
void ReportDescription(const Filter& filter, FILE* results)
{
    const unsigned char untouched = 0x55;
    unsigned char description[256];
    memset(description, untouched, sizeof description);
    short result = filter.importType(reinterpret_cast<char*>(description));
    size_t touched = sizeof description;
    while (touched > 0 && description[touched - 1] == untouched)
        --touched;
    fprintf(results, "type %d, %u bytes written: ", result, static_cast<unsigned>(touched));
    for (size_t i = 0; i < sizeof description; ++i) {
        fprintf(results, "%02x", description[i]);
        if (description[i] == 0)
            break;
    }
    fprintf(results, "\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    std::string error;
    if (!ExpandArguments(argc, argv, arguments, error))
        return Fail(error);

    // Options that come before the first document.
    Settings settings;
    size_t next = 0;
    while (next + 1 < arguments.size() && (arguments[next] == "-l" || arguments[next] == "-r")) {
        if (arguments[next] == "-l")
            settings.library = arguments[next + 1];
        else
            settings.results = arguments[next + 1];
        next += 2;
    }

    Filter filter;
    if (!LoadFilter(settings.library, filter, error))
        return Fail(error);
    if (filter.importType == nullptr || filter.importDoc == nullptr)
        return Fail("the library lacks dwImportType or dwImportDoc");

    FILE* results = stdout;
    if (!settings.results.empty()) {
        results = fopen(settings.results.c_str(), "wb");
        if (results == nullptr)
            return Fail("cannot create " + settings.results);
    }
    ReportDescription(filter, results);

    const std::string start = CurrentDirectory();
    int failed = 0;
    for (; next < arguments.size(); ++next) {
        const std::string& argument = arguments[next];
        bool hasValue = next + 1 < arguments.size();
        if (argument == "-C" && hasValue) {
            settings.directory = arguments[++next];
            if (!ChangeDirectory(start) || !ChangeDirectory(settings.directory))
                return Fail("cannot change to " + settings.directory);
        } else if (argument == "-p" && hasValue) {
            settings.prefix = arguments[++next];
        } else if (argument == "-t" && hasValue) {
            settings.trace = arguments[++next];
        } else if (argument == "-n" && hasValue) {
            settings.notices = arguments[++next];
        } else if (argument[0] == '-' || !hasValue) {
            return Fail("unexpected argument " + argument);
        } else {
            const std::string& source = argument;
            const std::string& destination = arguments[++next];
            BeforeConversion(settings);
            short result = filter.importDoc(source.c_str(), destination.c_str(), settings.prefix.c_str());
            AfterConversion(settings);
            fprintf(results, "%s %s %d\n", settings.directory.c_str(), source.c_str(), result);
            if (result != 1)
                ++failed;
        }
    }
    fflush(stdout);
    if (results != stdout)
        fclose(results);
    fprintf(stderr, "lumora_host: %d conversion(s) gave -1\n", failed);
    return 0;
}
