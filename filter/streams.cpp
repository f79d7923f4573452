/*
 * Moves bytes between files and block buffers on behalf of the inline readers and writers. For
 * reading, an Open function binds a file, a descriptor or bytes in memory, and FillSource brings
 * in the next block once the buffer is used up. For writing, bytes gather in the buffer until
 * whole blocks, or everything at a flush, go through PassOn, which picks the target. Errors do not
 * stop a stream: they set its failed flag, which CloseOutput reports for an output. A lent buffer
 * is borrowed before the Open call and goes back through GiveBack.
 */
#include "filter/streams.h"

#include "filter/byte_scan.h"
#include "platform/platform.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// FillSource carries this many bytes over from the old block, so bytes can still be put back when
// a read has just crossed into a new one.
constexpr size_t pushBackRoom = 8;
constexpr size_t sourceBlock = sourceBlockSize;
constexpr size_t outputBlock = 64 * 1024;
constexpr size_t outputSlack = 4 * 1024;  // room past the block, see OutputStream

}  // namespace

void OpenSource(SourceStream& source, FILE* file)
{
    // The stream has its own buffer: blocks go straight from the file into it.
    if (file != nullptr)
        setvbuf(file, nullptr, _IONBF, 0);
    source.file = file;
    source.descriptor = -1;
    source.buffer.clear();
    // The largest end is 8 kept bytes plus one full block, so the padding begins exactly where the
    // fullest buffer stops.
    source.buffer.resize(pushBackRoom + sourceBlock + scanPadding);
    // Scans may look at the room behind the bytes read: it holds zeros.
    memset(source.buffer.data() + pushBackRoom + sourceBlock, 0, scanPadding);
    source.bufferOffset = 0;
    // With pos equal to end the first ReadByte calls FillSource, which then has nothing to keep
    // and puts the first block at index 0.
    source.pos = 0;
    source.end = 0;
    source.atEnd = false;
    source.failed = false;
}

void OpenSourceDescriptor(SourceStream& source, int descriptor)
{
    OpenSource(source, nullptr);
    // Set after OpenSource, which resets the descriptor to -1.
    source.descriptor = descriptor;
}

void OpenSourceDescriptorRead(SourceStream& source, int descriptor, const unsigned char* block, size_t length)
{
    OpenSourceDescriptor(source, descriptor);
    // As the first FillSource leaves it, before a byte has been taken.
    memcpy(source.buffer.data(), block, length);
    source.end = length;
    // A short first block is the whole file, so no further read is tried: 1000 bytes give end 1000
    // and atEnd true, while a full block leaves the next FillSource to read on.
    source.atEnd = length < sourceBlock;
}

void OpenSourceBytes(SourceStream& source, const char8_t* bytes, size_t length)
{
    source.file = nullptr;
    source.descriptor = -1;
    // One piece of the whole size: the push-back room and the padding zeros,
    // the bytes between them.
    source.buffer.clear();
    source.buffer.resize(pushBackRoom + length + scanPadding);
    char8_t* place = source.buffer.data();
    memset(place, 0, pushBackRoom);
    if (length > 0)
        memcpy(place + pushBackRoom, bytes, length);
    memset(place + pushBackRoom + length, 0, scanPadding);
    // Makes buffer[pushBackRoom] source offset 0: index 8 plus offset -8.
    source.bufferOffset = -static_cast<int64_t>(pushBackRoom);
    source.pos = pushBackRoom;
    source.end = pushBackRoom + length;
    source.atEnd = true;
    source.failed = false;
}

namespace {

// Gives the buffer back to its lender, or frees it.
void GiveBack(StreamBuffer& buffer, StreamBuffer*& lender)
{
    // clear keeps the allocation, so the swap hands the lender memory that the next borrower's
    // resize can reuse. Resetting lender afterwards keeps a second release from swapping that
    // memory back out.
    buffer.clear();
    if (lender != nullptr)
        buffer.swap(*lender);
    else
        buffer.shrink_to_fit();
    lender = nullptr;
}

}  // namespace

void BorrowBuffer(SourceStream& source, StreamBuffer& kept)
{
    // Has to happen before the stream is opened: the Open call then sizes the borrowed memory,
    // whereas a swap on an open stream would take its buffered bytes away.
    source.buffer.swap(kept);
    source.lender = &kept;
}

