// The kernels that find plain text: a machine word or a block of sixteen
// (SSE2) or thirty-two (AVX2) bytes looked at in one step. The scans of the
// filter and the text runs of the body are built from them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#define LUMORA_SSE2 1
#endif

namespace kernels {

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
inline int FirstFlagged(Word flags)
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
inline size_t CopyPlainTextByWords(const char8_t* bytes, size_t count, char8_t* out)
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

    // '&', '\\', '{' and '}' differ in their low four bits: each is the
    // entry of its low bits here, and every other entry has other low bits
    // than its index, so a byte equals the entry its low bits pick exactly
    // when it is one of them (a byte above 0x7F picks 0).
    __attribute__((target("avx2"))) static __m256i SpecialBytes()
    {
        constexpr char e = static_cast<char>(0x80);
        return _mm256_setr_epi8(e + 1, e + 2, e + 3, e + 4, e + 5, e + 6, '&', e + 8, e + 9, e + 10, e + 11, '{',
                                '\\', '}', e + 15, e, e + 1, e + 2, e + 3, e + 4, e + 5, e + 6, '&', e + 8, e + 9,
                                e + 10, e + 11, '{', '\\', '}', e + 15, e);
    }

    __attribute__((target("avx2"))) static unsigned Take(const char8_t* from, char8_t* to)
    {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
        __m256i outside =
            _mm256_cmpgt_epi8(_mm256_add_epi8(v, _mm256_set1_epi8(0x60)), _mm256_set1_epi8(static_cast<char>(0xDE)));
        __m256i special = _mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(SpecialBytes(), v));
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(outside, special)));
    }

    __attribute__((target("avx2"))) static void Move(const char8_t* from, char8_t* to)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    }
};

// The vector paths' code is written once, for blocks of either size; each
// path's function takes it whole into its own instruction set (flatten),
// since a function of the common set cannot call into another.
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

#endif

}  // namespace kernels
