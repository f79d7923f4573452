#include "filter/conversion.h"

#include "body/line_commands.h"
#include "filter/diagnostics.h"
#include "filter/driver.h"
#include "filter/state.h"
#include "filter/streams.h"
#include "platform/platform.h"

void ResetModuleState()
{
    commandChar = '.';
    savedFormat = FormatState{};
    captureFile = nullptr;
    ResetIncludeCount();
}

namespace {

// Converts the document read through `stream`, opened already.
int16_t ConvertStreamed(SourceStream& stream, const char* destination, const ConversionSettings& settings)
{
    BeginConversionTrace(settings.tracePath.c_str());
    BeginRootLookups(settings.root);
    int16_t result = ConvertDocument(stream, destination, settings);
    ReleaseSource(stream);
    EndRootLookups();
    EndConversionTrace();
    return result;
}

int16_t ConvertSource(FILE* file, const char* destination, const ConversionSettings& settings)
{
    SourceStream stream;
    OpenSource(stream, file);
    return ConvertStreamed(stream, destination, settings);
}

}  // namespace

int16_t ConvertFile(const char* source, const char* destination, const ConversionSettings& settings)
{
    FILE* file = OpenSourceFile(source);
    if (file == nullptr) {
        if (settings.outputFile != nullptr)
            fclose(settings.outputFile);
        WriteStandardOutput("dwopen fehlgeschlagen");
        return -1;
    }
    int16_t result = ConvertSource(file, destination, settings);
    fclose(file);
    return result;
}

int16_t ConvertFile(const char* source, const char* destination, const ConversionSettings& settings,
                    std::vector<std::string>& unopenedFiles)
{
    CollectOpenErrors(&unopenedFiles);
    int16_t result = ConvertFile(source, destination, settings);
    CollectOpenErrors(nullptr);
    return result;
}

int16_t ConvertOpenFile(FILE* source, const char* destination, const ConversionSettings& settings,
                        std::vector<std::string>& unopenedFiles)
{
    CollectOpenErrors(&unopenedFiles);
    int16_t result = ConvertSource(source, destination, settings);
    CollectOpenErrors(nullptr);
    return result;
}

int16_t ConvertOpenDescriptor(int source, const char* destination, const ConversionSettings& settings,
                              std::vector<std::string>& unopenedFiles)
{
    CollectOpenErrors(&unopenedFiles);
    SourceStream stream;
    OpenSourceDescriptor(stream, source);
    int16_t result = ConvertStreamed(stream, destination, settings);
    CollectOpenErrors(nullptr);
    return result;
}
