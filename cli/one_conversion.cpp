#include "cli/one_conversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/cleanup.h"
#include "cli/os.h"
#include "cli/temporary_names.h"
#include "filter/conversion.h"

namespace fs = std::filesystem;

namespace {

const char* const signatures[] = {"Q7  PL", "Q6  PL", "Q5  PL", "Q4  PL", "Q3  PL", "V3  PL", "X3  PL"};

// Shows the signature bytes found, with anything unprintable as \xNN.
std::string Printable(const unsigned char* bytes, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        char piece[8];
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"' && bytes[i] != '\\')
            snprintf(piece, sizeof piece, "%c", bytes[i]);
        else
            snprintf(piece, sizeof piece, "\\x%02X", bytes[i]);
        text += piece;
    }
    return text;
}

// The first bytes of a file begin with a document's signature.
bool HasSignature(const unsigned char* head, long got)
{
    if (got < 7)
        return false;
    for (const char* signature : signatures) {
        if (memcmp(head + 1, signature, 6) == 0)
            return true;
    }
    return false;
}

std::string FolderOf(const std::string& path)
{
    return NameOf(PathOf(path).parent_path());
}

// True when `text` from `start` on holds no separator of a name's parts: a
// slash (where `slash`), a backslash or a colon. Each looked for with one
// search of its own: the string's find_first_of looks up each byte of the
// text in the set with a call.
bool HoldsNoSeparator(const std::string& text, size_t start, bool slash)
{
    return (!slash || text.find('/', start) == std::string::npos) && text.find('\\', start) == std::string::npos &&
           text.find(':', start) == std::string::npos;
}

// True when `path` is `folder` (the folder of an earlier path, as FolderOf
// has it), a slash and a plain name: FolderOf would find `folder` again. A
// folder ends in a slash only where it is the root of all, which is left to
// FolderOf, as are the backslashes and drive letters of Windows.
bool IsPlainNameIn(const std::string& path, const std::string& folder)
{
    size_t start = folder.empty() ? 0 : folder.size() + 1;
    if (!folder.empty() && (folder.back() == '/' || path.compare(0, folder.size(), folder) != 0 ||
                            path.size() <= start || path[folder.size()] != '/'))
        return false;
    return path.size() > start && HoldsNoSeparator(path, start, true) && HoldsNoSeparator(folder, 0, false);
}

// FolderOf, where `known` is the folder of an earlier path, which a plain
// name in it shares without being taken apart.
std::string FolderOf(const std::string& path, const std::string& known)
{
    return IsPlainNameIn(path, known) ? known : FolderOf(path);
}

std::string InFolder(const std::string& folder, const char* name)
{
    return folder.empty() ? std::string(name) : NameOf(PathOf(folder) / name);
}

// What is at the RTF's place before the conversion.
struct TargetState {
    bool exists = false;
    bool regular = false;
    bool special = false;  // a FIFO, device or socket
    bool link = false;
    fs::file_time_type written;
};

TargetState StateOf(const std::string& target)
{
    TargetState state;
    std::error_code error;
    // A link named as the OUTPUT is written through as it is, as is anything
    // else that is no regular file (a device, /dev/stdout).
    fs::file_status status = fs::symlink_status(PathOf(target), error);
    state.link = fs::is_symlink(status);
    state.exists = !error && fs::exists(status);
    state.regular = state.exists && fs::is_regular_file(status);
    state.special = fs::is_fifo(status) || fs::is_character_file(status) || fs::is_block_file(status) ||
                    fs::is_socket(status);
    if (state.regular)
        state.written = fs::last_write_time(PathOf(target), error);
    return state;
}

// An RTF newer than its document was written from it: the interrupted run
// that wrote it need not be repeated.
bool IsUpToDate(const std::string& source, const TargetState& target)
{
    if (!target.regular)
        return false;
    std::error_code error;
    fs::file_time_type changed = fs::last_write_time(PathOf(source), error);
    return !error && target.written > changed;
}

