// The trace file and the notice for a file that cannot be opened.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// The trace of one conversion: its file, and whether it traces nothing, so
// that a trace call costs one test and no formatting.
struct ConversionTrace {
    bool skipped = false;
    TraceFile file;
};

// Starts and ends the trace of one conversion (to the file at `path`;
// nothing when it is empty). A record that has not begun traces to the
// host's trace file, opened for each text.
void BeginConversionTrace(ConversionTrace& trace, const char* path);
void EndConversionTrace(ConversionTrace& trace);

// Formats like printf (at most 511 characters) and appends the text to the
// trace file. Callers put their own line feeds into the format.
void TraceFormatted(ConversionTrace& trace, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// A trace line of the conversion whose trace record is `trace`: its
// arguments are neither formatted nor evaluated while it traces nothing.
#define Trace(trace, ...) ((trace).skipped ? void(0) : TraceFormatted((trace), __VA_ARGS__))

// Tells the user that a file named in the document cannot be opened; the
// caller goes on without it. With `collected` the name is added there
// instead, as the user's system shows it (UTF-8, the ANSI code page).
void ShowOpenError(std::vector<std::string>* collected, const char* fileName);
