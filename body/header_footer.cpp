#include "body/header_footer.h"

#include <cstdio>
#include <new>

#include "body/text_stream.h"
#include "platform/platform.h"

namespace {

constexpr LineFlags captureFlags = capturingHeader | capturingFooter;

// Creates (or empties) the temporary file and makes it the open capture. The
// driver removes the file when the conversion is over.
bool OpenCaptureFile(const ImportState& state)
{
    FILE* file = CreateTemporaryFile(state.settings->captureFilePath.c_str());
    if (file == nullptr)
        return false;
    captureFile = new (std::nothrow) OutputStream;
    if (captureFile == nullptr) {
        fclose(file);
        return false;
    }
    OpenOutput(*captureFile, file);
    return true;
}

void CloseCaptureFile()
{
    CloseOutput(*captureFile);
    delete captureFile;
    captureFile = nullptr;
}

// Converts the captured text with the body converter; the text starts a line.
void ConvertCapturedText(OutputStream& output, ImportState& state, LineFlags& flags)
{
    FILE* file = OpenTemporaryFile(state.settings->captureFilePath.c_str());
    if (file == nullptr)
        return;
    SourceStream text;
    OpenSource(text, file);
    flags |= atLineStart;
    ConvertStream(text, output, state, flags);
    ReleaseSource(text);
    fclose(file);
}

}  // namespace

bool InHeaderFooterText(LineFlags flags)
{
    return (flags & inHeaderFooter) != 0 && (flags & captureFlags) == 0;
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

void CaptureHeaderFooterLine(bool header, SourceStream& source, ImportState& state, LineFlags& flags)
{
    LineFlags kind = header ? capturingHeader : capturingFooter;
    if (flags & kind) {
        WriteBytes(*captureFile, "\r\n", 2);
    } else {
        savedFormat = state.format;
        if (!OpenCaptureFile(state))
            return;  // the line is dropped; the next line of its kind tries again
    }
    // The line's text runs to its CR or soft line end; a lone LF belongs to it.
    int c = ReadByte(source);
    while (c != endOfFile && c != 0x0D && c != 0x8D) {
        WriteByte(*captureFile, c);
        c = ReadByte(source);
    }
    flags |= kind | inHeaderFooter;
}

void EndHeaderFooterCapture(OutputStream& output, ImportState& state, LineFlags& flags)
{
    CloseCaptureFile();
    WriteHeaderFooter(output, state, flags);
    state.format = savedFormat;
}

void WriteHeaderFooter(OutputStream& output, ImportState& state, LineFlags& flags)
{
    if (flags & capturingHeader)
        WriteBytes(output, "{\\header", 8);
    else
        WriteBytes(output, "{\\footer", 8);
    flags &= static_cast<LineFlags>(~captureFlags);
    // An included file converted while the lines were captured has cleared
    // the flag at its end; the group's text needs it for its page numbers.
    flags |= inHeaderFooter;
    ConvertCapturedText(output, state, flags);
    WriteByte(output, '}');
    flags &= static_cast<LineFlags>(~inHeaderFooter);
}
