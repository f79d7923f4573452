#include "filter/driver.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "body/header_footer.h"
#include "body/line_commands.h"
#include "body/text_stream.h"
#include "filter/diagnostics.h"
#include "filter/names.h"
#include "filter/state.h"
#include "platform/platform.h"
#include "rtf/font_table.h"
#include "rtf/stylesheet.h"
#include "source/header_line.h"

namespace {

struct Signature {
    const char* bytes;
    int16_t versionCode;
};

const Signature signatures[] = {
    {"Q7  PL", 4}, {"Q6  PL", 4}, {"Q5  PL", 5}, {"Q4  PL", 6},
    {"Q3  PL", 7}, {"V3  PL", 8}, {"X3  PL", 9},
};

// Reads the 14-byte file header; returns the version code or -1.
int16_t ReadFileHeader(ModuleState& module, SourceStream& source)
{
    unsigned char header[14];
    int length = 0;
    for (; length < 14; ++length) {
        int c = ReadByte(source);
        if (c == endOfFile)
            break;
        header[length] = static_cast<unsigned char>(c);
    }
    if (length > 0)
        module.commandChar = header[0];
    if (length < 7)
        return -1;
    for (const Signature& signature : signatures) {
        if (memcmp(header + 1, signature.bytes, 6) == 0)
            return signature.versionCode;
    }
    return -1;
}

const char* FontSection(int16_t versionFlags)
{
    int versionCode = versionFlags & versionCodeMask;
    if ((versionFlags & noTymPrinter) != 0 || versionCode > 8)
        return "PRINTER";
    if (versionCode > 6)
        return "LU30";
    return "LU40";
}

void WriteColourTable(OutputStream& output)
{
    WriteText(output, "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue127;");
    WriteText(output, "\\red0\\green255\\blue255;\\red0\\green127\\blue0;");
    WriteText(output, "\\red127\\green0\\blue127;\\red127\\green0\\blue0;");
    WriteText(output, "\\red255\\green255\\blue0;\\red255\\green255\\blue255;}");
}

// The height the page keeps for its text when the margins would leave less:
// an inch, a line of up to 72 pt with its spacing. Readers give up on a page
// whose tallest line does not fit.
constexpr long lineRoom = 1440;

struct VerticalMargins {
    long top;
    long bottom;
};

// Top and bottom margins that leave at least a line on the page, for readers
// that give up or loop on a page with no room: margins that leave less are
// cut back in their proportion, and a negative bottom margin is 0.
VerticalMargins ReaderMargins(ImportState& state)
{
    const FormatState& format = state.format;
    long top = format.marginTop;
    long bottom = format.marginBottom < 0 ? 0 : format.marginBottom;
    long room = format.paperHeight > lineRoom ? format.paperHeight - lineRoom : 0;
    if (top + bottom > room) {
        long cutTop = top * room / (top + bottom);
        bottom = room - cutTop;
        top = cutTop;
    }
    if (top != format.marginTop || bottom != format.marginBottom)
        Trace(state.trace, "R\xE4nder gek\xFCrzt: oben %ld unten %ld\n", top, bottom);
    return {top, bottom};
}

void WritePageSetup(ImportState& state, OutputStream& output)
{
    const FormatState& format = state.format;
    VerticalMargins margins = {format.marginTop, format.marginBottom};
    if (StandardRtf(output))
        margins = ReaderMargins(state);
    WriteControlWord(output, "\\pard \\paperw", format.paperWidth);
    WriteControlWord(output, "\\paperh", format.paperHeight);
    WriteControlWord(output, "\\margl", format.marginLeft);
    WriteControlWord(output, "\\margr", format.marginRight);
    WriteControlWord(output, "\\margt", margins.top);
    WriteControlWord(output, "\\margb", margins.bottom);
    WriteText(output, "\\sbknone\\sl240\\li720\\ri1826\\fi0\\n");
}

// The standard dialect's prologue names the code page and the language of
// the text; the host's takes both from its system.
void WriteRtfHeader(OutputStream& output)
{
    if (StandardRtf(output))
        WriteText(output, "{\\rtf1\\ansi\\ansicpg1252\\deflang1031 ");
    else
        WriteText(output, "{\\rtf1\\ansi ");
}

// The document's date as its revision time, in the standard dialect.
void WriteInformation(OutputStream& output, const DocumentDate& date)
{
    if (!StandardRtf(output) || !date.known)
        return;
    WriteControlWord(output, "{\\info{\\revtim\\yr", date.year);
    WriteControlWord(output, "\\mo", date.month);
    WriteControlWord(output, "\\dy", date.day);
    WriteControlWord(output, "\\hr", date.hour);
    WriteControlWord(output, "\\min", date.minute);
    WriteBytes(output, "}}", 2);
}

void WriteStyles(ImportState& state, SourceStream& source, OutputStream& output)
{
    int versionCode = state.format.versionFlags & versionCodeMask;
    if (versionCode == 4 || versionCode == 5) {
        WriteStylesheet(state, source, output, nullptr);
    } else if (versionCode >= 6 && versionCode <= 8) {
        LayoutLocation layout = FindAndOpenLayoutFile(state.lookups, state.layoutName, *state.settings);
        WriteStylesheet(state, source, output, &layout);
    }
}

// The layout file in one PATH entry. With a root, an absolute entry is one of
// the user's own folders, which the name may not climb out of; a relative
// entry lies in the look-up folder, inside the root.
bool FindAlongPath(DosLookups& lookups, const std::string& entry, const std::string& name,
                   const ConversionSettings& settings, LayoutLocation& found)
{
    std::string candidate = entry + "/" + name;
    if (settings.root.empty() || !IsAbsoluteDosName(entry.c_str())) {
        found = {candidate, settings.root.empty()};
        return PlacedFileExists(lookups, settings.root, settings.lookupFolder, candidate.c_str());
    }
    std::string placed = PlaceDosName(entry, entry, name.c_str());
    found = {placed, true};
    return !placed.empty() && DosFileExists(lookups, placed.c_str());
}

bool IsAsciiLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True when the RTF in the buffer from `start` holds no character of text,
// only control words, group braces and line ends.
bool HoldsNoText(const OutputStream& output, size_t start)
{
    const char8_t* bytes = output.buffer.data();
    size_t i = start;
    while (i < output.used) {
        int c = bytes[i];
        if (c == '{' || c == '}' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= output.used || !IsAsciiLetter(bytes[i + 1]))
            return false;
        for (++i; i < output.used && IsAsciiLetter(bytes[i]); ++i) {
        }
        if (i < output.used && bytes[i] == '-')
            ++i;
        for (; i < output.used && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        }
        if (i < output.used && bytes[i] == ' ')
            ++i;
    }
    return true;
}

// Some readers open no document without a paragraph: a body that wrote no
// text and no paragraph end gets one empty paragraph in the standard dialect.
// A body that filled a block has written text.
void EndEmptyBody(OutputStream& output, size_t start, uint64_t passedOnBefore)
{
    if (StandardRtf(output) && output.passedOn == passedOnBefore && output.used >= start &&
        HoldsNoText(output, start))
        WriteText(output, "\\par");
}

// An RTF file the caller opened is closed on every way out.
void CloseGivenOutput(const ConversionSettings& settings)
{
    if (settings.outputFile != nullptr)
        fclose(settings.outputFile);
    if (settings.outputDescriptor >= 0 && !settings.keepOutputDescriptor)
        CloseDescriptor(settings.outputDescriptor);
}

}  // namespace