std::string ReadAndRemove(const std::string& path)
{
    std::string content;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return content;
    char block[8192];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        content.append(block, got);
    fclose(file);
    RemoveFileNow(path.c_str());
    return content;
}

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

void Fail(Outcome& outcome, const std::string& message)
{
    outcome.result = Result::failed;
    outcome.message = message;
}

// A document's first block, read with its signature when it is converted:
// the conversion reads on from there.
struct FirstBlock {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t length = 0;  // read
};

// Opens `path` and looks at its signature; the file stays open only when it
// is a document. `modified` gets its modification time (seconds since 1970);
// `block`, when given, the file's first block, in the same read.
int OpenDocument(const std::string& path, Kind& kind, std::string& why, long long* modified = nullptr,
                 FirstBlock* block = nullptr)
{
    std::string what;
    int file = OpenRegularFile(path, what, modified);
    if (file < 0 && !what.empty()) {
        why = path + " is " + what + ", not a regular file: it was not read";
        kind = Kind::notRegular;
        return -1;
    }
    if (file < 0) {
        why = "cannot open " + path + ": " + Reason(errno);
        kind = Kind::unreadable;
        return -1;
    }
    unsigned char small[7];
    unsigned char* head = block != nullptr ? block->bytes : small;
    long got = block != nullptr ? ReadBlock(file, block->bytes, block->size) : ReadHead(file, small, sizeof small);
    if (got < 0) {
        why = "cannot open " + path + ": " + Reason(errno);
        CloseFile(file);
        kind = Kind::unreadable;
        return -1;
    }
    if (block != nullptr)
        block->length = static_cast<size_t>(got);
    if (HasSignature(head, got)) {
        kind = Kind::document;
        return file;
    }
    CloseFile(file);
    kind = Kind::notDocument;
    if (got <= 1)
        why = path + " is not a Lumora document: it is too short to hold a signature";
    else
        why = path + " is not a Lumora document: signature \"" + Printable(head, std::min<size_t>(got, 7)) +
              "\" found, none of Q7, Q6, Q5, Q4, Q3, V3, X3 \"?  PL\"";
    return -1;
}

// An existing file at an RTF file's place is replaced only when it holds RTF
// or nothing: a document, or any other file, is never ours to replace. A
// folder there, or a link that leads nowhere, is left to the rename.
bool MayReplace(const std::string& target, std::string& why)
{
    std::string what;
    int file = OpenRegularFile(target, what);
    if (file < 0) {
        if (!what.empty() || errno == ENOENT || errno == EISDIR)
            return true;
        why = "cannot read " + target + " to see whether it is an RTF file: " + Reason(errno) +
              "; it was not replaced";
        return false;
    }
    unsigned char head[7];
    long got = ReadHead(file, head, sizeof head);
    CloseFile(file);
    if (got == 0 || (got >= 5 && memcmp(head, "{\\rtf", 5) == 0))
        return true;
    if (HasSignature(head, got))
        why = target + " is a Lumora document, not an RTF file: it was not replaced";
    else
        why = target + " is not an RTF file: it was not replaced";
    return false;
}

// A folder as the system finds it, looked up once per worker: the folders of
// an archive do not change while it is converted, and what the look-up finds
// is checked against the root again for every file a document names.
std::string CanonicalFolder(WorkerPlace& place, const std::string& folder)
{
    std::string key = folder.empty() ? std::string(".") : folder;
    auto found = place.canonical.find(key);
    if (found != place.canonical.end())
        return found->second;
    std::error_code error;
    // Empty, too, for a folder whose full name the tool's form cannot hold.
    std::string canonical = NameOf(fs::weakly_canonical(PathOf(key), error));
    if (!error)
        place.canonical.emplace(key, canonical);
    return canonical;
}

}  // namespace

