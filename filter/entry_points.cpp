// The calling convention and the export come from the declarations in lumora.h.
#include "lumora.h"

#include <cstring>
#include <string>

#include "filter/conversion.h"
#include "platform/platform.h"

extern "C" short dwImportType(char* description)
{
    static const char text[] = "Lumora f\xFCr DOS (*.txt)";
    memcpy(description, text, sizeof text);
    return 1;
}

// What the host's calls keep: the module state, which each call finds as the
// last call on its thread left it, and the files its look-ups keep.
struct HostRecord {
    ModuleState module;
    KeptFiles kept;
};

// One per thread, so that a host calling from several threads stays safe.
thread_local HostRecord hostModule;

ModuleState& HostModuleState()
{
    return hostModule.module;
}

// The host's conversion: the fonts INI file after the host's prefix, the
// document's files and the temporary file in the current directory, and the
// host's trace file.
extern "C" short dwImportDoc(const char* source, const char* destination, const char* iniPrefix)
{
    ConversionSettings settings;
    settings.fontIniPath = std::string(iniPrefix) + "LUWFONTS.INI";
    settings.captureFilePath = "HFTEMP.$$$";
    settings.tracePath = HostTracePath();
    settings.keptFiles = &hostModule.kept;
    return ConvertFile(hostModule.module, source, destination, settings);
}
