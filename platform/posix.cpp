// The platform layer on POSIX systems.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace {

// What the Windows OEM-to-ANSI conversion gives for the bytes 0x80-0xFF with
// OEM code page 437 and ANSI code page 1252 (best fit where 1252 lacks the
// character).
const unsigned char oemToAnsi[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7,  // 80-87
    0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 88-8F
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9,  // 90-97
    0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x50, 0x83,  // 98-9F
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA,  // A0-A7
    0xBF, 0xAC, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A8-AF
    0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0x2B,  // B0-B7
    0x2B, 0xA6, 0xA6, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B,  // B8-BF
    0x2B, 0x2D, 0x2D, 0x2B, 0x2D, 0x2B, 0xA6, 0xA6,  // C0-C7
    0x2B, 0x2B, 0x2D, 0x2D, 0xA6, 0x2D, 0x2B, 0x2D,  // C8-CF
    0x2D, 0x2D, 0x2D, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B,  // D0-D7
    0x2B, 0x2B, 0x2B, 0xA6, 0x5F, 0xA6, 0xA6, 0xAF,  // D8-DF
    0x61, 0xDF, 0x47, 0x70, 0x53, 0x73, 0xB5, 0x74,  // E0-E7
    0x46, 0x54, 0x4F, 0x64, 0x38, 0x66, 0x65, 0x6E,  // E8-EF
    0x3D, 0xB1, 0x3D, 0x3D, 0x28, 0x29, 0xF7, 0x98,  // F0-F7
    0xB0, 0xB7, 0xB7, 0x76, 0x6E, 0xB2, 0xA6, 0xA0,  // F8-FF
};

// The characters of the DOS code page 437 for the bytes 0x80-0xFF.
const char16_t dosToUnicode[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

inline std::string_view Trimmed(const char* begin, const char* end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    return std::string_view(begin, static_cast<size_t>(end - begin));
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// File names: a DOS name holds bytes of the DOS code page, while the entries
// of a folder copied from a DOS disk hold either the same bytes or, as a
// mounted DOS disk shows them, their characters in UTF-8.

void AppendUtf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0x10000) {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t DosCharacter(unsigned char byte)
{
    return byte < 0x80 ? byte : dosToUnicode[byte - 0x80];
}

// The characters of a name read in UTF-8; false when it is no valid UTF-8
// (overlong forms and surrogates included).
bool DecodeUtf8(const std::string& text, std::u32string& characters)
{
    characters.clear();
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                      : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        characters += c;
        i += length;
    }
    return true;
}

// The upper case of the letters that the DOS code page has in both cases,
// ASCII, the Latin letters and the Greek ones, so that a name matches
// whichever case its letters were given in.
char32_t UpperLetter(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2))
        return c - 0x20;
    if (c == 0x3C2)  // final sigma
        return 0x3A3;
    if (c == 0xFF)
        return 0x178;
    return c;
}

// The readings of a name's bytes, each in upper case and written in UTF-8:
// as the DOS code page, and as UTF-8 too when it is valid UTF-8 with bytes
// above 0x7F.
struct NameReadings {
    std::string dos;
    bool hasUtf8 = false;
    std::string utf8;
};

void ReadingsOf(const std::string& name, NameReadings& readings)
{
    readings.dos.clear();
    readings.hasUtf8 = false;
    bool high = false;
    for (char byte : name) {
        high = high || static_cast<unsigned char>(byte) >= 0x80;
        AppendUtf8(readings.dos, UpperLetter(DosCharacter(static_cast<unsigned char>(byte))));
    }
    std::u32string characters;
    if (!high || !DecodeUtf8(name, characters))
        return;
    readings.hasUtf8 = true;
    readings.utf8.clear();
    for (char32_t c : characters)
        AppendUtf8(readings.utf8, UpperLetter(c));
}

int OpenDosDescriptor(KeptFiles* kept, const char* name, struct stat* info);

// Read in blocks of the file's size and one more byte, so that a file that
// stays as it is takes one read and one that finds its end.
bool ReadWholeFile(KeptFiles* kept, const std::string& path, std::string& content)
{
    struct stat info;
    int fd = OpenDosDescriptor(kept, path.c_str(), &info);
    if (fd < 0)
        return false;
    size_t block = info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 8192;
    for (;;) {
        size_t used = content.size();
        content.resize(used + block);
        ssize_t got = read(fd, content.data() + used, block);
        content.resize(used + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got <= 0)
            break;
    }
    close(fd);
    return true;
}

// The ASCII letters of `text` from `from` on in upper case.
void MakeUpperAscii(std::string& text, size_t from = 0)
{
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
}

std::string UpperAscii(std::string_view text)
{
    std::string upper(text);
    MakeUpperAscii(upper);
    return upper;
}

// The line of an INI file's content that starts at `lineStart`, without its
// DOS line end and leading blanks; `lineStart` moves on to the next line.
inline std::string_view NextIniLine(const std::string& content, size_t& lineStart)
{
    size_t lineEnd = content.find('\n', lineStart);
    if (lineEnd == std::string::npos)
        lineEnd = content.size();
    const char* begin = content.data() + lineStart;
    const char* end = content.data() + lineEnd;
    lineStart = lineEnd + 1;
    if (end > begin && end[-1] == '\r')
        --end;
    while (begin < end && IsBlank(*begin))
        ++begin;
    return std::string_view(begin, static_cast<size_t>(end - begin));
}

// The keys and values of one section as they stand in the file's content.
using IniViews = std::vector<std::pair<std::string_view, std::string_view>>;

