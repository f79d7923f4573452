#include "tests/fuzz/rtf_check.h"

#include <gtest/gtest.h>

// The fuzzer's verdict on a converted file: a checker that passes a broken
// file hides every fault the fuzzer could find.
TEST(FuzzRtfCheck, TellsWellFormedFilesFromBrokenOnes)
{
    struct Case {
        const char* rtf;
        bool wellFormed;
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi }", true},
        {"{\\rtf1{\\fonttbl{\\f0 Courier New;}}\\plain a\\{b\\}c\\\\}", true},
        {"{\\rtf1 \\'e4\\'FC}", true},
        {"{\\rtf1 \\\\\\}}", true},         // an escaped backslash, then an escaped brace
        {"", false},
        {"\\rtf1 }", false},                  // no document group at the start
        {"{\\rtf1 {\\header x}", false},      // a group left open
        {"{\\rtf1 }}", false},                // a brace with nothing to close
        {"{\\rtf1 } x", false},               // bytes after the document group
        {"{\\rtf1 }{", false},
        {"{\\rtf1 {\\hidden a\\}}", false},   // the last brace is escaped
        {"{\\rtf1 \\'4}", false},             // a hex escape cut short
        {"{\\rtf1 \\'}", false},
        {"{\\rtf1 }\\", false},
        {"{\\rtf1 \\", false},
    };
    for (const Case& k : cases) {
        std::string rtf = k.rtf;
        EXPECT_EQ(CheckRtf(rtf).what == nullptr, k.wellFormed) << rtf;
    }
}

TEST(FuzzRtfCheck, NamesWhereTheFaultLies)
{
    RtfProblem problem = CheckRtf("{\\rtf1 }x");
    ASSERT_NE(problem.what, nullptr);
    EXPECT_EQ(problem.offset, 8u);
    problem = CheckRtf("{\\rtf1 {");
    ASSERT_NE(problem.what, nullptr);
    EXPECT_EQ(problem.offset, 8u);
}
