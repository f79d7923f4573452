// The files a document names (layout and included files), looked up in the
// conversion's folder and, when the conversion has a root, only inside it.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

// The path at which a DOS name is looked up: the name placed in `folder`
// unless it is absolute. With a `root` (in which `folder` lies), an absolute
// name, also one with a drive letter, lies under the root, as on the disk the
// documents were copied from, and a name that climbs out of the root through
// ".." gives an empty path. Without a root the name is placed as it stands.
std::string PlaceDosName(const std::string& root, const std::string& folder, const char* name);

// True for a name that begins at the top of a disk: a separator first, or a
// drive letter and a separator.
bool IsAbsoluteDosName(const char* name);

// Opens a file that a document names for binary reading, as a plain
// descriptor (closed with CloseDescriptor): -1 when it cannot be opened, is no regular file or, with a root, lies outside the root
// once its links are followed. The name, in the DOS code page, is looked up
// as it stands and then in the system's own form (UTF-8 on POSIX, the ANSI
// code page on Windows).
int OpenPlacedFile(DosLookups& lookups, const std::string& root, const std::string& folder, const char* name);

// True when such a file is there, in either form of its name: a file, not a
// directory, and with a root inside the root once its links are followed.
bool PlacedFileExists(DosLookups& lookups, const std::string& root, const std::string& folder, const char* name);

// OpenPlacedFile, which also sets `absent` when its look-up has found that
// PlacedFileExists is false: a file found is opened with one look-up, and
// one that is not there is looked for once.
int OpenPlacedFileOrAbsent(DosLookups& lookups, const std::string& root, const std::string& folder,
                           const char* name, bool* absent);