Kind KindOfFile(const std::string& path, std::string& why)
{
    Kind kind = Kind::unreadable;
    int file = OpenDocument(path, kind, why);
    if (file >= 0)
        CloseFile(file);
    return kind;
}

namespace {

// The last time the document was saved, on the local clock: what its author
// saw as its date. Not known when the system cannot tell.
DocumentDate ModificationDate(long long seconds)
{
    DocumentDate date;
    struct tm local = {};
    if (!LocalTimeOf(seconds, local))
        return date;
    date.known = true;
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.weekday = local.tm_wday;
    date.hour = local.tm_hour;
    date.minute = local.tm_min;
    date.second = local.tm_sec;
    return date;
}

}  // namespace

namespace {

// True when `folder` is `root` or lies below it; both canonical.
bool LiesInRoot(const std::string& folder, const std::string& root)
{
    fs::path relative = PathOf(folder).lexically_relative(PathOf(root));
    return !relative.empty() && *relative.begin() != "..";
}

// A folder's absolute, lexically normal name in UTF-8, made as a document's
// own is made below; empty where the current directory is not known.
std::string AbsoluteFolder(const std::string& folder, WorkerPlace& place)
{
    std::error_code error;
    fs::path path = PathOf(folder);
    if (!path.is_absolute() && place.currentFolder.empty())
        place.currentFolder = NameOf(fs::current_path(error));
    if (!path.is_absolute() && (error || place.currentFolder.empty()))
        return std::string();
    fs::path absolute = path.is_absolute() ? path : folder.empty() ? PathOf(place.currentFolder)
                                                                     : PathOf(place.currentFolder) / path;
    std::u8string name = absolute.lexically_normal().u8string();
    return std::string(name.begin(), name.end());
}

// What the document's folder gives every document in it, found anew where
// the folder or the root differ from the last document's. A folder that the
// system cannot find is looked for again with the next document.
const SourceFolder& SourceFolderOf(const Job& job, const Options& options, WorkerPlace& place)
{
    SourceFolder& shared = place.source;
    if (shared.known && shared.root == job.root && IsPlainNameIn(job.source, shared.folder))
        return shared;
    shared = SourceFolder();
    shared.folder = FolderOf(job.source);
    shared.root = job.root;
    // Both as the system finds them, so that the folder is seen to lie in
    // the root however either was written.
    shared.canonicalRoot = CanonicalFolder(place, job.root);
    shared.lookupFolder = CanonicalFolder(place, shared.folder);
    shared.liesInRoot = LiesInRoot(shared.lookupFolder, shared.canonicalRoot);
    shared.fontIniPath =
        InFolder(options.fontsFolder.empty() ? shared.folder : options.fontsFolder, "LUWFONTS.INI");
    shared.absolute = AbsoluteFolder(shared.folder, place);
    shared.known = !shared.canonicalRoot.empty() && !shared.lookupFolder.empty();
    return shared;
}

// The document's absolute, lexically normal name in UTF-8 on every system:
// the variables write it as Unicode text. The current directory is asked for
// once: a run does not change it.
std::string DocumentPath(const std::string& document, const SourceFolder& shared, WorkerPlace& place)
{
    if (!shared.absolute.empty() && IsPlainNameIn(document, shared.folder)) {
        std::string name = document.substr(shared.folder.empty() ? 0 : shared.folder.size() + 1);
        std::string quick = name == "." || name == ".." ? std::string() : Utf8NameInFolder(shared.absolute, name);
        if (!quick.empty())
            return quick;
    }
    std::error_code error;
    fs::path source = PathOf(document);
    if (!source.is_absolute() && place.currentFolder.empty())
        place.currentFolder = NameOf(fs::current_path(error));
    fs::path absolute = source.is_absolute() || place.currentFolder.empty() ? fs::absolute(source, error)
                                                                           : PathOf(place.currentFolder) / source;
    std::u8string path = (error ? source : absolute.lexically_normal()).u8string();
    return std::string(path.begin(), path.end());
}

}  // namespace

