// Which files a run looks at, in document order, and where their RTF goes.
#pragma once

#include <string>
#include <vector>

#include "cli/batch.h"

// The RTF file beside a document: its name with the extension .rtf.
std::string RtfNameFor(const std::string& document);

// The files of the operands (folders walked, their entries in byte order of
// their names) and then of the --files-from list, each once; false with
// `error` when the list cannot be read.
bool ListJobs(const Options& options, std::vector<Job>& jobs, std::string& error);
