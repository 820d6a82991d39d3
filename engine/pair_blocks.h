#pragma once

// The pair arithmetic of the fast stretches: table look-ups without a branch on the pair's
// bytes, and runs of eight pairs at once over SSE2. Each gives exactly what SjisPairToJis and
// JisPairToSjis give. Built in the file that includes it (anonymous namespace).

#include "engine/pair_arithmetic.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The pair arithmetic as table look-ups, without a branch on the pair's bytes. The tables
// come from SjisPairToJis and JisPairToSjis themselves, and the static_assert below holds
// them to the same results for every pair.
struct PairTables {
    uint8_t SjisFirst[256];      // j1 of a Shift-JIS lead byte when the trail byte is 9F or more
    uint8_t SjisSecond[256];     // j2 of a Shift-JIS trail byte
    uint8_t JisFirst[256];       // s1 of a JIS first byte (top bit ignored)
    uint8_t JisSecond[2][256];   // s2 of a JIS second byte (top bit ignored), by parity of j1
};

constexpr PairTables MakePairTables()
{
    PairTables t{};
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        t.SjisFirst[b] = SjisPairToJis(byte, 0x9F).First;
        t.SjisSecond[b] = SjisPairToJis(0x81, byte).Second;
        t.JisFirst[b] = JisPairToSjis(byte & 0x7F, 0x21).First;
        t.JisSecond[0][b] = JisPairToSjis(0x22, byte & 0x7F).Second;
        t.JisSecond[1][b] = JisPairToSjis(0x21, byte & 0x7F).Second;
    }
    return t;
}

constexpr PairTables kPairs = MakePairTables();

[[gnu::always_inline]] constexpr BytePair FastSjisPairToJis(unsigned s1, unsigned s2)
{
    return {static_cast<uint8_t>(kPairs.SjisFirst[s1] - (s2 < 0x9F ? 1 : 0)), kPairs.SjisSecond[s2]};
}

// e1 and e2 with or without their top bits: JisPairToSjis (e1 & 7F, e2 & 7F).
[[gnu::always_inline]] constexpr BytePair FastJisPairToSjis(unsigned e1, unsigned e2)
{
    return {kPairs.JisFirst[e1], kPairs.JisSecond[e1 & 1][e2]};
}

constexpr bool FastPairsAgree()
{
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b) {
            const auto x = static_cast<uint8_t>(a);
            const auto y = static_cast<uint8_t>(b);
            if (FastSjisPairToJis(a, b) != SjisPairToJis(x, y))
                return false;
            if (FastJisPairToSjis(a, b) != JisPairToSjis(x & 0x7F, y & 0x7F))
                return false;
        }
    return true;
}
static_assert(FastPairsAgree());

// Runs of kanji, eight pairs at a time. Each takes 16 readable input bytes whose first is a
// lead byte, converts the pairs from there up to the first one that is not a valid pair (or,
// from Shift-JIS, one whose lead is F0 to FC, which the byte loops sort out), stores 16
// bytes (the pairs beyond that are garbage the next steps overwrite) and returns the number
// of pairs converted, 0 to 8. Without SSE2 they convert none and the byte loops do all the
// work.
constexpr size_t kPairBlock = 16;

#if defined(__SSE2__)

// Lanes of 16 bits holding a value 0 to FF: all ones where lo <= x <= hi.
[[gnu::always_inline]] inline __m128i LanesInRange(__m128i x, short lo, short hi)
{
    return _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(static_cast<short>(lo - 1))),
                         _mm_cmplt_epi16(x, _mm_set1_epi16(static_cast<short>(hi + 1))));
}

// The number of leading lanes whose mask is all ones.
[[gnu::always_inline]] inline size_t LeadingLanes(__m128i mask)
{
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(mask));
    return static_cast<size_t>(std::countr_one(bits)) / 2;
}

