// The output stage: converted bytes leave ConvBuf for the output file, with their newlines
// converted on the way through NewlineBuf.

#include "engine/conv_engine.h"

namespace {
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
} // namespace

void TConvEngine::FlushOutput()
{
    uint8_t* const start = ConvBuf.get();
    const size_t n = static_cast<size_t>(WritePos - start);
    if (n == 0)
        return;
    switch (NewlineMode) {
    case nlCRLF:
        if (n > kCrlfChunk) {
            OutFile.Write(NewlineBuf.get(), ToCRLF(start, kCrlfChunk));
            OutFile.Write(NewlineBuf.get(), ToCRLF(start + kCrlfChunk, n - kCrlfChunk));
        } else {
            OutFile.Write(NewlineBuf.get(), ToCRLF(start, n));
        }
        break;
    case nlLF:
    case nlCR:
        OutFile.Write(NewlineBuf.get(), ToSingleNewline(start, n, NewlineMode == nlLF ? LF : CR));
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
    uint8_t* out = NewlineBuf.get();
    while (in < end) {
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
    return static_cast<size_t>(out - NewlineBuf.get());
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
    uint8_t* out = NewlineBuf.get();
    while (in < end) {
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
    return static_cast<size_t>(out - NewlineBuf.get());
}
