// Which files a run looks at, in document order, and where their RTF goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/batch.h"

// The RTF file beside a document: its name with the extension .rtf.
std::string RtfNameFor(const std::string& document);

// The files of the operands (folders walked, their entries in byte order of
// their names) and then of the --files-from list, each once. A folder that
// cannot be read, an entry that cannot be looked at and a list that cannot
// be read are listed in their place as failures. The temporary files of runs
// are not listed. The jobs are handed to `deliver` a few at a time as they
// are found, in that order; it takes them out of the vector it is given.
using JobDelivery = std::function<void(std::vector<Job>& found)>;
void ListJobs(const Options& options, const JobDelivery& deliver);
