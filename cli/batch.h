// The records the tool's parts pass along: what the user asked for, the
// documents to convert, and what became of each.
#pragma once

#include <string>
#include <vector>

#include "filter/settings.h"

struct Options {
    std::vector<std::string> paths;  // operands: files and folders
    std::string outputFolder;        // -o; empty: each RTF beside its document
    std::string singleOutput;        // the OUTPUT of the form INPUT OUTPUT
    bool singleForm = false;         // INPUT [OUTPUT]: one document, quiet as ever
    std::string fontsFolder;         // --fonts; empty: the document's folder
    std::string root;                // --root; empty: each operand folder, or a file's own folder
    std::string traceFile;           // --trace; empty: nothing is traced
    std::string filesFrom;           // --files-from; "-" is standard input
    bool nulSeparated = false;       // -0
    unsigned jobs = 1;               // -j
    bool failFast = false;
    bool force = false;
    bool dryRun = false;
    bool verbose = false;
    bool hostRtf = false;            // --host-rtf: the host's dialect, not the standard one
    DocumentDate date;               // --date; not known: each document's modification time
    UserData user;                   // --user-data: what the user-data variables show
};

// One file to look at. A file named by the user must be a document; a file
// found in a folder or in a list is skipped when it is not one.
struct Job {
    std::string source;
    std::string target;    // the RTF file
    bool named = false;    // given as an operand
    std::vector<std::string> claimants;  // earlier files whose RTF would have this name too
    std::string root;      // the folder its layout and included files must lie in
    std::string special;   // found in a folder or list, and no regular file: what it is ("a FIFO")
    bool outsideRoot = false;  // found in a folder: a link to a file outside the root
    std::string failure;   // non-empty: the walk or the list could not go on here, and why
};

enum class Result {
    converted,
    failed,
    notDocument,  // skipped
    notRegular,   // skipped: a FIFO, device or socket found in a folder or list
    outsideRoot,  // skipped: a link found in a folder to a file outside the root
    upToDate,     // skipped: the RTF is newer than the document
    wouldConvert, // --dry-run
    notStarted,   // --fail-fast or an interruption stopped before it, or its RTF was discarded
};

struct Outcome {
    Result result = Result::notStarted;
    std::string message;                     // why it failed
    std::vector<std::string> unopenedFiles;  // layout and included files that could not be opened
    std::string trace;
};
