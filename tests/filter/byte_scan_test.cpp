#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "body/text_run.h"
#include "filter/byte_scan.h"
#include "filter/streams.h"

namespace {

// The scanning paths this processor can take (the byte loop runs no scan).
std::vector<ScanPath> ScanningPaths()
{
    ScanPath paths[8];
    int count = AvailableScanPaths(paths);
    return std::vector<ScanPath>(paths + 1, paths + count);
}

const char8_t* Bytes(const std::string& text)
{
    return reinterpret_cast<const char8_t*>(text.data());
}

// Plain text with every plain byte value in it, longer than two vectors.
std::string PlainFiller(size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(0x20 + (i * 7) % 0x5F);
        text += IsPlainTextByte(static_cast<unsigned char>(c)) ? c : 'x';
    }
    return text;
}

}  // namespace

// Every byte value at every position of a 40-byte text ends the plain text
// there exactly when it is not plain itself; the copy holds the plain bytes.
// The bytes past the range (the padding) do not count, whatever they are.
TEST(ByteScan, PlainTextEndsAtTheFirstByteThatIsNotPlain)
{
    const std::string padding(scanPadding, 'p');
    for (ScanPath path : ScanningPaths()) {
        for (unsigned value = 0; value < 256; ++value) {
            for (size_t position = 0; position < 40; ++position) {
                std::string text = PlainFiller(40) + padding;
                text[position] = static_cast<char>(value);
                size_t expected = IsPlainTextByte(value) ? 40 : position;
                std::string copy(40 + scanPadding, '\0');
                size_t copied = CopyPlainText(path, Bytes(text), 40, reinterpret_cast<char8_t*>(copy.data()));
                ASSERT_EQ(copied, expected) << "path " << static_cast<int>(path) << " byte " << value << " at "
                                            << position;
                ASSERT_EQ(copy.substr(0, copied), text.substr(0, copied));
            }
        }
        for (size_t count = 0; count < 20; ++count) {
            std::string copy(count + scanPadding, '\0');
            EXPECT_EQ(CopyPlainText(path, Bytes(PlainFiller(count) + padding), count,
                                    reinterpret_cast<char8_t*>(copy.data())),
                      count);
        }
    }
}

TEST(ByteScan, LineFeedPairIsTheFirstLineFeedBeforeAHashOrALineFeed)
{
    struct Case {
        std::string text;
        size_t expected;
    };
    std::string filler = PlainFiller(37);
    const std::vector<Case> cases = {
        {"", 0},
        {"\n", 0},
        {"abc", 2},
        {"\n#", 0},
        {"\n\n", 0},
        {"a\nb\n#", 3},
        {"a\nb\nc\n", 5},
        {"\r\n\r\n#AL A", 3},
        {filler + "\n#", 37},
        {filler + "\nx" + filler + "\n\n" + filler, 76},
        {filler + filler + "\n", 74},
        {filler + "#\n" + filler + "\n#", 76},
    };
    for (ScanPath path : ScanningPaths()) {
        for (const Case& k : cases)
            EXPECT_EQ(FindLineFeedPair(path, Bytes(k.text), k.text.size()), k.expected)
                << "path " << static_cast<int>(path) << ": " << k.text;
        // A pair at every position, after a line feed that does not count.
        for (size_t position = 2; position < 40; ++position) {
            for (char follower : {'#', '\n'}) {
                std::string text = PlainFiller(42);
                text[0] = '\n';
                text[position] = '\n';
                text[position + 1] = follower;
                ASSERT_EQ(FindLineFeedPair(path, Bytes(text), text.size()), position) << position;
            }
        }
    }
}

// Numbers of control words come out as "%ld" writes them.
TEST(ByteScan, DecimalNumbersAsAFormattedWriteGivesThem)
{
    const long values[] = {0, 1, -1, 9, 10, -10, 99, 100, 101, 999, 1000, 1001, 9999, 10000, 12345, -32768, 65535, 131070,
                           2147483647L, -2147483647L - 1, LONG_MAX, LONG_MIN};
    for (long value : values) {
        char expected[32];
        snprintf(expected, sizeof expected, "%ld", value);
        char text[32];
        size_t length = FormatDecimal(value, text);
        EXPECT_EQ(std::string(text, length), expected);
    }
}

