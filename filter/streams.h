// Buffered byte streams: the source is read a block at a time with a few bytes
// of push-back, the output is written a block at a time. Reading or writing a
// byte is an inline buffer access; the file is touched only per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "filter/settings.h"

constexpr int endOfFile = -1;

// Hands out a stream's buffer without clearing it: every byte is written
// before it is read, and clearing the blocks of each small document's
// streams cost more than converting it.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* place) noexcept
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

using StreamBuffer = std::vector<char8_t, UnclearedAllocator<char8_t>>;

// The buffers that an owner converting one document after another keeps for
// its conversions' streams: each stream borrows its buffer as it opens and
// hands it back as it is released or closed, so that a document allocates
// no blocks. A buffer lent already leaves the next borrower an empty one,
// which that stream allocates for itself.
struct StreamBuffers {
    StreamBuffer source;    // the document's
    StreamBuffer output;    // the RTF file's
    StreamBuffer capture;   // the header and footer captures' file
    StreamBuffer captured;  // a capture's text read back from memory
    StreamBuffer included;  // an included file's
};

struct SourceStream {
    FILE* file = nullptr;
    int descriptor = -1;  // read through instead of `file` when not -1
    // char8_t, unlike char, aliases nothing: writes through the buffers do not
    // make the compiler reload the records of the conversion.
    StreamBuffer buffer;  // pushBackRoom bytes kept, one block, then room for scans
    int64_t bufferOffset = 0;           // the source offset of buffer[0]
    size_t pos = 0;                     // next byte to read
    size_t end = 0;                     // bytes valid in buffer
    bool atEnd = false;                 // the file has delivered its last byte
    bool failed = false;                // a read or reposition error occurred
    StreamBuffer* lender = nullptr;     // where the buffer goes back; nullptr: it is freed
};

// The bytes the stream reads from its file at a time.
constexpr size_t sourceBlockSize = 64 * 1024;

// Binds the stream to an open file positioned at its start.
void OpenSource(SourceStream& source, FILE* file);
// The same for an open descriptor of a regular file, which its owner closes.
void OpenSourceDescriptor(SourceStream& source, int descriptor);
// The same for a descriptor whose first block its owner has read already:
// `length` bytes, fewer than sourceBlockSize only when that is the whole file.
// The stream reads on from where that read stopped.
void OpenSourceDescriptorRead(SourceStream& source, int descriptor, const unsigned char* block, size_t length);
// A source of bytes held in memory (copied into the stream): no file behind.
void OpenSourceBytes(SourceStream& source, const char8_t* bytes, size_t length);
// Releases the buffer, or hands it back to its lender; the file stays open
// (its owner closes it).
void ReleaseSource(SourceStream& source);
// Takes over `kept` as the buffer of the stream about to be opened, until
// ReleaseSource gives it back; `kept` is empty meanwhile.
void BorrowBuffer(SourceStream& source, StreamBuffer& kept);
// Reads the next block; returns its first byte or endOfFile.
int FillSource(SourceStream& source);
// Back to offset 0.
void RewindSource(SourceStream& source);

inline int ReadByte(SourceStream& source)
{
    if (source.pos < source.end)
        return source.buffer[source.pos++];
    return FillSource(source);
}

// Puts the byte just read back; the next read returns it again. Up to a few
// bytes may be put back in a row. The end-of-file value is not put back.
inline void UnreadByte(SourceStream& source, int c)
{
    if (c == endOfFile || source.pos == 0)
        return;
    source.buffer[--source.pos] = static_cast<char8_t>(c);
}

// Reads on until the byte `wanted` has been read and returns it, or
// endOfFile when the source ends first. Scans the buffer a block at a time.
int SkipTo(SourceStream& source, unsigned char wanted);

// Reads a signed decimal number the way a formatted read of a 16-bit integer
// does: white space (0x09-0x0D, 0x20) skipped, an optional sign, digits
// wrapping modulo 65536; the byte after the digits stays unread, and so does a
// sign that no digit follows. No digits give 0.
int16_t ReadNumber(SourceStream& source);

