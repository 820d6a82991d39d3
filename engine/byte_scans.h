#pragma once

// Scans that copy bytes until one of a kind turns up, sixteen at a time over the SSE2 unit and
// eight at a time in a 64-bit word elsewhere; the converters' fast stretches and the output
// stage share them. Each may store up to fifteen bytes past those it copies: callers keep that
// much room, and the following steps overwrite it. Built in every file that includes it
// (anonymous namespace), like the vector operations it uses.

#include "engine/vector_ops.h"
#include "vocabulary/byte_classes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080u;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
constexpr uint64_t kEveryByte = 0x0101010101010101u;

// The index of the first byte in memory order whose top bit is set in mask (mask non-zero,
// only top bits set).
[[gnu::always_inline]] inline size_t FirstMarkedByte(uint64_t mask)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(mask)) / 8;
    else
        return static_cast<size_t>(std::countl_zero(mask)) / 8;
}

// The top bit of each byte of word that is CR or LF, exactly (no carry between bytes).
[[gnu::always_inline]] inline uint64_t NewlineBytes(uint64_t word)
{
    const auto zeroBytes = [](uint64_t x) { return ~(((x & kLowBits) + kLowBits) | x | kLowBits); };
    return zeroBytes(word ^ (LF * kEveryByte)) | zeroBytes(word ^ (CR * kEveryByte));
}

// Copies bytes below 80 unchanged while sixteen or eight input bytes are left before stop;
// stops at the first byte of 80 or above, or when fewer than eight are left.
[[gnu::always_inline]] inline void CopyAscii(const uint8_t*& in, const uint8_t* stop, uint8_t*& out)
{
#if defined(__SSE2__)
    using V = Sse2Ops;
    while (stop - in >= V::kWidth) {
        const V::Vec bytes = V::Load(in);
        V::Store(out, bytes);
        if (const uint32_t high = V::TopBits(bytes)) {
            const auto ascii = static_cast<size_t>(std::countr_zero(high));
            in += ascii;
            out += ascii;
            return;
        }
        in += V::kWidth;
        out += V::kWidth;
    }
#endif
    while (stop - in >= 8) {
        uint64_t word;
        std::memcpy(&word, in, 8);
        std::memcpy(out, &word, 8);
        if (const uint64_t high = word & kHighBits) {
            const size_t ascii = FirstMarkedByte(high);
            in += ascii;
            out += ascii;
            return;
        }
        in += 8;
        out += 8;
    }
}

// Copies the bytes before the next CR or LF while sixteen or eight are left before end.
[[gnu::always_inline]] inline void CopyToNewline(const uint8_t*& in, const uint8_t* end, uint8_t*& out)
{
#if defined(__SSE2__)
    using V = Sse2Ops;
    const V::Vec lf = V::Splat(LF);
    const V::Vec cr = V::Splat(CR);
    while (end - in >= V::kWidth) {
        const V::Vec bytes = V::Load(in);
        V::Store(out, bytes);
        if (const uint32_t marks = V::TopBits(V::Or(V::Equal(bytes, lf), V::Equal(bytes, cr)))) {
            const auto plain = static_cast<size_t>(std::countr_zero(marks));
            in += plain;
            out += plain;
            return;
        }
        in += V::kWidth;
        out += V::kWidth;
    }
#endif
    while (end - in >= 8) {
        uint64_t word;
        std::memcpy(&word, in, 8);
        std::memcpy(out, &word, 8);
        if (const uint64_t marks = NewlineBytes(word)) {
            const size_t plain = FirstMarkedByte(marks);
            in += plain;
            out += plain;
            return;
        }
        in += 8;
        out += 8;
    }
}

// memcpy, as a plain vector loop: the library's copy of a block slows down twentyfold on
// some processors when the destination lies a few bytes past the source modulo 4096, as
// ConvBuf lies past InBuf. Stores nothing past n.
inline void CopyBytes(uint8_t* out, const uint8_t* in, size_t n)
{
#if defined(__SSE2__)
    using V = Sse2Ops;
    for (; n >= 64; n -= 64, in += 64, out += 64) {
        const V::Vec a = V::Load(in);
        const V::Vec b = V::Load(in + 16);
        const V::Vec c = V::Load(in + 32);
        const V::Vec d = V::Load(in + 48);
        V::Store(out, a);
        V::Store(out + 16, b);
        V::Store(out + 32, c);
        V::Store(out + 48, d);
    }
#endif
    std::memcpy(out, in, n);
}

} // namespace
