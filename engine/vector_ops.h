#pragma once

// Byte-vector operations, one struct per vector unit, so that the converters' windows are
// written once (window_loops.h) and built for each unit (window_loops_*.cpp); the byte scans
// (byte_scans.h) use the SSE2 one. The anonymous namespace keeps each build's functions to
// itself, so an AVX2 build can never stand in for another.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace {

#if defined(__SSE2__)

struct Sse2Ops {
    using Vec = __m128i;
    static constexpr int kWidth = 16;

    [[gnu::always_inline]] static Vec Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    [[gnu::always_inline]] static void Store(uint8_t* p, Vec x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
    [[gnu::always_inline]] static Vec Splat(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
    [[gnu::always_inline]] static Vec Add(Vec a, Vec b) { return _mm_add_epi8(a, b); }
    [[gnu::always_inline]] static Vec Sub(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
    [[gnu::always_inline]] static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    [[gnu::always_inline]] static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    [[gnu::always_inline]] static Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); } // ~a & b
    [[gnu::always_inline]] static Vec Equal(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    [[gnu::always_inline]] static Vec Min(Vec a, Vec b) { return _mm_min_epu8(a, b); }
    // Each byte's top bit shifted one place down (its neighbour's lowest bit comes in).
    [[gnu::always_inline]] static Vec ShiftWordsRight1(Vec x) { return _mm_srli_epi16(x, 1); }
    // Bit i is the top bit of byte i.
    [[gnu::always_inline]] static uint32_t TopBits(Vec x) { return static_cast<uint32_t>(_mm_movemask_epi8(x)); }
    // All ones in byte i where bit i of bits is set.
    [[gnu::always_inline]] static Vec FromBits(uint32_t bits)
    {
        const __m128i b = _mm_cvtsi32_si128(static_cast<int>(bits & 0xFFFF));
        __m128i spread = _mm_unpacklo_epi8(b, b);
        spread = _mm_unpacklo_epi16(spread, spread);
        spread = _mm_unpacklo_epi32(spread, spread);
        const __m128i select = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        return _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
    }
    // The byte before each byte of x: previous's last byte, then x's bytes but its last.
    [[gnu::always_inline]] static Vec Preceding(Vec x, Vec previous)
    {
        return _mm_or_si128(_mm_slli_si128(x, 1), _mm_srli_si128(previous, 15));
    }
};

#endif

#if defined(__AVX2__)

struct Avx2Ops {
    using Vec = __m256i;
    static constexpr int kWidth = 32;

    [[gnu::always_inline]] static Vec Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    [[gnu::always_inline]] static void Store(uint8_t* p, Vec x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
    [[gnu::always_inline]] static Vec Splat(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    [[gnu::always_inline]] static Vec Add(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
    [[gnu::always_inline]] static Vec Sub(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
    [[gnu::always_inline]] static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    [[gnu::always_inline]] static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    [[gnu::always_inline]] static Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
    [[gnu::always_inline]] static Vec Equal(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    [[gnu::always_inline]] static Vec Min(Vec a, Vec b) { return _mm256_min_epu8(a, b); }
    [[gnu::always_inline]] static Vec ShiftWordsRight1(Vec x) { return _mm256_srli_epi16(x, 1); }
    [[gnu::always_inline]] static uint32_t TopBits(Vec x) { return static_cast<uint32_t>(_mm256_movemask_epi8(x)); }
    [[gnu::always_inline]] static Vec FromBits(uint32_t bits)
    {
        // Byte i takes byte i / 8 of bits, then keeps its own bit of it.
        const __m256i spread = _mm256_shuffle_epi8(
            _mm256_set1_epi32(static_cast<int>(bits)),
            _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
        const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
        return _mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select);
    }
    [[gnu::always_inline]] static Vec Preceding(Vec x, Vec previous)
    {
        // Lanes (previous's high, x's low) beside x, so that each lane of x gets the byte
        // before it.
        return _mm256_alignr_epi8(x, _mm256_permute2x128_si256(previous, x, 0x21), 15);
    }
};

#endif

} // namespace
