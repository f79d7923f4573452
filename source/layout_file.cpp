/*
 * Turns the bytes of a layout file into paragraph formats, one 85-byte record per call.
 * OpenLayoutFile gets a descriptor, drains and closes it through ReadLayoutBytes and hands the
 * bytes to OpenLayoutBytes, which a caller may also use directly on bytes it kept. ReadLayoutFile
 * is then called until it returns false; each call fills one style table entry and a LayoutStyle
 * with the name and the uncut tab positions.
 */
#include "source/layout_file.h"

#include "filter/diagnostics.h"
#include "filter/names.h"
#include "platform/platform.h"

namespace {

constexpr int recordSize = 85;
constexpr int fineUnitCode = 2;
constexpr long a4WidthTenths = 119060;  // 11906 twips, in tenths
constexpr uint16_t noTab = 0xFFFF;

// Offsets in a record.
constexpr int definedAt = 0;
constexpr int leftAt = 1;
constexpr int firstAt = 3;
constexpr int rightAt = 5;
constexpr int tabPosAt = 7;
constexpr int tabKindAt = 45;
constexpr int nameLengthAt = 64;
constexpr int nameAt = 65;

uint16_t Word(const unsigned char* bytes, int at)
{
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// A stored position in twips: units of a tenth of the factor.
long Twips(long value, int unitFactor)
{
    // At factor 144 a stored 10 gives 144 twips, at factor 12 it gives 12; the division drops any
    // fraction.
    return value * unitFactor / 10;
}

// The next record's bytes; nullptr when the file ends before its last byte.
const unsigned char* NextRecordBytes(LayoutFile& layout)
{
    if (layout.bytes.size() < layout.at + recordSize)
        return nullptr;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(layout.bytes.data()) + layout.at;
    layout.at += recordSize;
    return bytes;
}

void ConvertTabs(const unsigned char* bytes, int unitFactor, ParaFormat& format, LayoutStyle& style)
{
    for (int j = 0; j < tabCount; ++j) {
        uint16_t stored = Word(bytes, tabPosAt + 2 * j);
        // Tested before scaling, since 0xFFFF would otherwise become a position. An empty slot
        // keeps its index, and its tabKind stays untouched.
        if (stored == noTab) {
            format.tabPos[j] = noTab;
            style.tabPosition[j] = -1;
            continue;
        }
        style.tabPosition[j] = Twips(stored, unitFactor);
        // Positions past 65535 wrap here: 5000 at factor 144 is 72000 twips, stored as 6464, while
        // `style` keeps 72000.
        format.tabPos[j] = static_cast<uint16_t>(style.tabPosition[j]);
        format.tabKind[j] = bytes[tabKindAt + j];
    }
}

// The name field holds nameLength bytes, or fewer when a zero ends it.
void CopyName(const unsigned char* bytes, char* name)
{
    int length = bytes[nameLengthAt];
    // Keeps the copy inside the record's last 20 bytes and leaves room for the terminator.
    if (length > layoutNameSize)
        length = layoutNameSize;
    int i = 0;
    for (; i < length && bytes[nameAt + i] != 0; ++i)
        name[i] = static_cast<char>(bytes[nameAt + i]);
    name[i] = '\0';
}

void ConvertRecord(const unsigned char* bytes, int unitFactor, ParaFormat& format, LayoutStyle& style)
{
    format.leftIndent = static_cast<uint16_t>(Twips(Word(bytes, leftAt), unitFactor));
    // Stored as a signed position but kept relative to the left indent, which must therefore be
    // set first: left 100 and first 50 at factor 144 give 720 - 1440 = -720.
    long first = Twips(static_cast<int16_t>(Word(bytes, firstAt)), unitFactor);
    format.firstIndent = static_cast<int16_t>(first - format.leftIndent);
    // Subtracts in tenths and divides once: 700 at factor 144 gives (119060 - 100800) / 10 = 1826.
    format.rightIndent =
        static_cast<int16_t>((a4WidthTenths - static_cast<long>(Word(bytes, rightAt)) * unitFactor) / 10);
    ConvertTabs(bytes, unitFactor, format, style);
    // A layout style sets no alignment, font, size or spacing.
    format.alignment = 255;
    format.fontNumber = -1;
    format.fontSize = 0xFFFF;
    format.lineSpacing = -1;
    CopyName(bytes, style.name);
}

}  // namespace

bool OpenLayoutFile(ImportState& state, LayoutFile& layout, const std::string& root, const std::string& folder,
                    const char* path, int opened, bool absent)
{
    int file = opened >= 0 ? opened : absent ? -1 : OpenPlacedFile(state.lookups, root, folder, path);
    if (file < 0) {
        ShowOpenError(state.unopenedFiles, path);
        return false;
    }
    std::string bytes;
    ReadLayoutBytes(file, bytes);
    OpenLayoutBytes(layout, bytes);
    return true;
}

void ReadLayoutBytes(int file, std::string& bytes)
{
    // A short read of a regular file is its end.
    bytes.resize(layoutFileSize);
    size_t got = 0;
    // One read may deliver only part of what was asked; an error ends the loop like the end of the
    // file, keeping what arrived.
    while (got < bytes.size()) {
        long piece = ReadDescriptor(file, bytes.data() + got, bytes.size() - got);
        if (piece <= 0)
            break;
        got += static_cast<size_t>(piece);
    }
    bytes.resize(got);
    CloseDescriptor(file);
}

void OpenLayoutBytes(LayoutFile& layout, const std::string& bytes)
{
    layout.bytes = bytes;
    layout.unitFactor = !bytes.empty() && bytes[0] == fineUnitCode ? 12 : 144;
    layout.at = 1;
    layout.nextIndex = 0;
    layout.cutShort = false;
}

bool ReadLayoutFile(LayoutFile& layout, StyleTable& styles, LayoutStyle& style)
{
    if (layout.nextIndex >= layoutStyleCount)
        return false;
    // Advances for undefined records too, so the index stays in step with the style letter.
    style.index = layout.nextIndex++;
    style.defined = false;
    style.name[0] = '\0';
    for (long& position : style.tabPosition)
        position = -1;

    const unsigned char* bytes = layout.cutShort ? nullptr : NextRecordBytes(layout);
    if (bytes == nullptr)
        layout.cutShort = true;
    ParaFormat& format = styles.entry[style.index];
    // `bytes` is null once cutShort is set, so the flag must be tested first.
    format.defined = layout.cutShort ? 0 : bytes[definedAt];
    if (format.defined == 0)
        return true;
    style.defined = true;
    ConvertRecord(bytes, layout.unitFactor, format, style);
    return true;
}

void CloseLayoutFile(LayoutFile& layout)
{
    layout.bytes.clear();
}
