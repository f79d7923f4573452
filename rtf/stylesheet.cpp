#include "rtf/stylesheet.h"

void WriteStylesheet(SourceStream& source, OutputStream& output, ImportState& state, const char* layoutPath)
{
    (void)state;
    (void)layoutPath;
    WriteText(output, "{\\stylesheet{\\s1\\li720\\ri1826\\fi0\\ql\\sl240\\f0\\fs24\\snext1 Normal;}}\n");
    RewindSource(source);
}
