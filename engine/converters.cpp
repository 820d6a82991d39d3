// The eight converters: byte state machines from one kanji code to another. Every input
// byte reaches the output, converted or unchanged, except the shift sequences and prefixes
// that a conversion replaces.

#include "engine/converters.h"

#include "app/settings.h"
#include "engine/byte_stream.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t SO = 0x0E;
constexpr uint8_t SI = 0x0F;
constexpr uint8_t SS2 = 0x8E;
constexpr uint8_t SS3 = 0x8F;

constexpr bool InRange(unsigned b, unsigned lo, unsigned hi)
{
    return b - lo <= hi - lo;
}
constexpr bool IsSjisLead(unsigned b)
{
    return InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC);
}
constexpr bool IsSjisTrail(unsigned t)
{
    return InRange(t, 0x40, 0xFC) && t != 0x7F;
}
constexpr bool IsKana(unsigned b)
{
    return InRange(b, 0xA0, 0xDF);
}

// The output side of a JIS writer: the selected escape pair and the two shift flags, at most
// one of which is on.
class JisWriter {
public:
    JisWriter(ByteStream& out, const TConvEngine& engine)
        : out_(out), in0_(engine.KanjiIn[0]), in1_(engine.KanjiIn[1]), out0_(engine.KanjiOut[0]),
          out1_(engine.KanjiOut[1]), inTwo_(engine.KanjiInLength == 2), outTwo_(engine.KanjiOutLength == 2)
    {
    }

    [[gnu::always_inline]] void Put(uint8_t b) { out_.PutByte(b); }

    [[gnu::always_inline]] void EnterTwoByte()
    {
        if (twoByte_)
            return;
        CloseKana();
        out_.PutByte(ESC);
        out_.PutByte(in0_);
        if (inTwo_)
            out_.PutByte(in1_);
        twoByte_ = true;
    }
    [[gnu::always_inline]] void CloseTwoByte()
    {
        if (!twoByte_)
            return;
        out_.PutByte(ESC);
        out_.PutByte(out0_);
        if (outTwo_)
            out_.PutByte(out1_);
        twoByte_ = false;
    }
    [[gnu::always_inline]] void EnterKana()
    {
        if (!kana_) {
            out_.PutByte(SO);
            kana_ = true;
        }
    }
    [[gnu::always_inline]] void CloseKana()
    {
        if (kana_) {
            out_.PutByte(SI);
            kana_ = false;
        }
    }
    // Before a one-byte character: leave two-byte mode, or else the kana shift.
    [[gnu::always_inline]] void CloseEither()
    {
        if (twoByte_)
            CloseTwoByte();
        else
            CloseKana();
    }
    // At the end of the input.
    void CloseShift()
    {
        if (kana_)
            CloseKana();
        else
            CloseTwoByte();
    }

private:
    ByteStream& out_;
    const uint8_t in0_, in1_, out0_, out1_;
    const bool inTwo_, outTwo_;
    bool twoByte_ = false;
    bool kana_ = false;
};

void CopyStream(TConvEngine& engine)
{
    ByteStream s(engine);
    for (int b; (b = s.GetByte()) >= 0;)
        s.PutByte(static_cast<uint8_t>(b));
}

void SjisToEuc(TConvEngine& engine)
{
    ByteStream s(engine);
    for (int b; (b = s.GetByte()) >= 0;) {
        if (b < 0x80) {
            s.PutByte(static_cast<uint8_t>(b));
        } else if (IsSjisLead(b)) {
            const int t = s.GetByte();
            if (t < 0) {
                s.PutByte(static_cast<uint8_t>(b));
                return;
            }
            if (IsSjisTrail(t)) {
                const BytePair j = SjisPairToJis(static_cast<uint8_t>(b), static_cast<uint8_t>(t));
                s.PutByte(j.First | 0x80);
                s.PutByte(j.Second | 0x80);
            } else {
                s.PutByte(static_cast<uint8_t>(b));
                s.PutByte(static_cast<uint8_t>(t));
            }
        } else if (IsKana(b)) {
            s.PutByte(SS2);
            s.PutByte(static_cast<uint8_t>(b));
        } else {
            s.PutByte(static_cast<uint8_t>(b));
        }
    }
}

void EucToSjis(TConvEngine& engine)
{
    ByteStream s(engine);
    for (int b; (b = s.GetByte()) >= 0;) {
        if (b < 0x80) {
            s.PutByte(static_cast<uint8_t>(b));
        } else if (InRange(b, 0xA1, 0xFE)) {
            const int t = s.GetByte();
            if (t < 0) {
                s.PutByte(static_cast<uint8_t>(b));
                return;
            }
            if (InRange(t, 0xA1, 0xFE)) {
                const BytePair p = JisPairToSjis(b & 0x7F, t & 0x7F);
                s.PutByte(p.First);
                s.PutByte(p.Second);
            } else {
                s.PutByte(static_cast<uint8_t>(b));
                s.PutByte(static_cast<uint8_t>(t));
            }
        } else if (b == SS2) {
            const int t = s.GetByte();
            if (t < 0)
                return;
            s.PutByte(static_cast<uint8_t>(t));
        } else if (b == SS3) {
            for (int i = 0; i < 2; ++i) {
                const int t = s.GetByte();
                if (t < 0)
                    return;
                s.PutByte(static_cast<uint8_t>(t));
            }
        } else {
            s.PutByte(static_cast<uint8_t>(b));
        }
    }
}