// Shift-JIS pairs to JIS pairs (SjisPairToJis), with the top bits set for EUC.
template <bool TopBits>
[[gnu::always_inline]] inline size_t SjisPairBlock(const uint8_t* in, uint8_t* out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i s1 = _mm_and_si128(bytes, lowByte);
    const __m128i s2 = _mm_srli_epi16(bytes, 8);
    const __m128i lowLead = LanesInRange(s1, 0x81, 0x9F);
    const __m128i lead = _mm_or_si128(lowLead, LanesInRange(s1, 0xE0, 0xEF));
    const __m128i trail = _mm_andnot_si128(_mm_cmpeq_epi16(s2, _mm_set1_epi16(0x7F)), LanesInRange(s2, 0x40, 0xFC));
    const size_t pairs = LeadingLanes(_mm_and_si128(lead, trail));
    if (pairs == 0)
        return 0;
    // j1 := (s1 - 70 up to 9F, else s1 - B0) * 2, less one when s2 < 9F.
    const __m128i offset = _mm_or_si128(_mm_and_si128(lowLead, _mm_set1_epi16(0x70)),
                                        _mm_andnot_si128(lowLead, _mm_set1_epi16(0xB0)));
    __m128i j1 = _mm_sub_epi16(s1, offset);
    j1 = _mm_add_epi16(j1, j1);
    const __m128i below9F = _mm_cmplt_epi16(s2, _mm_set1_epi16(0x9F)); // -1 where true
    const __m128i below7F = _mm_cmplt_epi16(s2, _mm_set1_epi16(0x7F));
    j1 = _mm_add_epi16(j1, below9F);
    // j2 := s2 - 7E, plus 5E below 9F, plus one more below 7F (s2 - 1F, s2 - 20, s2 - 7E).
    __m128i j2 = _mm_sub_epi16(s2, _mm_set1_epi16(0x7E));
    j2 = _mm_add_epi16(j2, _mm_and_si128(below9F, _mm_set1_epi16(0x5E)));
    j2 = _mm_sub_epi16(j2, below7F);
    __m128i result = _mm_or_si128(_mm_and_si128(j1, lowByte), _mm_slli_epi16(j2, 8));
    if constexpr (TopBits)
        result = _mm_or_si128(result, _mm_set1_epi16(static_cast<short>(0x8080)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    return pairs;
}

// EUC pairs (both bytes A1 to FE) to Shift-JIS: JisPairToSjis (e1 & 7F, e2 & 7F).
[[gnu::always_inline]] inline size_t EucPairBlock(const uint8_t* in, uint8_t* out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i e1 = _mm_and_si128(bytes, lowByte);
    const __m128i e2 = _mm_srli_epi16(bytes, 8);
    const size_t pairs = LeadingLanes(_mm_and_si128(LanesInRange(e1, 0xA1, 0xFE), LanesInRange(e2, 0xA1, 0xFE)));
    if (pairs == 0)
        return 0;
    const __m128i j1 = _mm_and_si128(e1, _mm_set1_epi16(0x7F));
    const __m128i j2 = _mm_and_si128(e2, _mm_set1_epi16(0x7F));
    const __m128i oddBit = _mm_and_si128(j1, _mm_set1_epi16(1));
    const __m128i odd = _mm_cmpeq_epi16(oddBit, _mm_set1_epi16(1));
    // s1 := (j1 >> 1) + 70, plus one for odd j1, plus 40 above 9F.
    __m128i s1 = _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(j1, 1), _mm_set1_epi16(0x70)), oddBit);
    s1 = _mm_add_epi16(s1, _mm_and_si128(_mm_cmpgt_epi16(s1, _mm_set1_epi16(0x9F)), _mm_set1_epi16(0x40)));
    // s2 := j2 + 1F for odd j1 (one more from 7F on), else j2 + 7E.
    const __m128i add = _mm_or_si128(_mm_and_si128(odd, _mm_set1_epi16(0x1F)), _mm_andnot_si128(odd, _mm_set1_epi16(0x7E)));
    __m128i s2 = _mm_add_epi16(j2, add);
    s2 = _mm_sub_epi16(s2, _mm_and_si128(odd, _mm_cmpgt_epi16(s2, _mm_set1_epi16(0x7E))));
    const __m128i result = _mm_or_si128(_mm_and_si128(s1, lowByte), _mm_slli_epi16(s2, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    return pairs;
}

#else

template <bool TopBits>
inline size_t SjisPairBlock(const uint8_t*, uint8_t*)
{
    return 0;
}
inline size_t EucPairBlock(const uint8_t*, uint8_t*)
{
    return 0;
}

#endif

// Converts blocks of pairs while the blocks are full and sixteen input bytes are left
// before stop; returns the number of pairs converted (0 when the first is not a valid pair
// or the stretch is too short for a block).
template <class Block>
[[gnu::always_inline]] inline size_t PairRun(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, Block block)
{
    size_t total = 0;
    while (stop - in >= static_cast<ptrdiff_t>(kPairBlock)) {
        const size_t pairs = block(in, out);
        in += 2 * pairs;
        out += 2 * pairs;
        total += pairs;
        if (pairs < kPairBlock / 2)
            break;
    }
    return total;
}

} // namespace
