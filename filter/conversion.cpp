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

int16_t ConvertFile(const char* source, const char* destination, const ConversionSettings& settings)
{
    FILE* file = OpenSourceFile(source);
    if (file == nullptr) {
        WriteStandardOutput("dwopen fehlgeschlagen");
        return -1;
    }
    BeginTrace(settings.tracePath.c_str());
    SourceStream stream;
    OpenSource(stream, file);
    int16_t result = ConvertDocument(stream, destination, settings);
    ReleaseSource(stream);
    fclose(file);
    EndTrace();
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
