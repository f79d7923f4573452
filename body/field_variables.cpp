#include "body/field_variables.h"

#include <cstring>
#include <string_view>

#include "filter/diagnostics.h"

namespace {

constexpr int nameSize = 129;  // 128 bytes and a terminator

struct FieldName {
    std::string_view name;
    const char* controlWord;
};

// The names the host has a field for, in the order they are tried.
const FieldName fieldNames[] = {
    {"Benutzername", "\\username"},
    {"Benutzerfirma", "\\usercomp"},
    {"Benutzerabteilung", "\\userdep"},
    {"Benutzerstrasse", "\\userstreet"},
    {"Benutzerplz", "\\userpo"},
    {"Benutzerort", "\\usercity"},
    {"Benutzertel", "\\userphone"},
    {"Benutzerfax", "\\userfax"},
    {"Datei", "\\filename"},
    {"PFDatei", "\\lfilename"},
    {"Uhrzeit", "\\chtime"},
    {"Uhrzeit0", "\\chtime"},
    {"Stunde", "\\chtime"},
    {"Stunde0", "\\chtime"},
    {"Minute", "\\chtime"},
    {"Minute0", "\\chtime"},
    {"Datum", "\\chdate"},
    {"Datum0", "\\chdate"},
    {"Jahr4", "\\chdate"},
    {"Jahr2", "\\chdate"},
    {"Monat", "\\chdate"},
    {"Monat0", "\\chdate"},
    {"Monatsname", "\\chdate"},
    {"Tag", "\\chdate"},
    {"Tag0", "\\chdate"},
    {"Wochentag", "\\chdate"},
    {"DKurz", "\\chdpa"},
    {"DKurz0", "\\chdpa"},
    {"Seite", "\\chpgn"},
};

int LowerAscii(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Compares the first `length` bytes of two texts that both have that many,
// without regard to ASCII case.
bool SamePrefix(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The name of `length` bytes against a name without regard to ASCII case.
bool SameName(const char* name, size_t length, std::string_view other)
{
    return other.size() == length && SamePrefix(name, other.data(), length);
}

// Reads the name up to the closing '&' or the end of the input and keeps its
// first 128 bytes; the rest up to the closing '&' is dropped. Returns the
// length kept up to the first zero byte, as a C string has it.
size_t ReadName(SourceStream& source, char* name)
{
    int length = 0;
    int c = ReadByte(source);
    while (c != endOfFile && c != '&') {
        if (length < nameSize - 1)
            name[length++] = static_cast<char>(c);
        c = ReadByte(source);
    }
    name[length] = '\0';
    return strlen(name);
}

const char* ControlWordFor(const char* name, size_t length)
{
    for (const FieldName& field : fieldNames) {
        if (SameName(name, length, field.name))
            return field.controlWord;
    }
    return nullptr;
}

// Writes what the name of `length` bytes stands for, by the first rule that fits.
void ConvertName(const char* name, size_t length, OutputStream& output, LineFlags& flags)
{
    if (length == 1) {
        WriteBytes(output, "{\\formula ", 10);
        WriteEscapedText(output, name);
        WriteByte(output, '}');
        flags |= afterControlWord;
        return;
    }
    bool dropped = (length >= 2 && (name[1] == '#' || name[1] == '.' || name[1] == ',')) ||
                   (length >= 3 && SamePrefix(name, "ENV", 3)) || SameName(name, length, "FN") ||
                   SameName(name, length, "DNR");
    if (dropped) {
        flags |= afterControlWord;
        return;
    }
    if (const char* controlWord = ControlWordFor(name, length)) {
        WriteText(output, controlWord);
        flags |= afterControlWord;
        return;
    }
    if (SameName(name, length, "Datenbank") || SameName(name, length, "PFDatenbank"))
        return;
    // Any other name goes back as it stood, closing '&' included.
    WriteBytes(output, "&&", 2);
    WriteEscapedText(output, name);
    WriteByte(output, '&');
}

}  // namespace

int ConvertFieldVariable(int c, SourceStream& source, OutputStream& output, LineFlags& flags)
{
    if (c != '&') {
        WriteByte(output, '&');
    } else {
        char name[nameSize];
        size_t length = ReadName(source, name);
        ConvertName(name, length, output, flags);
        c = ReadByte(source);
    }
    Trace("Variable\n");
    return c;
}