// Goes once over the lines of an INI file's content: `into` gives for the
// name of each section (as written, trimmed) the list that its keys and
// values go to, in the order of the file, or nullptr where they go nowhere.
// Lines before the first section belong to none.
template <class Into>
void ReadIniValues(const std::string& content, Into into)
{
    IniViews* values = nullptr;
    size_t lineStart = 0;
    while (lineStart < content.size()) {
        std::string_view line = NextIniLine(content, lineStart);
        const char* begin = line.data();
        const char* end = begin + line.size();
        if (begin == end || *begin == ';')
            continue;
        if (*begin == '[') {
            const char* close = static_cast<const char*>(memchr(begin + 1, ']', static_cast<size_t>(end - begin - 1)));
            values = into(Trimmed(begin + 1, close ? close : end));
            continue;
        }
        if (values == nullptr)
            continue;
        const char* equals = static_cast<const char*>(memchr(begin, '=', static_cast<size_t>(end - begin)));
        if (equals == nullptr)
            continue;
        std::string_view value = Trimmed(equals + 1, end);
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        values->emplace_back(Trimmed(begin, equals), value);
    }
}

// The keys and values of the first section named `section`, either case;
// a key given twice keeps its first value for the look-up.
void ReadSectionValues(const std::string& content, std::string_view section, IniViews& values)
{
    bool seen = false;
    ReadIniValues(content, [&](std::string_view name) -> IniViews* {
        if (seen || !EqualIgnoringAsciiCase(name, section))
            return nullptr;
        seen = true;
        return &values;
    });
}

// The keys and values of every section, by its name in upper case, each
// from the first section of that name.
void ReadAllSectionValues(const std::string& content, std::map<std::string, IniViews>& sections)
{
    ReadIniValues(content, [&](std::string_view name) -> IniViews* {
        auto [place, added] = sections.try_emplace(UpperAscii(name));
        return added ? &place->second : nullptr;
    });
}

// The index of a key of two letters A..Z (upper case), or -1.
int TwoLetterCode(const std::string& key)
{
    if (key.size() != 2 || key[0] < 'A' || key[0] > 'Z' || key[1] < 'A' || key[1] > 'Z')
        return -1;
    return (key[0] - 'A') * 26 + (key[1] - 'A');
}

// TwoLetterCode of a key in either case, without a copy of it.
int KeyCode(const char* key)
{
    if (key[0] == '\0' || key[1] == '\0' || key[2] != '\0')
        return -1;
    int first = key[0] >= 'a' && key[0] <= 'z' ? key[0] - 'a' + 'A' : key[0];
    int second = key[1] >= 'a' && key[1] <= 'z' ? key[1] - 'a' + 'A' : key[1];
    if (first < 'A' || first > 'Z' || second < 'A' || second > 'Z')
        return -1;
    return (first - 'A') * 26 + (second - 'A');
}

void CopyCut(const char* text, char* result, size_t resultSize)
{
    if (resultSize == 0)
        return;
    size_t length = strnlen(text, resultSize - 1);
    memcpy(result, text, length);
    result[length] = '\0';
}

// Opens a path without waiting on a FIFO or device and keeps the descriptor
// only when it is a regular file, checked on the descriptor itself. -1
// otherwise.
// `fd` was opened with O_NONBLOCK: kept only when it is a regular file, whose
// reads and writes the flag does not change.
int KeepIfRegular(int fd, struct stat* info)
{
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int OpenRegularFile(const char* path, int flags, mode_t mode, struct stat* info)
{
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    return KeepIfRegular(fd, info);
}

FILE* StreamOf(int fd, const char* mode)
{
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, mode);
    if (file == nullptr)
        close(fd);
    return file;
}

// A fixed name in a shared directory: never follow a link planted there, and
// write only into a regular file of our own.
int OpenTraceFile(const char* path)
{
    struct stat info;
    int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600, &info);
    if (fd >= 0 && info.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

void WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, text, length);
        if (written <= 0)
            break;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

FILE* OpenReadableFile(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        fclose(file);
        return nullptr;
    }
    return file;
}

// The path with every link followed and no "." or ".." left; empty when
// nothing is there.
std::string CanonicalPath(const std::string& path)
{
    char* canonical = realpath(path.c_str(), nullptr);
    if (canonical == nullptr)
        return std::string();
    std::string result = canonical;
    free(canonical);
    return result;
}

bool CanonicalInside(const std::string& canonical, const std::string& root)
{
    if (canonical.empty() || root.empty())
        return false;
    if (root == "/")
        return true;
    return canonical.size() > root.size() && canonical.compare(0, root.size(), root) == 0 &&
           canonical[root.size()] == '/';
}

}  // namespace

unsigned char OemToAnsiByte(unsigned char oem)
{
    return oem < 0x80 ? oem : oemToAnsi[oem - 0x80];
}

void OemToAnsiText(const char* oem, char* ansi)
{
    for (;; ++oem, ++ansi) {
        *ansi = static_cast<char>(OemToAnsiByte(static_cast<unsigned char>(*oem)));
        if (*oem == '\0')
            break;
    }
}

void ReadIniString(const char* section, const char* key, const char* fallback,
                   char* result, size_t resultSize, const char* iniPath)
{
    IniSection scratch;
    LookUpIniString(LoadIniSection(nullptr, section, iniPath, scratch), key, fallback, result, resultSize);
}

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameVersion(const FileVersion& a, const FileVersion& b)
{
    return a.device == b.device && a.number == b.number && a.size == b.size && SameTime(a.modified, b.modified) &&
           SameTime(a.changed, b.changed);
}

FileVersion VersionOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// A file or folder written within the last seconds may be written again
// within the same tick of the file system's clock without its times showing
// it: what was read of it is not kept.
bool RecentlyWritten(const struct stat& info)
{
    return info.st_mtim.tv_sec >= time(nullptr) - 2;
}

