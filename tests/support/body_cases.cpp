/*
 * Runs a table of conversions one after another. The EXPECT checks don't stop the loop, so each
 * failure names its case through `what`.
 */
#include "tests/support/body_cases.h"

#include <gtest/gtest.h>

void ExpectBodies(const std::vector<BodyCase>& cases, const std::vector<SideFile>& sideFiles)
{
    for (const BodyCase& k : cases) {
        Conversion c = ConvertBytes(Document(k.body, "", "X3  PL"), sideFiles);
        EXPECT_EQ(c.result, 1) << k.what;
        EXPECT_EQ(BodyOf(c.rtf), k.expected) << k.what;
        EXPECT_TRUE(c.filesLeft.empty()) << k.what;
    }
}
