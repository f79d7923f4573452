#include "filter/entry_points.h"

#include <cstring>

#include "filter/driver.h"
#include "filter/streams.h"
#include "platform/platform.h"

std::string fontIniPath;

extern "C" short LUMORA_API dwImportType(char* description)
{
    static const char text[] = "Lumora f\xFCr DOS (*.txt)";
    memcpy(description, text, sizeof text);
    return 1;
}

extern "C" short LUMORA_API dwImportDoc(const char* source, const char* destination, const char* iniPrefix)
{
    fontIniPath = iniPrefix;
    fontIniPath += "LUWFONTS.INI";

    FILE* file = OpenSourceFile(source);
    if (file == nullptr) {
        WriteStandardOutput("dwopen fehlgeschlagen");
        return -1;
    }
    SourceStream stream;
    OpenSource(stream, file);
    int16_t result = ConvertDocument(stream, destination);
    ReleaseSource(stream);
    fclose(file);
    return result;
}
