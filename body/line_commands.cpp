#include "body/line_commands.h"

// Until the commands themselves are handled: each command line is skipped to
// its line feed and counts as a control word.
int ConvertCommandLines(int c, SourceStream& source, OutputStream& output, ImportState& state, LineFlags& flags)
{
    (void)output;
    (void)state;
    while (c != endOfFile && (c == commandChar || c == '#')) {
        flags |= afterControlWord;
        do
            c = ReadByte(source);
        while (c != endOfFile && c != 0x0A);
        if (c != endOfFile)
            c = ReadByte(source);
    }
    return c;
}
