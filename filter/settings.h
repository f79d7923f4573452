// Where one conversion finds and puts its files.
#pragma once

#include <cstdio>
#include <string>

// Which RTF a conversion writes: the host word processor's own, with its
// field words and style numbering (what the host's call always writes), or
// standard RTF that today's readers show as the document's author saw it.
enum class RtfDialect { host, standard };

struct KeptFiles;
struct StreamBuffers;

// A moment on the author's clock (local time): what the date and time
// variables show in the standard dialect.
struct DocumentDate {
    bool known = false;  // false: the variables show nothing
    int year = 0;
    int month = 0;    // 1..12
    int day = 0;      // 1..31
    int weekday = 0;  // 0 Sunday .. 6 Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// What the user-data variables show in the standard dialect, in UTF-8.
struct UserData {
    std::string name;
    std::string company;
    std::string department;
    std::string street;
    std::string poBox;
    std::string city;
    std::string phone;
    std::string fax;
};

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
    // The same as an open descriptor (the command line's way, which takes no
    // lock of the C library's streams); -1: none.
    int outputDescriptor = -1;
    // The conversion leaves outputDescriptor open: its owner closes it (and
    // may give a file written without a name its name first).
    bool keepOutputDescriptor = false;
    // The temporary file stays when the conversion ends, for the next
    // conversion on the same thread to reuse; its owner removes it.
    bool keepCaptureFile = false;
    // The temporary file, open for writing, from an owner that keeps it open
    // from one conversion to the next: it lies in a folder of the owner's
    // own, where it can be read back at captureFilePath, and is never the RTF
    // file. It is empty at the start, and the conversion leaves it empty
    // again and open; or, where captureFileLength is given, it holds that
    // many bytes of the conversions before, which the conversion cuts only
    // where anything could read them, and leaves there what it holds then.
    // -1: the conversion opens the file itself.
    int captureDescriptor = -1;
    long* captureFileLength = nullptr;
    RtfDialect dialect = RtfDialect::host;
    // What the variables of the standard dialect show: the document's date,
    // the user's data and the document's path (UTF-8) as the file name
    // variables show it.
    DocumentDate date{};
    UserData user{};
    std::string documentPath{};
    // What the conversions of one owner (a worker of the command line, the
    // host's calls on one thread) keep from one to the next: folder listings
    // and fonts sections. nullptr: they are kept for this conversion only.
    KeptFiles* keptFiles = nullptr;
    // The buffers of the conversion's streams, kept by the same owner for the
    // next conversion; nullptr: each stream allocates its own.
    StreamBuffers* streamBuffers = nullptr;
};
