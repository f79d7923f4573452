#include "rtf/font_table.h"

#include <cstdint>
#include <cstring>
#include <string>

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

// Marks the code of the two bytes after a font change's mark, when they are
// codes at all.
void MarkCode(unsigned char* used, int first, int second)
{
    int index = FontCodeIndex(first, second);
    if (index >= 0 && index < fontCodeCount)
        used[index] = 1;
}

// Marks every code that a font change (0x01 and two letters) of the source
// uses, a buffer at a time; with `lastStyleLine`, each buffer is also looked
// over for lines that may define a style. The letters of a mark are taken
// from the buffer where it holds both, otherwise read on into the next one.
void MarkUsedCodes(SourceStream& source, unsigned char* used, int64_t* lastStyleLine)
{
    StyleLineNotes notes;
    notes.last = lastStyleLine;
    for (;;) {
        NoteBufferStyleLines(source, notes);
        const char8_t* bytes = source.buffer.data();
        const size_t end = source.end;
        size_t pos = source.pos;
        bool markAtEnd = false;
        for (;;) {
            const void* found = memchr(bytes + pos, 0x01, end - pos);
            if (found == nullptr) {
                pos = end;
                break;
            }
            pos = static_cast<size_t>(static_cast<const char8_t*>(found) - bytes) + 1;
            if (end - pos < 2) {
                markAtEnd = true;
                break;
            }
            MarkCode(used, bytes[pos], bytes[pos + 1]);
            pos += 2;
        }
        source.pos = pos;
        if (markAtEnd) {
            int first = ReadByte(source);
            NoteBufferStyleLines(source, notes);
            int second = ReadByte(source);
            NoteBufferStyleLines(source, notes);
            MarkCode(used, first, second);
            continue;
        }
        if (FillSource(source) == endOfFile)
            break;
        --source.pos;  // the first byte of the new block is looked at again
    }
}

// The first code from `index` on that the source uses, or fontCodeCount: most
// documents use a few of the codes.
int NextUsedCode(const unsigned char* used, int index)
{
    const void* found = memchr(used + index, 1, static_cast<size_t>(fontCodeCount - index));
    return found != nullptr ? static_cast<int>(static_cast<const unsigned char*>(found) - used) : fontCodeCount;
}

const FontFamily nilFamily = {"nil", "Courier New"};
const FontFamily scriptFamily = {"script", "Courier New"};
const FontFamily decorFamily = {"decor", "Courier New"};
const FontFamily swissFamily = {"swiss", "Arial"};
const FontFamily techFamily = {"tech", "Symbol"};
const FontFamily romanFamily = {"roman", "Times New Roman"};
const FontFamily modernFamily = {"modern", "Courier New"};

// The family of each first letter A..Z; Y is the symbol font only for some
// codes (FamilyOf), nil otherwise.
const FontFamily* const familyByLetter[26] = {
    &romanFamily,  &romanFamily,  &modernFamily, &decorFamily,  &modernFamily, &decorFamily,  &nilFamily,
    &decorFamily,  &decorFamily,  &swissFamily,  &decorFamily,  &scriptFamily, &swissFamily,  &swissFamily,
    &nilFamily,    &modernFamily, &swissFamily,  &romanFamily,  &scriptFamily, &modernFamily, &modernFamily,
    &romanFamily,  &modernFamily, &romanFamily,  &nilFamily,    &romanFamily,
};

// Family and built-in face by the code's letters, 'A'..'Z'. Y is the symbol
// font for YA, and for every Y code in the Lumora sections.
const FontFamily& FamilyOf(char first, char second, const char* section)
{
    if (first == 'Y' && (second == 'A' || strcmp(section, "LU30") == 0 || strcmp(section, "LU40") == 0))
        return techFamily;
    return *familyByLetter[first - 'A'];
}

