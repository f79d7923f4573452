#include "rtf/font_table.h"

void WriteFontTable(SourceStream& source, OutputStream& output, const char* section)
{
    (void)section;
    WriteText(output, "\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\n");
    RewindSource(source);
}
