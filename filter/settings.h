// Where one conversion finds and puts its files.
#pragma once

#include <cstdio>
#include <string>

// The host's call fills these with the fixed places the filter has always
// used; the command-line tool gives every conversion places of its own, so
// that conversions on several threads share nothing.
struct ConversionSettings {
    std::string fontIniPath;      // the fonts INI file
    std::string lookupFolder;     // folder of the layout and included files named by the document; empty: the current directory
    std::string captureFilePath;  // the temporary file of header and footer captures
    std::string tracePath;        // the trace file; empty: nothing is traced
    // The folder that the document's files must lie in (the look-up folder
    // lies in it): absolute DOS names lie under it, names and links that
    // leave it are files that cannot be opened. Empty: no such folder.
    std::string root;
    // The RTF file opened already for binary writing, which the conversion
    // writes into and closes in any case; nullptr: it creates the destination.
    FILE* outputFile = nullptr;
    // The temporary file stays when the conversion ends, for the next
    // conversion on the same thread to reuse; its owner removes it.
    bool keepCaptureFile = false;
};