void SettingsFor(const Job& job, const Options& options, WorkerPlace& place, long long modified,
                 ConversionSettings& settings)
{
    const SourceFolder& shared = SourceFolderOf(job, options, place);
    // Assigned, not made anew: the strings keep their room from one document
    // to the next.
    settings.root = shared.canonicalRoot;
    settings.lookupFolder = shared.lookupFolder;
    settings.fontIniPath = shared.fontIniPath;
    // Creating and removing the file for each document would cost more than
    // converting a small one.
    settings.captureFilePath = place.captureFile;
    settings.keepCaptureFile = true;
    settings.captureDescriptor = place.captureDescriptor;
    settings.captureFileLength = &place.captureLength;
    settings.keptFiles = &place.kept;
    settings.streamBuffers = &place.buffers;
    if (options.traceFile.empty())
        settings.tracePath.clear();
    else
        settings.tracePath = TraceFileIn(place.privateFolder, place.slot);
    settings.outputFile = nullptr;
    settings.outputDescriptor = -1;
    settings.keepOutputDescriptor = false;
    settings.dialect = options.hostRtf ? RtfDialect::host : RtfDialect::standard;
    if (options.date.known) {
        settings.date = options.date;
    } else {
        // Documents copied together were mostly saved in the same second: the
        // local time of the one before is theirs too.
        if (!place.dated || place.datedSeconds != modified)
            place.date = ModificationDate(modified);
        place.dated = true;
        place.datedSeconds = modified;
        settings.date = place.date;
    }
    settings.user = options.user;
    settings.documentPath = DocumentPath(job.source, shared, place);
}

