#include "filter/byte_scan.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#define LUMORA_SSE2 1
#if !defined(__x86_64__)
#include <cpuid.h>
#endif
#endif

namespace {

// A machine word of bytes; on 32-bit systems four at a time.
using Word = uintptr_t;
constexpr Word ones = ~Word(0) / 255;  // 0x01 in every byte
constexpr Word highBits = ones * 0x80;

// The high bit set in every byte of v that is zero. The lowest flagged byte
// is always a zero byte; bytes above a zero byte may be flagged too.
constexpr Word ZeroBytes(Word v)
{
    return (v - ones) & ~v & highBits;
}

// Flags the bytes that are not plain text; the lowest flag is exact, since a
// borrow only runs upward from a byte that is flagged itself.
constexpr Word NotPlainBytes(Word v)
{
    Word flags = v & highBits;                      // 0x80 and above
    flags |= (v - ones * 0x20) & ~v & highBits;     // below 0x20
    flags |= ZeroBytes(v ^ (ones * 0x7F));
    flags |= ZeroBytes(v ^ (ones * '&'));
    flags |= ZeroBytes(v ^ (ones * '\\'));
    flags |= ZeroBytes(v ^ (ones * '{'));
    flags |= ZeroBytes(v ^ (ones * '}'));
    return flags;
}

// The index of the first flagged byte of a word loaded in memory order.
int FirstFlagged(Word flags)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(flags) / 8;
    else
        return std::countl_zero(flags) / 8;
}

// The high bit in every byte from index `count` on, in memory order.
constexpr Word BytesFrom(size_t count)
{
    if constexpr (std::endian::native == std::endian::little)
        return (~Word(0) << (8 * count)) & highBits;
    else
        return (~Word(0) >> (8 * count)) & highBits;
}

// Each word is stored as it is looked at; the last, partial one is read and
// written whole, within the padding.
size_t CopyPlainTextByWords(const char8_t* bytes, size_t count, char8_t* out)
{
    for (size_t i = 0; i < count; i += sizeof(Word)) {
        Word v;
        memcpy(&v, bytes + i, sizeof v);
        memcpy(out + i, &v, sizeof v);
        Word flags = NotPlainBytes(v);
        if (count - i < sizeof(Word))
            flags |= BytesFrom(count - i);
        if (flags != 0)
            return i + static_cast<size_t>(FirstFlagged(flags));
    }
    return count;
}

// Bytes above 0x7F that a text run writes as escapes.
bool IsEscapedText(unsigned c)
{
    return c >= 0x80 && c != 0x8D && c != 0xFF;
}

// A soft line end at bytes[n] (not the first byte) that the run joins.
bool JoinsLines(const char8_t* bytes, size_t n, size_t count, int lineStop)
{
    if (lineStop < 0 || n == 0 || n + 2 >= count || bytes[n + 1] != 0x0A)
        return false;
    unsigned next = bytes[n + 2];
    return next != static_cast<unsigned>(lineStop) && next != '#';
}

// Where a scan stands within its call: the end of the last control byte
// taken (a soft line end right there is left for the caller, which knows the
// flags it needs), and the end of the last paragraph end.
struct ScanMarks {
    size_t controlEnd = 0;
    size_t paragraphEnd = 0;
};

// After a control word, at bytes[n]: text closes it, with a space before a
// letter, a digit or a space, as the byte loop sets them apart.
__attribute__((always_inline)) inline void CloseControlWord(const char8_t* bytes, size_t n, size_t count,
                                                            char8_t*& o, TextScan& scan)
{
    if (!scan.controlWordOpen || n >= count)
        return;
    unsigned c = bytes[n];
    if (IsPlainTextByte(c)) {
        if (IsAsciiLetterOrDigit(static_cast<int>(c)) || c == ' ')
            *o++ = ' ';
        scan.controlWordOpen = false;
    } else if (IsEscapedText(c)) {
        scan.controlWordOpen = false;
    }
}

