#pragma once

#include <cstdint>

#include "filter/state.h"
#include "filter/streams.h"
#include "source/layout_file.h"

// Writes the stylesheet group from the document's own definitions
// (layout nullptr) or from a layout file, and fills the style table.
// The source is back at its first byte afterwards.
void WriteStylesheet(ImportState& state, SourceStream& source, OutputStream& output, const LayoutLocation* layout);

// Notes in `last` the source offset of the last line feed of bytes[0..count)
// (a buffer whose first byte lies at `offset`) that "#VO" follows, either
// case: no style definition begins after it.
void NoteStyleLines(const char8_t* bytes, size_t count, int64_t offset, int64_t& last);

// A pass over the source that notes the style lines of each buffer it reads
// (NoteStyleLines), into `last`; nullptr: nothing is noted.
struct StyleLineNotes {
    int64_t* last = nullptr;
    int64_t notedEnd = INT64_MIN;  // the source offset where the buffers looked over end
};
// Notes the style lines of the source's buffer unless it has been looked
// over already; the font table's pass asks after every font change.
inline void NoteBufferStyleLines(const SourceStream& source, StyleLineNotes& notes)
{
    int64_t end = source.bufferOffset + static_cast<int64_t>(source.end);
    if (notes.last == nullptr || end == notes.notedEnd)
        return;
    NoteStyleLines(source.buffer.data(), source.end, source.bufferOffset, *notes.last);
    notes.notedEnd = end;
}
