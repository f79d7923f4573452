#include "source/header_line.h"

void ReadHeaderLine(SourceStream& source, ImportState& state)
{
    (void)source;
    (void)state;
}
