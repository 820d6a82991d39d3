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

// Converts the newlines of count bytes at in into out: CR LF pairs, lone CRs and LFs become
// CR LF (Crlf), or else the single byte newline. pendingCR is a CR that ended the previous
// piece, whose LF, if this piece begins with one, belongs to it. out has room for twice
// count (count, for single newlines).
template <bool Crlf>
size_t ConvertNewlines(const uint8_t* in, size_t count, uint8_t* const outStart, bool& pendingCR, uint8_t newline)
{
    if (count == 0)
        return 0;
    const uint8_t* const end = in + count;
    if (pendingCR && *in == LF)
        ++in;
    pendingCR = false;
    uint8_t* out = outStart;
    const auto putNewline = [&out, newline] {
        if constexpr (Crlf) {
            out[0] = CR;
            out[1] = LF;
            out += 2;
        } else {
            *out++ = newline;
        }
    };
#if defined(__SSE2__)
    // Blocks of sixteen. Most hold no CR and at most one LF; those take no branch on where
    // it is: the block is stored, then for CR LF the CR goes at the LF's place and the bytes
    // from the LF on are stored once more one place further (an LF at 16 means none; the
    // stores past the block's output are overwritten by the next blocks). Other blocks walk
    // their newlines, each with one more load and store of the bytes after it. With 32
    // bytes left all loads stay inside the piece, and no CR here is the piece's last byte.
    const __m128i lf = _mm_set1_epi8(static_cast<char>(LF));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(CR));
    const __m128i single = _mm_set1_epi8(static_cast<char>(newline));
    while (end - in >= 32) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i isLf = _mm_cmpeq_epi8(bytes, lf);
        const __m128i isCr = _mm_cmpeq_epi8(bytes, cr);
        const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(isLf));
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(isCr));
        if constexpr (Crlf) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            if (crs == 0 && (lfs & (lfs - 1)) == 0) [[likely]] {
                const auto at = static_cast<unsigned>(std::countr_zero(lfs | 0x10000u));
                out[at] = CR;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 1),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
                out += lfs != 0 ? 17 : 16;
                in += 16;
                continue;
            }
        } else {
            if (crs == 0) [[likely]] {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                 _mm_or_si128(_mm_andnot_si128(isLf, bytes), _mm_and_si128(isLf, single)));
                out += 16;
                in += 16;
                continue;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        }
        unsigned mask = lfs | crs;
        unsigned from = 0; // the block's first byte not yet accounted for in out
        do {
            const auto at = static_cast<unsigned>(std::countr_zero(mask));
            out += at - from;
            unsigned next = at + 1;
            if (in[at] == CR && in[next] == LF)
                ++next;
            putNewline();
            mask &= ~0u << next; // next is at most 17
            from = next;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from)));
        } while (mask != 0);
        const unsigned taken = from > 16 ? from : 16;
        out += taken - from;
        in += taken;
    }
#endif
    while (in < end) {
        CopyToNewline(in, end, out);
        if (in == end)
            break;
        const uint8_t c = *in++;
        if (c == LF) {
            putNewline();
        } else if (c == CR) {
            putNewline();
            if (in == end)
                pendingCR = true;
            else if (*in == LF)
                ++in;
        } else {
            *out++ = c;
        }
    }
    return static_cast<size_t>(out - outStart);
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
    return ConvertNewlines<true>(chunk, count, NewlineBuf, PendingCR, LF);
}

size_t TConvEngine::ToSingleNewline(const uint8_t* chunk, size_t count, uint8_t newline)
{
    return ConvertNewlines<false>(chunk, count, NewlineBuf, PendingCR, newline);
}