inline bool IsWhiteSpace(int c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

inline int UpperAscii(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// The output goes to the file in whole blocks at block offsets: a file's
// system takes those in large pieces of memory, while a write that begins or
// ends inside a page costs it half again as much. The buffer has a little
// room past its block, so that writers which fill it up to nearly its end
// still hand over a whole block.
struct OutputStream {
    FILE* file = nullptr;
    int descriptor = -1;  // written to instead of `file` when not -1
    StreamBuffer buffer;
    size_t capacity = 0;  // the buffer's size, kept at hand for the byte writer
    size_t used = 0;
    uint64_t passedOn = 0;  // bytes handed to the file so far
    // Not -1: the descriptor's bytes are written at their place in the file,
    // passedOn - placedFrom, without a seek of their own.
    int64_t placedFrom = -1;
    bool failed = false;  // a write or close error occurred
    bool keepDescriptor = false;  // CloseOutput leaves the descriptor open for its owner
    // The RTF this output speaks; the writers of the words that differ ask it.
    RtfDialect dialect = RtfDialect::host;
    StreamBuffer* lender = nullptr;  // where the buffer goes back; nullptr: it is freed
};

inline bool StandardRtf(const OutputStream& output)
{
    return output.dialect == RtfDialect::standard;
}

void OpenOutput(OutputStream& output, FILE* file);
// The same for an open descriptor, which CloseOutput closes.
void OpenOutputDescriptor(OutputStream& output, int descriptor);
// True when the open `file` is the file the output writes to.
bool WritesTo(const OutputStream& output, FILE* file);
bool WritesTo(const OutputStream& output, int descriptor);
// The same for a file that a look-up of `lookups` has just opened.
struct DosLookups;
bool WritesTo(const OutputStream& output, int descriptor, DosLookups& lookups);
// Hands everything buffered to the file, for a reader of the file.
void FlushOutput(OutputStream& output);
// Hands the whole blocks buffered to the file and keeps the rest at the
// buffer's start; with less than a block buffered, hands over all of it.
void PassOnBlocks(OutputStream& output);
// Flushes and closes the file; false when any write or the close failed.
bool CloseOutput(OutputStream& output);
// The same as BorrowBuffer of a source, until CloseOutput or ReturnBuffer.
void BorrowBuffer(OutputStream& output, StreamBuffer& kept);
// Gives a borrowed buffer back to its lender without writing what it holds,
// for a stream dropped without CloseOutput.
void ReturnBuffer(OutputStream& output);

inline void WriteByte(OutputStream& output, int c)
{
    if (output.used == output.capacity)
        PassOnBlocks(output);
    output.buffer[output.used++] = static_cast<char8_t>(c);
}

// Writes what does not fit into the buffer: hands whole blocks on, writing
// those of a long piece straight from it to the file.
void WriteBytesFlushing(OutputStream& output, const char* bytes, size_t length);

inline void WriteBytes(OutputStream& output, const char* bytes, size_t length)
{
    if (length < output.capacity && length <= output.capacity - output.used) {
        memcpy(output.buffer.data() + output.used, bytes, length);
        output.used += length;
        return;
    }
    WriteBytesFlushing(output, bytes, length);
}

// Writers that format straight into the buffer: each states next to itself
// the room it needs, asks for it, writes no more than that at the pointer it
// gets, and commits the bytes written, up to the end it has reached.
// The free bytes at the buffer's end.
inline size_t OutputFree(const OutputStream& output)
{
    return output.capacity - output.used;
}

// The end of the buffered bytes when at least `room` bytes are free after it,
// otherwise nullptr (the writer then formats elsewhere and writes the result).
inline char8_t* TryReserveOutput(OutputStream& output, size_t room)
{
    return OutputFree(output) >= room ? output.buffer.data() + output.used : nullptr;
}

// The end of the buffered bytes with `room` bytes free after it, whole blocks
// handed on first when fewer are; `room` is at most what a buffer holding
// less than a block has free, and the buffer is open.
inline char8_t* ReserveOutput(OutputStream& output, size_t room)
{
    if (OutputFree(output) < room)
        PassOnBlocks(output);
    return output.buffer.data() + output.used;
}

// Takes the bytes written at a reserved pointer, up to `end`.
inline void CommitOutput(OutputStream& output, const char8_t* end)
{
    output.used = static_cast<size_t>(end - output.buffer.data());
}

// Where a writer formats a text of at most `room` bytes: straight into the
// output buffer where it has the room, otherwise into the writer's own
// buffer `local` (of `room` bytes), from which EndFormattedText writes it.
struct FormattedText {
    char8_t* reserved;  // the place in the output buffer, or nullptr
    char* text;         // where the text is formatted
};

inline FormattedText BeginFormattedText(OutputStream& output, size_t room, char* local)
{
    char8_t* reserved = TryReserveOutput(output, room);
    return {reserved, reserved != nullptr ? reinterpret_cast<char*>(reserved) : local};
}

// Takes the `length` bytes formatted at `place`.
inline void EndFormattedText(OutputStream& output, const FormattedText& place, size_t length)
{
    if (place.reserved != nullptr)
        CommitOutput(output, place.reserved + length);
    else
        WriteBytes(output, place.text, length);
}

// The two digits of 00..99, one pair after the other.
inline constexpr char decimalPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// FormatDecimal for the numbers that do not fit the inline cases.
size_t FormatLongDecimal(long value, char* text);

// The text of a number as "%ld" formats it; returns its length (at most 20).
// Sizes, spacings and indents have up to four digits: those inline.
inline size_t FormatDecimal(long value, char* text)
{
    if (value < 0 || value >= 10000)
        return FormatLongDecimal(value, text);
    unsigned number = static_cast<unsigned>(value);
    if (number < 10) {
        text[0] = static_cast<char>('0' + number);
        return 1;
    }
    if (number < 100) {
        memcpy(text, decimalPairs + 2 * number, 2);
        return 2;
    }
    unsigned high = number / 100;
    unsigned low = number % 100;
    if (high < 10) {
        text[0] = static_cast<char>('0' + high);
        memcpy(text + 1, decimalPairs + 2 * low, 2);
        return 3;
    }
    memcpy(text, decimalPairs + 2 * high, 2);
    memcpy(text + 2, decimalPairs + 2 * low, 2);
    return 4;
}

// A control word such as "\\fs" followed by its number as "%ld" formats it.
// Written straight into the buffer when it has room for the longest number.
template <size_t size>
void WriteControlWord(OutputStream& output, const char (&word)[size], long value)
{
    static_assert(size <= 24, "a control word of a few letters");
    constexpr size_t room = size - 1 + 20;
    if (char8_t* place = TryReserveOutput(output, room)) {
        char* out = reinterpret_cast<char*>(place);
        memcpy(out, word, size - 1);
        CommitOutput(output, place + size - 1 + FormatDecimal(value, out + size - 1));
        return;
    }
    char text[48];
    memcpy(text, word, size - 1);
    size_t length = size - 1 + FormatDecimal(value, text + size - 1);
    WriteBytes(output, text, length);
}
// Writes a zero-terminated text.
void WriteText(OutputStream& output, const char* text);
// Writes a zero-terminated text with a backslash before each backslash, '{'
// and '}', so that text from the document cannot end or open an RTF group.
void WriteEscapedText(OutputStream& output, const char* text);
// Formats like printf and writes the result in one piece.
void WriteFormat(OutputStream& output, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