// Text as a run writes it: every byte value at every position of a text with
// characters above 0x7F in it, against the byte-by-byte rule.
TEST(ByteScan, TextBytesGoOutPlainOrAsEscapesUpToTheFirstOtherByte)
{
    char escapes[128][4];
    for (unsigned c = 0; c < 128; ++c)
        snprintf(escapes[c], 4, "%c%02x", 'E', c);  // the fourth byte is the terminator
    for (ScanPath path : ScanningPaths()) {
        for (unsigned value = 0; value < 256; ++value) {
            for (size_t position = 0; position < 40; ++position) {
                std::string text = PlainFiller(40);
                for (size_t i = 3; i < 40; i += 7)
                    text[i] = static_cast<char>(0x80 + i);
                text[position] = static_cast<char>(value);
                std::string expected;
                size_t taken = 0;
                for (; taken < 40; ++taken) {
                    unsigned c = static_cast<unsigned char>(text[taken]);
                    if (IsPlainTextByte(c))
                        expected += static_cast<char>(c);
                    else if (c >= 0x80 && c != 0x8D && c != 0xFF)
                        expected.append(escapes[c - 0x80], 4);
                    else
                        break;
                }
                text += std::string(scanPadding, 'p');
                std::string out(4 * 40 + scanPadding, '\0');
                size_t written = 0;
                size_t got = ConvertTextBytes(path, Bytes(text), 40, reinterpret_cast<char8_t*>(out.data()), written,
                                              escapes);
                ASSERT_EQ(got, taken) << "path " << static_cast<int>(path) << " byte " << value << " at " << position;
                ASSERT_EQ(out.substr(0, written), expected) << "byte " << value << " at " << position;
            }
        }
    }
}

// Soft line ends inside text: joined with one space (none after a space) when
// text of the same call comes before and a byte that begins no command after;
// at every place in and across blocks of sixteen. The vector path may leave
// one that ends a block to its caller.
TEST(ByteScan, SoftLineEndsBetweenTextJoinTheLines)
{
    char escapes[128][4];
    for (unsigned c = 0; c < 128; ++c)
        snprintf(escapes[c], 4, "%c%02x", 'E', c);
    struct Case {
        const char* lineEnd;  // put at each position of a text of plain bytes and escapes
        bool joins;
    };
    const Case cases[] = {
        {"\x8D\nx", true},    {" \x8D\nx", true},  {"\x84\x8D\n\x81", true}, {"\x8D\n\x8D\nx", true},
        {"\x8D\n.x", false},  {"\x8D\n#x", false}, {"\x8Dx", false},           {"\x8D\r\nx", false},
        {"\x8D\n\x06x", true},
    };
    for (ScanPath path : ScanningPaths()) {
        for (const Case& c : cases) {
            for (size_t position = 0; position < 40; ++position) {
                for (size_t count : {position + strlen(c.lineEnd), size_t(60)}) {
                    std::string text = PlainFiller(60);
                    for (size_t i = 5; i < 60; i += 9)
                        text[i] = static_cast<char>(0x94);
                    text.replace(position, strlen(c.lineEnd), c.lineEnd);
                    // The byte-by-byte rule.
                    std::string expected;
                    size_t taken = 0;
                    while (taken < count) {
                        unsigned b = static_cast<unsigned char>(text[taken]);
                        if (IsPlainTextByte(b)) {
                            expected += static_cast<char>(b);
                        } else if (b >= 0x80 && b != 0x8D && b != 0xFF) {
                            expected.append(escapes[b - 0x80], 4);
                        } else if (b == 0x8D && taken > 0 && taken + 2 < count && text[taken + 1] == '\n' &&
                                   text[taken + 2] != '.' && text[taken + 2] != '#') {
                            if (text[taken - 1] != ' ')
                                expected += ' ';
                            ++taken;
                        } else {
                            break;
                        }
                        ++taken;
                    }
                    // The rule itself: the first soft line end is joined or stops the text.
                    size_t softEnd = position + strcspn(c.lineEnd, "\x8D");
                    if (softEnd > 0 && softEnd + 2 < count) {
                        if (c.joins) {
                            ASSERT_GT(taken, softEnd) << c.lineEnd << " at " << position;
                        } else {
                            ASSERT_EQ(taken, softEnd) << c.lineEnd << " at " << position;
                        }
                    }
                    text += std::string(scanPadding, 'p');
                    std::string out(4 * 60 + scanPadding, '\0');
                    size_t written = 0;
                    size_t got = ConvertTextBytes(path, Bytes(text), count, reinterpret_cast<char8_t*>(out.data()),
                                                  written, escapes, '.');
                    ASSERT_EQ(got, taken) << "path " << static_cast<int>(path) << " " << c.lineEnd << " at "
                                          << position << " of " << count;
                    ASSERT_EQ(out.substr(0, written), expected) << c.lineEnd << " at " << position;
                }
            }
        }
    }
}

