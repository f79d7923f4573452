/*
 * Finds the next byte of a buffer that needs attention, by machine word, SSE2 or AVX2 block, and
 * picks the path the processor can run. The processor is asked once, during static initialization,
 * and the answers bound what AvailableScanPath hands out. A conversion settles its path there
 * first and then passes it to CopyPlainText and FindLineFeedPair, which dispatch on it without
 * asking again.
 */
#include "filter/byte_scan.h"

#include "filter/byte_blocks.h"

#if defined(LUMORA_SSE2) && !defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

using namespace kernels;

// The high bit set in exactly the bytes of v that are zero, no carry running
// from one byte into the next.
constexpr Word ExactZeroBytes(Word v)
{
    constexpr Word lowBits = ones * 0x7F;
    // Adding 0x7F to the low seven bits reaches at most 0xFE, so nothing carries into the next
    // byte. A byte 0x00 gives 0x7F, high bit clear, and is flagged after the inversion; 0x01 gives
    // 0x80 and is not; bytes from 0x80 on are ruled out by the `| v`.
    return ~(((v & lowBits) + lowBits) | v) & highBits;
}

size_t FindLineFeedPairByWords(const char8_t* bytes, size_t count)
{
    size_t i = 0;
    // The word at i + 1 reads one byte further than the word at i, hence the extra 1: with
    // eight-byte words a step needs nine bytes and settles eight positions.
    for (; i + sizeof(Word) + 1 <= count; i += sizeof(Word)) {
        Word v, next;
        memcpy(&v, bytes + i, sizeof v);
        memcpy(&next, bytes + i + 1, sizeof next);
        // The flags must be exact here, since two sets are combined. With ZeroBytes, the bytes 0A
        // 0B 0A could flag the 0B falsely as a line feed on a little-endian machine, and the real
        // line feed after it would turn that into a pair at index 1.
        Word flags = ExactZeroBytes(v ^ (ones * '\n')) &
                     (ExactZeroBytes(next ^ (ones * '\n')) | ExactZeroBytes(next ^ (ones * '#')));
        if (flags != 0)
            return i + static_cast<size_t>(FirstFlagged(flags));
    }
    for (; i + 1 < count; ++i) {
        if (bytes[i] == '\n' && (bytes[i + 1] == '#' || bytes[i + 1] == '\n'))
            return i;
    }
    // The last byte may be a line feed whose successor lies outside the range, so the scan stops
    // on it rather than past it.
    return count == 0 ? 0 : count - 1;
}

#if defined(LUMORA_SSE2)

// Each path on its own: the dispatch below stays small.
__attribute__((target("sse2"), flatten, noinline)) size_t CopyPlainTextSse2(const char8_t* bytes, size_t count,
                                                                             char8_t* out)
{
    return CopyPlainTextInBlocks<Sse2Blocks>(bytes, count, out);
}

__attribute__((target("avx2"), flatten, noinline)) size_t CopyPlainTextAvx2(const char8_t* bytes, size_t count,
                                                                             char8_t* out)
{
    return CopyPlainTextInBlocks<Avx2Blocks>(bytes, count, out);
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
        // The second block's bits go above the first's, so the lowest set bit is the earliest
        // pair: bit 3 of `second` becomes bit 19, index i + 19.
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
    // At most sixteen bytes are left, and at least one unless the range was empty, so a miss still
    // comes out as count - 1.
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
// Defined after vectorAvailable because it reads it; wide therefore implies vector.
const bool wideAvailable = vectorAvailable && ProcessorHasAvx2();

}  // namespace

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

ScanPath AvailableScanPath(ScanPath path)
{
    // The order of the two tests lets a request for wide fall through vector down to word.
    if (path == ScanPath::wide && !wideAvailable)
        path = ScanPath::vector;
    if (path == ScanPath::vector && !vectorAvailable)
        path = ScanPath::word;
    return path;
}

size_t CopyPlainText([[maybe_unused]] ScanPath path, const char8_t* bytes, size_t count, char8_t* out)
{
#if defined(LUMORA_SSE2)
    // The path is taken as given: one the processor lacks would run instructions it does not know.
    if (path == ScanPath::wide)
        return CopyPlainTextAvx2(bytes, count, out);
    if (path == ScanPath::vector)
        return CopyPlainTextSse2(bytes, count, out);
#endif
    return CopyPlainTextByWords(bytes, count, out);
}

// Line feed pairs are rare: the SSE2 scan serves the wide path too.
size_t FindLineFeedPair([[maybe_unused]] ScanPath path, const char8_t* bytes, size_t count)
{
#if defined(LUMORA_SSE2)
    // Relies on the order of ScanPath, where wide comes after vector.
    if (path >= ScanPath::vector)
        return FindLineFeedPairSse2(bytes, count);
#endif
    return FindLineFeedPairByWords(bytes, count);
}
