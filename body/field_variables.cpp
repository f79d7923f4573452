#include "body/field_variables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "body/text_stream.h"
#include "filter/diagnostics.h"
#include "rtf/standard_text.h"

namespace {

constexpr int nameSize = 129;  // 128 bytes and a terminator

// What a name of the table shows in the standard dialect.
enum class Shown {
    userName, userCompany, userDepartment, userStreet, userPoBox, userCity, userPhone, userFax,
    fileName, filePath,
    time, time0, hour, hour0, minute, minute0,
    date, date0, year4, year2, month, month0, monthName, day, day0, weekday, shortDate, shortDate0,
    page,
};

struct FieldName {
    std::string_view name;
    const char* controlWord;  // the host's field word
    Shown shown;
};

// The names the host has a field for, in the order they are tried.
const FieldName fieldNames[] = {
    {"Benutzername", "\\username", Shown::userName},
    {"Benutzerfirma", "\\usercomp", Shown::userCompany},
    {"Benutzerabteilung", "\\userdep", Shown::userDepartment},
    {"Benutzerstrasse", "\\userstreet", Shown::userStreet},
    {"Benutzerplz", "\\userpo", Shown::userPoBox},
    {"Benutzerort", "\\usercity", Shown::userCity},
    {"Benutzertel", "\\userphone", Shown::userPhone},
    {"Benutzerfax", "\\userfax", Shown::userFax},
    {"Datei", "\\filename", Shown::fileName},
    {"PFDatei", "\\lfilename", Shown::filePath},
    {"Uhrzeit", "\\chtime", Shown::time},
    {"Uhrzeit0", "\\chtime", Shown::time0},
    {"Stunde", "\\chtime", Shown::hour},
    {"Stunde0", "\\chtime", Shown::hour0},
    {"Minute", "\\chtime", Shown::minute},
    {"Minute0", "\\chtime", Shown::minute0},
    {"Datum", "\\chdate", Shown::date},
    {"Datum0", "\\chdate", Shown::date0},
    {"Jahr4", "\\chdate", Shown::year4},
    {"Jahr2", "\\chdate", Shown::year2},
    {"Monat", "\\chdate", Shown::month},
    {"Monat0", "\\chdate", Shown::month0},
    {"Monatsname", "\\chdate", Shown::monthName},
    {"Tag", "\\chdate", Shown::day},
    {"Tag0", "\\chdate", Shown::day0},
    {"Wochentag", "\\chdate", Shown::weekday},
    {"DKurz", "\\chdpa", Shown::shortDate},
    {"DKurz0", "\\chdpa", Shown::shortDate0},
    {"Seite", "\\chpgn", Shown::page},
};

// Month and weekday names in UTF-8.
const char* const monthNames[12] = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                                    "Juli",   "August",  "September",  "Oktober", "November", "Dezember"};
const char* const weekdayNames[7] = {"Sonntag",  "Montag",  "Dienstag", "Mittwoch",
                                     "Donnerstag", "Freitag", "Samstag"};

// The German picture of a date or time variable: a printf format and the
// parts of the date it takes, in order ('d' day, 'm' month, 'y' year,
// 'z' the year's last two digits, 'h' hour, 'i' minute). The pictures ending
// in 0 have two digits throughout.
struct DatePicture {
    Shown shown;
    const char* format;
    const char* parts;
};

const DatePicture datePictures[] = {
    {Shown::time, "%d:%02d", "hi"},           {Shown::time0, "%02d:%02d", "hi"},
    {Shown::hour, "%d", "h"},                 {Shown::hour0, "%02d", "h"},
    {Shown::minute, "%d", "i"},               {Shown::minute0, "%02d", "i"},
    {Shown::date, "%d.%d.%d", "dmy"},         {Shown::date0, "%02d.%02d.%04d", "dmy"},
    {Shown::year4, "%04d", "y"},              {Shown::year2, "%02d", "z"},
    {Shown::month, "%d", "m"},                {Shown::month0, "%02d", "m"},
    {Shown::day, "%d", "d"},                  {Shown::day0, "%02d", "d"},
    {Shown::shortDate, "%d.%d.%02d", "dmz"},  {Shown::shortDate0, "%02d.%02d.%02d", "dmz"},
};

int DatePart(char part, const DocumentDate& date)
{
    switch (part) {
    case 'd':
        return date.day;
    case 'm':
        return date.month;
    case 'y':
        return date.year;
    case 'z':
        return date.year % 100;
    case 'h':
        return date.hour;
    default:
        return date.minute;
    }
}

