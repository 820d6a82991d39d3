// The output stage: converted bytes leave ConvBuf for the output file, with their newlines
// converted on the way through NewlineBuf.

#include "engine/conv_engine.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;

constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
constexpr uint64_t kEveryByte = 0x0101010101010101u;

// The top bit of each byte of word that is CR or LF, exactly (no carry between bytes).
[[gnu::always_inline]] inline uint64_t NewlineBytes(uint64_t word)
{
    const auto zeroBytes = [](uint64_t x) { return ~(((x & kLowBits) + kLowBits) | x | kLowBits); };
    return zeroBytes(word ^ (LF * kEveryByte)) | zeroBytes(word ^ (CR * kEveryByte));
}

[[gnu::always_inline]] inline size_t FirstMarkedByte(uint64_t mask)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(mask)) / 8;
    else
        return static_cast<size_t>(std::countl_zero(mask)) / 8;
}

// Copies the bytes before the next CR or LF, sixteen or eight at a time while that many are
// left before end. It may store up to fifteen bytes past those it copies; NewlineBuf has
// room for them, since the output never runs ahead of twice the input (once the input, for
// single newlines) and at least that many input bytes are left.
[[gnu::always_inline]] inline void CopyToNewline(const uint8_t*& in, const uint8_t* end, uint8_t*& out)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8(static_cast<char>(LF));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(CR));
    while (end - in >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(marks))) {
            const auto plain = static_cast<size_t>(std::countr_zero(mask));
            in += plain;
            out += plain;
            return;
        }
        in += 16;
        out += 16;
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
} // namespace

void TConvEngine::FlushOutput()
{
    uint8_t* const start = ConvBuf;
    const size_t n = static_cast<size_t>(WritePos - start);
    if (n == 0)
        return;
    switch (NewlineMode) {
    case nlCRLF:
        if (n > kCrlfChunk) {
            OutFile.Write(NewlineBuf, ToCRLF(start, kCrlfChunk));
            OutFile.Write(NewlineBuf, ToCRLF(start + kCrlfChunk, n - kCrlfChunk));
        } else {
            OutFile.Write(NewlineBuf, ToCRLF(start, n));
        }
        break;
    case nlLF:
    case nlCR:
        OutFile.Write(NewlineBuf, ToSingleNewline(start, n, NewlineMode == nlLF ? LF : CR));
        break;
    default:
        OutFile.Write(start, n);
        break;
    }
    WritePos = start;
}

size_t TConvEngine::ToCRLF(const uint8_t* chunk, size_t count)
{
    if (count == 0)
        return 0;
    const uint8_t* in = chunk;
    const uint8_t* const end = chunk + count;
    if (PendingCR && *in == LF)
        ++in;
    PendingCR = false;
    uint8_t* out = NewlineBuf;
    while (in < end) {
        CopyToNewline(in, end, out);
        if (in == end)
            break;
        const uint8_t c = *in++;
        if (c == LF) {
            *out++ = CR;
            *out++ = LF;
        } else if (c == CR) {
            *out++ = CR;
            *out++ = LF;
            if (in == end)
                PendingCR = true;
            else if (*in == LF)
                ++in;
        } else {
            *out++ = c;
        }
    }
    return static_cast<size_t>(out - NewlineBuf);
}

size_t TConvEngine::ToSingleNewline(const uint8_t* chunk, size_t count, uint8_t newline)
{
    if (count == 0)
        return 0;
    const uint8_t* in = chunk;
    const uint8_t* const end = chunk + count;
    if (PendingCR && *in == LF)
        ++in;
    PendingCR = false;
    uint8_t* out = NewlineBuf;
    while (in < end) {
        CopyToNewline(in, end, out);
        if (in == end)
            break;
        const uint8_t c = *in++;
        if (c == LF) {
            *out++ = newline;
        } else if (c == CR) {
            *out++ = newline;
            if (in == end)
                PendingCR = true;
            else if (*in == LF)
                ++in;
        } else {
            *out++ = c;
        }
    }
    return static_cast<size_t>(out - NewlineBuf);
}
