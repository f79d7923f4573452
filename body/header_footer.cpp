#include "body/header_footer.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "body/text_stream.h"
#include "platform/platform.h"

namespace {

constexpr LineFlags captureFlags = capturingHeader | capturingFooter;

bool CreateCaptureStream(ImportState& state, FILE* file)
{
    OutputStream*& captureFile = state.module->captureFile;
    captureFile = new (std::nothrow) OutputStream;
    if (captureFile == nullptr) {
        fclose(file);
        return false;
    }
    OpenOutput(*captureFile, file);
    return true;
}

// The first capture creates the file and decides whether it is kept; the
// kept file is a plain descriptor, which takes no lock that other threads'
// conversions take too.
bool OpenStore(ImportState& state, const OutputStream& output)
{
    CaptureStore& store = state.captures;
    OutputStream*& captureFile = state.module->captureFile;
    const char* path = state.settings->captureFilePath.c_str();
    store.given = state.settings->captureDescriptor >= 0;
    int file = store.given ? state.settings->captureDescriptor : CreateTemporaryDescriptor(path);
    if (file < 0)
        return false;
    store.fileByFile = false;
    if (!store.given) {
        FILE* readBack = OpenTemporaryFile(path);
        store.fileByFile = readBack == nullptr || WritesTo(output, file);
        if (readBack != nullptr)
            fclose(readBack);
    }
    if (store.fileByFile) {
        CloseDescriptor(file);
        FILE* byFile = CreateTemporaryFile(path);
        return byFile != nullptr && CreateCaptureStream(state, byFile);
    }
    captureFile = new (std::nothrow) OutputStream;
    if (captureFile == nullptr) {
        if (!store.given)
            CloseDescriptor(file);
        return false;
    }
    // Only this stream is borrowed for: it ends with the conversion.
    if (state.buffers != nullptr)
        BorrowBuffer(*captureFile, state.buffers->capture);
    OpenOutputDescriptor(*captureFile, file);
    // Each capture is written from the file's start.
    captureFile->placedFrom = 0;
    store.file = file;
    store.stream = captureFile;
    long* left = state.settings->captureFileLength;
    store.length = store.given && left != nullptr ? *left : 0;
    store.captureStart = 0;
    store.behind = false;
    store.keptForNext = state.settings->keepCaptureFile;
    return true;
}

// Creates (or empties) the temporary file and makes it the open capture. The
// driver removes the file when the conversion is over.
bool OpenCaptureFile(ImportState& state, const OutputStream& output)
{
    CaptureStore& store = state.captures;
    if (store.file >= 0) {
        // The kept file holds what the last capture left until this one ends;
        // nothing can read it meanwhile (an include of the open capture is
        // refused). Whatever the stream must flush goes from the start.
        store.stream->used = 0;
        store.behind = false;
        store.captureStart = store.stream->passedOn;
        store.stream->placedFrom = static_cast<int64_t>(store.captureStart);
        state.module->captureFile = store.stream;
        return true;
    }
    if (store.fileByFile) {
        FILE* file = CreateTemporaryFile(state.settings->captureFilePath.c_str());
        return file != nullptr && CreateCaptureStream(state, file);
    }
    return OpenStore(state, output);
}

// The kept file, just flushed, now ends after `length` bytes: a shorter
// capture than the one before cuts it.
void EndStoreAt(CaptureStore& store, long length)
{
    if (length < store.length)
        SetDescriptorLength(store.file, length);
    store.length = length;
}

// Brings the kept file up to date with the last capture.
void WriteStoreBehind(CaptureStore& store)
{
    if (!store.behind)
        return;
    long length = static_cast<long>(store.stream->used);
    FlushOutput(*store.stream);
    EndStoreAt(store, length);
    store.behind = false;
}

// Converts captured text with the body converter; the text starts a line.
void ConvertCaptureSource(ImportState& state, SourceStream& text, OutputStream& output)
{
    LineFlags& flags = state.flags;
    flags |= atLineStart;
    ConvertStream(state, text, output);
    ReleaseSource(text);
}

void ConvertCapturedFile(ImportState& state, OutputStream& output)
{
    FILE* file = OpenTemporaryFile(state.settings->captureFilePath.c_str());
    if (file == nullptr)
        return;
    SourceStream text;
    if (state.buffers != nullptr)
        BorrowBuffer(text, state.buffers->captured);
    OpenSource(text, file);
    ConvertCaptureSource(state, text, output);
    fclose(file);
}

// Closes the open capture. Returns true when its text is in `captured`,
// false when it is to be read back from the file, which is then whole.
bool CloseCapture(ImportState& state, SourceStream& captured)
{
    CaptureStore& store = state.captures;
    OutputStream* stream = state.module->captureFile;
    state.module->captureFile = nullptr;
    if (stream != store.stream) {
        CloseOutput(*stream);
        delete stream;
        return false;
    }
    if (stream->passedOn == store.captureStart && !stream->failed) {
        store.behind = true;
        if (state.buffers != nullptr)
            BorrowBuffer(captured, state.buffers->captured);
        OpenSourceBytes(captured, stream->buffer.data(), stream->used);
        return true;
    }
    FlushOutput(*stream);
    EndStoreAt(store, static_cast<long>(stream->passedOn - store.captureStart));
    return false;
}

// Writes the group of the capture just closed.
void WriteHeaderFooter(ImportState& state, OutputStream& output, SourceStream* captured)
{
    LineFlags& flags = state.flags;
    if (flags & capturingHeader)
        WriteBytes(output, "{\\header", 8);
    else
        WriteBytes(output, "{\\footer", 8);
    flags &= static_cast<LineFlags>(~captureFlags);
    // An included file converted while the lines were captured has cleared
    // the flag at its end; the group's text needs it for its page numbers.
    flags |= inHeaderFooter;
    if (captured != nullptr)
        ConvertCaptureSource(state, *captured, output);
    else
        ConvertCapturedFile(state, output);
    WriteByte(output, '}');
    flags &= static_cast<LineFlags>(~inHeaderFooter);
}

}  // namespace