namespace {

// A folder's full name as the system finds it, when the tool's form of names
// cannot hold it (on Windows a character that the ANSI code page lacks, in
// a current folder or a link's target): the converter could not look in it.
// Empty otherwise.
std::string UnnameableFolder(const std::string& folder)
{
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(PathOf(folder.empty() ? std::string(".") : folder), error);
    return !error && !canonical.empty() && NameOf(canonical).empty() ? canonical.string() : std::string();
}

// Only an OUTPUT that the user names is written as it is; an RTF name made
// from a document's may lie in the archive, whose FIFOs and devices are never
// written. True with the outcome set when one is at the place.
bool SpecialRefused(const Job& job, const TargetState& target, bool named, Outcome& outcome)
{
    if (!target.special || named)
        return false;
    Fail(outcome, job.target + " is a FIFO, device or socket, not a regular file; nothing was written");
    return true;
}

// What is at the RTF file's place may be replaced; false with the outcome
// set when it may not. A link at an RTF file's place in the archive is
// replaced, not what it leads to; one named as the OUTPUT is written
// through, and what it leads to is checked: /dev/stdout into a terminal or
// pipe is written, into a file of notes it is not.
bool MayTakePlace(const Job& job, const TargetState& target, bool named, Outcome& outcome)
{
    std::string why;
    if (target.exists && !target.special && (named || !target.link) && !MayReplace(job.target, why)) {
        Fail(outcome, why);
        return false;
    }
    return true;
}

// The checks of a document that passed its signature, before anything is
// written; false with the outcome set when it is not to be converted.
bool MayConvert(const Job& job, const Options& options, const TargetState& target, bool named, Outcome& outcome)
{
    // Only an earlier document takes the RTF file's name: an RTF file or
    // notes of that name are no rival, and a document that is the file at
    // that name is found below as what may not be replaced.
    for (const std::string& claimant : job.claimants) {
        std::string why;
        if (claimant != job.target && KindOfFile(claimant, why) == Kind::document) {
            Fail(outcome, job.target + " is also the RTF file of " + claimant + "; " + job.source + " was not converted");
            return false;
        }
    }
    if (SpecialRefused(job, target, named, outcome))
        return false;
    std::error_code error;
    if (target.exists && fs::equivalent(PathOf(job.source), PathOf(job.target), error)) {
        Fail(outcome, "the output file is the input document itself; nothing was written");
        return false;
    }
    if (!MayTakePlace(job, target, named, outcome))
        return false;
    if (!options.force && !options.singleForm && IsUpToDate(job.source, target)) {
        outcome.result = Result::upToDate;
        return false;
    }
    return true;
}

// True the first time in a run that `folder` is asked for.
bool FirstInRun(WorkerPlace& place, const std::string& folder)
{
    if (place.swept == nullptr)
        return false;
    std::lock_guard<std::mutex> hold(place.swept->lock);
    return place.swept->folders.insert(folder).second;
}

// True when the run has made `folder`: nothing is there but the RTF files
// that it writes, each once.
bool MadeInRun(WorkerPlace& place, const std::string& folder)
{
    if (place.swept == nullptr)
        return false;
    std::lock_guard<std::mutex> hold(place.swept->lock);
    return place.swept->made.count(folder) != 0;
}

// The folder of an RTF file: made below -o when needed, and once in a run rid
// of what runs that were killed left there (a folder made now holds nothing).
bool PrepareFolder(const std::string& targetFolder, const Options& options, WorkerPlace& place, Outcome& outcome)
{
    std::error_code error;
    bool made = false;
    if (!options.outputFolder.empty() && !targetFolder.empty() && place.foldersMade.count(targetFolder) == 0) {
        made = fs::create_directories(PathOf(targetFolder), error);
        if (error) {
            Fail(outcome, "cannot create " + targetFolder + ": " + error.message());
            return false;
        }
        place.foldersMade.insert(targetFolder);
        if (made && place.swept != nullptr) {
            std::lock_guard<std::mutex> hold(place.swept->lock);
            place.swept->made.insert(targetFolder);
        }
    }
    if (FirstInRun(place, targetFolder) && !made)
        RemoveLeftoversIn(targetFolder);
    return true;
}

// The cases decided before the document is opened: a file that could not be
// listed, one that is no regular file, one outside the root. True when the
// outcome is decided.
bool DecidedBeforeOpening(const Job& job, Outcome& outcome)
{
    if (!job.failure.empty()) {
        Fail(outcome, job.failure);
        return true;
    }
    if (!job.special.empty()) {
        outcome.result = Result::notRegular;
        outcome.message = job.special;
        return true;
    }
    if (job.outsideRoot) {
        outcome.result = Result::outsideRoot;
        return true;
    }
    return false;
}

// A descriptor closed on every way out.
struct OpenFile {
    int descriptor = -1;
    explicit OpenFile(int opened) : descriptor(opened) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { Close(); }
    void Close()
    {
        if (descriptor >= 0)
            CloseFile(descriptor);
        descriptor = -1;
    }
};

// The document is opened once: the conversion reads what was looked at.
// False, with the outcome, when it is no document.
bool OpenSourceDocument(const Job& job, WorkerPlace& place, OpenFile& source, long long& modified,
                        Outcome& outcome)
{
    std::string why;
    Kind kind = Kind::unreadable;
    // Kept from one document to the next.
    place.firstBlock.resize(documentBlockSize);
    FirstBlock block{place.firstBlock.data(), place.firstBlock.size(), 0};
    source.descriptor = OpenDocument(job.source, kind, why, &modified, &block);
    place.firstLength = block.length;
    if (kind == Kind::document)
        return true;
    source.Close();
    outcome.result = job.named || kind != Kind::notDocument ? Result::failed : Result::notDocument;
    outcome.message = why;
    return false;
}

// Where the conversion writes: standard output or a device or pipe as it is
// (direct), or a file without a name that is given its name when complete,
// or a temporary file that is renamed into place.
struct OutputChoice {
    explicit OutputChoice(ConversionSettings& kept) : settings(kept) {}
    ConversionSettings& settings;  // the worker's, filled for this document
    bool toStandardOutput = false;
    bool direct = false;
    std::string written;  // the file the conversion writes, or its temporary name
    std::string folder;   // the RTF file's
    bool mayBeUnnamed = false;  // nothing is at the RTF file's place
    bool named = false;         // the user named the RTF file (the single form's OUTPUT)
    int unnamed = -1;     // the unnamed file written, which stays open; -1: none
};

// Decides whether and where the document is converted and guards the files
// it will write; false when the outcome is decided here (a newer RTF, a
// document outside the root, a dry run, a folder that cannot be made).
bool ChooseOutput(const Job& job, const Options& options, WorkerPlace& place, long long modified,
                  OutputChoice& choice, Outcome& outcome)
{
    bool named = options.singleForm && !options.singleOutput.empty();
    choice.toStandardOutput = named && job.target == "-";
    std::string targetFolder = FolderOf(job.target, place.targetFolder);
    place.targetFolder = targetFolder;
    // In a folder that the run made, the RTF file's place is known to be free.
    bool free = choice.toStandardOutput || (!named && MadeInRun(place, targetFolder));
    TargetState target = free ? TargetState() : StateOf(job.target);
    if (!MayConvert(job, options, target, named, outcome))
        return false;
    SettingsFor(job, options, place, modified, choice.settings);
    if (choice.settings.lookupFolder.empty() || choice.settings.root.empty()) {
        std::string unnameable = UnnameableFolder(FolderOf(job.source));
        if (unnameable.empty())
            unnameable = UnnameableFolder(job.root);
        // Shown in the paths' own form, which holds every character.
        if (!unnameable.empty()) {
            Fail(outcome, "cannot convert " + PathOf(job.source).string() +
                              ": the ANSI code page lacks a character of the folder " + unnameable);
            return false;
        }
    }
    // Found with the settings.
    if (!place.source.liesInRoot) {
        Fail(outcome, job.source + " lies outside the root " + job.root + "; it was not converted");
        return false;
    }
    if (options.dryRun) {
        outcome.result = Result::wouldConvert;
        return false;
    }
    // A device or pipe named as the output is written to as it is.
    choice.direct = choice.toStandardOutput || (target.exists && !target.regular && (named || !target.link));
    if (!choice.direct && !PrepareFolder(targetFolder, options, place, outcome))
        return false;
    if (place.privateFolder.empty()) {
        Fail(outcome, "cannot create a temporary folder");
        return false;
    }
    choice.written = choice.direct ? job.target : TemporaryNameIn(targetFolder);
    choice.folder = targetFolder;
    choice.named = named;
    // A file at the place is replaced by a rename, which an unnamed file cannot take.
    choice.mayBeUnnamed = !choice.direct && !target.exists && place.linkWay != LinkWay::none &&
                          place.namedOnly.count(targetFolder) == 0;
    GuardFiles(place.slot, choice.direct ? std::string() : choice.written, choice.settings.captureFilePath,
               choice.settings.tracePath);
    return true;
}

// The RTF file for the conversion: an unnamed file in the RTF file's folder,
// which the conversion leaves open to be named, or where the folder's file
// system makes none, a file at the temporary name, which it closes. A link
// planted at the temporary name is replaced, not written through.
int CreateRtfFile(OutputChoice& choice, WorkerPlace& place)
{
    if (choice.mayBeUnnamed) {
        int file = CreateUnnamedFile(choice.folder);
        if (file >= 0) {
            choice.unnamed = file;
            choice.settings.keepOutputDescriptor = true;
            return file;
        }
        if (UnnamedFilesRefused(errno))
            place.namedOnly.insert(choice.folder);
    }
    return CreateGuardedFile(place.slot, choice.written);
}

// Opens the output and converts the document into it; true when the
// conversion ended normally, `reason` the error of a failure.
bool ConvertInto(OutputChoice& choice, WorkerPlace& place, int source, Outcome& outcome, int& reason)
{
    ConversionSettings& settings = choice.settings;
    if (choice.toStandardOutput)
        settings.outputDescriptor = OpenStandardOutputCopy();
    else if (!choice.direct)
        settings.outputDescriptor = CreateRtfFile(choice, place);
    bool opened = (choice.direct && !choice.toStandardOutput) || settings.outputDescriptor >= 0;
    reason = errno;
    if (!opened)
        return false;
    // Each document starts from the state of a library just loaded.
    ModuleState module;
    errno = 0;
    bool converted = ConvertOpenDescriptor(module, source, place.firstBlock.data(), place.firstLength,
                                           choice.written.c_str(), settings, outcome.unopenedFiles) == 1;
    reason = errno;
    return converted;
}

// Gives an unnamed RTF file its name. A file that has taken the name during
// the conversion is replaced only as one there before would have been; the
// outcome says why where it is not.
Commit CommitUnnamed(const Job& job, const OutputChoice& choice, WorkerPlace& place, Outcome& outcome)
{
    Commit commit = CommitUnnamedIntoPlace(place.slot, choice.unnamed, choice.written, job.target, place.linkWay);
    if (commit != Commit::taken)
        return commit;
    TargetState now = StateOf(job.target);
    if (SpecialRefused(job, now, choice.named, outcome) || !MayTakePlace(job, now, choice.named, outcome))
        return Commit::refused;
    return ReplaceByUnnamed(place.slot, choice.unnamed, choice.written, job.target, place.linkWay);
}

// Puts the RTF into place after a conversion that ended normally, and only
// while the run is not interrupted; an abandoned one is discarded (an
// unnamed file vanishes as it is closed). Then the outcome: the trace, and
// the result.
void CommitOrDiscard(const Job& job, const OutputChoice& choice, WorkerPlace& place, bool converted, int reason,
                     Outcome& outcome)
{
    Commit commit = Commit::done;
    if (converted && !choice.direct) {
        commit = choice.unnamed >= 0 ? CommitUnnamed(job, choice, place, outcome)
                                     : CommitIntoPlace(place.slot, choice.written, job.target);
        reason = errno;
    }
    if (choice.unnamed >= 0)
        CloseFile(choice.unnamed);
    else if ((!converted || commit != Commit::done) && !choice.direct)
        RemoveFileNow(choice.written.c_str());
    // The trace is read and removed, so that the private folder holds only
    // the temporary file for the next conversion.
    if (!choice.settings.tracePath.empty())
        outcome.trace = ReadAndRemove(choice.settings.tracePath);
    ReleaseFiles(place.slot);

    if (commit == Commit::refused) {
        // The outcome says why.
    } else if (commit == Commit::interrupted) {
        outcome = Outcome();
        outcome.result = Result::notStarted;
    } else if (converted && commit == Commit::done) {
        outcome.result = Result::converted;
    } else {
        Fail(outcome, "cannot write " + job.target + (reason != 0 ? std::string(": ") + Reason(reason) : ""));
    }
}

}  // namespace

Outcome ConvertOne(const Job& job, const Options& options, WorkerPlace& place)
{
    Outcome outcome;
    if (DecidedBeforeOpening(job, outcome))
        return outcome;
    OpenFile source{-1};
    long long modified = 0;
    if (!OpenSourceDocument(job, place, source, modified, outcome))
        return outcome;
    OutputChoice choice{place.settings};
    if (!ChooseOutput(job, options, place, modified, choice, outcome))
        return outcome;
    int reason = 0;
    bool converted = ConvertInto(choice, place, source.descriptor, outcome, reason);
    source.Close();
    CommitOrDiscard(job, choice, place, converted, reason, outcome);
    return outcome;
}
