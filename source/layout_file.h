// Layout files: the 26 paragraph styles A..Z of a named layout, 2211 bytes,
// read one record at a time so that each style can be written before the
// next is read.
#pragma once

#include <string>

#include <cstdio>

#include "filter/state.h"
#include "filter/streams.h"

constexpr int layoutStyleCount = 26;
constexpr int layoutNameSize = 20;  // bytes of a record's name field
// The unit code and the 26 records of 85 bytes: what a layout reads of its file.
constexpr size_t layoutFileSize = 1 + 26 * 85;

// An open layout file between its records: its bytes are read at once, a
// layout file being small.
struct LayoutFile {
    std::string bytes;     // as far as the layout reads them
    size_t at = 0;         // the next record's first byte
    int unitFactor = 144;  // 12 for the fine unit, 144 for the column unit
    int nextIndex = 0;     // the record read next, 0 (A) to 26 (all read)
    bool cutShort = false; // a record was not held whole: it and the later ones are undefined
};

// One record as read: the style it fills and what the stylesheet writes.
struct LayoutStyle {
    int index;                      // 0 (A) to 25 (Z)
    bool defined;
    long tabPosition[tabCount];     // twips, before the cut to 16 bits; -1: no tab
    char name[layoutNameSize + 1];  // DOS code page, zero-terminated
};

// Where the layout file for a document is: `path` as found, and whether it
// was found along PATH, outside the conversion's root.
struct LayoutLocation {
    std::string path;
    bool alongPath = false;
    // Found in the look-up folder and opened there already; OpenLayoutFile
    // takes it over. -1: OpenLayoutFile opens `path`.
    int opened = -1;
    // Not there, in the look-up folder nor along PATH, as the look-up found:
    // OpenLayoutFile does not look for it again.
    bool absent = false;
    // Read already, as it was found or kept from a document before: the
    // layout reads these bytes and opens nothing.
    bool read = false;
    std::string bytes{};
};

// Reads what a layout reads of an open layout file into `bytes`, and closes
// the file.
void ReadLayoutBytes(int file, std::string& bytes);
// Starts a layout on bytes read before.
void OpenLayoutBytes(LayoutFile& layout, const std::string& bytes);

// Opens the layout file as DOS names it, in `folder` unless the name has a
// folder of its own (with a `root`, only inside it), and reads its unit code.
// When it cannot be opened, shows the notice with `path` as given and returns
// false. A file `opened` already is read instead, and closed with the layout;
// one known to be `absent` is not looked for.
bool OpenLayoutFile(ImportState& state, LayoutFile& layout, const std::string& root, const std::string& folder,
                    const char* path, int opened = -1, bool absent = false);

// Reads the next record into `styles` (entry style.index) and `style`;
// false when all 26 records have been delivered.
bool ReadLayoutFile(LayoutFile& layout, StyleTable& styles, LayoutStyle& style);

void CloseLayoutFile(LayoutFile& layout);
