#include "body/field_variables.h"

int ConvertFieldVariable(int c, SourceStream& source, OutputStream& output, LineFlags& flags)
{
    (void)source;
    (void)output;
    (void)flags;
    return c;
}