namespace {

// `nowhere`: found neither in the look-up folder nor along PATH.
LayoutLocation FindLayout(DosLookups& lookups, const char* layoutName, const ConversionSettings& settings, bool open,
                          bool* nowhere)
{
    *nowhere = false;
    std::string name = layoutName[0] == '\0' ? std::string("STANDARD.LAY") : std::string(layoutName) + ".LAY";
    LayoutLocation found = {name, false};
    // One that is there but cannot be opened is still the one found.
    bool absent = false;
    if (open)
        found.opened = OpenPlacedFileOrAbsent(lookups, settings.root, settings.lookupFolder, name.c_str(), &absent);
    if (found.opened >= 0 ||
        (!absent && PlacedFileExists(lookups, settings.root, settings.lookupFolder, name.c_str())))
        return found;
    LayoutLocation missing = {name, false};
    missing.absent = absent;
    *nowhere = true;
    const char* path = PathVariable();
    if (path == nullptr)
        return missing;
    const char separator = PathListSeparator();
    const char* entry = path;
    // A folder named twice gives the same answer twice: it is looked at once.
    std::vector<std::string_view> looked;
    for (;;) {
        const char* entryEnd = strchr(entry, separator);
        size_t length = entryEnd != nullptr ? static_cast<size_t>(entryEnd - entry) : strlen(entry);
        std::string_view folder(entry, length);
        // An empty entry is the current directory, already tried.
        bool again = std::find(looked.begin(), looked.end(), folder) != looked.end();
        if (length > 0 && !again) {
            if (FindAlongPath(lookups, std::string(folder), name, settings, found)) {
                *nowhere = false;
                return found;
            }
            looked.push_back(folder);
        }
        if (entryEnd == nullptr)
            break;
        entry = entryEnd + 1;
    }
    return missing;
}

}  // namespace

LayoutLocation FindLayoutFile(DosLookups& lookups, const char* layoutName, const ConversionSettings& settings)
{
    bool nowhere = false;
    return FindLayout(lookups, layoutName, settings, false, &nowhere);
}

namespace {

// The layout as the look-up found it for a document before.
LayoutLocation KeptLocation(const KeptLayout& kept)
{
    LayoutLocation found = {kept.path, kept.alongPath};
    found.absent = kept.absent;
    found.read = !kept.absent;
    if (found.read)
        found.bytes = kept.bytes;
    return found;
}

}  // namespace

