// lumora2rtf: converts one Lumora für DOS document into an RTF file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lumora.h"

namespace {

// The hex escapes spell the ü in UTF-8. A hex escape runs on over every hex digit after it, so it
// ends properly here only because an r follows; before a letter from a to f the literal would have
// to be split.
const char usage[] =
    "Usage: lumora2rtf [--fonts DIR] [--trace FILE] INPUT [OUTPUT]\n"
    "Converts a Lumora f\xC3\xBCr DOS document into an RTF file.\n"
    "\n"
    "  OUTPUT        the RTF file to write (default: INPUT with the extension .rtf)\n"
    "  --fonts DIR   directory of the fonts file LUWFONTS.INI (default: INPUT's directory)\n"
    "  --trace FILE  append the conversion's trace lines to FILE (default: no trace)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "The conversion runs in INPUT's directory: layout files, included files and the\n"
    "temporary file HFTEMP.$$$ are looked for and written there.\n"
    "Exit status: 0 converted, 1 conversion failed, 2 wrong usage.\n";

// Six bytes each, compared with a document's bytes 1 to 6; byte 0 may be anything. The message in
// CheckInput lists the same seven by hand, so a change here needs one there.
const char* const signatures[] = {"Q7  PL", "Q6  PL", "Q5  PL", "Q4  PL", "Q3  PL", "V3  PL", "X3  PL"};

// Returns the exit status, so that main can report and leave in one statement.
int UsageError(const char* message)
{
    fprintf(stderr, "lumora2rtf: %s\nTry 'lumora2rtf --help' for more information.\n", message);
    return 2;
}

std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    // The slash is kept: "/a/b.doc" gives "/a/" and "/b.doc" gives "/", which chdir can take as
    // they are.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string DefaultOutput(const std::string& input)
{
    size_t slash = input.rfind('/');
    size_t dot = input.rfind('.');
    // A dot counts only in the last part of the path and not as its first character after a slash:
    // "a.b/c" becomes "a.b/c.rtf", and "a/.doc" becomes "a/.doc.rtf".
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? input.substr(0, dot) : input) + ".rtf";
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    // getcwd allocates the buffer itself, hence the free, which does nothing on null. If it fails,
    // the path stays relative.
    char* here = getcwd(nullptr, 0);
    std::string result = here != nullptr ? std::string(here) + "/" + path : path;
    free(here);
    return result;
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // Device and inode also match where links or a different spelling lead to one file. An output
    // that does not exist yet fails its stat and so counts as different.
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Shows the signature bytes found, with anything unprintable as \xNN.
std::string Printable(const unsigned char* bytes, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        // The longest piece is four characters and the terminator: byte 0x0A becomes \x0A. Quotes
        // and backslashes are escaped too, since the message puts the text in quotes.
        char piece[8];
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"' && bytes[i] != '\\')
            snprintf(piece, sizeof piece, "%c", bytes[i]);
        else
            snprintf(piece, sizeof piece, "\\x%02X", bytes[i]);
        text += piece;
    }
    return text;
}

// Checks what the filter would only report as a failure: an input that cannot
// be read or that is no Lumora document.
bool CheckInput(const std::string& input)
{
    FILE* file = fopen(input.c_str(), "rb");
    struct stat info;
    if (file == nullptr || fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        // Opening a folder for reading can succeed, so errno would not tell why it is turned down.
        int error = file == nullptr ? errno : EISDIR;
        if (file != nullptr)
            fclose(file);
        fprintf(stderr, "lumora2rtf: cannot open %s: %s\n", input.c_str(), strerror(error));
        return false;
    }
    unsigned char head[7];
    size_t got = fread(head, 1, sizeof head, file);
    fclose(file);
    if (got == sizeof head) {
        for (const char* signature : signatures) {
            if (memcmp(head + 1, signature, 6) == 0)
                return true;
        }
    }
    // Must come first: with nothing read, got - 1 below would wrap round to a huge length.
    if (got <= 1)
        fprintf(stderr, "lumora2rtf: %s is not a Lumora document: it is too short to hold a signature\n",
                input.c_str());
    else
        fprintf(stderr, "lumora2rtf: %s is not a Lumora document: signature \"%s\" found, none of Q7, Q6, Q5, Q4, Q3, V3, X3 \"?  PL\"\n",
                input.c_str(), Printable(head + 1, got - 1).c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string fontsDirectory;
    bool fontsGiven = false;
    std::string traceFile;
    bool traceGiven = false;
    std::string operands[2];
    int operandCount = 0;
    bool optionsEnded = false;

    // Arguments are judged strictly from left to right, so a third operand before --help ends in a
    // usage error. A repeated option keeps its last value.
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--help") {
            fputs(usage, stdout);
            return 0;
        } else if (!optionsEnded && argument == "--version") {
            printf("lumora2rtf %s\n", LUMORA_VERSION);
            return 0;
        } else if (!optionsEnded && (argument == "--fonts" || argument == "--trace")) {
            if (i + 1 >= argc)
                return UsageError(("option " + argument + " needs an argument").c_str());
            if (argument == "--fonts") {
                // Takes the next argument whatever it looks like, even one that starts with a
                // dash.
                fontsDirectory = argv[++i];
                fontsGiven = true;
            } else {
                traceFile = argv[++i];
                traceGiven = true;
            }
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return UsageError(("unknown option " + argument).c_str());
        } else {
            // Tested before storing, as the array has room for two.
            if (operandCount == 2)
                return UsageError("too many arguments");
            operands[operandCount++] = argument;
        }
    }
    if (operandCount == 0)
        return UsageError("no input document given");

    // Both names are made absolute before the chdir below, which would otherwise change what they
    // refer to.
    std::string input = Absolute(operands[0]);
    std::string output = Absolute(operandCount == 2 ? operands[1] : DefaultOutput(operands[0]));
    // Comes before the conversion, which would otherwise write over its own source. It also
    // catches an INPUT already ending in .rtf with no OUTPUT given.
    if (SameFile(input, output))
        return UsageError("the output file is the input document itself; nothing was written");
    if (!CheckInput(input))
        return 1;

    // The flag, not the text, tells whether --fonts was given: an empty argument means the current
    // directory, not INPUT's.
    std::string prefix = fontsGiven ? Absolute(fontsDirectory) : DirectoryOf(input);
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    // Set in either case, replacing a value inherited from the caller's environment. The temporary
    // string lives until setenv has copied it.
    setenv("LUMORA_TRACE", traceGiven ? Absolute(traceFile).c_str() : "", 1);

    std::string directory = DirectoryOf(input);
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
        fprintf(stderr, "lumora2rtf: cannot enter %s: %s\n", directory.c_str(), strerror(errno));
        return 1;
    }
    // Cleared so that an error left by an earlier call is not shown as the reason; if it is still
    // 0 after a failure, the message gives none.
    errno = 0;
    if (dwImportDoc(input.c_str(), output.c_str(), prefix.c_str()) != 1) {
        int error = errno;
        fprintf(stderr, "lumora2rtf: cannot write %s%s%s\n", output.c_str(), error != 0 ? ": " : "",
                error != 0 ? strerror(error) : "");
        return 1;
    }
    return 0;
}