// An owner keeps what it read of this many fonts files and folders: a
// batch converts the documents of one folder after the other, and the folders
// of PATH, which may be long, stay among those of the archive.
constexpr size_t keptFiles = 64;
constexpr size_t keptFolders = 256;

// The section's values as read from its file (nullptr: the file could not
// be read), with the table of the font codes; the values are made once each,
// in a vector of their number.
void FillIniSection(const IniViews* found, const char* section, const char* iniPath, IniSection& loaded)
{
    loaded = IniSection{section, iniPath, {}, std::vector<int>(26 * 26, -1), {}, {}};
    if (found != nullptr) {
        loaded.values.reserve(found->size());
        for (const auto& [key, value] : *found)
            MakeUpperAscii(loaded.values.emplace_back(key, value).first);
    }
    for (size_t i = loaded.values.size(); i-- > 0;) {
        int code = TwoLetterCode(loaded.values[i].first);
        if (code >= 0)
            loaded.firstOfCode[static_cast<size_t>(code)] = static_cast<int>(i);
    }
}

void ReadIniSection(KeptFiles* kept, const char* section, const char* iniPath, IniSection& loaded)
{
    std::string content;
    if (!ReadWholeFile(kept, iniPath, content)) {
        FillIniSection(nullptr, section, iniPath, loaded);
        return;
    }
    IniViews found;
    ReadSectionValues(content, section, found);
    FillIniSection(&found, section, iniPath, loaded);
}

// The kept sections' key: the file's path and the section's name in upper
// case, made in the owner's own string so that a look-up allocates nothing.
const std::string& SectionKey(KeptFiles& kept, const char* iniPath, std::string_view section)
{
    std::string& key = kept.sectionKey;
    key.assign(iniPath);
    key.push_back('\0');
    size_t start = key.size();
    key.append(section);
    MakeUpperAscii(key, start);
    return key;
}

// Reads a fonts file once for every section it has, and keeps each, with the
// one asked for, which may be missing from it; returns the one asked for.
IniSection& KeepFileSections(KeptFiles& kept, const char* section, const char* iniPath,
                             const FileVersion& version)
{
    std::map<std::string, KeptSection>& sections = kept.sections;
    std::string content;
    bool read = ReadWholeFile(&kept, iniPath, content);
    std::map<std::string, IniViews> found;
    if (read)
        ReadAllSectionValues(content, found);
    found.try_emplace(UpperAscii(section));
    if (sections.size() + found.size() > keptFiles)
        sections.clear();
    for (const auto& [name, values] : found) {
        KeptSection& added = sections[SectionKey(kept, iniPath, name)];
        added.version = version;
        FillIniSection(read ? &values : nullptr, name.c_str(), iniPath, added.loaded);
    }
    return sections[SectionKey(kept, iniPath, section)].loaded;
}

}  // namespace

IniSection& LoadIniSection(KeptFiles* kept, const char* section, const char* iniPath, IniSection& scratch)
{
    // Only a file found under its name as given is kept: one found without
    // regard to case is looked up again each time.
    struct stat info;
    if (kept == nullptr || stat(iniPath, &info) != 0 || !S_ISREG(info.st_mode)) {
        ReadIniSection(kept, section, iniPath, scratch);
        return scratch;
    }
    std::map<std::string, KeptSection>& sections = kept->sections;
    auto found = sections.find(SectionKey(*kept, iniPath, section));
    if (found != sections.end() && SameVersion(found->second.version, VersionOf(info)))
        return found->second.loaded;
    if (found != sections.end())
        sections.erase(found);
    if (RecentlyWritten(info)) {
        ReadIniSection(kept, section, iniPath, scratch);
        return scratch;
    }
    return KeepFileSections(*kept, section, iniPath, VersionOf(info));
}

void LookUpIniString(const IniSection& loaded, const char* key, const char* fallback,
                     char* result, size_t resultSize)
{
    const std::string* value = nullptr;
    int code = KeyCode(key);
    if (code >= 0 && !loaded.firstOfCode.empty()) {
        int index = loaded.firstOfCode[static_cast<size_t>(code)];
        value = index >= 0 ? &loaded.values[static_cast<size_t>(index)].second : nullptr;
    } else {
        std::string upper = UpperAscii(key);
        auto found = std::find_if(loaded.values.begin(), loaded.values.end(),
                                  [&upper](const auto& entry) { return entry.first == upper; });
        value = found != loaded.values.end() ? &found->second : nullptr;
    }
    CopyCut(value != nullptr ? value->c_str() : fallback, result, resultSize);
}

std::string HostTracePath()
{
    const char* chosen = getenv("LUMORA_TRACE");
    if (chosen != nullptr)
        return chosen;
    // The user's private runtime folder first: the others are shared.
    const char* directory = getenv("XDG_RUNTIME_DIR");
    if (directory == nullptr || directory[0] == '\0')
        directory = getenv("TMPDIR");
    if (directory == nullptr || directory[0] == '\0')
        directory = "/tmp";
    return std::string(directory) + "/lui32.out";
}

void BeginTrace(TraceFile& trace, const char* path)
{
    EndTrace(trace);
    trace.running = true;
    trace.path = path;
}

void EndTrace(TraceFile& trace)
{
    if (trace.fd >= 0)
        close(trace.fd);
    trace = TraceFile{};
}

bool TraceEnabled(const TraceFile& trace)
{
    if (trace.running)
        return !trace.path.empty() && !trace.openFailed;
    return !HostTracePath().empty();
}

