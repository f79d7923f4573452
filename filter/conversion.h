// The core's interface for programs that convert documents on their own
// behalf, such as the command-line tool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "filter/settings.h"
#include "filter/state.h"
#include "filter/streams.h"

// Converts the document at `source` into the RTF file `destination` with the
// places that `settings` gives; 1, or -1 on failure (as the host's call).
// `module` is the state that outlives the conversion: a fresh record makes
// it run as in a library just loaded.
int16_t ConvertFile(ModuleState& module, const char* source, const char* destination,
                    const ConversionSettings& settings);

// ConvertFile, but the names of the files the document names that cannot be
// opened (layout and included files) are added to `unopenedFiles` instead of
// being shown to the user.
int16_t ConvertFile(ModuleState& module, const char* source, const char* destination,
                    const ConversionSettings& settings, std::vector<std::string>& unopenedFiles);

// ConvertFile of a document opened already for binary reading, at its
// beginning; the caller closes it.
int16_t ConvertOpenFile(ModuleState& module, FILE* source, const char* destination,
                        const ConversionSettings& settings, std::vector<std::string>& unopenedFiles);

// The same for a document opened as a plain descriptor, which takes no lock
// of the C library's streams; the caller closes it.
int16_t ConvertOpenDescriptor(ModuleState& module, int source, const char* destination,
                              const ConversionSettings& settings, std::vector<std::string>& unopenedFiles);

// The same for a caller that has read the document's first block already
// (to look at its signature): `firstLength` bytes from the start, at most
// documentBlockSize, fewer only when that is the whole document. The
// conversion reads on from where that read stopped.
constexpr size_t documentBlockSize = sourceBlockSize;
int16_t ConvertOpenDescriptor(ModuleState& module, int source, const unsigned char* firstBlock, size_t firstLength,
                              const char* destination, const ConversionSettings& settings,
                              std::vector<std::string>& unopenedFiles);
