#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// True while the text of a header or footer group is being converted (and
// whatever is converted inside it): then '#' stands for the page number.
// While lines are only being captured it is false.
inline bool InHeaderFooterText(LineFlags flags)
{
    return (flags & inHeaderFooter) != 0 && (flags & (capturingHeader | capturingFooter)) == 0;
}

// The page-number block of header and footer text; returns the current byte.
int ConvertPageNumber(int c, SourceStream& source, OutputStream& output, LineFlags& flags);

// A header line (`header` true) or footer line whose two command letters have
// been read: starts a capture into "HFTEMP.$$$" or adds the line to the open
// capture of the same kind. A capture of the other kind must have been ended.
// `output` is the RTF stream, which the capture must not share a file with.
void CaptureHeaderFooterLine(ImportState& state, bool header, SourceStream& source, const OutputStream& output);

// Ends the open capture: closes it, writes the group and gives the text
// around it its character state back.
void EndHeaderFooterCapture(ImportState& state, OutputStream& output);

// Before a file is opened that may be the temporary file: the file holds the
// last capture, as if it had been closed when the capture ended.
void PrepareCaptureFileForReading(ImportState& state);

// At the end of a conversion, before the temporary file is removed: the file
// is left as the captures would have left it, and closed. A file kept for the
// next conversion (keepCaptureFile) is not brought up to date: nothing reads it.
void EndCaptures(ImportState& state);
