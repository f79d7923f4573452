/*
 * Writes layout bytes to a temporary file, reads them back through the layout reader and compares
 * the two things it yields: the style table entries and the styles delivered one by one. Most of
 * the tests build records, let LayoutBytes encode them behind a unit code byte, and pass the
 * result to ReadLayout, which opens, reads to the end and closes. A test that cares which old
 * values survive hands in its own start table; otherwise the entries begin cleared. The expected
 * numbers are twips.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/state.h"
#include "source/layout_file.h"
#include "tests/support/convert.h"
#include "tests/support/layout_bytes.h"

namespace {

// When opened is false, styles still holds the starting table and delivered is empty, so a test
// must check opened or the size before it indexes delivered.
struct LayoutRead {
    bool opened = false;
    StyleTable styles;
    std::vector<LayoutStyle> delivered;
};

LayoutRead ReadLayout(const std::string& bytes, const StyleTable* start = nullptr)
{
    TempDir dir;
    std::string path = dir.path + "/STANDARD.LAY";
    WriteFileBytes(path, bytes);
    LayoutRead read;
    // The reader updates the table in place and leaves some fields alone, so the entries need
    // known contents before the first record is read.
    if (start != nullptr) {
        read.styles = *start;
    } else {
        for (ParaFormat& format : read.styles.entry)
            ClearParaFormat(format);
    }
    LayoutFile layout;
    ImportState state;
    read.opened = OpenLayoutFile(state, layout, "", "", path.c_str());
    if (!read.opened)
        return read;
    LayoutStyle style;
    // The same style object is filled on each pass, so push_back has to copy it before the next
    // call overwrites it.
    while (ReadLayoutFile(layout, read.styles, style))
        read.delivered.push_back(style);
    CloseLayoutFile(layout);
    return read;
}

// Leaves index and defined at the defaults of LayoutRecord; the tests rely on these meaning a
// defined record for entry 0.
LayoutRecord WorkedRecord()
{
    LayoutRecord r;
    r.left = 100;
    r.first = 50;
    r.right = 700;
    r.tabs = {{200, 2}};
    r.nameLength = 5;
    r.name = "Titel";
    return r;
}

}  // namespace

TEST(LayoutFile, WorkedExampleInBothUnits)
{
    struct Case {
        uint8_t unitCode;
        uint16_t left;
        int16_t first;
        int16_t right;
        uint16_t tab;
    };
    // Code 2 scales a position by 1.2, the other three by 14.4. With 14.4, left 100 gives 1440,
    // first 50 gives 720 - 1440 = -720, and right 700 gives 11906 - 10080 = 1826. With 1.2 the
    // same record gives 120, 60 - 120 = -60 and 11906 - 840 = 11066.
    const Case cases[] = {
        {0, 1440, -720, 1826, 2880},
        {1, 1440, -720, 1826, 2880},
        {3, 1440, -720, 1826, 2880},
        {2, 120, -60, 11066, 240},
    };
    for (const Case& k : cases) {
        LayoutRead read = ReadLayout(LayoutBytes(k.unitCode, {WorkedRecord()}));
        ASSERT_TRUE(read.opened);
        // Fatal on mismatch, because the loop below indexes up to 25.
        ASSERT_EQ(read.delivered.size(), 26u);
        const ParaFormat& a = read.styles.entry[0];
        EXPECT_EQ(a.defined, 1) << int(k.unitCode);
        EXPECT_EQ(a.leftIndent, k.left) << int(k.unitCode);
        EXPECT_EQ(a.firstIndent, k.first) << int(k.unitCode);
        EXPECT_EQ(a.rightIndent, k.right) << int(k.unitCode);
        EXPECT_EQ(a.tabPos[0], k.tab) << int(k.unitCode);
        EXPECT_EQ(a.tabKind[0], 2) << int(k.unitCode);
        EXPECT_EQ(a.tabPos[1], 0xFFFF) << int(k.unitCode);
        EXPECT_EQ(a.alignment, 255);
        EXPECT_EQ(a.fontNumber, -1);
        EXPECT_EQ(a.fontSize, 0xFFFF);
        EXPECT_EQ(a.lineSpacing, -1);
        const LayoutStyle& style = read.delivered[0];
        EXPECT_EQ(style.index, 0);
        EXPECT_TRUE(style.defined);
        EXPECT_EQ(style.tabPosition[0], k.tab);
        EXPECT_EQ(style.tabPosition[1], -1);
        EXPECT_STREQ(style.name, "Titel");
        // The file describes one style, yet each remaining index is still delivered in order,
        // marked as undefined.
        for (int i = 1; i < 26; ++i) {
            EXPECT_EQ(read.delivered[i].index, i);
            EXPECT_FALSE(read.delivered[i].defined);
            EXPECT_EQ(read.styles.entry[i].defined, 0);
        }
    }
}

TEST(LayoutFile, PositionArithmetic)
{
    struct Case {
        uint8_t unitCode;
        uint16_t left;
        int16_t first;
        uint16_t right;
        uint16_t tab;
        uint16_t wantLeft;
        int16_t wantFirst;
        int16_t wantRight;
        // Wider than the table's 16-bit position, so that 50000 * 14.4 = 720000 can be expected
        // whole.
        long wantTab;
    };
    // The right indent is truncated after the subtraction: 11906 - 100.8 = 11805.2 gives 11805,
    // not 11806. In the last row 720000 wraps to 64640, and the first indent 0 - 64640 wraps to
    // 896.
    const Case cases[] = {
        {2, 1200, 1200, 7000, 0, 1440, 0, 3506, 0},
        // 7 units are 100.8 twips, truncated; a right margin at 0 is the page width.
        {0, 7, 7, 7, 7, 100, 0, 11805, 100},
        {0, 0, 0, 0, 0, 0, 0, 11906, 0},
        // A right margin beyond the A4 width gives a negative right indent.
        {0, 0, 0, 900, 0, 0, 0, -1054, 0},
        // A first-line position before the left one is a hanging indent;
        // a negative one counts as signed.
        {0, 100, -10, 700, 0, 1440, -1584, 1826, 0},
        // Positions beyond 16 bits: the table holds the cut value, the style
        // the whole one.
        {0, 50000, 0, 700, 50000, 64640, 896, 1826, 720000},
    };
    for (const Case& k : cases) {
        LayoutRecord r;
        r.left = k.left;
        r.first = k.first;
        r.right = k.right;
        r.tabs = {{k.tab, 1}};
        LayoutRead read = ReadLayout(LayoutBytes(k.unitCode, {r}));
        const ParaFormat& a = read.styles.entry[0];
        EXPECT_EQ(a.leftIndent, k.wantLeft) << k.left;
        EXPECT_EQ(a.firstIndent, k.wantFirst) << k.first;
        EXPECT_EQ(a.rightIndent, k.wantRight) << k.right;
        EXPECT_EQ(read.delivered[0].tabPosition[0], k.wantTab) << k.tab;
        EXPECT_EQ(a.tabPos[0], static_cast<uint16_t>(k.wantTab)) << k.tab;
    }
}

TEST(LayoutFile, TabEntriesAndKinds)
{
    StyleTable start;
    for (ParaFormat& format : start.entry)
        ClearParaFormat(format);
    start.entry[1].tabKind[1] = 0x33;  // kept where the record has no tab
    start.entry[1].spacingAtLeast = 1;  // a layout style leaves it alone

    LayoutRecord r;
    r.index = 1;
    // 0xFFFF marks an empty slot, while 0 is a real tab position. Slots are not closed up: the
    // third tab stays at index 2 behind the gap.
    r.tabs = {{10, 0x12}, {0xFFFF, 2}, {0, 3}};
    LayoutRead read = ReadLayout(LayoutBytes(0, {r}), &start);
    const ParaFormat& b = read.styles.entry[1];
    EXPECT_EQ(b.tabPos[0], 144);
    EXPECT_EQ(b.tabKind[0], 0x12);
    EXPECT_EQ(b.tabPos[1], 0xFFFF);
    EXPECT_EQ(b.tabKind[1], 0x33);
    EXPECT_EQ(b.tabPos[2], 0);
    EXPECT_EQ(b.tabKind[2], 3);
    // The delivered style marks the empty slot with -1, where the table keeps 0xFFFF.
    EXPECT_EQ(read.delivered[1].tabPosition[1], -1);
    EXPECT_EQ(read.delivered[1].tabPosition[2], 0);
    EXPECT_EQ(b.spacingAtLeast, 1u);
}

TEST(LayoutFile, Names)
{
    struct Case {
        uint8_t nameLength;
        std::string field;
        std::string name;
    };
    // The name ends at the given length, at a zero byte or after 20 bytes, whichever comes first.
    // Length 6 over "Ti", zero, "el" therefore gives "Ti".
    const Case cases[] = {
        {5, "Titel", "Titel"},
        {3, "Titel", "Tit"},
        {0, "Titel", ""},
        {6, std::string("Ti\0el", 5), "Ti"},
        {20, std::string(20, 'N'), std::string(20, 'N')},
        // A length beyond the field uses the field's 20 bytes.
        {200, std::string(20, 'N'), std::string(20, 'N')},
    };
    for (const Case& k : cases) {
        LayoutRecord r = WorkedRecord();
        r.nameLength = k.nameLength;
        r.name = k.field;
        // The next record's defined byte follows the name field directly.
        LayoutRecord next;
        next.index = 1;
        next.defined = 'X';
        LayoutRead read = ReadLayout(LayoutBytes(0, {r, next}));
        EXPECT_EQ(std::string(read.delivered[0].name), k.name) << int(k.nameLength);
        // Holds only if the whole name field is consumed whatever the length says; stopping after
        // 3 bytes would shift the next record. It also shows that the defined byte is stored as
        // read, not reduced to 1.
        EXPECT_EQ(read.styles.entry[1].defined, 'X');
    }
}

TEST(LayoutFile, UndefinedRecordsKeepTheirEntries)
{
    StyleTable start;
    for (ParaFormat& format : start.entry)
        ClearParaFormat(format);
    start.entry[2].defined = 1;
    start.entry[2].leftIndent = 99;
    start.entry[2].alignment = 'R';

    LayoutRecord c = WorkedRecord();
    c.index = 2;
    c.defined = 0;
    LayoutRead read = ReadLayout(LayoutBytes(0, {c}), &start);
    // Only the defined mark is taken from an undefined record. Its left position of 100 would have
    // given 1440, but the old 99 stays.
    EXPECT_EQ(read.styles.entry[2].defined, 0);
    EXPECT_EQ(read.styles.entry[2].leftIndent, 99);
    EXPECT_EQ(read.styles.entry[2].alignment, 'R');
    EXPECT_FALSE(read.delivered[2].defined);
}

TEST(LayoutFile, ShortFiles)
{
    LayoutRecord a = WorkedRecord();
    LayoutRecord b = WorkedRecord();
    b.index = 1;
    std::string whole = LayoutBytes(0, {a, b});

    // The second record is cut: it and every later one are undefined.
    LayoutRead cut = ReadLayout(whole.substr(0, 1 + 85 + 84));
    // The unit code takes 1 byte and each record 85, so 170 bytes leave the second record one byte
    // short.
    ASSERT_EQ(cut.delivered.size(), 26u);
    EXPECT_TRUE(cut.delivered[0].defined);
    EXPECT_EQ(cut.styles.entry[0].leftIndent, 1440);
    EXPECT_FALSE(cut.delivered[1].defined);
    EXPECT_EQ(cut.styles.entry[1].defined, 0);
    // Still the cleared value: the 84 bytes that were present do not reach the entry.
    EXPECT_EQ(cut.styles.entry[1].leftIndent, 0);

    // At 171 bytes the second record is complete, and the file ending right after it does not
    // count as a cut.
    LayoutRead exact = ReadLayout(whole.substr(0, 1 + 85 + 85));
    EXPECT_TRUE(exact.delivered[1].defined);

    // Only the unit code, or nothing at all: no style.
    for (const std::string& bytes : {std::string("\x02", 1), std::string()}) {
        LayoutRead none = ReadLayout(bytes);
        // A missing unit code does not make opening fail; an empty file opens and delivers 26
        // undefined styles.
        EXPECT_TRUE(none.opened);
        ASSERT_EQ(none.delivered.size(), 26u);
        for (const LayoutStyle& style : none.delivered)
            EXPECT_FALSE(style.defined);
    }
}
