#include "engine/conv_engine.h"
#include "engine/errors.h"

#include <climits>

void TConvEngine::AllocBuffers()
{
    // One block for the three, each starting at another offset modulo the page size: copies
    // between buffers that lie a whole number of pages apart stall on many processors. The
    // staging buffer follows on a page boundary, with room past kStageSize for one ConvBuf
    // made CR LF.
    constexpr size_t kAlign = 64;
    constexpr size_t kStagger = 1024;
    constexpr size_t kSmall = 3 * kBufferSize + 3 * kStagger + kAlign;
    constexpr size_t kStageRoom = kStageSize + 2 * kBufferSize;
    // Not cleared: a page is only touched once output reaches it, so a small file costs no more.
    BufferArena = std::make_unique_for_overwrite<uint8_t[]>(kSmall + kPageSize + kStageRoom);
    const auto base = reinterpret_cast<uintptr_t>(BufferArena.get());
    uint8_t* const start = BufferArena.get() + ((kAlign - base % kAlign) % kAlign);
    InBuf = start;
    ConvBuf = start + kBufferSize + 2 * kStagger;
    NewlineBuf = start + 2 * kBufferSize + 3 * kStagger;
    StageBuf = BufferArena.get() + kSmall + ((kPageSize - (base + kSmall) % kPageSize) % kPageSize);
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
    BufferArena.reset();
    InBuf = ConvBuf = NewlineBuf = nullptr;
    StageBuf = StageStart = StagePos = nullptr;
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
    Check(InFile.Read(InBuf, kBufferSize, BytesRead), InFile);
    const size_t count = BytesRead;
    if (count == 0)
        return true;
    TotalRead += count;
    ReadPos = InBuf;
    ReadEnd = InBuf + count;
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