void ReleaseSource(SourceStream& source)
{
    GiveBack(source.buffer, source.lender);
    source.file = nullptr;
    source.descriptor = -1;
    // A read after the release finds pos equal to end and goes to FillSource, which returns
    // endOfFile because no file is bound, instead of indexing the released buffer.
    source.pos = source.end = 0;
}

// Expects the buffer to be used up: unread bytes before end would be skipped, since reading
// resumes behind the kept ones.
int FillSource(SourceStream& source)
{
    if (source.atEnd || (source.file == nullptr && source.descriptor < 0))
        return endOfFile;
    // Keep the last bytes read so that they can still be put back.
    size_t keep = source.end < pushBackRoom ? source.end : pushBackRoom;
    memmove(source.buffer.data(), source.buffer.data() + source.end - keep, keep);
    // After a full first block, bytes 65528 to 65535 move to indexes 0 to 7 and the offset becomes
    // 65528, so the new block at index 8 starts at source offset 65536.
    source.bufferOffset += static_cast<int64_t>(source.end - keep);
    size_t got = 0;
    bool failed = false;
    if (source.descriptor >= 0) {
        long read = ReadDescriptor(source.descriptor, source.buffer.data() + keep, sourceBlock);
        failed = read < 0;
        got = failed ? 0 : static_cast<size_t>(read);
    } else {
        got = fread(source.buffer.data() + keep, 1, sourceBlock, source.file);
        failed = got < sourceBlock && ferror(source.file);
    }
    source.pos = keep;
    source.end = keep + got;
    // A short block is the file's last: fread stops early only at the end of
    // the file or on an error, and so does a read of a regular file, which
    // is what a descriptor source is.
    if (got < sourceBlock) {
        if (failed)
            source.failed = true;
        source.atEnd = true;
    }
    // A file of exactly one block ends here on the second call: nothing was read, atEnd is set,
    // and the kept bytes before pos can still be put back.
    if (got == 0)
        return endOfFile;
    return source.buffer[source.pos++];
}

void RewindSource(SourceStream& source)
{
    // A file that fitted into its first block is still whole in the buffer:
    // the next pass reads it from there.
    bool fromFile = source.file != nullptr || source.descriptor >= 0;
    // An offset of 0 shows that no later fill has moved the first block away. After a failed read
    // the buffer may be incomplete, so that case goes back to the file.
    if (fromFile && source.bufferOffset == 0 && source.atEnd && !source.failed) {
        source.pos = 0;
        return;
    }
    // An end of 0 makes the next FillSource keep nothing, so the first block lands at index 0 with
    // offset 0 again.
    source.pos = source.end = 0;
    source.bufferOffset = 0;
    source.atEnd = false;
    if (!fromFile)
        return;
    bool rewound = false;
    if (source.descriptor >= 0) {
        rewound = RewindDescriptor(source.descriptor);
    } else {
        // fseek clears the end-of-file mark but not the error mark, which FillSource would
        // otherwise take for a new failure on the next short block.
        clearerr(source.file);
        rewound = fseek(source.file, 0, SEEK_SET) == 0;
    }
    if (!rewound) {
        source.failed = true;
        // Without this, reading would go on from wherever the file happens to stand.
        source.atEnd = true;
    }
}

int SkipTo(SourceStream& source, unsigned char wanted)
{
    for (;;) {
        const char8_t* begin = source.buffer.data() + source.pos;
        const void* found = memchr(begin, wanted, source.end - source.pos);
        if (found != nullptr) {
            // Moves past the byte found, so the next read returns the one after it.
            source.pos += static_cast<size_t>(static_cast<const char8_t*>(found) - begin) + 1;
            return wanted;
        }
        source.pos = source.end;
        int c = FillSource(source);
        // FillSource has already consumed the first byte of the new block, so it must be compared
        // here; the next memchr starts behind it.
        if (c == endOfFile || c == wanted)
            return c;
    }
}

int16_t ReadNumber(SourceStream& source)
{
    int c = ReadByte(source);
    while (IsWhiteSpace(c))
        c = ReadByte(source);
    int sign = 0;
    if (c == '+' || c == '-') {
        sign = c;
        c = ReadByte(source);
        if (c < '0' || c > '9') {
            // Put back in reverse order, so the sign is read again first. This holds even if the
            // sign ended a block, because FillSource kept it in front of the new one. At the end
            // of the source only the sign goes back.
            UnreadByte(source, c);
            UnreadByte(source, sign);
            return 0;
        }
    }
    uint16_t value = 0;
    while (c >= '0' && c <= '9') {
        // The unsigned product cannot overflow as a signed one could, and the cast wraps it: 65537
        // gives 1, and 40000 is returned as -25536.
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(c - '0'));
        c = ReadByte(source);
    }
    UnreadByte(source, c);
    if (sign == '-')
        value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