void PrepareCaptureFileForReading(ImportState& state)
{
    CaptureStore& store = state.captures;
    if (store.file >= 0) {
        WriteStoreBehind(store);
        return;
    }
    // Before the conversion's first capture the file is empty to a reader,
    // whatever the conversions before left in it.
    const ConversionSettings& settings = *state.settings;
    long* left = settings.captureFileLength;
    if (settings.captureDescriptor >= 0 && left != nullptr && *left != 0 &&
        SetDescriptorLength(settings.captureDescriptor, 0))
        *left = 0;
}

namespace {

// The kept file's stream at the conversion's end: the file stays open for
// whoever owns it, and the buffer goes back to its lender.
void DropStoreStream(CaptureStore& store)
{
    store.stream->descriptor = -1;
    ReturnBuffer(*store.stream);
    delete store.stream;
}

}  // namespace

void EndCaptures(ImportState& state)
{
    CaptureStore& store = state.captures;
    OutputStream*& captureFile = state.module->captureFile;
    long* left = state.settings->captureFileLength;
    if (store.file >= 0 && store.given && left != nullptr) {
        // What the file holds stays for the next conversion, which cuts it
        // only where anything could read it: the file's length is what the
        // last capture ended at, or what a capture still open has reached.
        long reached = static_cast<long>(store.stream->passedOn - store.captureStart);
        *left = captureFile == store.stream && reached > store.length ? reached : store.length;
        if (captureFile == store.stream)
            captureFile = nullptr;
        DropStoreStream(store);
    } else if (store.file >= 0 && store.given) {
        // Emptied for the next conversion, only where anything was written.
        if (store.stream->passedOn != 0) {
            SetDescriptorLength(store.file, 0);
            RewindDescriptor(store.file);
        }
        if (captureFile == store.stream)
            captureFile = nullptr;
        DropStoreStream(store);
    } else if (store.file >= 0) {
        if (captureFile == store.stream) {
            // A capture still open at the end of the document: the file holds
            // what the stream has passed on to it.
            SetDescriptorLength(store.file, static_cast<long>(store.stream->passedOn - store.captureStart));
            captureFile = nullptr;
        } else if (!store.keptForNext) {
            WriteStoreBehind(store);
        }
        CloseDescriptor(store.file);
        DropStoreStream(store);
    }
    store = CaptureStore{};
}

int ConvertPageNumber(int c, SourceStream& source, OutputStream& output, LineFlags& flags)
{
    if (c != '#')
        return c;
    WriteBytes(output, "\\chpgn", 6);
    flags |= afterControlWord;
    c = ReadByte(source);
    if (c == '+')
        c = ReadByte(source);
    return c;
}

void CaptureHeaderFooterLine(ImportState& state, bool header, SourceStream& source, const OutputStream& output)
{
    LineFlags& flags = state.flags;
    LineFlags kind = header ? capturingHeader : capturingFooter;
    if (flags & kind) {
        WriteBytes(*state.module->captureFile, "\r\n", 2);
    } else {
        state.module->savedFormat = state.format;
        if (!OpenCaptureFile(state, output))
            return;  // the line is dropped; the next line of its kind tries again
    }
    // The line's text runs to its CR or soft line end; a lone LF belongs to it.
    int c = ReadByte(source);
    while (c != endOfFile && c != 0x0D && c != 0x8D) {
        WriteByte(*state.module->captureFile, c);
        c = ReadByte(source);
    }
    flags |= kind | inHeaderFooter;
}

void EndHeaderFooterCapture(ImportState& state, OutputStream& output)
{
    SourceStream captured;
    bool inMemory = CloseCapture(state, captured);
    WriteHeaderFooter(state, output, inMemory ? &captured : nullptr);
    state.format = state.module->savedFormat;
}