void SjisToJis(TConvEngine& engine)
{
    ByteStream s(engine);
    JisWriter out(s, engine);
    const bool sevenBit = Settings.SevenBitMode;
    for (int b; (b = s.GetByte()) >= 0;) {
        if (IsSjisLead(b)) {
            const int t = s.GetByte();
            if (t < 0) {
                out.CloseShift();
                out.Put(static_cast<uint8_t>(b));
                return;
            }
            out.EnterTwoByte();
            if (IsSjisTrail(t)) {
                const BytePair j = SjisPairToJis(static_cast<uint8_t>(b), static_cast<uint8_t>(t));
                out.Put(j.First);
                out.Put(j.Second);
            } else {
                out.Put(static_cast<uint8_t>(b));
                out.Put(static_cast<uint8_t>(t));
            }
        } else if (IsKana(b)) {
            out.CloseTwoByte();
            if (sevenBit) {
                out.EnterKana();
                out.Put(b & 0x7F);
            } else {
                out.Put(static_cast<uint8_t>(b));
            }
        } else { // ASCII, 80, FD, FE, FF
            out.CloseEither();
            out.Put(static_cast<uint8_t>(b));
        }
    }
    out.CloseShift();
}

void EucToJis(TConvEngine& engine)
{
    ByteStream s(engine);
    JisWriter out(s, engine);
    const bool sevenBit = Settings.SevenBitMode;
    for (int b; (b = s.GetByte()) >= 0;) {
        if (InRange(b, 0xA1, 0xFE)) {
            const int t = s.GetByte();
            if (t < 0) {
                out.CloseShift();
                out.Put(static_cast<uint8_t>(b));
                return;
            }
            out.EnterTwoByte();
            if (InRange(t, 0xA1, 0xFE)) {
                out.Put(b & 0x7F);
                out.Put(t & 0x7F);
            } else {
                out.Put(static_cast<uint8_t>(b));
                out.Put(static_cast<uint8_t>(t));
            }
        } else if (b == SS2) {
            const int t = s.GetByte();
            if (t < 0)
                break;
            out.CloseTwoByte();
            if (sevenBit) {
                out.EnterKana();
                out.Put(t & 0x7F);
            } else {
                out.Put(static_cast<uint8_t>(t));
            }
        } else if (b == SS3) {
            const int t1 = s.GetByte();
            if (t1 < 0)
                break;
            const int t2 = s.GetByte();
            if (t2 < 0) {
                out.CloseShift();
                out.Put(static_cast<uint8_t>(t1));
                return;
            }
            out.EnterTwoByte();
            out.Put(static_cast<uint8_t>(t1));
            out.Put(static_cast<uint8_t>(t2));
        } else { // ASCII, 80 to 8D, 90 to A0, FF
            out.CloseEither();
            out.Put(static_cast<uint8_t>(b));
        }
    }
    out.CloseShift();
}

// The escape sequences of JIS input. Recognised ones set or clear input two-byte mode and
// write nothing; an unrecognised one is written back as far as it was read, and the byte
// that broke it is handed back to be examined afresh.
enum class Escape { Consumed, Reexamine, End };

