#include "filter/conversion.h"

#include "filter/diagnostics.h"
#include "filter/driver.h"
#include "filter/state.h"
#include "filter/streams.h"
#include "platform/platform.h"

namespace {

int16_t ConvertSource(ModuleState& module, FILE* file, const char* destination, const ConversionSettings& settings,
                      std::vector<std::string>* unopenedFiles)
{
    BeginConversionTrace(settings.tracePath.c_str());
    BeginRootLookups(settings.root);
    SourceStream stream;
    OpenSource(stream, file);
    int16_t result = ConvertDocument(module, stream, destination, settings, unopenedFiles);
    ReleaseSource(stream);
    EndRootLookups();
    EndConversionTrace();
    return result;
}

int16_t ConvertNamedFile(ModuleState& module, const char* source, const char* destination,
                         const ConversionSettings& settings, std::vector<std::string>* unopenedFiles)
{
    FILE* file = OpenSourceFile(source);
    if (file == nullptr) {
        if (settings.outputFile != nullptr)
            fclose(settings.outputFile);
        WriteStandardOutput("dwopen fehlgeschlagen");
        return -1;
    }
    int16_t result = ConvertSource(module, file, destination, settings, unopenedFiles);
    fclose(file);
    return result;
}

}  // namespace

int16_t ConvertFile(ModuleState& module, const char* source, const char* destination,
                    const ConversionSettings& settings)
{
    return ConvertNamedFile(module, source, destination, settings, nullptr);
}

int16_t ConvertFile(ModuleState& module, const char* source, const char* destination,
                    const ConversionSettings& settings, std::vector<std::string>& unopenedFiles)
{
    return ConvertNamedFile(module, source, destination, settings, &unopenedFiles);
}

int16_t ConvertOpenFile(ModuleState& module, FILE* source, const char* destination,
                        const ConversionSettings& settings, std::vector<std::string>& unopenedFiles)
{
    return ConvertSource(module, source, destination, settings, &unopenedFiles);
}
