#pragma once

// What a converter sees of a conversion: an input window and an output window with their slow
// paths, the settings it reads, and what it reports. The engine is one such stream, over the
// whole file; a piece of a large file converted on another thread is another.

#include "engine/job_settings.h"
#include "vocabulary/mojfile.h"

#include <cstdint>

class TConvStream {
public:
    struct ReadWindow {
        const uint8_t* Pos;
        const uint8_t* End;
    };
    // The slow paths of the byte stream (byte_stream.h), called once a window is used up: the
    // next input window, empty at the end of the input; and the output window emptied, with
    // where writing goes on inside it.
    virtual ReadWindow RefillInput() = 0;
    virtual uint8_t* FlushFullBuffer(uint8_t* writePos) = 0;

    const TJobSettings* Settings = nullptr; // not owned
    const uint8_t* ReadPos = nullptr;
    const uint8_t* ReadEnd = nullptr;
    uint8_t* WritePos = nullptr;
    uint8_t* WriteEnd = nullptr;

    // The stream begins at the input's first byte: a UTF-8 reader drops a byte-order mark there.
    bool AtInputStart = true;
    // The output begins a new text: a file of its own, or the start of an empty output file.
    // A converter into UTF-8 writes the byte-order mark there when the settings ask for one.
    bool BeginsNewText = true;
    // Set by a converter that stops the file: a character the output code cannot hold
    // (srUserDefinedChar, srUnconvertibleChar), an input byte that is no character of its code
    // (srUnconvertibleChar), an ill-formed UTF-8 sequence (srInvalidUtf8). The converter
    // returns at once and the job drops the output and skips the file for this reason.
    TSkipReason StopReason = srNone;
    // Characters written as the replacement character (ReplaceUnconvertible).
    uint32_t Replaced = 0;

protected:
    TConvStream() = default;
    ~TConvStream() = default;
    TConvStream(const TConvStream&) = default;
    TConvStream& operator=(const TConvStream&) = default;
};

// A converter: reads the stream's whole input and writes its output.
using TConverter = void (*)(TConvStream&);
