/*
 * Lets a test call a single reader or writer without a whole conversion. The source and output are
 * real files in a temporary directory, and the trace variable points at a third file from before
 * the streams are opened until the source is closed.
 */
#include "tests/support/streams.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/convert.h"

StreamRun RunOnStreams(const std::string& sourceBytes,
                       const std::function<void(SourceStream&, OutputStream&)>& step)
{
    TempDir work;
    std::string sourcePath = work.path + "/source";
    std::string outputPath = work.path + "/output";
    std::string tracePath = work.path + "/trace";
    WriteFileBytes(sourcePath, sourceBytes);

    FILE* sourceFile = fopen(sourcePath.c_str(), "rb");
    FILE* outputFile = fopen(outputPath.c_str(), "wb");
    if (sourceFile == nullptr || outputFile == nullptr)
        throw std::runtime_error("cannot open the stream files");

    const char* oldTrace = getenv("LUMORA_TRACE");
    // Copied before setenv, which may invalidate the pointer from getenv.
    std::string savedTrace = oldTrace != nullptr ? oldTrace : "";
    setenv("LUMORA_TRACE", tracePath.c_str(), 1);

    SourceStream source;
    OpenSource(source, sourceFile);
    OutputStream output;
    OpenOutput(output, outputFile);
    step(source, output);
    // Must precede reading the output file back below.
    CloseOutput(output);

    StreamRun run;
    // Drains what the step left, so it has to run before the source is released; `c` stays an int
    // until it has been compared with endOfFile.
    for (int c = ReadByte(source); c != endOfFile; c = ReadByte(source))
        run.rest += static_cast<char>(c);
    ReleaseSource(source);
    fclose(sourceFile);

    if (oldTrace != nullptr)
        setenv("LUMORA_TRACE", savedTrace.c_str(), 1);
    else
        unsetenv("LUMORA_TRACE");

    run.output = ReadFileBytes(outputPath);
    run.trace = ReadFileBytes(tracePath);
    return run;
}
