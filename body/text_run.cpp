#include "body/text_run.h"

#include "filter/byte_blocks.h"

namespace {

using namespace kernels;

// Bytes above 0x7F that a text run writes as escapes.
constexpr bool IsEscapedText(unsigned c)
{
    return c >= 0x80 && c != 0x8D && c != 0xFF;
}

// The kinds of bytes a run tells apart where the scan stops, one look-up for
// every byte value.
enum class RunByte : unsigned char { plain, escaped, softLineEnd, lineEnd, tab, quoted, other };

struct RunBytes {
    RunByte of[256];
};

constexpr RunBytes MakeRunBytes()
{
    RunBytes kinds{};
    for (unsigned c = 0; c < 256; ++c) {
        if (IsPlainTextByte(c))
            kinds.of[c] = RunByte::plain;
        else if (IsEscapedText(c))
            kinds.of[c] = RunByte::escaped;
        else if (c == 0x8D)
            kinds.of[c] = RunByte::softLineEnd;
        else if (c == 0x0D)
            kinds.of[c] = RunByte::lineEnd;
        else if (c == 0x09)
            kinds.of[c] = RunByte::tab;
        else if (c == '\\' || c == '{' || c == '}')
            kinds.of[c] = RunByte::quoted;
        else
            kinds.of[c] = RunByte::other;
    }
    return kinds;
}

constexpr RunBytes runBytes = MakeRunBytes();

// What a byte after a control word does to it: text closes it, with a space
// before a letter, a digit or a space, as the byte loop sets them apart;
// any other byte leaves it open. One look-up for every byte value.
enum class AfterControlWord : unsigned char { leavesOpen, closes, closesWithSpace };

struct ControlWordEnds {
    AfterControlWord of[256];
};

constexpr ControlWordEnds MakeControlWordEnds()
{
    ControlWordEnds ends{};
    for (unsigned c = 0; c < 256; ++c) {
        if (IsPlainTextByte(c) && (IsAsciiLetterOrDigit(static_cast<int>(c)) || c == ' '))
            ends.of[c] = AfterControlWord::closesWithSpace;
        else if (IsPlainTextByte(c) || IsEscapedText(c))
            ends.of[c] = AfterControlWord::closes;
        else
            ends.of[c] = AfterControlWord::leavesOpen;
    }
    return ends;
}

constexpr ControlWordEnds controlWordEnds = MakeControlWordEnds();

// A soft line end at bytes[n] (not the first byte) that the run joins.
bool JoinsLines(const char8_t* bytes, size_t n, size_t count, int lineStop)
{
    return n != 0 && LineEndGoesOn(bytes, n, count, lineStop) && bytes[n + 1] == 0x0A;
}

// Where a scan stands within its call: the end of the last control byte
// taken (a soft line end right there is left for the caller, which knows the
// flags it needs), and the end of the last paragraph end.
struct ScanMarks {
    size_t controlEnd = 0;
    size_t paragraphEnd = 0;
};

// After a control word, at bytes[n]: the byte's text closes it, with the
// space it needs first.
__attribute__((always_inline)) inline void CloseControlWord(const char8_t* bytes, size_t n, size_t count,
                                                            char8_t*& o, TextScan& scan)
{
    if (!scan.controlWordOpen || n >= count)
        return;
    AfterControlWord after = controlWordEnds.of[bytes[n]];
    if (after == AfterControlWord::leavesOpen)
        return;
    if (after == AfterControlWord::closesWithSpace)
        *o++ = ' ';
    scan.controlWordOpen = false;
}

// Converts the control byte at bytes[n] and moves n past it when `scan`
// allows that byte; false otherwise.
__attribute__((always_inline)) inline bool TakeControlByte(const char8_t* bytes, size_t& n, size_t count,
                                                          char8_t*& o, TextScan& scan, ScanMarks& marks)
{
    unsigned c = bytes[n];
    RunByte kind = runBytes.of[c];
    size_t at = n;
    if (kind == RunByte::lineEnd) {
        if (scan.paragraphEnd == nullptr || !LineEndGoesOn(bytes, n, count, scan.lineStop))
            return false;
        // All of its room: one fixed copy, within the output's padding.
        memcpy(o, scan.paragraphEnd, paragraphEndRoom);
        o += scan.paragraphEndLength;
        n += 2;
        scan.controlWordOpen = true;
        ++scan.paragraphEnds;
        marks.paragraphEnd = n;
    } else if (kind == RunByte::tab && scan.controlBytes) {
        memcpy(o, "\\tab", 4);
        o += 4;
        ++n;
        scan.controlWordOpen = true;
    } else if (kind == RunByte::quoted && scan.controlBytes) {
        if (scan.controlWordOpen)
            *o++ = ' ';
        o[0] = '\\';
        o[1] = static_cast<char8_t>(c);
        o += 2;
        ++n;
        scan.controlWordOpen = false;
    } else {
        if (scan.takeOther == nullptr)
            return false;
        // Through a copy: the scan's own pointer stays in a register.
        char8_t* end = o;
        n = scan.takeOther(scan.otherContext, at, end);
        if (n == at)
            return false;
        o = end;
    }
    // Text taken since the last control byte ends with the byte before this one.
    if (at > marks.controlEnd)
        scan.lastWasSpace = bytes[at - 1] == ' ';
    marks.controlEnd = n;
    CloseControlWord(bytes, n, count, o, scan);
    return true;
}

// A soft line end at bytes[n] that the scan joins itself.
inline bool JoinsHere(const char8_t* bytes, size_t n, size_t count, const TextScan& scan, const ScanMarks& marks)
{
    return n != marks.controlEnd && JoinsLines(bytes, n, count, scan.lineStop);
}

// The end of a call, before bytes[n].
inline size_t EndScan(const char8_t* bytes, size_t n, char8_t* o, const char8_t* out, TextScan& scan,
                      const ScanMarks& marks)
{
    if (n > marks.controlEnd)
        scan.lastWasSpace = bytes[n - 1] == ' ';
    scan.written = static_cast<size_t>(o - out);
    scan.end = o;
    scan.endsWithParagraph = marks.paragraphEnd != 0 && marks.paragraphEnd == n;
    return n;
}

// Not inlined into ConvertText, which stays a small dispatch to the paths.
__attribute__((noinline)) size_t ConvertTextByWords(const char8_t* bytes, size_t count, char8_t* out,
                                                    TextScan& scan)
{
    ScanMarks marks;
    size_t n = 0;
    char8_t* o = out;
    CloseControlWord(bytes, 0, count, o, scan);
    for (;;) {
        size_t plain = CopyPlainTextByWords(bytes + n, count - n, o);
        n += plain;
        o += plain;
        if (n == count)
            break;
        unsigned c = bytes[n];
        RunByte kind = runBytes.of[c];
        if (kind == RunByte::escaped) {
            memcpy(o, scan.escapes[c - 0x80], 4);
            o += 4;
            ++n;
            continue;
        }
        if (kind == RunByte::softLineEnd && JoinsHere(bytes, n, count, scan, marks)) {
            o = JoinSoftLineEnd(o, false, bytes[n - 1] == ' ');
            n += 2;
            continue;
        }
        if (!TakeControlByte(bytes, n, count, o, scan, marks))
            break;
    }
    return EndScan(bytes, n, o, out, scan, marks);
}

// A block at a time; the escapes of a block are written one after the other
// without looking at the block again, the plain bytes between them copied a
// block at a time into the room past them. After a control byte the scan
// goes on behind it, in the same block while that lasts.
template <class Blocks>
size_t ConvertTextInBlocks(const char8_t* bytes, size_t count, char8_t* out, TextScan& scan)
{
    constexpr size_t size = Blocks::size;
    ScanMarks marks;
    size_t n = 0;
    char8_t* o = out;
    CloseControlWord(bytes, 0, count, o, scan);
    while (n < count) {
        unsigned mask = Blocks::Take(bytes + n, o);
        // Bytes past the range count as not plain.
        if (count - n < size)
            mask |= ~0u << (count - n);
        if (mask == 0) {
            n += size;
            o += size;
            continue;
        }
        // The block is in `out` up to its first byte that is not plain.
        size_t start = 0;
        size_t next = n + size;
        for (;;) {
            size_t k = static_cast<size_t>(std::countr_zero(mask));
            o += k - start;
            if (n + k >= count)
                return EndScan(bytes, n + k, o, out, scan, marks);
            unsigned c = bytes[n + k];
            RunByte kind = runBytes.of[c];
            if (kind == RunByte::escaped) {
                memcpy(o, scan.escapes[c - 0x80], 4);
                o += 4;
                start = k + 1;
                mask &= mask - 1;
            } else if (kind == RunByte::softLineEnd && JoinsHere(bytes, n + k, count, scan, marks)) {
                o = JoinSoftLineEnd(o, false, bytes[n + k - 1] == ' ');
                // Its line feed, flagged too, is in the same block, or the
                // next block begins behind it.
                if (k == size - 1) {
                    next = n + k + 2;
                    break;
                }
                start = k + 2;
                mask &= mask - 1;
                mask &= mask - 1;
            } else {
                // A control byte: the scan goes on behind it, in this block
                // while it lasts.
                size_t after = n + k;
                if (!TakeControlByte(bytes, after, count, o, scan, marks))
                    return EndScan(bytes, n + k, o, out, scan, marks);
                if (after >= n + size) {
                    next = after;
                    break;
                }
                start = after - n;
                mask &= ~0u << start;
            }
            // The bytes after the escape, up to the block's end (which the
            // padding has room for even in the last block).
            Blocks::Move(bytes + n + start, o);
            if (mask == 0) {
                o += size - start;
                break;
            }
        }
        n = next;
    }
    return EndScan(bytes, count, o, out, scan, marks);
}

#if defined(LUMORA_SSE2)

__attribute__((target("sse2"), flatten, noinline)) size_t ConvertTextSse2(const char8_t* bytes, size_t count,
                                                                           char8_t* out, TextScan& scan)
{
    return ConvertTextInBlocks<Sse2Blocks>(bytes, count, out, scan);
}

__attribute__((target("avx2"), flatten, noinline)) size_t ConvertTextAvx2(const char8_t* bytes, size_t count,
                                                                           char8_t* out, TextScan& scan)
{
    return ConvertTextInBlocks<Avx2Blocks>(bytes, count, out, scan);
}

#endif

}  // namespace

size_t ConvertText(const char8_t* bytes, size_t count, char8_t* out, TextScan& scan)
{
    scan.paragraphEnds = 0;
#if defined(LUMORA_SSE2)
    if (scan.path == ScanPath::wide)
        return ConvertTextAvx2(bytes, count, out, scan);
    if (scan.path == ScanPath::vector)
        return ConvertTextSse2(bytes, count, out, scan);
#endif
    return ConvertTextByWords(bytes, count, out, scan);
}

size_t ConvertTextBytes(ScanPath path, const char8_t* bytes, size_t count, char8_t* out, size_t& written,
                        const char (*escapes)[4], int lineStop)
{
    TextScan scan;
    scan.path = path;
    scan.escapes = escapes;
    scan.lineStop = lineStop;
    size_t taken = ConvertText(bytes, count, out, scan);
    written = scan.written;
    return taken;
}
