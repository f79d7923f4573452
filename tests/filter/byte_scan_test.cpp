#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/byte_scan.h"

namespace {

// The scanning paths this processor can take.
std::vector<ScanPath> ScanningPaths()
{
    std::vector<ScanPath> paths = {ScanPath::word};
    if (VectorPathAvailable())
        paths.push_back(ScanPath::vector);
    return paths;
}

struct ChosenPath {
    ScanPath before;
    explicit ChosenPath(ScanPath path) : before(SelectScanPath(path)) {}
    ~ChosenPath() { SelectScanPath(before); }
};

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
TEST(ByteScan, PlainTextEndsAtTheFirstByteThatIsNotPlain)
{
    for (ScanPath path : ScanningPaths()) {
        ChosenPath chosen(path);
        for (unsigned value = 0; value < 256; ++value) {
            for (size_t position = 0; position < 40; ++position) {
                std::string text = PlainFiller(40);
                text[position] = static_cast<char>(value);
                size_t expected = IsPlainTextByte(value) ? 40 : position;
                ASSERT_EQ(PlainTextLength(Bytes(text), text.size()), expected)
                    << "path " << static_cast<int>(path) << " byte " << value << " at " << position;
                std::string copy(40, '\0');
                size_t copied = CopyPlainText(Bytes(text), text.size(), reinterpret_cast<char8_t*>(copy.data()));
                ASSERT_EQ(copied, expected);
                ASSERT_EQ(copy.substr(0, copied), text.substr(0, copied));
            }
        }
        EXPECT_EQ(PlainTextLength(Bytes(""), 0), 0u);
        // Only the given range is looked at.
        std::string text = PlainFiller(20) + "{";
        EXPECT_EQ(PlainTextLength(Bytes(text), 20), 20u);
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
        ChosenPath chosen(path);
        for (const Case& k : cases)
            EXPECT_EQ(FindLineFeedPair(Bytes(k.text), k.text.size()), k.expected)
                << "path " << static_cast<int>(path) << ": " << k.text;
        // A pair at every position, after a line feed that does not count.
        for (size_t position = 2; position < 40; ++position) {
            for (char follower : {'#', '\n'}) {
                std::string text = PlainFiller(42);
                text[0] = '\n';
                text[position] = '\n';
                text[position + 1] = follower;
                ASSERT_EQ(FindLineFeedPair(Bytes(text), text.size()), position) << position;
            }
        }
    }
}