void AppendTraceText(TraceFile& trace, const char* text, size_t length)
{
    if (!trace.running) {
        std::string path = HostTracePath();
        int fd = path.empty() ? -1 : OpenTraceFile(path.c_str());
        if (fd >= 0) {
            WriteAll(fd, text, length);
            close(fd);
        }
        return;
    }
    if (trace.path.empty() || trace.openFailed)
        return;
    if (trace.fd < 0) {
        trace.fd = OpenTraceFile(trace.path.c_str());
        trace.openFailed = trace.fd < 0;
        if (trace.openFailed)
            return;
    }
    WriteAll(trace.fd, text, length);
}

std::string DosNameInSystemForm(const char* dosName)
{
    return DosNameAsShown(dosName);
}

std::string DosNameAsShown(const char* dosName)
{
    std::string text;
    for (const char* p = dosName; *p != '\0'; ++p)
        AppendUtf8(text, DosCharacter(static_cast<unsigned char>(*p)));
    return text;
}

void ShowOpenFileNotice(const char* fileName)
{
    std::string line = "Lumora f\xC3\xBCr DOS Import: Datei ";
    line += DosNameAsShown(fileName);
    line += " kann nicht ge\xC3\xB6" "ffnet werden\n";
    fflush(stderr);
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
}

void WriteStandardOutput(const char* text)
{
    fputs(text, stdout);
    fflush(stdout);
}

FILE* OpenSourceFile(const char* path)
{
    return OpenReadableFile(path);
}

KeptFiles::~KeptFiles()
{
    if (rootFolder >= 0)
        close(rootFolder);
}

namespace {

// The look-up being noted: nothing while no kept look-up runs.
LookupNote* NoteOf(KeptFiles* kept)
{
    return kept != nullptr ? kept->note : nullptr;
}

void NoteUnkeepable(KeptFiles* kept)
{
    if (LookupNote* note = NoteOf(kept))
        note->keepable = false;
}

// A look that decided the look-up, once for each path and version.
void NoteCheck(KeptFiles* kept, const std::string& path, const struct stat& info, size_t beneath = 0)
{
    LookupNote* note = NoteOf(kept);
    if (note == nullptr)
        return;
    if (RecentlyWritten(info))
        note->keepable = false;
    FileVersion version = VersionOf(info);
    for (const KeptCheck& check : note->checks) {
        if (check.path == path && check.beneath == beneath && SameVersion(check.version, version))
            return;
    }
    note->checks.push_back({path, version, beneath});
}

// The file a look-up found: kept only when it is a regular file.
void NoteFile(KeptFiles* kept, const std::string& path, const struct stat& info, size_t beneath = 0)
{
    if (!S_ISREG(info.st_mode))
        NoteUnkeepable(kept);
    NoteCheck(kept, path, info, beneath);
}

// The length of the root and the '/' after it, in a path below the root.
size_t RootPrefixLength(const std::string& root)
{
    return root.back() == '/' ? root.size() : root.size() + 1;
}

bool ListFolder(const std::string& folder, FolderListing& listing)
{
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr)
        return false;
    NameReadings readings;
    while (dirent* entry = readdir(entries)) {
        listing.names.emplace_back(entry->d_name);
        ReadingsOf(listing.names.back(), readings);
        listing.byReading.emplace_back(readings.dos, listing.names.back());
        if (readings.hasUtf8 && readings.utf8 != readings.dos)
            listing.byReading.emplace_back(readings.utf8, listing.names.back());
    }
    closedir(entries);
    std::sort(listing.names.begin(), listing.names.end());
    std::sort(listing.byReading.begin(), listing.byReading.end());
    return true;
}

// Notes which folder a path led to when its listing was taken.
void NotePlace(KeptFiles& kept, const std::string& folder, const std::pair<dev_t, ino_t>& identity)
{
    auto place = kept.listingPlaces.find(folder);
    if (place != kept.listingPlaces.end()) {
        place->second = identity;
        return;
    }
    if (kept.listingPlaces.size() >= 4 * keptFolders)
        kept.listingPlaces.clear();
    kept.listingPlaces.emplace(folder, identity);
}

// Makes room for one more listing: the one that no look-up has taken for
// longest goes, so that the folders of PATH, which every new look-up of a
// layout file takes, stay while the archive's folders pass.
void MakeRoomForListing(std::map<std::pair<dev_t, ino_t>, FolderListing>& listings)
{
    auto oldest = listings.begin();
    for (auto at = listings.begin(); at != listings.end(); ++at) {
        if (at->second.lastUsed < oldest->second.lastUsed)
            oldest = at;
    }
    if (oldest != listings.end())
        listings.erase(oldest);
}

// The listing of `folder`, whose status `info` was just taken, kept in
// `kept` while the folder stays as it is, so that a name that is not there (a
// layout file looked for along PATH) or not in its case does not list the
// same folder for every document; nullptr when it cannot be listed.
const FolderListing* ListingOf(KeptFiles* kept, const std::string& folder, const struct stat& info,
                               FolderListing& unkept)
{
    // A name not found in a listing was decided by it; a folder that cannot be
    // listed decides nothing that can be checked.
    NoteCheck(kept, folder, info);
    std::map<std::pair<dev_t, ino_t>, FolderListing>* listings = kept != nullptr ? &kept->listings : nullptr;
    const std::pair<dev_t, ino_t> identity(info.st_dev, info.st_ino);
    if (listings != nullptr) {
        auto found = listings->find(identity);
        if (found != listings->end()) {
            if (SameVersion(found->second.version, VersionOf(info))) {
                found->second.lastUsed = ++kept->listingUses;
                NotePlace(*kept, folder, identity);
                return &found->second;
            }
            listings->erase(found);
        }
    }
    unkept = FolderListing{VersionOf(info), {}, {}};
    if (!ListFolder(folder, unkept)) {
        NoteUnkeepable(kept);
        return nullptr;
    }
    if (listings == nullptr || RecentlyWritten(info))
        return &unkept;
    if (listings->size() >= keptFolders)
        MakeRoomForListing(*listings);
    unkept.lastUsed = ++kept->listingUses;
    NotePlace(*kept, folder, identity);
    return &listings->emplace(identity, std::move(unkept)).first->second;
}

