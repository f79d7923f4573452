#include "rtf/para_format.h"

void WriteParaFormat(OutputStream& output, const ParaFormat& format, FormatState& state)
{
    (void)output;
    (void)format;
    (void)state;
}

void WriteLineSpacing(OutputStream& output, FormatState& state)
{
    (void)output;
    (void)state;
}

void WriteAlignment(int letter, OutputStream& output)
{
    (void)letter;
    (void)output;
}