// Converts the control byte at bytes[n] and moves n past it when `scan`
// allows that byte; false otherwise.
__attribute__((always_inline)) inline bool TakeControlByte(const char8_t* bytes, size_t& n, size_t count,
                                                          char8_t*& o, TextScan& scan, ScanMarks& marks)
{
    unsigned c = bytes[n];
    size_t at = n;
    if (c == 0x0D) {
        if (scan.paragraphEnd == nullptr || n + 2 >= count)
            return false;
        unsigned next = bytes[n + 2];
        if (static_cast<int>(next) == scan.lineStop || next == '#')
            return false;
        // All of its room: one fixed copy, within the output's padding.
        memcpy(o, scan.paragraphEnd, paragraphEndRoom);
        o += scan.paragraphEndLength;
        n += 2;
        scan.controlWordOpen = true;
        scan.paragraphEnded = true;
        marks.paragraphEnd = n;
    } else if (c == 0x09 && scan.controlBytes) {
        memcpy(o, "\\tab", 4);
        o += 4;
        ++n;
        scan.controlWordOpen = true;
    } else if ((c == '\\' || c == '{' || c == '}') && scan.controlBytes) {
        if (scan.controlWordOpen)
            *o++ = ' ';
        o[0] = '\\';
        o[1] = static_cast<char8_t>(c);
        o += 2;
        ++n;
        scan.controlWordOpen = false;
    } else {
        return false;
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
inline size_t EndScan(const char8_t* bytes, size_t n, const char8_t* o, const char8_t* out, TextScan& scan,
                      const ScanMarks& marks)
{
    if (n > marks.controlEnd)
        scan.lastWasSpace = bytes[n - 1] == ' ';
    scan.written = static_cast<size_t>(o - out);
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
        if (IsEscapedText(c)) {
            memcpy(o, scan.escapes[c - 0x80], 4);
            o += 4;
            ++n;
            continue;
        }
        if (c == 0x8D && JoinsHere(bytes, n, count, scan, marks)) {
            if (bytes[n - 1] != ' ')
                *o++ = ' ';
            n += 2;
            continue;
        }
        if (!TakeControlByte(bytes, n, count, o, scan, marks))
            break;
    }
    return EndScan(bytes, n, o, out, scan, marks);
}

// The high bit set in exactly the bytes of v that are zero, no carry running
// from one byte into the next.
constexpr Word ExactZeroBytes(Word v)
{
    constexpr Word lowBits = ones * 0x7F;
    return ~(((v & lowBits) + lowBits) | v) & highBits;
}

size_t FindLineFeedPairByWords(const char8_t* bytes, size_t count)
{
    size_t i = 0;
    for (; i + sizeof(Word) + 1 <= count; i += sizeof(Word)) {
        Word v, next;
        memcpy(&v, bytes + i, sizeof v);
        memcpy(&next, bytes + i + 1, sizeof next);
        Word flags = ExactZeroBytes(v ^ (ones * '\n')) &
                     (ExactZeroBytes(next ^ (ones * '\n')) | ExactZeroBytes(next ^ (ones * '#')));
        if (flags != 0)
            return i + static_cast<size_t>(FirstFlagged(flags));
    }
    for (; i + 1 < count; ++i) {
        if (bytes[i] == '\n' && (bytes[i + 1] == '#' || bytes[i + 1] == '\n'))
            return i;
    }
    return count == 0 ? 0 : count - 1;
}

#if defined(LUMORA_SSE2)

// The blocks of the vector paths. Plain text is 0x20..0x7E: with 0x60 added,
// the signed range -128..-34, and every other byte above it. Take stores a
// block at `to` and returns the mask of its bytes that are not plain (bit i
// for byte i); Move only stores it.
struct Sse2Blocks {
    static constexpr size_t size = 16;

    __attribute__((target("sse2"))) static unsigned Take(const char8_t* from, char8_t* to)
    {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
        __m128i outside = _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x60)), _mm_set1_epi8(static_cast<char>(0xDE)));
        __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}'))));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(outside, special)));
    }

    __attribute__((target("sse2"))) static void Move(const char8_t* from, char8_t* to)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    }
};

struct Avx2Blocks {
    static constexpr size_t size = 32;

    __attribute__((target("avx2"))) static unsigned Take(const char8_t* from, char8_t* to)
    {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
        __m256i outside =
            _mm256_cmpgt_epi8(_mm256_add_epi8(v, _mm256_set1_epi8(0x60)), _mm256_set1_epi8(static_cast<char>(0xDE)));
        __m256i special = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('&')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))),
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('{')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('}'))));
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(outside, special)));
    }

    __attribute__((target("avx2"))) static void Move(const char8_t* from, char8_t* to)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    }
};