// "{\fN\fFAMILY", in the standard dialect with "\fcharsetC", and the
// space before the face; `charset` is -1 where none is written.
void WriteEntryStart(OutputStream& output, int number, const char* family, int charset)
{
    constexpr size_t room = 48;  // 3 + 3 digits + 2 + 6 letters + 9 + 1 digit + 1
    char local[room];
    FormattedText place = BeginFormattedText(output, room, local);
    char* out = place.text;
    memcpy(out, "{\\f", 3);
    out += 3;
    out += FormatDecimal(number, out);
    *out++ = '\\';
    *out++ = 'f';
    size_t familyLength = strlen(family);
    memcpy(out, family, familyLength);
    out += familyLength;
    if (charset >= 0) {
        memcpy(out, "\\fcharset", 9);
        out += 9;
        *out++ = static_cast<char>('0' + charset);
    }
    *out++ = ' ';
    EndFormattedText(output, place, static_cast<size_t>(out - place.text));
}

void WriteFontEntry(OutputStream& output, int index, const char* section, const IniSection& faces,
                    int16_t versionFlags)
{
    char key[3] = {static_cast<char>('A' + index / 26), static_cast<char>('A' + index % 26), '\0'};
    const FontFamily& family = FamilyOf(key[0], key[1], section);
    char face[faceSize];
    LookUpIniString(faces, key, family.builtInFace, face, sizeof face);
    // The fonts file may come with the documents: a face must not write
    // control words or end the font table.
    if (StandardRtf(output)) {
        int charset = IsSymbolFont(static_cast<uint16_t>(index + 1), versionFlags) ? 2 : 0;
        WriteEntryStart(output, index + 1, family.family, charset);
        WriteAnsiText(output, face);
    } else {
        WriteEntryStart(output, index + 1, family.family, -1);
        WriteEscapedText(output, face);
    }
    WriteBytes(output, ";}", 2);
}

// The forms of an entry besides its code and face: the host's dialect names
// no character set, the standard one 0 or, for a symbol font, 2.
constexpr size_t entryForms = 3;

size_t EntryForm(const OutputStream& output, int index, int16_t versionFlags)
{
    if (!StandardRtf(output))
        return 0;
    return IsSymbolFont(static_cast<uint16_t>(index + 1), versionFlags) ? 2 : 1;
}

// WriteFontEntry through the entries kept with a section that its owner
// keeps: an entry written once is copied for every later document that uses
// its code. They hold only for the section's own name, which the families of
// the Y codes depend on.
void WriteKeptFontEntry(OutputStream& output, int index, const char* section, IniSection& faces,
                        int16_t versionFlags)
{
    if (faces.section != section) {
        WriteFontEntry(output, index, section, faces, versionFlags);
        return;
    }
    std::vector<TextPlace>& places = faces.fontEntryPlaces;
    if (places.empty())
        places.resize(entryForms * fontCodeCount);
    TextPlace& place = places[EntryForm(output, index, versionFlags) * fontCodeCount + index];
    if (place.length != 0) {
        WriteBytes(output, faces.fontEntries.data() + place.at, place.length);
        return;
    }
    size_t start = output.used;
    uint64_t passedOn = output.passedOn;
    WriteFontEntry(output, index, section, faces, versionFlags);
    // Kept when it lies whole in the buffer, as it does but at a block's end.
    if (output.passedOn == passedOn && output.used > start) {
        place = {static_cast<uint32_t>(faces.fontEntries.size()), static_cast<uint32_t>(output.used - start)};
        faces.fontEntries.append(reinterpret_cast<const char*>(output.buffer.data() + start), place.length);
    }
}

}  // namespace

void WriteFontTable(ImportState& state, SourceStream& source, OutputStream& output, const char* section,
                    const char* iniPath, int64_t* lastStyleLine, int16_t versionFlags)
{
    unsigned char used[fontCodeCount] = {};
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
    IniSection* faces = nullptr;
    for (int index = NextUsedCode(used, 0); index < fontCodeCount; index = NextUsedCode(used, index + 1)) {
        if (faces == nullptr)
            faces = &LoadIniSection(state.lookups.kept, section, iniPath, scratch);
        if (faces == &scratch)
            WriteFontEntry(output, index, section, *faces, versionFlags);
        else
            WriteKeptFontEntry(output, index, section, *faces, versionFlags);
    }
    WriteText(output, "}\n");
    RewindSource(source);
}
