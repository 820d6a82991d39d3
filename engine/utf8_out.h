#pragma once

// What the converters into UTF-8 share: a character written through either side of the byte
// stream, the replacement character, and the byte-order mark.

#include "engine/byte_stream.h"
#include "engine/unicode_map.h"

#include <cstdint>
#include <cstring>

// Each input byte gives at most three output bytes: a half-width katakana or a byte replaced
// by U+FFFD.
constexpr size_t kUtf8PerByte = 3;

// u (U+0080 to U+FFFF) through the byte stream.
inline void PutUtf8Char(ByteStream& s, unsigned u)
{
    uint8_t bytes[3];
    const unsigned n = PutUtf8(bytes, u);
    for (unsigned i = 0; i < n; ++i)
        s.PutByte(bytes[i]);
}

// u inside a fast stretch: one four-byte store, of which the fourth byte is overwritten by
// what follows (a stretch leaves room for three bytes per input byte, a character here takes
// at least one).
[[gnu::always_inline]] inline void PutUtf8Char(RawStream& s, unsigned u)
{
    uint32_t word;
    if (u < 0x800) {
        word = (0xC0 | u >> 6) | (0x80 | (u & 0x3F)) << 8;
        std::memcpy(s.Out, &word, 4);
        s.Out += 2;
        return;
    }
    word = (0xE0 | u >> 12) | (0x80 | (u >> 6 & 0x3F)) << 8 | (0x80 | (u & 0x3F)) << 16;
    std::memcpy(s.Out, &word, 4);
    s.Out += 3;
}

// A character of the table's UTF-8 words (Utf8TableOf) inside a fast stretch.
[[gnu::always_inline]] inline void PutUtf8Word(RawStream& s, uint32_t word)
{
    std::memcpy(s.Out, &word, 4);
    s.Out += word >> 24;
}

constexpr unsigned kReplacementChar = 0xFFFD;

// What a converter into UTF-8 does with a byte sequence that is no character of its code:
// stop the file, or write U+FFFD and count it.
class Utf8Stops {
public:
    explicit Utf8Stops(const TConvStream& stream) : replace_(stream.Settings->ReplaceUnconvertible) {}

    // Returns false when the file stops here.
    template <class Stream>
    [[gnu::always_inline]] bool NoCharacter(Stream& s)
    {
        if (!replace_)
            return false;
        PutUtf8Char(s, kReplacementChar);
        ++replaced_;
        return true;
    }

    // Into the stream at the converter's end: the count, or the stop.
    void Report(TConvStream& stream, bool stopped) const
    {
        stream.Replaced += replaced_;
        if (stopped)
            stream.StopReason = srUnconvertibleChar;
    }

private:
    bool replace_;
    uint32_t replaced_ = 0;
};

// EF BB BF at the start of a new UTF-8 text, when the settings ask for one.
inline void PutUtf8Bom(TConvStream& stream, ByteStream& s)
{
    if (!stream.Settings->WriteUtf8Bom || !stream.BeginsNewText)
        return;
    s.PutByte(0xEF);
    s.PutByte(0xBB);
    s.PutByte(0xBF);
}
