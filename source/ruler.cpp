#include "source/ruler.h"

void ReadRuler(SourceStream& source, ParaFormat& format, char* name)
{
    (void)source;
    (void)name;
    format.defined = 1;
}