// The text of a date or time variable, in UTF-8.
std::string DateText(Shown shown, const DocumentDate& date)
{
    if (shown == Shown::monthName)
        return date.month >= 1 && date.month <= 12 ? monthNames[date.month - 1] : "";
    if (shown == Shown::weekday)
        return date.weekday >= 0 && date.weekday <= 6 ? weekdayNames[date.weekday] : "";
    for (const DatePicture& picture : datePictures) {
        if (picture.shown != shown)
            continue;
        int parts[3] = {0, 0, 0};
        for (int i = 0; i < 3 && picture.parts[i] != '\0'; ++i)
            parts[i] = DatePart(picture.parts[i], date);
        char text[64];
        snprintf(text, sizeof text, picture.format, parts[0], parts[1], parts[2]);
        return text;
    }
    return "";
}

// The part of a path after its last folder separator.
std::string FileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The UTF-8 text a variable of the table shows in the standard dialect.
std::string ShownText(Shown shown, const ConversionSettings& settings)
{
    const UserData& user = settings.user;
    switch (shown) {
    case Shown::userName:
        return user.name;
    case Shown::userCompany:
        return user.company;
    case Shown::userDepartment:
        return user.department;
    case Shown::userStreet:
        return user.street;
    case Shown::userPoBox:
        return user.poBox;
    case Shown::userCity:
        return user.city;
    case Shown::userPhone:
        return user.phone;
    case Shown::userFax:
        return user.fax;
    case Shown::fileName:
        return FileNameOf(settings.documentPath);
    case Shown::filePath:
        return settings.documentPath;
    default:
        break;
    }
    if (!settings.date.known)
        return "";
    return DateText(shown, settings.date);
}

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

const FieldName* FieldFor(const char* name, size_t length)
{
    for (const FieldName& field : fieldNames) {
        if (SameName(name, length, field.name))
            return &field;
    }
    return nullptr;
}

// A variable that the standard dialect writes as the text the author saw:
// a space closes a control word before it, and no control word is open
// after it. Nothing shown leaves the flags as they were.
void WriteShownText(const std::string& text, OutputStream& output, LineFlags& flags)
{
    if (text.empty())
        return;
    if (flags & afterControlWord)
        WriteByte(output, ' ');
    WriteUtf8Text(output, text);
    flags &= static_cast<LineFlags>(~(afterControlWord | afterSpace | afterSoftHyphen));
}

// A variable of the table: the host's field word, or in the standard
// dialect the value itself; the page number stays a field in both.
void WriteField(ImportState& state, const FieldName& field, OutputStream& output)
{
    LineFlags& flags = state.flags;
    if (!StandardRtf(output) || field.shown == Shown::page) {
        WriteText(output, field.controlWord);
        flags |= afterControlWord;
        return;
    }
    WriteShownText(ShownText(field.shown, *state.settings), output, flags);
}

// A one-byte name is a formula: the host's formula group, or hidden text in
// the standard dialect, which readers keep out of the printed text.
void WriteFormulaName(ImportState& state, const char* name, size_t length, OutputStream& output)
{
    LineFlags& flags = state.flags;
    if (StandardRtf(output)) {
        WriteBytes(output, "{\\v ", 4);
        WriteDosText(output, name, length, state.format);
        WriteByte(output, '}');
        // The group's end closes whatever control word came before it.
        flags &= static_cast<LineFlags>(~afterControlWord);
        return;
    }
    WriteBytes(output, "{\\formula ", 10);
    WriteEscapedText(output, name);
    WriteByte(output, '}');
    flags |= afterControlWord;
}

// Writes what the name of `length` bytes stands for, by the first rule that fits.
void ConvertName(ImportState& state, const char* name, size_t length, OutputStream& output)
{
    LineFlags& flags = state.flags;
    if (length == 1) {
        WriteFormulaName(state, name, length, output);
        return;
    }
    bool dropped = (length >= 2 && (name[1] == '#' || name[1] == '.' || name[1] == ',')) ||
                   (length >= 3 && SamePrefix(name, "ENV", 3)) || SameName(name, length, "FN") ||
                   SameName(name, length, "DNR");
    if (dropped) {
        flags |= afterControlWord;
        return;
    }
    if (const FieldName* field = FieldFor(name, length)) {
        WriteField(state, *field, output);
        return;
    }
    if (SameName(name, length, "Datenbank") || SameName(name, length, "PFDatenbank"))
        return;
    // Any other name goes back as it stood, closing '&' included.
    WriteBytes(output, "&&", 2);
    if (StandardRtf(output))
        WriteDosText(output, name, length, state.format);
    else
        WriteEscapedText(output, name);
    WriteByte(output, '&');
}

}  // namespace

int ConvertFieldVariable(ImportState& state, int c, SourceStream& source, OutputStream& output)
{
    if (c != '&') {
        WriteByte(output, '&');
    } else {
        char name[nameSize];
        size_t length = ReadName(source, name);
        ConvertName(state, name, length, output);
        c = ReadByte(source);
    }
    Trace(state.trace, "Variable\n");
    return c;
}
