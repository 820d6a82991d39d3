// The converters from JIS. One reader takes the input apart (escape sequences, the kana
// shift, pairs in two-byte mode, one-byte characters) and hands each piece to the writer of
// the output code: Shift-JIS, EUC, or JIS again with the selected escape set.

#include "engine/converters.h"

#include "engine/byte_stream.h"
#include "engine/jis_writer.h"
#include "engine/pair_arithmetic.h"
#include "vocabulary/byte_classes.h"

namespace {

constexpr int kTakeNext = -2;

// The escape sequences of JIS input. Recognised ones set or clear input two-byte mode and
// write nothing; an unrecognised one is written back as far as it was read, and the byte
// that broke it is handed back in next to be examined afresh.
enum class Escape { Consumed, Reexamine, End };

template <class Writer>
[[gnu::always_inline]] inline Escape ReadEscape(ByteStream& s, Writer& w, bool& inTwoByte, int& next)
{
    const int x = s.GetByte();
    if (x < 0) {
        w.AtEnd(s);
        s.PutByte(ESC);
        return Escape::End;
    }
    if (x == '$' || x == '(') {
        const int y = s.GetByte();
        if (y < 0) {
            w.AtEnd(s);
            s.PutByte(ESC);
            s.PutByte(static_cast<uint8_t>(x));
            return Escape::End;
        }
        if (x == '$' && (y == 'B' || y == '@')) {
            inTwoByte = true;
            return Escape::Consumed;
        }
        if (x == '(' && (y == 'J' || y == 'B' || y == 'H')) {
            inTwoByte = false;
            return Escape::Consumed;
        }
        w.LeaveTwoByte(s);
        s.PutByte(ESC);
        s.PutByte(static_cast<uint8_t>(x));
        next = y;
        return Escape::Reexamine;
    }
    if (x == 'H' || x == 'K') {
        inTwoByte = x == 'K';
        return Escape::Consumed;
    }
    w.LeaveTwoByte(s);
    s.PutByte(ESC);
    next = x;
    return Escape::Reexamine;
}

// A writer gives the reader:
//   kDeleteEndsPair     whether 7F after a pair's first byte ends the pair, as 20 and below do
//   ReadsKanaShift()    whether SO and SI switch the input kana shift (else they are controls)
//   Control(s, b)       a control byte, 00 to 20 or 7F
//   Pair(s, b, t)       a pair read in two-byte mode
//   OneByte(s, c)       a one-byte character, its top bit set inside the input kana shift
//   LeaveTwoByte(s)     before a byte that is not part of a pair: an unrecognised escape
//                       sequence, or a pair's first byte whose second is a control
//   AtEnd(s)            at the end of the input, also inside an escape sequence or a pair
template <class Writer>
void ReadJis(TConvEngine& engine, Writer& w)
{
    ByteStream s(engine);
    bool inTwoByte = false;
    bool inKana = false;
    for (int b = s.GetByte(); b >= 0;) {
        int next = kTakeNext;
        if (b == ESC) {
            if (ReadEscape(s, w, inTwoByte, next) == Escape::End)
                return;
        } else if (b <= 0x20 || b == 0x7F) {
            if ((b == SO || b == SI) && w.ReadsKanaShift())
                inKana = b == SO;
            else
                w.Control(s, static_cast<uint8_t>(b));
        } else if (inTwoByte) {
            const int t = s.GetByte();
            if (t < 0) {
                w.AtEnd(s);
                s.PutByte(static_cast<uint8_t>(b));
                return;
            }
            if (t <= 0x20 || (Writer::kDeleteEndsPair && t == 0x7F)) {
                w.LeaveTwoByte(s);
                s.PutByte(static_cast<uint8_t>(b));
                next = t;
            } else {
                w.Pair(s, static_cast<uint8_t>(b), static_cast<uint8_t>(t));
            }
        } else {
            w.OneByte(s, static_cast<uint8_t>(inKana ? b | 0x80 : b));
        }
        b = next == kTakeNext ? s.GetByte() : next;
    }
    w.AtEnd(s);
}

// Shift-JIS and EUC have no shift state: SO and SI are read only in 7-bit mode, and nothing
// is written at the end.
class StatelessWriter {
public:
    explicit StatelessWriter(bool sevenBit) : sevenBit_(sevenBit) {}
    bool ReadsKanaShift() const { return sevenBit_; }
    static void Control(ByteStream& s, uint8_t b) { s.PutByte(b); }
    static void LeaveTwoByte(ByteStream&) {}
    static void AtEnd(ByteStream&) {}

private:
    bool sevenBit_;
};

class SjisFromJis : public StatelessWriter {
public:
    using StatelessWriter::StatelessWriter;
    static constexpr bool kDeleteEndsPair = false;
    static void Pair(ByteStream& s, uint8_t b, uint8_t t)
    {
        if (b < 0x80 && t <= 0x7F) {
            const BytePair p = JisPairToSjis(b, t);
            s.PutByte(p.First);
            s.PutByte(p.Second);
        } else {
            s.PutByte(b);
            s.PutByte(t);
        }
    }
    static void OneByte(ByteStream& s, uint8_t c) { s.PutByte(c); }
};

class EucFromJis : public StatelessWriter {
public:
    using StatelessWriter::StatelessWriter;
    static constexpr bool kDeleteEndsPair = true;
    static void Pair(ByteStream& s, uint8_t b, uint8_t t)
    {
        s.PutByte(b | 0x80);
        s.PutByte(t | 0x80);
    }
    static void OneByte(ByteStream& s, uint8_t c)
    {
        if (IsKana(c))
            s.PutByte(SS2);
        s.PutByte(c);
    }
};

// JIS again: the input's own shift sequences are dropped and the writer puts the selected
// set's around each run; SO and SI are always read.
class JisFromJis {
public:
    JisFromJis(const JisShifts& shifts, bool sevenBit) : jis_(shifts), sevenBit_(sevenBit) {}
    static constexpr bool kDeleteEndsPair = true;
    static bool ReadsKanaShift() { return true; }
    void Control(ByteStream& s, uint8_t b)
    {
        jis_.CloseEither(s);
        s.PutByte(b);
    }
    void Pair(ByteStream& s, uint8_t b, uint8_t t)
    {
        jis_.EnterTwoByte(s);
        s.PutByte(b);
        s.PutByte(t);
    }
    void OneByte(ByteStream& s, uint8_t c)
    {
        jis_.CloseTwoByte(s);
        if (sevenBit_ && IsKana(c)) {
            jis_.EnterKana(s);
            s.PutByte(c & 0x7F);
        } else {
            jis_.CloseKana(s);
            s.PutByte(c);
        }
    }
    void LeaveTwoByte(ByteStream& s) { jis_.CloseTwoByte(s); }
    void AtEnd(ByteStream& s) { jis_.CloseShift(s); }

private:
    JisWriter jis_;
    bool sevenBit_;
};

} // namespace

void JisToSjis(TConvEngine& engine)
{
    SjisFromJis writer(engine.Job.SevenBitMode);
    ReadJis(engine, writer);
}

void JisToEuc(TConvEngine& engine)
{
    EucFromJis writer(engine.Job.SevenBitMode);
    ReadJis(engine, writer);
}

void JisToJis(TConvEngine& engine)
{
    JisFromJis writer(engine.Job.Shifts, engine.Job.SevenBitMode);
    ReadJis(engine, writer);
}
