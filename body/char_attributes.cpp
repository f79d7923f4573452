#include "body/char_attributes.h"

void WriteFontChange(SourceStream& source, OutputStream& output, ImportState& state)
{
    (void)source;
    (void)output;
    (void)state;
}

void ConvertAttributeByte(int c, SourceStream& source, OutputStream& output, ImportState& state, LineFlags& flags)
{
    (void)c;
    (void)source;
    (void)output;
    (void)state;
    (void)flags;
}
