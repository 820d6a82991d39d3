#include "engine/conv_engine.h"

#include "app/settings.h"

#include <climits>

namespace {

// The bytes after ESC of each escape set: kanji-in, then kanji-out. A space means "no
// second byte".
struct EscapePair {
    uint8_t In1, In2, Out1, Out2;
};
constexpr EscapePair kEscapeSets[4] = {
    {'$', 'B', '(', 'J'},
    {'$', 'B', '(', 'B'},
    {'$', '@', '(', 'J'},
    {'K', ' ', 'H', ' '},
};

} // namespace

void TConvEngine::AllocBuffers()
{
    // One block for the three, each starting at another offset modulo the page size: copies
    // between buffers that lie a whole number of pages apart stall on many processors.
    constexpr size_t kAlign = 64;
    constexpr size_t kStagger = 1024;
    BufferArena = std::make_unique<uint8_t[]>(3 * kBufferSize + 3 * kStagger + kAlign);
    const auto base = reinterpret_cast<uintptr_t>(BufferArena.get());
    uint8_t* const start = BufferArena.get() + ((kAlign - base % kAlign) % kAlign);
    InBuf = start;
    ConvBuf = start + kBufferSize + 2 * kStagger;
    NewlineBuf = start + 2 * kBufferSize + 3 * kStagger;
    ReadPos = ReadEnd = InBuf;
    WritePos = ConvBuf;
    WriteEnd = ConvBuf + kBufferSize;
    // Room for any path, so that a job never allocates for its names.
    TempFileName.reserve(PATH_MAX);
    InputPath.reserve(PATH_MAX);
}

void TConvEngine::FreeBuffers()
{
    BufferArena.reset();
    InBuf = ConvBuf = NewlineBuf = nullptr;
    ReadPos = ReadEnd = nullptr;
    WritePos = WriteEnd = nullptr;
}

void TConvEngine::SelectEscapeSequence()
{
    const unsigned set = Settings.EscapeSequence <= 3u ? Settings.EscapeSequence : 0u;
    const EscapePair& pair = kEscapeSets[set];
    KanjiIn[0] = pair.In1;
    KanjiIn[1] = pair.In2 == ' ' ? 0 : pair.In2;
    KanjiInLength = pair.In2 == ' ' ? 1 : 2;
    KanjiOut[0] = pair.Out1;
    KanjiOut[1] = pair.Out2 == ' ' ? 0 : pair.Out2;
    KanjiOutLength = pair.Out2 == ' ' ? 1 : 2;
}

bool TConvEngine::ReadNextBlock()
{
    const size_t count = InFile.Read(InBuf, kBufferSize);
    BytesRead = count;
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
    FlushOutput();
    return WritePos;
}

TFileImage ImageOfKanjiCode(TKanjiCode code)
{
    switch (code) {
    case kcShiftJIS: return ShiftJISFileImage;
    case kcEUC: return EUCFileImage;
    case kcJIS: return JISFileImage;
    case kcAscii: return AsciiFileImage;
    case kcUnknown: return CantIdentFileImage;
    case kcBinary: return BinaryFileImage;
    }
    return UnknownFileImage;
}

TFileImage ImageOfOutputCode(unsigned code)
{
    switch (code) {
    case ocShiftJIS: return ShiftJISFileImage;
    case ocEUC: return EUCFileImage;
    case ocJIS: return JISFileImage;
    default: return UnknownFileImage;
    }
}
