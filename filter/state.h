// The records of one conversion and the module-level state that outlives it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "filter/byte_scan.h"
#include "filter/diagnostics.h"
#include "filter/settings.h"
#include "platform/platform.h"

struct OutputStream;
struct StreamBuffers;

// The character and paragraph state that is saved and restored around a
// header or footer.
struct FormatState {
    int16_t versionFlags;     // low 4 bits: version code; noTymPrinter, noLjPrinter
    uint16_t fontNumber;      // 0 default font, 1..676 the codes AA..ZZ
    uint32_t bold;
    uint32_t doubleStrike;
    uint32_t italic;
    uint32_t underline;
    uint32_t subscript;
    uint32_t superscript;
    uint32_t spacingAtLeast;  // 1: spacing scales with the font size, minimum
    uint16_t colourMask;      // bit n: colour n switched on
    int32_t lineSpacing;      // hundredths of a line
    uint16_t lineMaxSize;     // half-points, largest size since the paragraph end
    uint16_t fontSize;        // half-points
    uint8_t styleIndex;       // 0..25 styles A..Z, 26 the ad-hoc ruler format
    uint16_t marginTop;       // twips
    int16_t marginBottom;     // twips
    uint16_t marginLeft;
    uint16_t marginRight;
    uint16_t paperWidth;
    uint16_t paperHeight;
    uint16_t pageOffset;      // twips
    uint16_t columnCount;
};

// versionFlags bits beside the version code.
constexpr int16_t versionCodeMask = 0x0F;
constexpr int16_t noTymPrinter = 0x10;
constexpr int16_t noLjPrinter = 0x20;

constexpr int tabCount = 19;

// One paragraph format: a style A..Z or the ad-hoc ruler format.
struct ParaFormat {
    uint8_t defined;
    uint16_t leftIndent;       // twips
    int16_t firstIndent;       // twips, relative to leftIndent
    int16_t rightIndent;       // twips
    uint16_t tabPos[tabCount]; // twips, 0xFFFF: no tab in this slot
    uint8_t tabKind[tabCount]; // bits 0-2 alignment, bits 4-6 leader
    int32_t lineSpacing;       // -1 unset
    uint32_t spacingAtLeast;
    int16_t fontNumber;        // -1 unset
    uint16_t fontSize;         // 0xFFFF unset
    uint8_t alignment;         // 255 unset
};

constexpr int styleCount = 27;     // A..Z and the ad-hoc ruler format
constexpr int adHocFormat = 26;

struct StyleTable {
    ParaFormat entry[styleCount];
};

// The part of the character state that writing a paragraph format reads or
// sets.
struct ParaFormatInputs {
    uint16_t fontNumber;
    uint16_t fontSize;
    uint16_t lineMaxSize;
    uint16_t pageOffset;
    uint32_t spacingAtLeast;
    int32_t lineSpacing;
};

// What writing a style's paragraph format gave the last time: the same format
// on the same state writes the same bytes and leaves the same state.
struct ParaFormatMemo {
    bool valid = false;
    ParaFormat format;
    ParaFormatInputs before;
    ParaFormatInputs after;
    uint16_t length;
    char text[240];
};

// A style is often selected after one of two others: a memo for each.
struct StyleMemos {
    ParaFormatMemo slot[2];
    uint8_t replaced = 0;  // the slot a miss fills next
};

// The bytes of a paragraph end in a run of text while nothing is traced,
// and the line spacing they were made for.
struct ParagraphEndMemo {
    bool valid = false;
    uint16_t fontSize;
    int32_t lineSpacing;
    uint32_t spacingAtLeast;
    uint8_t length;
    char text[32];
};

// The state that outlives a conversion: the next conversion with the same
// record finds it as the last one left it. The host's calls on one thread
// share one (the entry points'); every other conversion starts from a fresh
// one, as in a library just loaded.
struct ModuleState {
    unsigned char commandChar = '.';     // byte 0 of the last source read
    FormatState savedFormat = {};        // copy taken when a header or footer capture starts
    OutputStream* captureFile = nullptr; // the open header or footer capture, or nullptr
    // The scan path its conversions ask for; tests choose each in turn.
    ScanPath scanPath = ScanPath::wide;
};

// The temporary file stays open from the first capture of a conversion to its
// end, with one buffered stream for every capture: a capture that fits into
// the buffer is converted from there, and the file is brought up to date only
// before something could read it (an include, the end of the conversion).
// Where the RTF file is the temporary file itself, or the temporary file
// cannot be read back, every capture takes the file's own way instead:
// emptied when it starts, closed when it ends and read back from the file.
struct CaptureStore {
    int file = -1;                  // the kept temporary file, or -1
    OutputStream* stream = nullptr; // its stream, reused by every capture
    long length = 0;                // the bytes the file holds
    uint64_t captureStart = 0;      // the stream's bytes passed on when the capture began
    bool behind = false;            // the file does not hold the last capture yet
    bool fileByFile = false;        // no kept file: each capture creates and closes it
    bool keptForNext = false;       // the file stays for the next conversion: nothing reads the last capture from it
    bool given = false;             // the settings' open file, which stays open and is left empty
};

// LineFlags: the body converter's flag word.
using LineFlags = uint16_t;
constexpr LineFlags afterControlWord = 0x01;
constexpr LineFlags atLineStart = 0x02;
constexpr LineFlags afterSoftHyphen = 0x04;
constexpr LineFlags afterSpace = 0x08;
constexpr LineFlags ampersandPending = 0x10;
constexpr LineFlags capturingHeader = 0x20;
constexpr LineFlags capturingFooter = 0x40;
constexpr LineFlags inHeaderFooter = 0x80;

// The entry points' module state of this thread.
ModuleState& HostModuleState();

// The record of one conversion, passed first to every step that needs more
// than its arguments.
struct ImportState {
    ModuleState* module = nullptr;  // what outlives the conversion
    ScanPath scanPath = AvailableScanPath(ScanPath::wide);  // the path the processor takes
    FormatState format;
    char layoutName[20];
    StyleTable* styles;
    StyleTable styleTable;  // what `styles` points at in a conversion of the driver
    const ConversionSettings* settings;  // where the conversion's files are
    // The files named in the document that cannot be opened are added here
    // instead of being shown; nullptr: they are shown.
    std::vector<std::string>* unopenedFiles = nullptr;
    // Where the font table's pass over the source has seen the last line feed
    // that "#VO" follows (-1: none); the style definition scan ends after it.
    bool styleLinesKnown = false;
    int64_t lastStyleLine = -1;
    StyleMemos styleMemos[styleCount];  // of the styles A..Z as selected in the text
    ParagraphEndMemo paragraphEnd;
    CaptureStore captures;  // the header and footer captures' temporary file
    // Included files: how deep the includes nest now, and how many the
    // conversion has opened.
    int includeDepth = 0;
    int includedFiles = 0;
    LineFlags flags = 0;       // the body converter's flags
    ConversionTrace trace;     // where its trace lines go
    DosLookups lookups;        // the look-ups of the files the document names
    StreamBuffers* buffers = nullptr;  // the owner's buffers its streams borrow; nullptr: none
};

// A record as the driver creates it: nothing set.
void ClearParaFormat(ParaFormat& format);

// The 27 records with their creation values.
void ClearStyleTable(StyleTable& styles);
// The same, allocated; nullptr when memory is short.
StyleTable* CreateStyleTable();
void FreeStyleTable(StyleTable* styles);

// The start values of a conversion, page setup as the header line reader leaves
// it when the line sets nothing.
void InitFormatState(FormatState& format, int16_t versionCode);