void OpenOutput(OutputStream& output, FILE* file)
{
    // Blocks go straight from the stream's buffer to the file.
    if (file != nullptr)
        setvbuf(file, nullptr, _IONBF, 0);
    output.file = file;
    output.descriptor = -1;
    output.buffer.clear();
    output.buffer.resize(outputBlock + outputSlack);
    output.capacity = outputBlock + outputSlack;
    output.used = 0;
    output.passedOn = 0;
    // Opening switches placed writing off, so placedFrom has to be set afterwards. The fields
    // keepDescriptor, dialect and lender are left as they were.
    output.placedFrom = -1;
    output.failed = false;
}

void OpenOutputDescriptor(OutputStream& output, int descriptor)
{
    OpenOutput(output, nullptr);
    output.descriptor = descriptor;
}

bool WritesTo(const OutputStream& output, int descriptor)
{
    int written = output.descriptor >= 0 ? output.descriptor : output.file != nullptr ? fileno(output.file) : -1;
    return IsSameDescriptorFile(descriptor, written);
}

bool WritesTo(const OutputStream& output, int descriptor, DosLookups& lookups)
{
    int written = output.descriptor >= 0 ? output.descriptor : output.file != nullptr ? fileno(output.file) : -1;
    return IsSameLookedUpFile(lookups, descriptor, written);
}

bool WritesTo(const OutputStream& output, FILE* file)
{
    return file != nullptr && WritesTo(output, fileno(file));
}

namespace {

void PassOn(OutputStream& output, const void* bytes, size_t length)
{
    if (output.descriptor >= 0 && output.placedFrom >= 0) {
        // With passedOn at 196608 and placedFrom at 65536 the bytes go to file offset 131072.
        int64_t offset = static_cast<int64_t>(output.passedOn) - output.placedFrom;
        if (!WriteDescriptorAt(output.descriptor, bytes, length, offset))
            output.failed = true;
    } else if (output.descriptor >= 0) {
        if (!WriteDescriptor(output.descriptor, bytes, length))
            output.failed = true;
    } else if (output.file == nullptr || fwrite(bytes, 1, length, output.file) != length) {
        output.failed = true;
    }
    // Counted even when the write failed, so later placed writes still go to their own offsets.
    output.passedOn += length;
}

// A closed or never opened stream: writes are lost and the stream has failed.
void ReopenLost(OutputStream& output)
{
    // On a closed stream used and capacity are both 0, so WriteByte reaches PassOnBlocks and then
    // this function. The new buffer gives the byte a place to land; PassOn later drops it for want
    // of a file.
    output.buffer.assign(outputBlock + outputSlack, u8'\0');
    output.capacity = outputBlock + outputSlack;
    output.failed = true;
}

}  // namespace

void FlushOutput(OutputStream& output)
{
    if (output.capacity == 0)
        ReopenLost(output);
    if (output.used == 0)
        return;
    PassOn(output, output.buffer.data(), output.used);
    output.used = 0;
}

void PassOnBlocks(OutputStream& output)
{
    if (output.capacity == 0)
        ReopenLost(output);
    // With 66000 bytes buffered, 65536 are handed on and 464 move to the front. Either way less
    // than a block remains, which leaves more than outputSlack free for ReserveOutput.
    size_t whole = output.used - output.used % outputBlock;
    if (whole == 0) {
        FlushOutput(output);
        return;
    }
    PassOn(output, output.buffer.data(), whole);
    output.used -= whole;
    memmove(output.buffer.data(), output.buffer.data() + whole, output.used);
}

bool CloseOutput(OutputStream& output)
{
    FlushOutput(output);
    if (output.file != nullptr) {
        // Checked before fclose, after which the stream can no longer be asked; the file is closed
        // even if this flush failed.
        if (fflush(output.file) != 0 || ferror(output.file))
            output.failed = true;
        if (fclose(output.file) != 0)
            output.failed = true;
        output.file = nullptr;
    }
    if (output.descriptor >= 0) {
        if (!output.keepDescriptor && !CloseDescriptor(output.descriptor))
            output.failed = true;
        output.descriptor = -1;
    }
    GiveBack(output.buffer, output.lender);
    // Capacity 0 marks the stream as closed, which the flushing functions test before they touch
    // the buffer.
    output.capacity = 0;
    return !output.failed;
}

