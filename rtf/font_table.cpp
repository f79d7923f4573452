#include "rtf/font_table.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "rtf/standard_text.h"
#include "rtf/stylesheet.h"

namespace {

constexpr int fontCodeCount = 26 * 26;  // AA..ZZ
constexpr size_t faceSize = 64;

struct FontFamily {
    const char* family;
    const char* builtInFace;
};

// The code index of two font code letters, either case; outside 0..675 for
// bytes that are not letters.
int FontCodeIndex(int first, int second)
{
    return (UpperAscii(first) - 'A') * 26 + (UpperAscii(second) - 'A');
}

// Marks every code that a font change (0x01 and two letters) of the source
// uses, a buffer at a time; with `lastStyleLine`, each buffer is also looked
// over for lines that may define a style.
void MarkUsedCodes(SourceStream& source, bool* used, int64_t* lastStyleLine)
{
    StyleLineNotes notes;
    notes.last = lastStyleLine;
    for (;;) {
        NoteBufferStyleLines(source, notes);
        const char8_t* begin = source.buffer.data() + source.pos;
        const void* found = memchr(begin, 0x01, source.end - source.pos);
        if (found == nullptr) {
            source.pos = source.end;
            if (FillSource(source) == endOfFile)
                break;
            --source.pos;  // the first byte of the new block is looked at again
            continue;
        }
        source.pos += static_cast<size_t>(static_cast<const char8_t*>(found) - begin) + 1;
        int first = ReadByte(source);
        NoteBufferStyleLines(source, notes);
        int second = ReadByte(source);
        NoteBufferStyleLines(source, notes);
        int index = FontCodeIndex(first, second);
        if (index >= 0 && index < fontCodeCount)
            used[index] = true;
    }
}

bool InLetters(char letter, const char* letters)
{
    return strchr(letters, letter) != nullptr;
}

// Family and built-in face by the code's first letter. Y is the symbol font
// for YA, and for every Y code in the Lumora sections.
FontFamily FamilyOf(char first, char second, const char* section)
{
    if (first == 'G')
        return {"nil", "Courier New"};
    if (InLetters(first, "SL"))
        return {"script", "Courier New"};
    if (InLetters(first, "DHKFI"))
        return {"decor", "Courier New"};
    if (InLetters(first, "MNQJ"))
        return {"swiss", "Arial"};
    if (first == 'Y' && (second == 'A' || strcmp(section, "LU30") == 0 || strcmp(section, "LU40") == 0))
        return {"tech", "Symbol"};
    if (InLetters(first, "RVXZAB"))
        return {"roman", "Times New Roman"};
    if (InLetters(first, "TPWEUC"))
        return {"modern", "Courier New"};
    return {"nil", "Courier New"};
}

void WriteFontEntry(OutputStream& output, int index, const char* section, const IniSection& faces,
                    int16_t versionFlags)
{
    char key[3] = {static_cast<char>('A' + index / 26), static_cast<char>('A' + index % 26), '\0'};
    FontFamily family = FamilyOf(key[0], key[1], section);
    char face[faceSize];
    LookUpIniString(faces, key, family.builtInFace, face, sizeof face);
    // The fonts file may come with the documents: a face must not write
    // control words or end the font table.
    if (StandardRtf(output)) {
        int charset = IsSymbolFont(static_cast<uint16_t>(index + 1), versionFlags) ? 2 : 0;
        WriteFormat(output, "{\\f%d\\f%s\\fcharset%d ", index + 1, family.family, charset);
        WriteAnsiText(output, face);
    } else {
        WriteFormat(output, "{\\f%d\\f%s ", index + 1, family.family);
        WriteEscapedText(output, face);
    }
    WriteText(output, ";}");
}

}  // namespace

void WriteFontTable(ImportState& state, SourceStream& source, OutputStream& output, const char* section,
                    const char* iniPath, int64_t* lastStyleLine, int16_t versionFlags)
{
    bool used[fontCodeCount] = {};
    if (lastStyleLine != nullptr)
        *lastStyleLine = -1;
    MarkUsedCodes(source, used, lastStyleLine);
    if (StandardRtf(output))
        WriteText(output, "\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}");
    else
        WriteText(output, "\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}");
    // The fonts file is read once for all codes, and not at all when none is
    // used; a section the owner keeps is looked up where it is kept.
    IniSection scratch;
    const IniSection* faces = nullptr;
    for (int index = 0; index < fontCodeCount; ++index) {
        if (!used[index])
            continue;
        if (faces == nullptr)
            faces = &LoadIniSection(state.lookups.kept, section, iniPath, scratch);
        WriteFontEntry(output, index, section, *faces, versionFlags);
    }
    WriteText(output, "}\n");
    RewindSource(source);
}
