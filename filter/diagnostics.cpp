#include "filter/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

void BeginConversionTrace(ConversionTrace& trace, const char* path)
{
    BeginTrace(trace.file, path);
    trace.skipped = path[0] == '\0';
}

void EndConversionTrace(ConversionTrace& trace)
{
    EndTrace(trace.file);
    trace.skipped = false;
}

void TraceFormatted(ConversionTrace& trace, const char* format, ...)
{
    if (!TraceEnabled(trace.file))
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0)
        return;
    // The text is a C string: a longer one is cut at 511 characters, and a
    // zero byte formatted into it ends it.
    AppendTraceText(trace.file, text, strnlen(text, sizeof text - 1));
}

void ShowOpenError(std::vector<std::string>* collected, const char* fileName)
{
    if (collected != nullptr)
        collected->push_back(DosNameAsShown(fileName));
    else
        ShowOpenFileNotice(fileName);
}
