#pragma once

// What the converters to JIS write besides the characters: the kanji-in and kanji-out
// sequences and the kana shift, each only when the shift state changes.

#include "engine/jis_shifts.h"
#include "vocabulary/byte_classes.h"

#include <cstdint>

// The output side of a JIS writer: the selected escape pair and the two shift flags, at most
// one of which is on. It writes through a sink: the byte stream, or a raw position inside a
// fast stretch (RawOut).
class JisWriter {
public:
    explicit JisWriter(const JisShifts& shifts) : shifts_(shifts) {}

    template <class Sink>
    [[gnu::always_inline]] void EnterTwoByte(Sink& out)
    {
        if (twoByte_)
            return;
        CloseKana(out);
        PutSequence(out, shifts_.In, shifts_.InLength);
        twoByte_ = true;
    }
    template <class Sink>
    [[gnu::always_inline]] void CloseTwoByte(Sink& out)
    {
        if (!twoByte_)
            return;
        PutSequence(out, shifts_.Out, shifts_.OutLength);
        twoByte_ = false;
    }
    template <class Sink>
    [[gnu::always_inline]] void EnterKana(Sink& out)
    {
        if (!kana_) {
            out.PutByte(SO);
            kana_ = true;
        }
    }
    template <class Sink>
    [[gnu::always_inline]] void CloseKana(Sink& out)
    {
        if (kana_) {
            out.PutByte(SI);
            kana_ = false;
        }
    }
    // Before a one-byte character: leave two-byte mode, or else the kana shift.
    template <class Sink>
    [[gnu::always_inline]] void CloseEither(Sink& out)
    {
        if (twoByte_)
            CloseTwoByte(out);
        else
            CloseKana(out);
    }
    // For the converters' windows, which write the shift sequences and track the two-byte
    // shift themselves, and never open the kana shift.
    bool InKana() const { return kana_; }
    bool InTwoByte() const { return twoByte_; }
    bool& TwoByteShift() { return twoByte_; }
    const JisShifts& Shifts() const { return shifts_; }

    // At the end of the input.
    template <class Sink>
    void CloseShift(Sink& out)
    {
        if (kana_)
            CloseKana(out);
        else
            CloseTwoByte(out);
    }

private:
    template <class Sink>
    [[gnu::always_inline]] static void PutSequence(Sink& out, const uint8_t* sequence, uint8_t length)
    {
        for (uint8_t i = 0; i < length; ++i)
            out.PutByte(sequence[i]);
    }

    const JisShifts shifts_;
    bool twoByte_ = false;
    bool kana_ = false;
};
