// Runs one reader or writer directly on a source and an output stream over
// temporary files, with the trace going to a file of its own.
#pragma once

#include <functional>
#include <string>

#include "filter/streams.h"

struct StreamRun {
    std::string output;  // what the step wrote
    std::string trace;   // what the step traced
    std::string rest;    // the source bytes the step left unread
};

// The source holds `sourceBytes` and stands at its first byte when `step` runs.
StreamRun RunOnStreams(const std::string& sourceBytes,
                       const std::function<void(SourceStream&, OutputStream&)>& step);
