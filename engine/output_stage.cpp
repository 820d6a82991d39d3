// The output stage: converted bytes leave ConvBuf for the staging buffer, with their
// newlines converted on the way, and the staging buffer goes to the output file in large
// pieces that end on the file's page boundaries.

#include "engine/byte_scans.h"
#include "engine/conv_engine.h"
#include "engine/errors.h"
#include "vocabulary/byte_classes.h"

#include <bit>
#include <cstring>

namespace {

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

} // namespace

void TConvEngine::StartOutputAt(uint64_t offset)
{
    // The staged bytes sit at their file offset's place in a page, so that every write but
    // the last ends on a page boundary of the file, an append to an unaligned end included.
    StageBase = offset - offset % kPageSize;
    StageStart = StagePos = StageBuf + offset % kPageSize;
}

void TConvEngine::StageOutput()
{
    uint8_t* const start = ConvBuf;
    const size_t n = static_cast<size_t>(WritePos - start);
    if (n != 0) {
        // Fewer than kStageSize bytes are staged: there is room for n made CR LF.
        switch (NewlineMode) {
        case nlCRLF:
            StagePos += ConvertNewlines<true>(start, n, StagePos, PendingCR, LF);
            break;
        case nlLF:
        case nlCR:
            StagePos += ConvertNewlines<false>(start, n, StagePos, PendingCR, NewlineMode == nlLF ? LF : CR);
            break;
        default:
            std::memcpy(StagePos, start, n);
            StagePos += n;
            break;
        }
        WritePos = start;
    }
    const auto staged = static_cast<size_t>(StagePos - StageBuf);
    if (staged >= kStageSize)
        WriteStaged(StageBuf + staged / kPageSize * kPageSize, true);
}

void TConvEngine::FlushOutput()
{
    StageOutput();
    // The last piece goes to disk with the job's fsync; the viewer's copy needs none.
    WriteStaged(StagePos, false);
    WaitForWriter();
}

void TConvEngine::WaitForWriter()
{
    Check(Writer.Drain(), OutFile);
}

// Hands the staged bytes before end to the writer; the rest, less than a page, moves to the
// other staging buffer, which is filled while the writer writes this one.
void TConvEngine::WriteStaged(uint8_t* end, bool startWriteBack)
{
    const auto count = static_cast<size_t>(end - StageStart);
    if (count == 0)
        return;
    const uint64_t offset = StageBase + static_cast<uint64_t>(StageStart - StageBuf);
    Check(Writer.Wait(), OutFile); // the piece before, in the other buffer
    Writer.Start(OutFile, StageStart, count, offset, startWriteBack);
    const auto rest = static_cast<size_t>(StagePos - end);
    StageBuf = StageBuf == StageBufs[0] ? StageBufs[1] : StageBufs[0];
    StartOutputAt(offset + count);
    std::memcpy(StageStart, end, rest);
    StagePos = StageStart + rest;
}

size_t TConvEngine::ToCRLF(const uint8_t* chunk, size_t count)
{
    return ConvertNewlines<true>(chunk, count, NewlineBuf, PendingCR, LF);
}

size_t TConvEngine::ToSingleNewline(const uint8_t* chunk, size_t count, uint8_t newline)
{
    return ConvertNewlines<false>(chunk, count, NewlineBuf, PendingCR, newline);
}
