// Newline conversion of converted text, on its way to the output file.

#include "engine/newlines.h"

#include "engine/byte_scans.h"
#include "vocabulary/byte_classes.h"

#include <bit>
#include <cstring>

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
    // their newlines, each with one more load and store of the bytes after it. A CR LF at
    // 15 and 16 takes the block one byte further, and the load after it then reaches 32
    // bytes past the block's start: with more than 32 bytes left all loads stay inside the
    // piece, and no CR here is the piece's last byte.
    using V = Sse2Ops;
    const V::Vec lf = V::Splat(LF);
    const V::Vec cr = V::Splat(CR);
    const V::Vec single = V::Splat(newline);
    while (end - in > 32) {
        const V::Vec bytes = V::Load(in);
        const V::Vec isLf = V::Equal(bytes, lf);
        const V::Vec isCr = V::Equal(bytes, cr);
        const unsigned lfs = V::TopBits(isLf);
        const unsigned crs = V::TopBits(isCr);
        if constexpr (Crlf) {
            V::Store(out, bytes);
            if (crs == 0 && (lfs & (lfs - 1)) == 0) [[likely]] {
                const auto at = static_cast<unsigned>(std::countr_zero(lfs | 0x10000u));
                out[at] = CR;
                V::Store(out + at + 1, V::Load(in + at));
                out += lfs != 0 ? 17 : 16;
                in += 16;
                continue;
            }
        } else {
            if (crs == 0) [[likely]] {
                V::Store(out, V::Or(V::AndNot(isLf, bytes), V::And(isLf, single)));
                out += 16;
                in += 16;
                continue;
            }
            V::Store(out, bytes);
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
            V::Store(out, V::Load(in + from));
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

template size_t ConvertNewlines<true>(const uint8_t*, size_t, uint8_t*, bool&, uint8_t);
template size_t ConvertNewlines<false>(const uint8_t*, size_t, uint8_t*, bool&, uint8_t);

size_t ConvertNewlinesFor(TNewlineCode mode, const uint8_t* in, size_t count, uint8_t* out, bool& pendingCR)
{
    switch (mode) {
    case nlCRLF:
        return ConvertNewlines<true>(in, count, out, pendingCR, LF);
    case nlLF:
    case nlCR:
        return ConvertNewlines<false>(in, count, out, pendingCR, mode == nlLF ? LF : CR);
    default:
        std::memcpy(out, in, count);
        return count;
    }
}
