// The output stage: converted bytes leave ConvBuf for the staging buffer, with their
// newlines converted on the way, and the staging buffer goes to the output file in large
// pieces that end on the file's page boundaries.

#include "engine/conv_engine.h"
#include "engine/errors.h"
#include "engine/newlines.h"
#include "vocabulary/byte_classes.h"

#include <algorithm>
#include <cstring>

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
        StagePos += ConvertNewlinesFor(NewlineMode, start, n, StagePos, PendingCR);
        WritePos = start;
    }
    const auto staged = static_cast<size_t>(StagePos - StageBuf);
    if (staged >= kStageSize)
        WriteStaged(StageBuf + staged / kPageSize * kPageSize, true);
}

void TConvEngine::StageConverted(const uint8_t* bytes, size_t count)
{
    while (count != 0) {
        // Fewer than kStageSize bytes are staged whenever this loop begins a round.
        const auto staged = static_cast<size_t>(StagePos - StageBuf);
        const size_t n = std::min(count, kStageSize - staged);
        std::memcpy(StagePos, bytes, n);
        StagePos += n;
        bytes += n;
        count -= n;
        if (staged + n == kStageSize)
            WriteStaged(StageBuf + kStageSize, true);
    }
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
