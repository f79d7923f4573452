// The trace file and the notice for a file that cannot be opened.
#pragma once

#include <string>
#include <vector>

// Formats like printf (at most 511 characters) and appends the text to the
// trace file. Callers put their own line feeds into the format.
void Trace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Tells the user that a file named in the document cannot be opened; the
// caller goes on without it.
void ShowOpenError(const char* fileName);

// From now on this thread's open errors are added to `names` instead of being
// shown; nullptr shows them again.
void CollectOpenErrors(std::vector<std::string>* names);
