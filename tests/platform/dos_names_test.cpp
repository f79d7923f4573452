// DOS names with letters above 0x7F: a document names its files in the DOS
// code page, while a folder copied from a DOS disk holds them in UTF-8 or in
// the same bytes, in either case.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdio>
#include <string>

#include "filter/names.h"
#include "platform/platform.h"
#include "tests/support/convert.h"

namespace {

// The system's own conversion of one DOS byte to UTF-8; empty when it has none.
std::string IconvCp437(unsigned char byte)
{
    iconv_t converter = iconv_open("UTF-8", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::string();
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inAt = in;
    char* outAt = out;
    size_t inLeft = 1, outLeft = sizeof out;
    size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    return done == static_cast<size_t>(-1) ? std::string() : std::string(out, outAt);
}

std::string FirstByteOf(const std::string& root, const char* name)
{
    DosLookups lookups;
    int file = OpenPlacedFile(lookups, root, root, name);
    if (file < 0)
        return std::string();
    char c = 0;
    long got = ReadDescriptor(file, &c, 1);
    CloseDescriptor(file);
    return got == 1 ? std::string(1, c) : std::string();
}

}  // namespace

TEST(DosNames, EveryByteAboveAsciiHasTheCharacterOfCodePage437)
{
    if (IconvCp437(0x81).empty())
        GTEST_SKIP() << "iconv has no CP437";
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char name[2] = {static_cast<char>(byte), '\0'};
        EXPECT_EQ(DosNameAsShown(name), IconvCp437(static_cast<unsigned char>(byte))) << std::hex << byte;
    }
    EXPECT_EQ(DosNameAsShown("M\x81LLER9.TXT"), "M\xC3\xBCLLER9.TXT");
    EXPECT_EQ(DosNameInSystemForm("STRA\xE1" "E"), "STRA\xC3\x9F" "E");
}

TEST(DosNames, LettersAboveAsciiMatchInEitherCaseAndInUtf8)
{
    TempDir dir;
    const std::string umlautU = "M\xC3\x9CLLER9.TXT";  // MÜLLER9.TXT in UTF-8
    WriteFileBytes(dir.path + "/" + umlautU, "1");
    WriteFileBytes(dir.path + "/Stra\xC3\x9F" "e/\xC3\x96l.txt", "2");  // Straße/Öl.txt
    WriteFileBytes(dir.path + "/\xC3\xA4rger.txt", "3");               // ärger.txt
    WriteFileBytes(dir.path + "/\x8EPFEL.TXT", "4");                   // ÄPFEL.TXT in DOS bytes
    WriteFileBytes(dir.path + "/\x9A" "BER/brief.txt", "5");           // ÜBER/brief.txt in DOS bytes
    WriteFileBytes(dir.path + "/\xCE\xA3.TXT", "6");                   // Σ.TXT in UTF-8
    const char* const cases[][3] = {
        // DOS name, the path found below the folder, the first byte read.
        {"M\x81LLER9.TXT", umlautU.c_str(), "1"},         // ü finds Ü
        {"m\x9Aller9.txt", umlautU.c_str(), "1"},         // Ü finds Ü
        {"STRA\xE1" "E\\\x99L.TXT", "Stra\xC3\x9F" "e/\xC3\x96l.txt", "2"},  // ß in a folder, Ö
        {"stra\xE1" "e\\\x94L.TXT", "Stra\xC3\x9F" "e/\xC3\x96l.txt", "2"},  // ö finds Ö
        {"\x8ERGER.TXT", "\xC3\xA4rger.txt", "3"},         // Ä finds ä
        {"\x84pfel.txt", "\x8EPFEL.TXT", "4"},             // ä finds the DOS byte of Ä
        {"\x81" "BER\\BRIEF.TXT", "\x9A" "BER/brief.txt", "5"},
        {"\xE5.txt", "\xCE\xA3.TXT", "6"},                // σ finds Σ
        // Another letter is no match: u is not ü, SS is not ß.
        {"MULLER9.TXT", "", ""},
        {"M\x9BLLER9.TXT", "", ""},
        {"STRASSE\\\x99L.TXT", "", ""},
    };
    for (const auto& k : cases) {
        std::string expected = k[1][0] == '\0' ? "" : dir.path + "/" + k[1];
        std::string dosName = k[0];
        // The look-up of the DOS bytes, and of their UTF-8 form where they
        // name a file in UTF-8: either finds it.
        DosLookups lookups;
        std::string found = ResolveDosPath(lookups, (dir.path + "/" + dosName).c_str());
        if (found.empty())
            found = ResolveDosPath(lookups, (dir.path + "/" + DosNameInSystemForm(dosName.c_str())).c_str());
        EXPECT_EQ(found, expected) << dosName;
        // The same through the root's look-up and the host's (relative to the folder).
        EXPECT_EQ(FirstByteOf(dir.path, dosName.c_str()), k[2]) << dosName;
        EXPECT_EQ(FirstByteOf(std::string(), (dir.path + "/" + dosName).c_str()), k[2]) << dosName;
    }
}

TEST(DosNames, AnIncludedFileIsFoundByItsUmlautAndAMissingOneNamedInUtf8)
{
    Conversion conversion = ConvertBytes(Document(".FI m\x81ller9.txt\r\n.FI FEHLT\x84.TXT\r\nEnde\r\n", "", "X3  PL"),
                                         {{"M\xC3\x9CLLER9.TXT", "Anhang von M\x81ller\r\n"}});
    EXPECT_EQ(conversion.result, 1);
    EXPECT_NE(conversion.rtf.find("Anhang von M\\'fcller"), std::string::npos) << conversion.rtf;
    EXPECT_EQ(conversion.notices,
              "Lumora f\xC3\xBCr DOS Import: Datei FEHLT\xC3\xA4.TXT kann nicht ge\xC3\xB6" "ffnet werden\n");
}
