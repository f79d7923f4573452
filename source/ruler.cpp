#include "source/ruler.h"

#include <cstring>

#include "filter/diagnostics.h"

namespace {

constexpr int softReturn = 0x8D;
constexpr int a4Width = 11906;  // twips; right margins are measured against it
constexpr int columnTwips = 144;
constexpr int tenthTwips = 14;

bool IsLineEnd(int c)
{
    return c == '\n' || c == '\r' || c == softReturn;
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// A tab item or style name as read: the first 33 bytes are kept, later ones
// are dropped.
struct HeldText {
    char bytes[styleNameSize];
    int length;
};

void HoldByte(HeldText& text, int c)
{
    if (text.length < styleNameSize - 1)
        text.bytes[text.length++] = static_cast<char>(c);
    text.bytes[text.length] = '\0';
}

// A column position: whole columns of 144 twips, then an optional '.' and
// fraction digits reduced to one tenth of 14 twips. `c` receives the byte
// after the position.
int16_t ReadColumnPosition(SourceStream& source, int& c)
{
    int columns = ReadNumber(source);
    int tenth = 0;
    c = ReadByte(source);
    if (c == '.') {
        tenth = ReadNumber(source);
        while (tenth >= 10)
            tenth = (tenth + 5) / 10;
        c = ReadByte(source);
    }
    return static_cast<int16_t>(columns * columnTwips + tenth * tenthTwips);
}

void ReadPositionKey(ImportState& state, SourceStream& source, ParaFormat& format, int key, int& c)
{
    ReadByte(source);  // the '='
    int16_t position = ReadColumnPosition(source, c);
    if (key == 'L') {
        format.leftIndent = static_cast<uint16_t>(position);
    } else if (key == 'R') {
        format.rightIndent = position >= 1 && position < a4Width ? static_cast<int16_t>(a4Width - position) : 0;
    } else {
        format.firstIndent = static_cast<int16_t>(position - format.leftIndent);
    }
    Trace(state.trace, "%d", position);
}

// Up to four decimals of a line spacing, brought to hundredths. `c` receives
// the byte that ended them.
int32_t ReadSpacingDecimals(SourceStream& source, int& c)
{
    int32_t decimals = 0;
    int count = 0;
    c = ReadByte(source);
    while (IsDigit(c) && count < 4) {
        decimals = decimals * 10 + (c - '0');
        ++count;
        c = ReadByte(source);
    }
    int places = 2;
    while (decimals >= 100) {
        decimals = (decimals + 5) / 10;
        ++places;
    }
    for (; places > count; --places)
        decimals *= 10;
    for (; places < count; ++places)
        decimals /= 10;
    return decimals;
}

void ReadSpacingKey(SourceStream& source, ParaFormat& format, int& c)
{
    ReadByte(source);  // the '='
    int atLeast = ReadByte(source);
    if (atLeast == 'A') {
        format.spacingAtLeast = 1;
    } else {
        format.spacingAtLeast = 0;
        UnreadByte(source, atLeast);
    }
    int32_t whole = ReadNumber(source);
    int32_t decimals = 0;
    c = ReadByte(source);
    if (c == '.') {
        decimals = ReadSpacingDecimals(source, c);
        // A byte that can start the next key is read again by the separator step.
        if (!IsWhiteSpace(c) && c != softReturn)
            UnreadByte(source, c);
    }
    format.lineSpacing = whole * 100 + decimals;
}

// The column of a tab item after its kind letter and leader: a signed number
// at the start of the rest, whole columns only.
int16_t ItemColumn(const char* text)
{
    while (IsWhiteSpace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    uint16_t value = 0;
    for (; IsDigit(*text); ++text)
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*text - '0'));
    if (negative)
        value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

void StoreTabItem(ParaFormat& format, int& tabs, const HeldText& item)
{
    const char* text = item.bytes;
    uint8_t kind = 0;
    if (*text == 'R')
        kind = 2;
    else if (*text == 'D')
        kind = 1;
    else if (*text == 'Z')
        kind = 3;
    if (kind != 0)
        ++text;
    uint8_t leader = 0;
    unsigned char mark = static_cast<unsigned char>(*text);
    if (mark == 0xF9)
        leader = 0x20;
    else if (mark == 0xC4)
        leader = 0x10;
    else if (mark == '_')
        leader = 0x30;
    if (leader != 0)
        ++text;
    int16_t column = ItemColumn(text);
    if (tabs < tabCount) {
        format.tabKind[tabs] = static_cast<uint8_t>(kind + leader);
        format.tabPos[tabs] = static_cast<uint16_t>(column * columnTwips);
        ++tabs;
    }
}

bool IsKeyLetter(int c)
{
    return c != endOfFile && c != '\0' && strchr("LESGFT", c) != nullptr;
}

// An 'R' or 'Z' followed by '=' starts a key, not another tab item.
bool StartsMarginOrSpacingKey(SourceStream& source, int c)
{
    if (c != 'R' && c != 'Z')
        return false;
    int next = ReadByte(source);
    UnreadByte(source, next);
    return next == '=';
}

// A tab list: items up to white space, separated by single spaces, until a
// key letter, white space or the end of the file. `tabs` counts the entries
// filled by every list of the definition. Leaves in `c` a space when the next
// key is to be read again, otherwise the byte that ended the list.
void ReadTabList(SourceStream& source, ParaFormat& format, int& tabs, int& c)
{
    bool endedAtKey = false;
    c = ReadByte(source);
    if (c != ' ') {
        for (;;) {
            // The current byte begins the item even when it is white space
            // (a tab, or the line end after "TAB="); the column skips it.
            HeldText item = {};
            if (c != endOfFile) {
                HoldByte(item, c);
                c = ReadByte(source);
            }
            while (c != endOfFile && !IsWhiteSpace(c)) {
                HoldByte(item, c);
                c = ReadByte(source);
            }
            // The end of the file ends the list; an item it cuts short counts
            // with the bytes read.
            if (c == endOfFile) {
                if (item.length > 0)
                    StoreTabItem(format, tabs, item);
                return;
            }
            StoreTabItem(format, tabs, item);
            if (c != '\r')
                c = ReadByte(source);
            if (c == endOfFile || IsKeyLetter(c) || IsWhiteSpace(c))
                break;
            if (StartsMarginOrSpacingKey(source, c)) {
                endedAtKey = true;
                break;
            }
        }
    }
    while (c == ' ')
        c = ReadByte(source);
    if (IsKeyLetter(c) || endedAtKey) {
        UnreadByte(source, c);
        c = ' ';
    }
}

// A quoted style name after the 'T' and its three bytes. Leaves the closing
// quote in `c`, or the byte that stood where the opening quote should be.
void ReadStyleName(SourceStream& source, char* name, int& c)
{
    c = ReadByte(source);
    if (c != '"')
        return;
    HeldText text = {};
    c = ReadByte(source);
    while (c != endOfFile && c != '"') {
        HoldByte(text, c);
        c = ReadByte(source);
    }
    memcpy(name, text.bytes, static_cast<size_t>(text.length) + 1);
}

void ReadTabKey(SourceStream& source, ParaFormat& format, char* name, int& tabs, int& c)
{
    int selector = ReadByte(source);
    ReadByte(source);
    ReadByte(source);
    if (UpperAscii(selector) == 'A')
        ReadTabList(source, format, tabs, c);
    else
        ReadStyleName(source, name, c);
}

}  // namespace

void ReadRuler(ImportState& state, SourceStream& source, ParaFormat& format, char* name)
{
    int c = ReadByte(source);
    while (c == ' ')
        c = ReadByte(source);
    Trace(state.trace, "Stil einlesen: ");
    format.defined = 1;
    int tabs = 0;  // a second tab list goes on after the first

    for (;;) {
        Trace(state.trace, "%c", c);
        int key = c;
        switch (key) {
        case 'L':
        case 'R':
        case 'E':
            ReadPositionKey(state, source, format, key, c);
            break;
        case 'F':
            ReadByte(source);
            format.alignment = static_cast<uint8_t>(ReadByte(source));
            c = ReadByte(source);
            break;
        case 'G':
            ReadByte(source);
            format.fontSize = static_cast<uint16_t>(ReadNumber(source) * 2);
            c = ReadByte(source);
            break;
        case 'S': {
            ReadByte(source);
            int first = UpperAscii(ReadByte(source));
            int second = UpperAscii(ReadByte(source));
            format.fontNumber = static_cast<int16_t>((first - 'A') * 26 + (second - 'A') + 1);
            c = ReadByte(source);
            break;
        }
        case 'Z':
            ReadSpacingKey(source, format, c);
            break;
        case 'T':
            ReadTabKey(source, format, name, tabs, c);
            break;
        default:
            break;
        }

        // The byte that ended the value is dropped, and the spaces after it.
        if (c != endOfFile && !IsLineEnd(c)) {
            do
                c = ReadByte(source);
            while (c == ' ');
        }
        if (c == endOfFile || IsLineEnd(c))
            return;
    }
}