// beforeLiteral runs before an unrecognised sequence is written, atEnd before the input
// ends inside one; only the JIS-to-JIS converter gives them work.
template <class BeforeLiteral, class AtEnd>
[[gnu::always_inline]] inline Escape ReadEscape(ByteStream& s, bool& inTwoByte, int& next, BeforeLiteral beforeLiteral, AtEnd atEnd)
{
    const int x = s.GetByte();
    if (x < 0) {
        atEnd();
        s.PutByte(ESC);
        return Escape::End;
    }
    if (x == '$' || x == '(') {
        const int y = s.GetByte();
        if (y < 0) {
            atEnd();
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
        beforeLiteral();
        s.PutByte(ESC);
        s.PutByte(static_cast<uint8_t>(x));
        next = y;
        return Escape::Reexamine;
    }
    if (x == 'H' || x == 'K') {
        inTwoByte = x == 'K';
        return Escape::Consumed;
    }
    beforeLiteral();
    s.PutByte(ESC);
    next = x;
    return Escape::Reexamine;
}

constexpr int kTakeNext = -2;

void JisToSjis(TConvEngine& engine)
{
    ByteStream s(engine);
    const bool sevenBit = Settings.SevenBitMode;
    bool inTwoByte = false;
    bool inKana = false;
    auto nothing = [] {};
    for (int b = s.GetByte(); b >= 0;) {
        int next = kTakeNext;
        if (b == ESC) {
            if (ReadEscape(s, inTwoByte, next, nothing, nothing) == Escape::End)
                return;
        } else if (b <= 0x20 || b == 0x7F) {
            if (sevenBit && (b == SO || b == SI))
                inKana = b == SO;
            else
                s.PutByte(static_cast<uint8_t>(b));
        } else if (inTwoByte) {
            const int t = s.GetByte();
            if (t < 0) {
                s.PutByte(static_cast<uint8_t>(b));
                return;
            }
            if (t <= 0x20) {
                s.PutByte(static_cast<uint8_t>(b));
                next = t;
            } else if (b < 0x80 && t <= 0x7F) {
                const BytePair p = JisPairToSjis(static_cast<uint8_t>(b), static_cast<uint8_t>(t));
                s.PutByte(p.First);
                s.PutByte(p.Second);
            } else {
                s.PutByte(static_cast<uint8_t>(b));
                s.PutByte(static_cast<uint8_t>(t));
            }
        } else {
            s.PutByte(static_cast<uint8_t>(inKana && sevenBit ? b | 0x80 : b));
        }
        b = next == kTakeNext ? s.GetByte() : next;
    }
}

void JisToEuc(TConvEngine& engine)
{
    ByteStream s(engine);
    const bool sevenBit = Settings.SevenBitMode;
    bool inTwoByte = false;
    bool inKana = false;
    auto nothing = [] {};
    for (int b = s.GetByte(); b >= 0;) {
        int next = kTakeNext;
        if (b == ESC) {
            if (ReadEscape(s, inTwoByte, next, nothing, nothing) == Escape::End)
                return;
        } else if (b <= 0x20 || b == 0x7F) {
            if (sevenBit && (b == SO || b == SI))
                inKana = b == SO;
            else
                s.PutByte(static_cast<uint8_t>(b));
        } else if (inTwoByte) {
            const int t = s.GetByte();
            if (t < 0) {
                s.PutByte(static_cast<uint8_t>(b));
                return;
            }
            if (t <= 0x20 || t == 0x7F) {
                s.PutByte(static_cast<uint8_t>(b));
                next = t;
            } else {
                s.PutByte(static_cast<uint8_t>(b | 0x80));
                s.PutByte(static_cast<uint8_t>(t | 0x80));
            }
        } else {
            const int c = inKana && sevenBit ? b | 0x80 : b;
            if (IsKana(c))
                s.PutByte(SS2);
            s.PutByte(static_cast<uint8_t>(c));
        }
        b = next == kTakeNext ? s.GetByte() : next;
    }
}

void JisToJis(TConvEngine& engine)
{
    ByteStream s(engine);
    JisWriter out(s, engine);
    const bool sevenBit = Settings.SevenBitMode;
    bool inTwoByte = false;
    bool inKana = false;
    auto closeTwoByte = [&out] { out.CloseTwoByte(); };
    auto closeShift = [&out] { out.CloseShift(); };
    for (int b = s.GetByte(); b >= 0;) {
        int next = kTakeNext;
        if (b == ESC) {
            if (ReadEscape(s, inTwoByte, next, closeTwoByte, closeShift) == Escape::End)
                return;
        } else if (b <= 0x20 || b == 0x7F) {
            if (b == SO || b == SI) {
                inKana = b == SO;
            } else {
                out.CloseEither();
                out.Put(static_cast<uint8_t>(b));
            }
        } else if (inTwoByte) {
            const int t = s.GetByte();
            if (t < 0) {
                out.CloseShift();
                out.Put(static_cast<uint8_t>(b));
                return;
            }
            if (t <= 0x20 || t == 0x7F) {
                out.CloseTwoByte();
                out.Put(static_cast<uint8_t>(b));
                next = t;
            } else {
                out.EnterTwoByte();
                out.Put(static_cast<uint8_t>(b));
                out.Put(static_cast<uint8_t>(t));
            }
        } else {
            const int c = inKana ? b | 0x80 : b;
            out.CloseTwoByte();
            if (sevenBit && IsKana(c)) {
                out.EnterKana();
                out.Put(c & 0x7F);
            } else {
                out.CloseKana();
                out.Put(static_cast<uint8_t>(c));
            }
        }
        b = next == kTakeNext ? s.GetByte() : next;
    }
    out.CloseShift();
}

} // namespace

void TConvEngine::ConvertStream()
{
    using Converter = void (*)(TConvEngine&);
    // Rows: kcShiftJIS, kcEUC, kcJIS; columns: ocShiftJIS, ocEUC, ocJIS.
    static constexpr Converter kTable[3][3] = {
        {CopyStream, SjisToEuc, SjisToJis},
        {EucToSjis, CopyStream, EucToJis},
        {JisToSjis, JisToEuc, JisToJis},
    };
    Converter convert = CopyStream;
    if (DetectedCode >= kcShiftJIS && DetectedCode <= kcJIS && Settings.OutputKanjiCode <= ocJIS)
        convert = kTable[DetectedCode - kcShiftJIS][Settings.OutputKanjiCode];
    convert(*this);
}