const FolderListing* ListingOf(KeptFiles* kept, const std::string& folder, FolderListing& unkept)
{
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        NoteUnkeepable(kept);
        unkept = FolderListing();
        return ListFolder(folder, unkept) ? &unkept : nullptr;
    }
    return ListingOf(kept, folder, info, unkept);
}

// The first entry of a listing with that reading; nullptr when none has it.
const std::string* FirstOfReading(const FolderListing& listing, const std::string& reading)
{
    auto at = std::lower_bound(listing.byReading.begin(), listing.byReading.end(), reading,
                               [](const auto& entry, const std::string& wanted) { return entry.first < wanted; });
    return at != listing.byReading.end() && at->first == reading ? &at->second : nullptr;
}

// The first entry of a listing that the component means without regard to
// case; empty when there is none.
std::string FirstMatchIn(const FolderListing* listing, const std::string& component)
{
    if (listing == nullptr)
        return std::string();
    NameReadings readings;
    ReadingsOf(component, readings);
    const std::string* first = FirstOfReading(*listing, readings.dos);
    const std::string* other = readings.hasUtf8 ? FirstOfReading(*listing, readings.utf8) : nullptr;
    if (other != nullptr && (first == nullptr || *other < *first))
        first = other;
    return first != nullptr ? *first : std::string();
}

// The entry of `directory` (empty for the current directory, otherwise ending
// in '/') that a DOS name component means: the component as written when it
// exists so, otherwise the first entry in sorted order equal to it without
// regard to case, in the DOS code page's bytes or in UTF-8; empty when there
// is none.
std::string DosEntryIn(KeptFiles* kept, const std::string& directory, const std::string& component)
{
    struct stat info;
    if (stat((directory + component).c_str(), &info) == 0)
        return component;
    FolderListing unkept;
    return FirstMatchIn(ListingOf(kept, directory.empty() ? "." : directory, unkept), component);
}

// Walks the components of `relative` ('/' between them) from the directory
// `start` (empty for the current directory, otherwise ending in '/'), one
// directory entry at a time. Returns `start` followed by the entries found,
// or an empty string when a component is missing or the name ends in '/'.
std::string FindDosComponents(KeptFiles* kept, const std::string& start, const std::string& relative)
{
    std::string path = start;
    size_t begin = 0;
    for (;;) {
        size_t end = relative.find('/', begin);
        bool last = end == std::string::npos;
        std::string component = relative.substr(begin, last ? std::string::npos : end - begin);
        if (component.empty()) {
            if (last) {
                NoteUnkeepable(kept);
                return std::string();
            }
        } else {
            std::string entry = DosEntryIn(kept, path, component);
            if (entry.empty())
                return std::string();
            path += entry;
            if (last)
                return path;
            path += '/';
        }
        begin = end + 1;
    }
}

// ResolveDosPath with the listings kept in `kept`.
std::string ResolveDosName(KeptFiles* kept, const char* name)
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) {
        NoteUnkeepable(kept);
        return std::string();
    }
    struct stat info;
    // Where the folder is there as written, the walk would take each of its
    // components so: only the last one is looked for, in its listing. A name
    // that the listing lacks is not there; one that it has is looked at, as
    // it may be a link that leads nowhere. A folder that is not there as
    // written is walked component by component.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash + 1 < path.size()) {
        std::string folder = path.substr(0, slash + 1);
        std::string last = path.substr(slash + 1);
        if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            FolderListing unkept;
            const FolderListing* listing = ListingOf(kept, folder, info, unkept);
            if ((listing == nullptr || std::binary_search(listing->names.begin(), listing->names.end(), last)) && stat(path.c_str(), &info) == 0)
                return path;
            std::string entry = FirstMatchIn(listing, last);
            return entry.empty() ? std::string() : folder + entry;
        }
    } else if (stat(path.c_str(), &info) == 0) {
        return path;
    }
    if (path[0] == '/')
        return FindDosComponents(kept, "/", path.substr(1));
    return FindDosComponents(kept, std::string(), path);
}

// A file that a look-up opened, with what its open found of it kept for the
// checks that follow.
int Identified(DosLookups& lookups, int fd, const struct stat& info)
{
    if (fd >= 0) {
        lookups.identified = fd;
        lookups.identifiedDevice = static_cast<unsigned long long>(info.st_dev);
        lookups.identifiedNumber = static_cast<unsigned long long>(info.st_ino);
    }
    return fd;
}

// The device and number of an open file; of the one a look-up opened last
// as its open found them. Every look-up that opens a file keeps them, so
// the descriptor is that file.
bool IdentityOf(const DosLookups& lookups, int fd, unsigned long long& device, unsigned long long& number)
{
    if (fd >= 0 && fd == lookups.identified) {
        device = lookups.identifiedDevice;
        number = lookups.identifiedNumber;
        return true;
    }
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
        return false;
    device = static_cast<unsigned long long>(info.st_dev);
    number = static_cast<unsigned long long>(info.st_ino);
    return true;
}

// OpenDosFile's descriptor: a file the document names, followed through
// links, read only when regular. The name as it stands is opened first: where that
// fails, the look-up finds what it names.
int OpenDosDescriptor(KeptFiles* kept, const char* name, struct stat* info)
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty())
        return -1;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        path = ResolveDosName(kept, name);
        if (path.empty())
            return -1;
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        NoteUnkeepable(kept);
        return -1;
    }
    fd = KeepIfRegular(fd, info);
    if (fd >= 0)
        NoteFile(kept, path, *info);
    else
        NoteUnkeepable(kept);
    return fd;
}

}  // namespace