// A worker's documents of one folder mostly name the same layout: the
// look-up and the file's bytes are kept while every folder and file that
// decided them stays as it was, each checked with one look.
LayoutLocation FindAndOpenLayoutFile(DosLookups& lookups, const char* layoutName, const ConversionSettings& settings)
{
    std::string key = settings.root + '\0' + settings.lookupFolder + '\0' + layoutName;
    const char* pathVariable = PathVariable();
    if (const KeptLayout* kept = KeptLayoutFor(lookups, key, settings.root, pathVariable))
        return KeptLocation(*kept);
    LookupNote note;
    BeginLookupNote(lookups, note);
    bool nowhere = false;
    LayoutLocation found = FindLayout(lookups, layoutName, settings, true, &nowhere);
    // One found but not opened yet is opened as the layout would open it.
    const std::string noRoot;
    if (!nowhere && found.opened < 0)
        found.opened = OpenPlacedFile(lookups, found.alongPath ? noRoot : settings.root, settings.lookupFolder,
                                      found.path.c_str());
    EndLookupNote(lookups);
    if (found.opened >= 0) {
        ReadLayoutBytes(found.opened, found.bytes);
        found.opened = -1;
        found.read = true;
    }
    if (!nowhere && !found.read)
        return found;  // the layout looks for it again, and shows the notice
    KeptLayout kept;
    kept.pathSet = pathVariable != nullptr;
    kept.pathVariable = pathVariable != nullptr ? pathVariable : "";
    kept.decided = std::move(note);
    kept.absent = nowhere;
    kept.path = found.path;
    kept.alongPath = found.alongPath;
    kept.bytes = found.bytes;
    KeepLayout(lookups, key, std::move(kept));
    return found;
}

namespace {

// ConvertDocument with the conversion's record begun.
int16_t ConvertRecorded(ImportState& state, SourceStream& source, const char* destination)
{
    const ConversionSettings& settings = *state.settings;
    int16_t versionCode = ReadFileHeader(*state.module, source);
    Trace(state.trace, "Lumora-Import: %d\n", versionCode);
    if (versionCode < 0) {
        CloseGivenOutput(settings);
        return -1;
    }

    state.scanPath = AvailableScanPath(state.module->scanPath);
    InitFormatState(state.format, versionCode);
    strcpy(state.layoutName, "STANDARD");
    ClearStyleTable(state.styleTable);
    state.styles = &state.styleTable;
    ReadHeaderLine(state, source);
    state.flags = atLineStart;

    bool createdRegular = false;
    FILE* file = nullptr;
    if (settings.outputDescriptor < 0) {
        file = settings.outputFile != nullptr ? settings.outputFile : CreateOutputFile(destination, &createdRegular);
        if (file == nullptr)
            return -1;
    }
    OutputStream output;
    if (state.buffers != nullptr)
        BorrowBuffer(output, state.buffers->output);
    if (file != nullptr)
        OpenOutput(output, file);
    else
        OpenOutputDescriptor(output, settings.outputDescriptor);
    output.keepDescriptor = settings.keepOutputDescriptor;
    output.dialect = settings.dialect;
    RewindSource(source);

    WriteRtfHeader(output);
    WriteFontTable(state, source, output, FontSection(state.format.versionFlags), settings.fontIniPath.c_str(),
                   &state.lastStyleLine, state.format.versionFlags);
    state.styleLinesKnown = true;
    WriteColourTable(output);
    WriteStyles(state, source, output);
    WriteInformation(output, settings.date);
    WriteText(output, "\\sectd\\linex0 \\endnhere");
    WritePageSetup(state, output);
    WriteText(output, "\\plain ");
    size_t bodyStart = output.used;
    uint64_t passedOnBefore = output.passedOn;
    ConvertStream(state, source, output);
    EndEmptyBody(output, bodyStart, passedOnBefore);
    WriteText(output, "}");
    bool written = CloseOutput(output);

    EndCaptures(state);
    if (!settings.keepCaptureFile)
        RemoveFile(settings.captureFilePath.c_str());

    // A document that could not be read whole, or an RTF file that could not be
    // written whole, is a failure: the host must not open a truncated document.
    if (!written || source.failed) {
        if (createdRegular)
            RemoveFile(destination);
        return -1;
    }
    return 1;
}

}  // namespace

int16_t ConvertDocument(ModuleState& module, SourceStream& source, const char* destination,
                        const ConversionSettings& settings, std::vector<std::string>* unopenedFiles)
{
    KeptFiles conversionOnly;
    ImportState state;
    state.module = &module;
    state.settings = &settings;
    state.unopenedFiles = unopenedFiles;
    state.buffers = settings.streamBuffers;
    state.lookups.kept = settings.keptFiles != nullptr ? settings.keptFiles : &conversionOnly;
    BeginConversionTrace(state.trace, settings.tracePath.c_str());
    BeginRootLookups(state.lookups, settings.root);
    int16_t result = ConvertRecorded(state, source, destination);
    EndRootLookups(state.lookups);
    EndConversionTrace(state.trace);
    return result;
}
