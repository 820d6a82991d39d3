#pragma once

// The converters' view of the engine: one unbroken input byte stream and one output byte
// stream. GetByte and PutByte make one bound test each; the positions are copied into this
// object, which never leaves the converter's stack frame, so the compiler keeps them in
// registers and only the out-of-line refill and flush touch the engine.

#include "engine/conv_engine.h"

#include <cstddef>
#include <cstdint>

class ByteStream {
public:
    explicit ByteStream(TConvEngine& engine)
        : engine_(&engine), readPos_(engine.ReadPos), readEnd_(engine.ReadEnd),
          writePos_(engine.WritePos), writeEnd_(engine.WriteEnd)
    {
    }
    ~ByteStream()
    {
        engine_->ReadPos = readPos_;
        engine_->WritePos = writePos_;
    }
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // The next input byte (0 to 255), or -1 at the end. Past the end every call tries one
    // more read.
    [[gnu::always_inline]] int GetByte()
    {
        if (readPos_ == readEnd_) [[unlikely]] {
            const TConvEngine::ReadWindow window = engine_->RefillInput();
            readPos_ = window.Pos;
            readEnd_ = window.End;
            if (readPos_ == readEnd_)
                return -1;
        }
        return *readPos_++;
    }

    [[gnu::always_inline]] void PutByte(uint8_t b)
    {
        if (writePos_ == writeEnd_) [[unlikely]]
            writePos_ = engine_->FlushFullBuffer(writePos_);
        *writePos_++ = b;
    }

    // The windows themselves, for the converters' fast loops: those run over stretches in
    // which no step can pass the end of either window, so they make no bound test per byte,
    // and hand back to GetByte and PutByte near the ends, where blocks are read and the
    // buffer is flushed exactly as byte-by-byte conversion would do it.
    size_t InputLeft() const { return static_cast<size_t>(readEnd_ - readPos_); }
    size_t OutputRoom() const { return static_cast<size_t>(writeEnd_ - writePos_); }
    const uint8_t* InputPos() const { return readPos_; }
    uint8_t* OutputPos() const { return writePos_; }
    void MoveTo(const uint8_t* readPos, uint8_t* writePos)
    {
        readPos_ = readPos;
        writePos_ = writePos;
    }

    const TConvEngine& Engine() const { return *engine_; }

private:
    TConvEngine* engine_;
    const uint8_t* readPos_;
    const uint8_t* readEnd_;
    uint8_t* writePos_;
    uint8_t* writeEnd_;
};
