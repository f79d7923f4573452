/* A host program built against the installed header and library: prints the
 * filter's description, then converts SOURCE into DESTINATION with the fonts
 * INI prefix PREFIX and prints the result.
 *
 *   host SOURCE DESTINATION PREFIX
 */
#include <stdio.h>

#include <lumora.h>

int main(int argc, char **argv)
{
    char description[64];
    short result;

    if (argc != 4) {
        fputs("usage: host SOURCE DESTINATION PREFIX\n", stderr);
        return 2;
    }
    result = dwImportType(description);
    printf("%d %s\n", result, description);
    result = dwImportDoc(argv[1], argv[2], argv[3]);
    printf("\n%d\n", result);
    return result == 1 ? 0 : 1;
}
