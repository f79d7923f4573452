// Converts a document given as bytes in a private temporary directory and
// hands back everything the conversion produced.
#pragma once

#include <string>
#include <vector>

#include "filter/settings.h"

struct SideFile {
    std::string name;   // relative to the conversion's directory
    std::string bytes;
};

struct Conversion {
    int result = 0;
    bool rtfExists = false;
    std::string rtf;             // the destination file
    std::string trace;           // the trace file
    std::string notices;         // standard error: open-error notices
    std::string standardOutput;  // standard output
    std::vector<std::string> filesLeft;  // files left in the directory beside the inputs
};

// The document is written as "doc.txt" into a new directory, with the side
// files beside it; the conversion runs with that directory current, the
// fonts INI prefix `iniPrefix`, and the RTF written to "doc.rtf".
Conversion ConvertBytes(const std::string& document, const std::vector<SideFile>& sideFiles = {},
                        const std::string& iniPrefix = "");

// As ConvertBytes with tracing turned off (an empty trace setting).
Conversion ConvertUntraced(const std::string& document, const std::vector<SideFile>& sideFiles = {});

// What is planted beside a document in place of a side file.
struct PlantedFile {
    enum Kind { link, fifo, directory };
    std::string name;    // relative to the conversion's directory
    Kind kind;
    std::string target;  // of a link
};

// As ConvertBytes, with links, FIFOs and directories planted beside the
// document; such a case is kept in no corpus.
Conversion ConvertPlanted(const std::string& document, const std::vector<SideFile>& sideFiles,
                          const std::vector<PlantedFile>& planted);

// A document: command character '.', the signature, seven filler bytes, the
// header line with its DOS line end, then the body.
std::string Document(const std::string& body, const std::string& headerLine = "",
                     const std::string& signature = "Q7  PL");

// The converted body of an RTF file: what lies between the prologue's
// "\plain " and the closing brace.
std::string BodyOf(const std::string& rtf);

// The RTF of a version-9 document ("X3  PL") with the body converted from `body`
// and no printer: only the body part.
std::string ConvertBody(const std::string& body);

// The places of a host's conversion: the document's files and the temporary
// file in the current directory, the fonts INI file "LUWFONTS.INI" there.
const ConversionSettings& HostSettings();

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A fresh private directory, removed with its contents by the destructor.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};
