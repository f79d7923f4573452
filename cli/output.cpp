/*
 * Formats a message in two passes, one to measure and one to fill, before WriteOutput gets it.
 */
#include "cli/output.h"

#include <cstdarg>
#include <string>

#include "cli/os.h"

void PrintOutput(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up `args`, so the second needs its own copy.
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
        WriteOutput(stream, text);
    }
    va_end(again);
}