// The vector paths' code is written once, for blocks of either size; each
// path's function below takes it whole into its own instruction set
// (flatten), since a function of the common set cannot call into another.
template <class Blocks>
size_t CopyPlainTextInBlocks(const char8_t* bytes, size_t count, char8_t* out)
{
    for (size_t i = 0; i < count; i += Blocks::size) {
        unsigned mask = Blocks::Take(bytes + i, out + i);
        // Bytes past the range count as not plain.
        if (count - i < Blocks::size)
            mask |= ~0u << (count - i);
        if (mask != 0)
            return i + static_cast<size_t>(std::countr_zero(mask));
    }
    return count;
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
            if (IsEscapedText(c)) {
                memcpy(o, scan.escapes[c - 0x80], 4);
                o += 4;
                start = k + 1;
                mask &= mask - 1;
            } else if (c == 0x8D && JoinsHere(bytes, n + k, count, scan, marks)) {
                if (bytes[n + k - 1] != ' ')
                    *o++ = ' ';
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

// Each path on its own: the dispatch below stays small.
__attribute__((target("sse2"), flatten, noinline)) size_t CopyPlainTextSse2(const char8_t* bytes, size_t count,
                                                                             char8_t* out)
{
    return CopyPlainTextInBlocks<Sse2Blocks>(bytes, count, out);
}

__attribute__((target("sse2"), flatten, noinline)) size_t ConvertTextSse2(const char8_t* bytes, size_t count,
                                                                           char8_t* out, TextScan& scan)
{
    return ConvertTextInBlocks<Sse2Blocks>(bytes, count, out, scan);
}

__attribute__((target("avx2"), flatten, noinline)) size_t CopyPlainTextAvx2(const char8_t* bytes, size_t count,
                                                                             char8_t* out)
{
    return CopyPlainTextInBlocks<Avx2Blocks>(bytes, count, out);
}

__attribute__((target("avx2"), flatten, noinline)) size_t ConvertTextAvx2(const char8_t* bytes, size_t count,
                                                                           char8_t* out, TextScan& scan)
{
    return ConvertTextInBlocks<Avx2Blocks>(bytes, count, out, scan);
}

__attribute__((target("sse2"))) size_t FindLineFeedPairSse2(const char8_t* bytes, size_t count)
{
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i hash = _mm_set1_epi8('#');
    size_t i = 0;
    // Two blocks per test while the range lasts: pairs are rare.
    for (; i + 33 <= count; i += 32) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 17));
        __m128i first = _mm_and_si128(_mm_cmpeq_epi8(v, lineFeed),
                                      _mm_or_si128(_mm_cmpeq_epi8(next, lineFeed), _mm_cmpeq_epi8(next, hash)));
        __m128i second = _mm_and_si128(_mm_cmpeq_epi8(w, lineFeed),
                                       _mm_or_si128(_mm_cmpeq_epi8(after, lineFeed), _mm_cmpeq_epi8(after, hash)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(first)) |
                        static_cast<unsigned>(_mm_movemask_epi8(second)) << 16;
        if (mask != 0)
            return i + static_cast<size_t>(std::countr_zero(mask));
    }
    for (; i + 17 <= count; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(v, lineFeed),
                                     _mm_or_si128(_mm_cmpeq_epi8(next, lineFeed), _mm_cmpeq_epi8(next, hash)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(pair));
        if (mask != 0)
            return i + static_cast<size_t>(std::countr_zero(mask));
    }
    return i + FindLineFeedPairByWords(bytes + i, count - i);
}

bool ProcessorHasSse2()
{
#if defined(__x86_64__)
    return true;
#else
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
#endif
}

// The processor has AVX2 and the system saves its registers.
bool ProcessorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

#else

bool ProcessorHasSse2()
{
    return false;
}

bool ProcessorHasAvx2()
{
    return false;
}

#endif

const bool vectorAvailable = ProcessorHasSse2();
const bool wideAvailable = vectorAvailable && ProcessorHasAvx2();

ScanPath BestPath()
{
    if (wideAvailable)
        return ScanPath::wide;
    return vectorAvailable ? ScanPath::vector : ScanPath::word;
}

std::atomic<ScanPath> scanPath{BestPath()};

}  // namespace

ScanPath CurrentScanPath()
{
    return scanPath.load(std::memory_order_relaxed);
}

int AvailableScanPaths(ScanPath* paths)
{
    int count = 0;
    paths[count++] = ScanPath::byteLoop;
    paths[count++] = ScanPath::word;
    if (vectorAvailable)
        paths[count++] = ScanPath::vector;
    if (wideAvailable)
        paths[count++] = ScanPath::wide;
    return count;
}

ScanPath SelectScanPath(ScanPath path)
{
    if (path == ScanPath::wide && !wideAvailable)
        path = ScanPath::vector;
    if (path == ScanPath::vector && !vectorAvailable)
        path = ScanPath::word;
    return scanPath.exchange(path, std::memory_order_relaxed);
}

size_t CopyPlainText(const char8_t* bytes, size_t count, char8_t* out)
{
#if defined(LUMORA_SSE2)
    ScanPath path = scanPath.load(std::memory_order_relaxed);
    if (path == ScanPath::wide)
        return CopyPlainTextAvx2(bytes, count, out);
    if (path == ScanPath::vector)
        return CopyPlainTextSse2(bytes, count, out);
#endif
    return CopyPlainTextByWords(bytes, count, out);
}

size_t ConvertText(const char8_t* bytes, size_t count, char8_t* out, TextScan& scan)
{
    scan.paragraphEnded = false;
#if defined(LUMORA_SSE2)
    ScanPath path = scanPath.load(std::memory_order_relaxed);
    if (path == ScanPath::wide)
        return ConvertTextAvx2(bytes, count, out, scan);
    if (path == ScanPath::vector)
        return ConvertTextSse2(bytes, count, out, scan);
#endif
    return ConvertTextByWords(bytes, count, out, scan);
}

size_t ConvertTextBytes(const char8_t* bytes, size_t count, char8_t* out, size_t& written,
                        const char (*escapes)[4], int lineStop)
{
    TextScan scan;
    scan.escapes = escapes;
    scan.lineStop = lineStop;
    size_t taken = ConvertText(bytes, count, out, scan);
    written = scan.written;
    return taken;
}

// Line feed pairs are rare: the SSE2 scan serves the wide path too.
size_t FindLineFeedPair(const char8_t* bytes, size_t count)
{
#if defined(LUMORA_SSE2)
    if (scanPath.load(std::memory_order_relaxed) >= ScanPath::vector)
        return FindLineFeedPairSse2(bytes, count);
#endif
    return FindLineFeedPairByWords(bytes, count);
}
