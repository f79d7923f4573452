// The tool's messages and listings on standard output and standard error.
#pragma once

#include <cstdio>

// Formats like printf and writes the text, in UTF-8, with WriteOutput.
void PrintOutput(FILE* stream, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
