#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/convert.h"

// The bundled sample letter uses every kind of content; its RTF must be a
// well-formed document with the header, the footer, the styles and the
// included programme in it.
TEST(SampleLetter, ConvertsToAWellFormedDocument)
{
    TempDir dir;
    std::string command = "cp '" LUMORA_SOURCE_DIR "'/examples/letter.txt '" LUMORA_SOURCE_DIR
                          "'/examples/programm.txt '" LUMORA_SOURCE_DIR "'/examples/LUWFONTS.INI '" +
                          dir.path + "' && '" LUMORA_CLI "' '" + dir.path + "/letter.txt'";
    ASSERT_EQ(system(command.c_str()), 0);
    std::string rtf = ReadFileBytes(dir.path + "/letter.rtf");

    int depth = 0;
    bool balanced = true;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\')
            ++i;
        else if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth == 0 && i + 1 != rtf.size())
            balanced = false;
    }
    EXPECT_TRUE(balanced && depth == 0);
    for (const char* part : {"{\\f443\\froman Garamond;}", "{\\header  M\\'fcller", "{\\footer  Seite \\chpgn",
                             "\\snext4 Programm;}", "F\\'fchrung durch die M\\'fchle", "\\username"})
        EXPECT_NE(rtf.find(part), std::string::npos) << part;
}
