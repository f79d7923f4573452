// One document: the checks before it, its places, its conversion.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/os.h"
#include "filter/conversion.h"
#include "filter/settings.h"

enum class Kind { document, notDocument, notRegular, unreadable };

// Whether `path` can be read and starts with a document's signature; for
// anything else `why` says what it is, as the user is told.
Kind KindOfFile(const std::string& path, std::string& why);

// What the workers of a run share: the RTF files' folders that have been rid
// of what killed runs left there, each once in a run, and those that the run
// made below -o, which hold nothing but its own RTF files.
struct SweptFolders {
    std::mutex lock;
    std::set<std::string> folders;
    std::set<std::string> made;
};

// What the documents of one folder share: found for the first of them, and
// kept while the next ones are names in the same folder below the same root.
struct SourceFolder {
    bool known = false;
    std::string folder;         // the documents' folder, as the walk names it
    std::string root;           // their root, as the walk names it
    std::string canonicalRoot;  // both as the system finds them
    std::string lookupFolder;
    bool liesInRoot = false;    // the one lies in the other
    std::string fontIniPath;
    std::string absolute;       // the folder absolute and lexically normal, in UTF-8; empty: not had quickly
};

// What a worker keeps from one conversion to the next.
struct WorkerPlace {
    unsigned slot = 0;          // its place for the files an interruption removes
    std::string privateFolder;  // its temporary folder; empty: none could be made
    std::string captureFile;    // the temporary header and footer file there, kept from one conversion to the next
    int captureDescriptor = -1;  // that file kept open; -1: each conversion opens it
    long captureLength = 0;      // the bytes that file holds, left by the conversions before
    std::set<std::string> foldersMade;              // output folders known to be there
    SweptFolders* swept = nullptr;                  // the run's; nullptr: none are swept
    std::map<std::string, std::string> canonical;   // roots and document folders as the system finds them
    std::string currentFolder;                      // the current directory, asked for once
    std::vector<unsigned char> firstBlock;          // the document's first block, read with its signature
    size_t firstLength = 0;                         // the bytes of it read
    KeptFiles kept;                                 // the folder listings and fonts sections its conversions read
    StreamBuffers buffers;                          // its conversions' stream buffers
    ConversionSettings settings;                    // the last conversion's, filled anew for each
    bool dated = false;                             // `date` is the local time of `datedSeconds`
    long long datedSeconds = 0;
    DocumentDate date;
    SourceFolder source;                            // the last document's folder
    std::string targetFolder;                       // the last RTF file's folder
    // RTF files are written without a name and given theirs when complete;
    // where that cannot be, under a temporary name and renamed.
    LinkWay linkWay = LinkWay::unknown;   // how an unnamed file is given its name; none: never
    std::set<std::string> namedOnly;      // output folders whose file system makes no unnamed file
};

// The places of one conversion: layout and included files in the document's
// folder, the fonts INI file there or in --fonts, the temporary file and the
// trace in the worker's private folder. `modified` is the document's
// modification time in seconds since 1970, its date unless --date gives one.
// Every field of `settings` is set, so that a record kept from the document
// before carries nothing of it.
void SettingsFor(const Job& job, const Options& options, WorkerPlace& place, long long modified,
                 ConversionSettings& settings);

// Looks at one file and converts it when it is a document that needs it.
Outcome ConvertOne(const Job& job, const Options& options, WorkerPlace& place);
