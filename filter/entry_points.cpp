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

// The module state of the host's calls: one per thread, so that a host
// calling from several threads stays safe; each call finds it as the last
// call on its thread left it.
thread_local constinit ModuleState hostModule;

ModuleState& HostModuleState()
{
    return hostModule;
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
    return ConvertFile(hostModule, source, destination, settings);
}