// The control bytes of a run: tabs, backslashes, braces and paragraph ends
// are converted in the scan, with the space that sets a control word apart
// from a letter, digit or space after it, and the flags a run carries on.
// Each case runs behind plain text of every length up to 40, so that its
// bytes fall anywhere in a block, and on every path.
TEST(ByteScan, ControlBytesOfARun)
{
    struct Case {
        std::string text;
        std::string expected;
        size_t untaken;  // bytes left at the end
        bool controlWordOpen;
        bool lastWasSpace;
        bool endsWithParagraph;
    };
    const std::string par = "\\par\r\n\\sl240";
    const std::vector<Case> cases = {
        {"a\tb", "a\\tab b", 0, false, false, false},
        {"a\t.b", "a\\tab.b", 0, false, false, false},
        {"a\t\x84", "a\\tab\\'84", 0, false, false, false},
        {"a \t\t", "a \\tab\\tab", 0, true, true, false},
        {"a\t ", "a\\tab  ", 0, false, true, false},
        {"{x}\\", "\\{x\\}\\\\", 0, false, false, false},
        {"a\t{", "a\\tab \\{", 0, false, false, false},
        {"a \t}b", "a \\tab \\}b", 0, false, false, false},
        {"a\r\nb", "a" + par + " b", 0, false, false, false},
        {"a \r\n\r\n(", "a " + par + par + "(", 0, false, false, false},
        {"a \r\n\r\n\x06", "a " + par + par, 1, true, true, true},
        {"a\r\n\x06", "a" + par, 1, true, false, true},
        {"a\r\n#b", "a", 4, false, false, false},
        {"a\r\n.b", "a", 4, false, false, false},
        {"a\r\n", "a", 2, false, false, false},
        {"a\r\nb\r", "a" + par + " b", 1, false, false, false},
        // A soft line end right after a control byte is left for the run.
        {"a\t\x8D\nb", "a\\tab", 3, true, false, false},
        {"a {\x8D\nb", "a \\{", 3, false, true, false},
        {"a\r\n\x8D\nb", "a" + par, 3, true, false, true},
        {"a\tb\x8D\nc", "a\\tab b c", 0, false, false, false},
        {"a&\t", "a", 2, false, false, false},
    };
    char escapes[128][4];
    for (unsigned c = 0; c < 128; ++c) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", c + 0x80);
        memcpy(escapes[c], "\\'", 2);
        memcpy(escapes[c] + 2, hex, 2);
    }
    const std::string padding(scanPadding, 'p');
    for (ScanPath path : ScanningPaths()) {
        for (const Case& k : cases) {
            for (size_t shift = 0; shift <= 40; ++shift) {
                std::string filler = PlainFiller(shift);
                if (!filler.empty())
                    filler.back() = 'z';
                std::string text = filler + k.text + padding;
                size_t count = filler.size() + k.text.size();
                TextScan scan;
                scan.path = path;
                scan.escapes = escapes;
                scan.lineStop = '.';
                scan.controlBytes = true;
                char paragraphEnd[paragraphEndRoom] = {};
                memcpy(paragraphEnd, par.data(), par.size());
                scan.paragraphEnd = paragraphEnd;
                scan.paragraphEndLength = par.size();
                std::string out(12 * count + scanPadding, '\0');
                size_t taken = ConvertText(Bytes(text), count, reinterpret_cast<char8_t*>(out.data()), scan);
                std::string what = "path " + std::to_string(static_cast<int>(path)) + " after " +
                                   std::to_string(shift) + ": " + k.text;
                ASSERT_EQ(count - taken, k.untaken) << what;
                ASSERT_EQ(out.substr(0, scan.written), filler + k.expected) << what;
                EXPECT_EQ(scan.controlWordOpen, k.controlWordOpen) << what;
                EXPECT_EQ(scan.lastWasSpace, k.lastWasSpace) << what;
                EXPECT_EQ(scan.endsWithParagraph, k.endsWithParagraph) << what;
            }
        }
    }
}
