#include "body/header_footer.h"

int ConvertPageNumber(int c, SourceStream& source, OutputStream& output, LineFlags& flags)
{
    (void)source;
    (void)output;
    (void)flags;
    return c;
}
