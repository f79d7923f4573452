#include "filter/conversion.h"

#include "filter/diagnostics.h"
#include "filter/driver.h"
#include "filter/state.h"
#include "filter/streams.h"
#include "platform/platform.h"

namespace {

// Converts the document read through `stream`, opened already.
int16_t ConvertStreamed(ModuleState& module, SourceStream& stream, const char* destination,
                        const ConversionSettings& settings)
{
    BeginConversionTrace(settings.tracePath.c_str());
    BeginRootLookups(settings.root);
    int16_t result = ConvertDocument(module, stream, destination, settings);
    ReleaseSource(stream);
    EndRootLookups();
    EndConversionTrace();
    return result;
}

int16_t ConvertSource(ModuleState& module, FILE* file, const char* destination, const ConversionSettings& settings)
{
    SourceStream stream;
    OpenSource(stream, file);
    return ConvertStreamed(module, stream, destination, settings);
}

}  // namespace

int16_t ConvertFile(ModuleState& module, const char* source, const char* destination,
                    const ConversionSettings& settings)
{
    FILE* file = OpenSourceFile(source);
    if (file == nullptr) {
        if (settings.outputFile != nullptr)
            fclose(settings.outputFile);
        WriteStandardOutput("dwopen fehlgeschlagen");
        return -1;
    }
    int16_t result = ConvertSource(module, file, destination, settings);
    fclose(file);
    return result;
}

int16_t ConvertFile(ModuleState& module, const char* source, const char* destination,
                    const ConversionSettings& settings, std::vector<std::string>& unopenedFiles)
{
    CollectOpenErrors(&unopenedFiles);
    int16_t result = ConvertFile(module, source, destination, settings);
    CollectOpenErrors(nullptr);
    return result;
}

int16_t ConvertOpenFile(ModuleState& module, FILE* source, const char* destination,
                        const ConversionSettings& settings, std::vector<std::string>& unopenedFiles)
{
    CollectOpenErrors(&unopenedFiles);
    int16_t result = ConvertSource(module, source, destination, settings);
    CollectOpenErrors(nullptr);
    return result;
}

int16_t ConvertOpenDescriptor(ModuleState& module, int source, const char* destination,
                              const ConversionSettings& settings, std::vector<std::string>& unopenedFiles)
{
    CollectOpenErrors(&unopenedFiles);
    SourceStream stream;
    OpenSourceDescriptor(stream, source);
    int16_t result = ConvertStreamed(module, stream, destination, settings);
    CollectOpenErrors(nullptr);
    return result;
}
