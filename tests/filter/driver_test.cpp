#include <gtest/gtest.h>

#include "tests/support/convert.h"

TEST(Driver, ConvertsPlainText)
{
    Conversion c = ConvertBytes(Document("Hallo", "", "X3  PL"));
    EXPECT_EQ(c.result, 1);
    // The document's first line is a command line: a control word comes before the text.
    EXPECT_EQ(BodyOf(c.rtf), " Hallo");
}
