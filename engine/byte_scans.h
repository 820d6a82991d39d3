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

// The bytes a copy stops at, as marks: Vector gives bit i for byte i of a vector, Word the
// top bit of each byte of a 64-bit word, exactly (no carry between bytes).
struct HighBytes { // 80 and above
#if defined(__SSE2__)
    [[gnu::always_inline]] static uint32_t Vector(Sse2Ops::Vec bytes) { return Sse2Ops::TopBits(bytes); }
#endif
    [[gnu::always_inline]] static uint64_t Word(uint64_t word) { return word & kHighBits; }
};

struct NewlineBytes { // CR and LF
#if defined(__SSE2__)
    [[gnu::always_inline]] static uint32_t Vector(Sse2Ops::Vec bytes)
    {
        using V = Sse2Ops;
        return V::TopBits(V::Or(V::Equal(bytes, V::Splat(LF)), V::Equal(bytes, V::Splat(CR))));
    }
#endif
    [[gnu::always_inline]] static uint64_t Word(uint64_t word)
    {
        const auto zeroBytes = [](uint64_t x) { return ~(((x & kLowBits) + kLowBits) | x | kLowBits); };
        return zeroBytes(word ^ (LF * kEveryByte)) | zeroBytes(word ^ (CR * kEveryByte));
    }
};

struct JisStopBytes { // ESC, SO, SI, and 80 and above: where plain JIS text stops being copied
#if defined(__SSE2__)
    [[gnu::always_inline]] static uint32_t Vector(Sse2Ops::Vec bytes)
    {
        using V = Sse2Ops;
        const V::Vec shifts = V::Or(V::Equal(bytes, V::Splat(SO)), V::Equal(bytes, V::Splat(SI)));
        return V::TopBits(V::Or(V::Or(V::Equal(bytes, V::Splat(ESC)), shifts), bytes));
    }
#endif
    [[gnu::always_inline]] static uint64_t Word(uint64_t word)
    {
        const auto zeroBytes = [](uint64_t x) { return ~(((x & kLowBits) + kLowBits) | x | kLowBits); };
        return zeroBytes(word ^ (ESC * kEveryByte)) | zeroBytes(word ^ (SO * kEveryByte)) | zeroBytes(word ^ (SI * kEveryByte))
               | (word & kHighBits);
    }
};

// Copies bytes unchanged while sixteen or eight are left before stop; stops at the first byte
// that Stop marks, or when fewer than eight are left.
template <class Stop>
[[gnu::always_inline]] inline void CopyUntil(const uint8_t*& in, const uint8_t* stop, uint8_t*& out)
{
#if defined(__SSE2__)
    using V = Sse2Ops;
    while (stop - in >= V::kWidth) {
        const V::Vec bytes = V::Load(in);
        V::Store(out, bytes);
        if (const uint32_t marks = Stop::Vector(bytes)) {
            const auto plain = static_cast<size_t>(std::countr_zero(marks));
            in += plain;
            out += plain;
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
        if (const uint64_t marks = Stop::Word(word)) {
            const size_t plain = FirstMarkedByte(marks);
            in += plain;
            out += plain;
            return;
        }
        in += 8;
        out += 8;
    }
}

// The converters copy runs of ASCII (from JIS, of plain one-byte text), the output stage the
// bytes between newlines.
[[gnu::always_inline]] inline void CopyAscii(const uint8_t*& in, const uint8_t* stop, uint8_t*& out)
{
    CopyUntil<HighBytes>(in, stop, out);
}
[[gnu::always_inline]] inline void CopyPlainJis(const uint8_t*& in, const uint8_t* stop, uint8_t*& out)
{
    CopyUntil<JisStopBytes>(in, stop, out);
}
[[gnu::always_inline]] inline void CopyToNewline(const uint8_t*& in, const uint8_t* stop, uint8_t*& out)
{
    CopyUntil<NewlineBytes>(in, stop, out);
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
