#include "engine/conv_engine.h"
#include "engine/errors.h"

#include <climits>

void TConvEngine::AllocBuffers()
{
    // One block for the three, each starting at another offset modulo the page size: copies
    // between buffers that lie a whole number of pages apart stall on many processors. The
    // two staging buffers follow on page boundaries, each with room past kStageSize for one
    // ConvBuf made CR LF: one is filled while the writer writes the other.
    constexpr size_t kAlign = 64;
    constexpr size_t kStagger = 1024;
    constexpr size_t kSmall = 3 * kBufferSize + 3 * kStagger + kAlign;
    constexpr size_t kStageRoom = kStageSize + 2 * kBufferSize;
    constexpr size_t kRing = TInputReader::kBlocks * kBufferSize;
    constexpr size_t kPieces = TPieceRunner::kArenaSize;
    // Not cleared: a page is only touched once output reaches it, so a small file costs no more.
    BufferArena = std::make_unique_for_overwrite<uint8_t[]>(kSmall + kPageSize + 2 * kStageRoom + kPageSize + kRing +
                                                            kAlign + kPieces + kPageSize);
    const auto base = reinterpret_cast<uintptr_t>(BufferArena.get());
    uint8_t* const start = BufferArena.get() + ((kAlign - base % kAlign) % kAlign);
    InBuf = start;
    ConvBuf = start + kBufferSize + 2 * kStagger;
    NewlineBuf = start + 2 * kBufferSize + 3 * kStagger;
    StageBufs[0] = BufferArena.get() + kSmall + ((kPageSize - (base + kSmall) % kPageSize) % kPageSize);
    StageBufs[1] = StageBufs[0] + kStageRoom;
    StageBuf = StageBufs[0];
    // The reader's blocks lie at InBuf's offset modulo the page size, clear of ConvBuf's.
    uint8_t* const ring = StageBufs[1] + kStageRoom; // on a page boundary
    Reader.UseRing(ring + reinterpret_cast<uintptr_t>(InBuf) % kPageSize, kBufferSize);
    Pieces.UseArena(ring + kRing + kPageSize); // on a page boundary
    ReadPos = ReadEnd = InBuf;
    WritePos = ConvBuf;
    WriteEnd = ConvBuf + kBufferSize;
    StartOutputAt(0);
    // Room for any path, so that a job never allocates for its names.
    TempFileName.reserve(PATH_MAX);
    InputPath.reserve(PATH_MAX);
}

void TConvEngine::FreeBuffers()
{
    (void)Writer.Drain(); // nothing is in flight between jobs; this makes sure
    Reader.Stop();
    BufferArena.reset();
    InBuf = ConvBuf = NewlineBuf = nullptr;
    StageBuf = StageStart = StagePos = StageBufs[0] = StageBufs[1] = nullptr;
    ReadPos = ReadEnd = nullptr;
    WritePos = WriteEnd = nullptr;
}

void TConvEngine::UseSettings(const TConvSettings& settings)
{
    Job = JobSettingsOf(settings);
}

bool TConvEngine::ReadNextBlock()
{
    ThrowIfSignalled();
    // Most files end within their first blocks, which a thread would only slow down.
    const uint8_t* block = InBuf;
    if (TotalRead < kReadAheadFrom) {
        Check(InFile.Read(InBuf, kBufferSize, BytesRead), InFile);
    } else {
        const TInputReader::Block next = Reader.Next(InFile);
        Check(next.Error, InFile);
        block = next.Data;
        BytesRead = next.Count;
    }
    const size_t count = BytesRead;
    if (count == 0)
        return true;
    TotalRead += count;
    ReadPos = block;
    ReadEnd = block + count;
    return false;
}

TConvEngine::ReadWindow TConvEngine::RefillInput()
{
    if (ReadNextBlock())
        return {ReadEnd, ReadEnd};
    return {ReadPos, ReadEnd};
}

uint8_t* TConvEngine::FlushFullBuffer(uint8_t* writePos)
{
    WritePos = writePos;
    StageOutput();
    return WritePos;
}
