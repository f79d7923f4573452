#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/convert.h"

namespace {

// Converts the bundled sample letter in `dir`; true when the tool succeeded.
bool ConvertSampleLetter(const TempDir& dir)
{
    std::string command = "cp '" LUMORA_SOURCE_DIR "'/examples/letter.txt '" LUMORA_SOURCE_DIR
                          "'/examples/programm.txt '" LUMORA_SOURCE_DIR "'/examples/LUWFONTS.INI '" +
                          dir.path + "' && '" LUMORA_CLI "' '" + dir.path + "/letter.txt'";
    return system(command.c_str()) == 0;
}

}  // namespace

// The bundled sample letter uses every kind of content; its RTF must be a
// well-formed document with the header, the footer, the styles and the
// included programme in it.
TEST(SampleLetter, ConvertsToAWellFormedDocument)
{
    TempDir dir;
    ASSERT_TRUE(ConvertSampleLetter(dir));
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
    // Standard RTF: style A with a number of its own, the file name in the
    // footer, no user data given.
    for (const char* part : {"{\\f443\\froman\\fcharset0 Garamond;}", "{\\header  M\\'fcller",
                             "{\\footer  Seite \\chpgn  \\'95 letter.txt}", "{\\s1 \\li1440",
                             "\\snext4 Programm;}", "F\\'fchrung durch die M\\'fchle", "Gr\\'fc\\'dfen\\par\r\n\\sl24\\par\r\n\\sl24\\par\r\n\\sl24}"})
        EXPECT_NE(rtf.find(part), std::string::npos) << part;
}

// A real RTF reader gets through the letter's stylesheet to its last words.
// A style based on itself once made this reader recurse until memory ran out,
// hence the limits on memory and time.
TEST(SampleLetter, PandocReadsIt)
{
    if (system("command -v pandoc >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pandoc is not installed";
    if (system("command -v prlimit >/dev/null 2>&1 && command -v timeout >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "prlimit or timeout is missing, so pandoc cannot be run under limits";
    TempDir dir;
    ASSERT_TRUE(ConvertSampleLetter(dir));
    std::string command = "prlimit --as=2147483648 timeout 60 pandoc -f rtf -t json '" + dir.path +
                          "/letter.rtf' -o '" + dir.path + "/letter.json' 2>'" + dir.path + "/pandoc.err'";
    int status = system(command.c_str());
    EXPECT_EQ(status, 0) << ReadFileBytes(dir.path + "/pandoc.err");
    std::string json = ReadFileBytes(dir.path + "/letter.json");
    EXPECT_NE(json.find("\"c\":\"Gr\xC3\xBC\xC3\x9F" "en\""), std::string::npos) << json.substr(0, 400);
}