std::string ResolveDosPath(DosLookups& lookups, const char* name)
{
    return ResolveDosName(lookups.kept, name);
}

int OpenDosFile(DosLookups& lookups, const char* name)
{
    struct stat info;
    return Identified(lookups, OpenDosDescriptor(lookups.kept, name, &info), info);
}

bool DosFileExists(DosLookups& lookups, const char* name)
{
    std::string path = ResolveDosName(lookups.kept, name);
    if (path.empty())
        return false;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        NoteUnkeepable(lookups.kept);
        return false;
    }
    NoteFile(lookups.kept, path, info);
    return true;
}

std::string DosNameIn(const std::string& folder, const char* name)
{
    if (folder.empty() || name[0] == '/' || name[0] == '\\')
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

namespace {

// The conversion's root is opened and found at the first look-up that needs
// it.
bool IsConversionRoot(const DosLookups& lookups, const std::string& root)
{
    return lookups.running && root == lookups.root;
}

std::string CanonicalRoot(DosLookups& lookups, const std::string& root)
{
    if (!IsConversionRoot(lookups, root))
        return CanonicalPath(root);
    if (!lookups.found) {
        lookups.canonical = CanonicalPath(root);
        lookups.found = true;
    }
    return lookups.canonical;
}

#if defined(__linux__) && defined(SYS_openat2)

// FindDosComponents after the system found no `relative` below `start` as
// written. The folder of the last component is first tried as written: when
// it is there, the walk would take each of its components so, and the last
// one is not there in its case, so its listing decides. One look at the
// folder gives both that it is there and what its listing needs.
std::string FindDosLastComponent(KeptFiles* kept, const std::string& start, const std::string& relative)
{
    size_t slash = relative.rfind('/');
    std::string folder = slash == std::string::npos ? start : start + relative.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
    struct stat info;
    if (last.empty() || folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return FindDosComponents(kept, start, relative);
    FolderListing unkept;
    std::string entry = FirstMatchIn(ListingOf(kept, folder, info, unkept), last);
    return entry.empty() ? std::string() : folder + entry;
}

// Where the listing of the last component's folder is kept, still holds
// (the folder looked at first, as strictly as the look-up after a miss
// does) and lacks the name in its case but holds it in another, the path of
// that entry: the open of the name as written would find nothing, and is
// not made. Empty otherwise.
std::string KnownInOtherCase(KeptFiles* kept, const std::string& start, const std::string& relative)
{
    size_t slash = relative.rfind('/');
    if (kept == nullptr || slash == std::string::npos || slash + 1 >= relative.size())
        return std::string();
    std::string folder = start + relative.substr(0, slash + 1);
    auto place = kept->listingPlaces.find(folder);
    if (place == kept->listingPlaces.end())
        return std::string();
    auto listing = kept->listings.find(place->second);
    std::string last = relative.substr(slash + 1);
    if (listing == kept->listings.end() ||
        std::binary_search(listing->second.names.begin(), listing->second.names.end(), last))
        return std::string();
    std::string entry = FirstMatchIn(&listing->second, last);
    struct stat info;
    if (entry.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        !SameVersion(listing->second.version, VersionOf(info)))
        return std::string();
    NoteCheck(kept, folder, info);
    listing->second.lastUsed = ++kept->listingUses;
    return folder + entry;
}

constexpr int rootFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The root folder kept from the conversions before, while a look at its path
// finds the folder that was opened (one stat where opening it again would
// take an open and a close); otherwise the path is opened anew and kept. The
// kept descriptor stays with `kept`.
int KeptRootFolder(KeptFiles& kept, const std::string& root)
{
    struct stat info;
    if (kept.rootFolder >= 0 && kept.rootPath == root && stat(root.c_str(), &info) == 0 &&
        info.st_dev == kept.rootDevice && info.st_ino == kept.rootNumber)
        return kept.rootFolder;
    if (kept.rootFolder >= 0)
        close(kept.rootFolder);
    kept.rootPath.clear();
    kept.rootFolder = open(root.c_str(), rootFlags);
    if (kept.rootFolder >= 0 && fstat(kept.rootFolder, &info) != 0) {
        close(kept.rootFolder);
        kept.rootFolder = -1;
    }
    if (kept.rootFolder >= 0) {
        kept.rootPath = root;
        kept.rootDevice = info.st_dev;
        kept.rootNumber = info.st_ino;
    }
    return kept.rootFolder;
}

// The root folder to open names below; `owned` when the caller closes it.
int RootFolder(DosLookups& lookups, const std::string& root, bool* owned)
{
    *owned = !IsConversionRoot(lookups, root);
    if (*owned)
        return open(root.c_str(), rootFlags);
    if (!lookups.opened) {
        lookups.fd = lookups.kept != nullptr ? KeptRootFolder(*lookups.kept, root) : open(root.c_str(), rootFlags);
        lookups.opened = true;
    }
    return lookups.fd;
}

// The system refuses every step out of `folder`: "..", a link that leads
// out, a link to an absolute name (EXDEV) or a jump through /proc.
int OpenBeneath(int folder, const char* relative, int flags)
{
    struct open_how how = {};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH;
    return static_cast<int>(syscall(SYS_openat2, folder, relative, &how, sizeof how));
}

// Opens `relative` below the root, or when nothing has that name, what the
// DOS look-up finds for it; `opened` is the path of the file opened, the root
// as given followed by its name. -1 with `decided`: nothing is there.
int OpenBeneathAsDos(DosLookups& lookups, const std::string& root, const std::string& relative, int flags,
                     bool* decided, std::string& opened)
{
    *decided = false;
    // The fallback's look-up takes a backslash for a separator, in the root too.
    bool owned = false;
    int folder = root.empty() || relative.empty() || root.find('\\') != std::string::npos
                     ? -1 : RootFolder(lookups, root, &owned);
    if (folder < 0) {
        NoteUnkeepable(lookups.kept);
        return -1;
    }
    std::string start = root.back() == '/' ? root : root + "/";
    opened = start + relative;
    std::string known = KnownInOtherCase(lookups.kept, start, relative);
    int fd = -1;
    if (!known.empty()) {
        fd = OpenBeneath(folder, known.c_str() + start.size(), flags);
        opened = known;
    } else {
        fd = OpenBeneath(folder, relative.c_str(), flags);
    }
    if (known.empty() && fd < 0 && errno == ENOENT) {
        std::string found = FindDosLastComponent(lookups.kept, start, relative);
        if (found.empty())
            *decided = true;
        else
            fd = OpenBeneath(folder, found.c_str() + start.size(), flags);
        opened = found;
    }
    if (fd >= 0)
        *decided = true;
    // The fallback looks the name up without the system's guard: what it
    // finds is looked up again each time.
    if (!*decided)
        NoteUnkeepable(lookups.kept);
    if (owned)
        close(folder);
    return fd;
}

// A file opened below the root: noted, or the look-up marked unkeepable when
// it is no regular file.
int KeepIfRegularBeneath(DosLookups& lookups, int fd, const std::string& root, const std::string& opened)
{
    struct stat info;
    fd = KeepIfRegular(fd, &info);
    if (fd >= 0)
        NoteFile(lookups.kept, opened, info, RootPrefixLength(root));
    else
        NoteUnkeepable(lookups.kept);
    return Identified(lookups, fd, info);
}

#else

int OpenBeneathAsDos(DosLookups& lookups, const std::string&, const std::string&, int, bool* decided,
                     std::string&)
{
    *decided = false;
    NoteUnkeepable(lookups.kept);
    return -1;
}

int KeepIfRegularBeneath(DosLookups& lookups, int fd, const std::string&, const std::string&)
{
    struct stat info;
    return Identified(lookups, KeepIfRegular(fd, &info), info);
}

#endif

}  // namespace

void BeginRootLookups(DosLookups& lookups, const std::string& root)
{
    EndRootLookups(lookups);
    lookups.running = !root.empty();
    lookups.root = root;
    // A descriptor number seen in an earlier conversion may stand for another file now.
    lookups.identified = -1;
}

void EndRootLookups(DosLookups& lookups)
{
    // A root folder that `kept` holds stays open for the next conversion.
    if (lookups.fd >= 0 && lookups.kept == nullptr)
        close(lookups.fd);
    KeptFiles* kept = lookups.kept;
    lookups = DosLookups();
    lookups.kept = kept;
}

bool OpenDosFileBeneath(DosLookups& lookups, const std::string& root, const std::string& relative, int* file)
{
    *file = -1;
    bool decided = false;
    std::string opened;
    int fd = OpenBeneathAsDos(lookups, root, relative, O_RDONLY | O_NONBLOCK, &decided, opened);
    if (fd >= 0)
        *file = KeepIfRegularBeneath(lookups, fd, root, opened);
    return decided;
}

bool DosFileExistsBeneath(DosLookups& lookups, const std::string& root, const std::string& relative,
                          bool* exists)
{
    *exists = false;
    bool decided = false;
#if defined(O_PATH)
    std::string opened;
    int fd = OpenBeneathAsDos(lookups, root, relative, O_PATH, &decided, opened);
    if (fd >= 0) {
        struct stat info;
        decided = fstat(fd, &info) == 0;
        *exists = decided && !S_ISDIR(info.st_mode);
        if (*exists)
            NoteFile(lookups.kept, opened, info, RootPrefixLength(root));
        else
            NoteUnkeepable(lookups.kept);
        close(fd);
    }
#endif
    return decided;
}

bool PathLiesInside(DosLookups& lookups, const std::string& path, const std::string& root)
{
    return CanonicalInside(CanonicalPath(path), CanonicalRoot(lookups, root));
}

bool FileLiesInside(DosLookups& lookups, int file, const std::string& path, const std::string& root)
{
    std::string canonical = CanonicalPath(path);
    if (!CanonicalInside(canonical, CanonicalRoot(lookups, root)))
        return false;
    // The file opened is the one found there, not one that took its place.
    unsigned long long device = 0, number = 0;
    struct stat found;
    return IdentityOf(lookups, file, device, number) && stat(canonical.c_str(), &found) == 0 &&
           device == static_cast<unsigned long long>(found.st_dev) &&
           number == static_cast<unsigned long long>(found.st_ino);
}

char PathListSeparator()
{
    return ':';
}

const char* PathVariable()
{
    return getenv("PATH");
}

FILE* CreateOutputFile(const char* path, bool* createdRegular)
{
    *createdRegular = false;
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return nullptr;
    struct stat info;
    *createdRegular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    return file;
}

// Not through a link, and emptied (when it is not empty already) only once it
// is known to be a regular file.
int CreateTemporaryDescriptor(const char* path)
{
    struct stat info;
    int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0666, &info);
    if (fd >= 0 && info.st_size != 0 && ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

FILE* CreateTemporaryFile(const char* path)
{
    return StreamOf(CreateTemporaryDescriptor(path), "wb");
}

FILE* OpenTemporaryFile(const char* path)
{
    struct stat info;
    return StreamOf(OpenRegularFile(path, O_RDONLY | O_NOFOLLOW, 0, &info), "rb");
}

bool SetFileLength(FILE* file, long length)
{
    return fflush(file) == 0 && ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
}

bool SetDescriptorLength(int fd, long length)
{
    return ftruncate(fd, static_cast<off_t>(length)) == 0;
}

bool IsSameFile(FILE* a, FILE* b)
{
    struct stat first, second;
    return a != nullptr && b != nullptr && fstat(fileno(a), &first) == 0 && fstat(fileno(b), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsSameLookedUpFile(DosLookups& lookups, int opened, int other)
{
    unsigned long long device = 0, number = 0;
    struct stat second;
    return other >= 0 && IdentityOf(lookups, opened, device, number) && fstat(other, &second) == 0 &&
           device == static_cast<unsigned long long>(second.st_dev) &&
           number == static_cast<unsigned long long>(second.st_ino);
}

bool IsSameDescriptorFile(int a, int b)
{
    struct stat first, second;
    return a >= 0 && b >= 0 && fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

long ReadDescriptor(int fd, void* bytes, size_t size)
{
    for (;;) {
        ssize_t got = read(fd, bytes, size);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

namespace {

// Writes every byte, at `offset` or, where it is negative, at the file's
// position, through interruptions by signals.
bool WriteWholly(int fd, const void* bytes, size_t size, int64_t offset)
{
    size_t done = 0;
    while (done < size) {
        const char* from = static_cast<const char*>(bytes) + done;
        ssize_t piece = offset < 0 ? write(fd, from, size - done)
                                   : pwrite(fd, from, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (piece < 0 && errno == EINTR)
            continue;
        if (piece <= 0)
            return false;
        done += static_cast<size_t>(piece);
    }
    return true;
}

}  // namespace

bool WriteDescriptor(int fd, const void* bytes, size_t size)
{
    return WriteWholly(fd, bytes, size, -1);
}

bool WriteDescriptorAt(int fd, const void* bytes, size_t size, int64_t offset)
{
    return offset >= 0 && WriteWholly(fd, bytes, size, offset);
}

bool RewindDescriptor(int fd)
{
    return lseek(fd, 0, SEEK_SET) == 0;
}

bool CloseDescriptor(int fd)
{
    return close(fd) == 0;
}

// unlink, not remove: remove would also take an empty directory of that name,
// which the DOS deletion never does.
void RemoveFile(const char* path)
{
    unlink(path);
}

bool OpenDosFileBeneathOrAbsent(DosLookups& lookups, const std::string& root, const std::string& relative, int* file, bool* absent)
{
    *file = -1;
    *absent = false;
    bool decided = false;
    std::string opened;
    int fd = OpenBeneathAsDos(lookups, root, relative, O_RDONLY | O_NONBLOCK, &decided, opened);
    if (fd >= 0) {
        *file = KeepIfRegularBeneath(lookups, fd, root, opened);
    } else {
        // The look-up found no name at all.
        *absent = decided;
    }
    return decided;
}

void BeginLookupNote(DosLookups& lookups, LookupNote& note)
{
    if (lookups.kept != nullptr)
        lookups.kept->note = &note;
}

void EndLookupNote(DosLookups& lookups)
{
    if (lookups.kept != nullptr)
        lookups.kept->note = nullptr;
}

void NoteUnkeepable(DosLookups& lookups)
{
    NoteUnkeepable(lookups.kept);
}

namespace {

// An owner keeps the layouts of this many folders and names: the documents
// of one folder come one after the other.
constexpr size_t keptLayouts = 256;

// The status of what a check looks at: a file below the root is opened
// below it (nothing to read, only what it is), so that a link that leads out
// of the root finds nothing, as the look-up would.
bool CheckedStatus(DosLookups& lookups, const std::string& root, const KeptCheck& check, struct stat& info)
{
    if (check.beneath == 0)
        return stat(check.path.c_str(), &info) == 0;
#if defined(__linux__) && defined(SYS_openat2)
    bool owned = false;
    int folder = root.empty() ? -1 : RootFolder(lookups, root, &owned);
    if (folder < 0)
        return false;
    int fd = OpenBeneath(folder, check.path.c_str() + check.beneath, O_PATH);
    bool found = fd >= 0 && fstat(fd, &info) == 0;
    if (fd >= 0)
        close(fd);
    if (owned)
        close(folder);
    return found;
#else
    (void)lookups;
    (void)root;
    return false;
#endif
}

// True while every folder and file that decided a look-up shows the version
// it showed then.
bool StillAsNoted(DosLookups& lookups, const std::string& root, const LookupNote& note)
{
    for (const KeptCheck& check : note.checks) {
        struct stat info;
        if (!CheckedStatus(lookups, root, check, info) || !SameVersion(check.version, VersionOf(info)))
            return false;
    }
    return true;
}

}  // namespace

const KeptLayout* KeptLayoutFor(DosLookups& lookups, const std::string& key, const std::string& root,
                                const char* pathVariable)
{
    if (lookups.kept == nullptr)
        return nullptr;
    std::map<std::string, KeptLayout>& layouts = lookups.kept->layouts;
    auto found = layouts.find(key);
    if (found == layouts.end())
        return nullptr;
    const KeptLayout& layout = found->second;
    if (layout.pathSet == (pathVariable != nullptr) && (pathVariable == nullptr || layout.pathVariable == pathVariable) &&
        StillAsNoted(lookups, root, layout.decided))
        return &layout;
    layouts.erase(found);
    return nullptr;
}

void KeepLayout(DosLookups& lookups, const std::string& key, KeptLayout&& layout)
{
    if (lookups.kept == nullptr || !layout.decided.keepable)
        return;
    std::map<std::string, KeptLayout>& layouts = lookups.kept->layouts;
    if (layouts.size() >= keptLayouts)
        layouts.clear();
    layouts[key] = std::move(layout);
}
