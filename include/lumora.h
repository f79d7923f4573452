/*
 * lumora.h: the import filter for documents of Lumora für DOS.
 *
 * A host links liblumora (Linux), or loads the library by name and looks both
 * functions up; the 32-bit Windows lumora.dll exports them by these plain
 * names. All texts are zero-terminated and in the Windows ANSI code page 1252.
 * On Windows both functions use __stdcall; a host that loads the DLL declares
 * its function pointers the same way (in C++: decltype(&dwImportDoc)).
 *
 * The filter runs one conversion at a time: a host calls it from one thread.
 */
#ifndef LUMORA_H
#define LUMORA_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define LUMORA_H_CALL __stdcall
#define LUMORA_H_VISIBLE
#elif defined(__GNUC__)
#define LUMORA_H_CALL
#define LUMORA_H_VISIBLE __attribute__((visibility("default")))
#else
#define LUMORA_H_CALL
#define LUMORA_H_VISIBLE
#endif

/*
 * Copies the file-type description "Lumora für DOS (*.txt)" with its
 * terminator into `description` (the caller gives room for 23 bytes).
 * Returns 1.
 */
LUMORA_H_VISIBLE short LUMORA_H_CALL dwImportType(char *description);

/*
 * Converts the document at `source` into the RTF file `destination`. The
 * fonts file is `iniPrefix` followed directly by "LUWFONTS.INI", so a prefix
 * that names a directory ends in its separator; an empty prefix means the
 * current directory. Layout files, included files and the temporary file
 * "HFTEMP.$$$" are looked for and written in the current directory.
 * Returns 1 when the RTF file was written, -1 when the source cannot be
 * opened, is no Lumora document, or the destination cannot be written (an
 * RTF file the call created is then removed again).
 */
LUMORA_H_VISIBLE short LUMORA_H_CALL dwImportDoc(const char *source, const char *destination,
                                                 const char *iniPrefix);

#undef LUMORA_H_CALL
#undef LUMORA_H_VISIBLE

#ifdef __cplusplus
}
#endif

#endif