void BorrowBuffer(OutputStream& output, StreamBuffer& kept)
{
    output.buffer.swap(kept);
    output.lender = &kept;
}

void ReturnBuffer(OutputStream& output)
{
    GiveBack(output.buffer, output.lender);
    output.capacity = 0;
}

void WriteBytesFlushing(OutputStream& output, const char* bytes, size_t length)
{
    if (output.capacity == 0)
        ReopenLost(output);
    // Bytes may already reach into the slack, and the subtraction for fill below would then wrap
    // around.
    if (output.used >= outputBlock)
        PassOnBlocks(output);
    // Fill the block begun and hand it on.
    if (output.used > 0) {
        size_t fill = outputBlock - output.used;
        if (fill > length)
            fill = length;
        memcpy(output.buffer.data() + output.used, bytes, fill);
        output.used += fill;
        bytes += fill;
        length -= fill;
        if (output.used == outputBlock)
            PassOnBlocks(output);
    }
    // With the buffer empty, whole blocks of the rest go straight to the file.
    size_t whole = length - length % outputBlock;
    if (whole > 0) {
        PassOn(output, bytes, whole);
        bytes += whole;
        length -= whole;
    }
    memcpy(output.buffer.data() + output.used, bytes, length);
    output.used += length;
}

size_t FormatLongDecimal(long value, char* text)
{
    const char* pairs = decimalPairs;
    // The magnitude in unsigned arithmetic, so that the most negative value
    // has one too; written from its last digit, two digits at a time.
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    if (value >= 0 && magnitude < 100) {
        // Most numbers of control words: font sizes, spacings, colours.
        if (magnitude < 10) {
            text[0] = static_cast<char>('0' + magnitude);
            return 1;
        }
        text[0] = pairs[2 * magnitude];
        text[1] = pairs[2 * magnitude + 1];
        return 2;
    }
    size_t digits = magnitude < 10 ? 1 : magnitude < 100 ? 2 : magnitude < 1000 ? 3 : magnitude < 10000 ? 4 : 5;
    // Five digits are counted already; 1234567 leaves 12 here, which adds two more for seven.
    for (unsigned long rest = magnitude / 100000; rest != 0; rest /= 10)
        ++digits;
    size_t length = (value < 0 ? 1 : 0) + digits;
    // Written for positive numbers too, whose first digit then overwrites it. For -12345 the
    // length is 6: 45 and 23 are placed from the end, then 1 goes to text[1] behind the sign. No
    // terminating zero is added.
    text[0] = '-';
    char* last = text + length;
    while (magnitude >= 100) {
        unsigned long pair = magnitude % 100;
        magnitude /= 100;
        last -= 2;
        last[0] = pairs[2 * pair];
        last[1] = pairs[2 * pair + 1];
    }
    if (magnitude >= 10) {
        last[-2] = pairs[2 * magnitude];
        last[-1] = pairs[2 * magnitude + 1];
    } else {
        last[-1] = static_cast<char>('0' + magnitude);
    }
    return length;
}

void WriteText(OutputStream& output, const char* text)
{
    WriteBytes(output, text, strlen(text));
}

void WriteEscapedText(OutputStream& output, const char* text)
{
    for (; *text != '\0'; ++text) {
        // Other bytes go out unchanged, so a{1} becomes a\{1\}.
        if (*text == '\\' || *text == '{' || *text == '}')
            WriteByte(output, '\\');
        WriteByte(output, static_cast<unsigned char>(*text));
    }
}

void WriteFormat(OutputStream& output, const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass over a long text needs its own copy.
    va_copy(again, args);
    int length = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // A formatting error writes nothing and leaves the stream's failed flag alone.
    if (length < 0) {
        va_end(again);
        return;
    }
    // The length leaves out the terminating zero: 511 characters still fit, while 512 take the
    // path below.
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        WriteBytes(output, small, static_cast<size_t>(length));
        return;
    }
    std::string large(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    WriteBytes(output, large.data(), static_cast<size_t>(length));
}
