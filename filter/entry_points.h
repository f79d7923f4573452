// The two functions the host calls.
#pragma once

#if defined(_WIN32)
#define LUMORA_API __stdcall
#define LUMORA_EXPORT
#else
#define LUMORA_API
#define LUMORA_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Copies the file-type description into the caller's buffer; returns 1.
LUMORA_EXPORT short LUMORA_API dwImportType(char* description);

// Converts the document at `source` into the RTF file `destination`; the fonts
// INI file is `iniPrefix` followed by "LUWFONTS.INI". Returns 1, or -1 on failure.
LUMORA_EXPORT short LUMORA_API dwImportDoc(const char* source, const char* destination, const char* iniPrefix);

}
