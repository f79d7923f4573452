// The trace file and the notice for a file that cannot be opened.
#pragma once

#include <string>
#include <vector>

// True while this thread runs a conversion that traces nothing, so that a
// trace call costs one test and no formatting.
extern thread_local constinit bool traceSkipped;

// Starts and ends the trace of one conversion on this thread (to the file at
// `path`; nothing when it is empty).
void BeginConversionTrace(const char* path);
void EndConversionTrace();

// Formats like printf (at most 511 characters) and appends the text to the
// trace file. Callers put their own line feeds into the format.
void TraceFormatted(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A trace line: its arguments are neither formatted nor evaluated while the
// conversion traces nothing.
#define Trace(...) (traceSkipped ? void(0) : TraceFormatted(__VA_ARGS__))

// Tells the user that a file named in the document cannot be opened; the
// caller goes on without it. With `collected` the name is added there
// instead, as the user's system shows it (UTF-8, the ANSI code page).
void ShowOpenError(std::vector<std::string>* collected, const char* fileName);
