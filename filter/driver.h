#pragma once

#include <cstdint>
#include <string>

#include "filter/streams.h"

#include "filter/settings.h"
#include "filter/state.h"
#include "source/layout_file.h"

// Converts the open source into a new RTF file at `destination` (or into
// settings.outputFile); 1 or -1. The conversion's record lives from the
// start to the end of the call: its trace, its look-ups, its state.
// The files named in the document that cannot be opened are added to
// `unopenedFiles`, or shown when it is nullptr.
int16_t ConvertDocument(ModuleState& module, SourceStream& source, const char* destination,
                        const ConversionSettings& settings, std::vector<std::string>* unopenedFiles = nullptr);

// The layout file to read for a layout name: the first of the look-up folder
// and the PATH entries that holds "%s.LAY", else the bare name. A name
// without a folder of its own lies in the look-up folder. With a root, the
// look-up folder and relative PATH entries are searched inside the root only;
// in an absolute PATH entry, the user's own folder, the name must not climb
// out of the entry.
LayoutLocation FindLayoutFile(DosLookups& lookups, const char* layoutName, const ConversionSettings& settings);
// The same, with the layout file found read as it is found
// (LayoutLocation::read), so that it is looked up once. With a `kept` in
// `lookups`, the look-up and the bytes are kept for the next document of the
// same folder that names the same layout, and used while every folder and
// file that decided them shows the same version.
LayoutLocation FindAndOpenLayoutFile(DosLookups& lookups, const char* layoutName, const ConversionSettings& settings);
