#pragma once

// The converters' view of a conversion stream (conv_stream.h): one unbroken input byte stream
// and one output byte stream. GetByte and PutByte make one bound test each; the positions are copied into this
// object, which never leaves the converter's stack frame, so the compiler keeps them in
// registers and only the out-of-line refill and flush touch the stream.

#include "engine/conv_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

class ByteStream {
public:
    explicit ByteStream(TConvStream& stream)
        : stream_(&stream), readPos_(stream.ReadPos), readEnd_(stream.ReadEnd),
          writePos_(stream.WritePos), writeEnd_(stream.WriteEnd)
    {
    }
    ~ByteStream()
    {
        stream_->ReadPos = readPos_;
        stream_->WritePos = writePos_;
    }
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // The next input byte (0 to 255), or -1 at the end. Past the end every call tries one
    // more read.
    [[gnu::always_inline]] int GetByte()
    {
        if (readPos_ == readEnd_) [[unlikely]] {
            const TConvStream::ReadWindow window = stream_->RefillInput();
            readPos_ = window.Pos;
            readEnd_ = window.End;
            if (readPos_ == readEnd_)
                return -1;
        }
        return *readPos_++;
    }

    // Puts back the byte GetByte last returned, so that the next GetByte returns it again. It
    // is always still in the window: a refill happens only before a byte is taken.
    void Unget() { --readPos_; }

    [[gnu::always_inline]] void PutByte(uint8_t b)
    {
        if (writePos_ == writeEnd_) [[unlikely]]
            writePos_ = stream_->FlushFullBuffer(writePos_);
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

private:
    TConvStream* stream_;
    const uint8_t* readPos_;
    const uint8_t* readEnd_;
    uint8_t* writePos_;
    uint8_t* writeEnd_;
};

// Fast stretches. Most of a file is converted by loops that work on the stream's windows
// directly (ByteStream::InputPos, OutputPos): a stretch is as long as both windows allow
// for its worst case, so these loops test one end pointer per step instead of one bound per
// byte. The byte-by-byte code of each converter takes the steps near the ends of the
// windows, where it reads the next block or flushes the buffer.

// Below this many steps the byte-by-byte code goes on alone until a window is renewed.
constexpr size_t kMinStretch = 32;

// The number of input bytes that a fast loop may take as the first byte of a step, when a
// step reads at most lookAhead bytes past its first one and writes at most perByte bytes for
// each byte it reads; 0 when the windows leave less than kMinStretch.
[[gnu::always_inline]] inline size_t FastStretch(const ByteStream& s, size_t lookAhead, size_t perByte)
{
    const size_t in = s.InputLeft();
    const size_t out = s.OutputRoom() / perByte;
    const size_t n = std::min(in, out);
    return n >= lookAhead + kMinStretch ? n - lookAhead : 0;
}

// A sink over the output window inside a fast stretch.
struct RawOut {
    uint8_t* Pos;
    [[gnu::always_inline]] void PutByte(uint8_t b) { *Pos++ = b; }
};

// Both windows inside a fast stretch, for byte code written once over a stream: the stretch
// leaves room for a step's look-ahead, so reading never meets the end.
struct RawStream {
    const uint8_t* In;
    uint8_t* Out;
    [[gnu::always_inline]] int GetByte() { return *In++; }
    [[gnu::always_inline]] void Unget() { --In; }
    [[gnu::always_inline]] void PutByte(uint8_t b) { *Out++ = b; }
};
