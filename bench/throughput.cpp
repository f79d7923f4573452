// Converts a large synthetic document and prints how fast the conversion ran.
// Usage: lumora_bench [MEGABYTES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "lumora.h"

namespace {

// A paragraph of ordinary German text with umlauts, attributes, a tab, a soft
// line end and a DOS line end: the mix a letter or a report has.
std::string Paragraph()
{
    return "Sehr geehrte Damen und Herren, wir freuen uns \x06sehr\x06 \x81" "ber Ihre Anfrage vom "
           "12. M\x84rz.\tDie Lieferung erfolgt in \x0BK\x81rze\x0B; die Preise verstehen sich "
           "zuz\x81glich Mehrwertsteuer.\x8D\n"
           "Mit freundlichen Gr\x81\xE1" "en, Ihre Firma M\x81ller & S\x94hne {Abteilung 7}\r\n";
}

}  // namespace

int main(int argc, char** argv)
{
    size_t megabytes = argc > 1 ? strtoul(argv[1], nullptr, 10) : 200;
    std::string directory = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/lumora-bench-XXXXXX";
    if (mkdtemp(directory.data()) == nullptr)
        return 1;
    std::string source = directory + "/big.txt";
    std::string destination = directory + "/big.rtf";

    std::string document = ".Q7  PL       MT=5 MB=3\r\n";
    std::string paragraph = Paragraph();
    FILE* file = fopen(source.c_str(), "wb");
    fwrite(document.data(), 1, document.size(), file);
    size_t size = document.size();
    while (size < megabytes * 1000000) {
        fwrite(paragraph.data(), 1, paragraph.size(), file);
        size += paragraph.size();
    }
    fclose(file);

    setenv("LUMORA_TRACE", "", 1);
    auto start = std::chrono::steady_clock::now();
    short result = dwImportDoc(source.c_str(), destination.c_str(), "");
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    FILE* out = fopen(destination.c_str(), "rb");
    fseek(out, 0, SEEK_END);
    long outputSize = ftell(out);
    fclose(out);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("result %d: %.1f MB in, %.1f MB out, %.3f s, %.0f MB/s, peak memory %ld KiB\n", result, size / 1e6,
           outputSize / 1e6, seconds, size / 1e6 / seconds, usage.ru_maxrss);
    unlink(source.c_str());
    unlink(destination.c_str());
    rmdir(directory.c_str());
    return result == 1 ? 0 : 1;
}
