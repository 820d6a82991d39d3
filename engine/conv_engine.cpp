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
    InBuf = std::make_unique<uint8_t[]>(kBufferSize);
    ConvBuf = std::make_unique<uint8_t[]>(kBufferSize);
    NewlineBuf = std::make_unique<uint8_t[]>(kBufferSize);
    ReadPos = ReadEnd = InBuf.get();
    WritePos = ConvBuf.get();
    WriteEnd = ConvBuf.get() + kBufferSize;
    // Room for any path, so that a job never allocates for its names.
    TempFileName.reserve(PATH_MAX);
    InputPath.reserve(PATH_MAX);
}

void TConvEngine::FreeBuffers()
{
    InBuf.reset();
    ConvBuf.reset();
    NewlineBuf.reset();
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
    const size_t count = InFile.Read(InBuf.get(), kBufferSize);
    BytesRead = count;
    if (count == 0)
        return true;
    TotalRead += count;
    ReadPos = InBuf.get();
    ReadEnd = InBuf.get() + count;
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
