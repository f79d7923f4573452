#pragma once

#include <cstdint>
#include <string>

#include "filter/streams.h"

// The fonts INI file of the conversions: the host's prefix and "LUWFONTS.INI".
extern std::string fontIniPath;

// Converts the open source into a new RTF file at `destination`; 1 or -1.
int16_t ConvertDocument(SourceStream& source, const char* destination);

// The layout file to read for a layout name: the first of the current
// directory and the PATH entries that holds "%s.LAY", else the bare name.
std::string FindLayoutFile(const char* layoutName);
