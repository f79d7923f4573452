/*
 * Runs one conversion from a file name, an open FILE or a plain descriptor. Each entry point sets
 * up a SourceStream on its own stack, lends it the owner's buffer if there is one, opens it and
 * passes it to ConvertStreamed, which calls ConvertDocument and releases the stream. Only a source
 * opened here by name is closed here.
 */
#include "filter/conversion.h"

#include "filter/diagnostics.h"
#include "filter/driver.h"
#include "filter/state.h"
#include "filter/streams.h"
#include "platform/platform.h"

namespace {

// The document's stream, with the owner's buffer where it keeps one.
void BorrowSourceBuffer(SourceStream& stream, const ConversionSettings& settings)
{
    if (settings.streamBuffers != nullptr)
        BorrowBuffer(stream, settings.streamBuffers->source);
}

// Converts the document read through `stream`, opened already.
int16_t ConvertStreamed(ModuleState& module, SourceStream& stream, const char* destination,
                        const ConversionSettings& settings, std::vector<std::string>* unopenedFiles)
{
    // The result is held back so that the stream is released whether the conversion succeeded or
    // failed.
    int16_t result = ConvertDocument(module, stream, destination, settings, unopenedFiles);
    ReleaseSource(stream);
    return result;
}

int16_t ConvertSource(ModuleState& module, FILE* file, const char* destination, const ConversionSettings& settings,
                      std::vector<std::string>* unopenedFiles)
{
    // The stream lives only for this call, while `module` carries state from one conversion to the
    // next.
    SourceStream stream;
    BorrowSourceBuffer(stream, settings);
    OpenSource(stream, file);
    return ConvertStreamed(module, stream, destination, settings, unopenedFiles);
}

int16_t ConvertNamedFile(ModuleState& module, const char* source, const char* destination,
                         const ConversionSettings& settings, std::vector<std::string>* unopenedFiles)
{
    FILE* file = OpenSourceFile(source);
    if (file == nullptr) {
        // ConvertDocument is not reached on this path, so the output handles passed in through the
        // settings are closed here; the caller must not use or close them after this failure. A
        // descriptor is left open when keepOutputDescriptor is set, and a negative one means there
        // is none.
        if (settings.outputFile != nullptr)
            fclose(settings.outputFile);
        if (settings.outputDescriptor >= 0 && !settings.keepOutputDescriptor)
            CloseDescriptor(settings.outputDescriptor);
        WriteStandardOutput("dwopen fehlgeschlagen");
        // The source's own name is not added to `unopenedFiles`; the caller learns of this failure
        // from the -1.
        return -1;
    }
    int16_t result = ConvertSource(module, file, destination, settings, unopenedFiles);
    // Closed only now, after ConvertStreamed has released the stream that reads from it.
    fclose(file);
    return result;
}

}  // namespace

int16_t ConvertFile(ModuleState& module, const char* source, const char* destination,
                    const ConversionSettings& settings)
{
    // The null list is what tells this overload from the next one further down the call.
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

int16_t ConvertOpenDescriptor(ModuleState& module, int source, const char* destination,
                              const ConversionSettings& settings, std::vector<std::string>& unopenedFiles)
{
    SourceStream stream;
    BorrowSourceBuffer(stream, settings);
    OpenSourceDescriptor(stream, source);
    return ConvertStreamed(module, stream, destination, settings, &unopenedFiles);
}

int16_t ConvertOpenDescriptor(ModuleState& module, int source, const unsigned char* firstBlock, size_t firstLength,
                              const char* destination, const ConversionSettings& settings,
                              std::vector<std::string>& unopenedFiles)
{
    SourceStream stream;
    BorrowSourceBuffer(stream, settings);
    // The block and its length are passed on unchecked, so the caller has to keep to
    // documentBlockSize and leave the descriptor just behind the bytes it read.
    OpenSourceDescriptorRead(stream, source, firstBlock, firstLength);
    return ConvertStreamed(module, stream, destination, settings, &unopenedFiles);
}
