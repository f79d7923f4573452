// The names a run writes under before its files are complete: short, with
// the id of the process, so that runs at the same time never share one and a
// later run knows which leftovers belong to a process that has ended.
#pragma once

#include <string>

// A temporary name for an RTF file in `folder` (its own, so that the rename
// stays within one file system): ".lumora2rtf-PID-N.tmp", which fits
// wherever the RTF file's own name fits.
std::string TemporaryNameIn(const std::string& folder);

// True when `name` (no folder) is a temporary RTF name of some run; `process`
// is the id of its process.
bool IsTemporaryName(const std::string& name, unsigned long& process);

// Removes from `folder` the temporary RTF files of runs whose process has
// ended.
void RemoveLeftoversIn(const std::string& folder);

// Creates a new private folder "lumora2rtf-PID-N" below the system's
// temporary folder; empty on failure. The workers of a run share one.
std::string MakePrivateFolder();

// The file the worker of `slot` keeps in the private folder for the headers
// and footers, and its trace file there.
std::string CaptureFileIn(const std::string& privateFolder, unsigned slot);
std::string TraceFileIn(const std::string& privateFolder, unsigned slot);

// Removes the private folders of runs whose process has ended, with the
// files the workers keep there; a folder holding anything else stays.
void RemovePrivateLeftovers();
