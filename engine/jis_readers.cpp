// The converters from JIS. One reader takes the input apart (escape sequences, the kana
// shift, pairs in two-byte mode, one-byte characters) and hands each piece to the writer of
// the output code: Shift-JIS, EUC, JIS again with the selected escape set, or UTF-8.
//
// The reader's steps are written once over a stream: the byte stream near the ends of its
// windows, and the raw windows inside a fast stretch, where no step tests a bound. There the
// vector windows take most of the text, and plain one-byte text is copied as it is.

#include "engine/converters.h"

#include "engine/byte_scans.h"
#include "engine/byte_stream.h"
#include "engine/jis_writer.h"
#include "engine/pair_arithmetic.h"
#include "engine/unicode_map.h"
#include "engine/utf8_out.h"
#include "engine/vector_unit.h"
#include "vocabulary/byte_classes.h"

namespace {

// A step reads at most two bytes past its first (ESC $ B).
constexpr size_t kStepLookAhead = 2;

// A writer gives the reader:
//   kDeleteEndsPair     whether 7F after a pair's first byte ends the pair, as 20 and below do
//   kReadsKanaEscape    whether ESC ( I starts half-width katakana, until ESC ( B, J or H
//   kPerByte            the most bytes a step or a window writes per byte it reads
//   ReadsKanaShift()    whether SO and SI switch the input kana shift (else they are controls)
//   Control(s, b)       a control byte, 00 to 20 or 7F
//   Pair(s, b, t)       a pair read in two-byte mode
//   OneByte(s, c)       a one-byte character, its top bit set inside the input kana shift
//   LeaveTwoByte(s)     before a byte that is not part of a pair: an unrecognised escape
//                       sequence, or a pair's first byte whose second is a control
//   AtEnd(s)            at the end of the input, also inside an escape sequence or a pair
//   LoneByte(s, b)      a pair's first byte that has no second (before a control, or at the end)
//   Stopped()           whether the writer has stopped the file: the reader reads no further
//   CopiesPlain()       whether one-byte text below 80 other than ESC, SO and SI goes out as
//                       it is now (the output has no shift open)
//   Windows(...)        runs the vector windows of this writer, or returns false when they
//                       cannot take text now
template <class Writer>
class JisReader {
public:
    explicit JisReader(Writer& w) : w_(w) {}

    // One step from the start of a character. Returns false at the end of the input, after
    // what the end writes.
    template <class Stream>
    [[gnu::always_inline]] bool Step(Stream& s)
    {
        const int b = s.GetByte();
        if (b < 0) {
            w_.AtEnd(s);
            return false;
        }
        if (b == ESC)
            return Escape(s);
        if (b <= 0x20 || b == 0x7F) {
            if ((b == SO || b == SI) && w_.ReadsKanaShift())
                inKana_ = b == SO;
            else
                w_.Control(s, static_cast<uint8_t>(b));
        } else if (inTwoByte_) {
            const int t = s.GetByte();
            if (t < 0) {
                w_.AtEnd(s);
                w_.LoneByte(s, static_cast<uint8_t>(b));
                return false;
            }
            if (t <= 0x20 || (Writer::kDeleteEndsPair && t == 0x7F)) {
                w_.LeaveTwoByte(s);
                w_.LoneByte(s, static_cast<uint8_t>(b));
                s.Unget();
            } else {
                w_.Pair(s, static_cast<uint8_t>(b), static_cast<uint8_t>(t));
            }
        } else {
            w_.OneByte(s, static_cast<uint8_t>(inKana_ || inEscapeKana_ ? b | 0x80 : b));
        }
        return true;
    }

    // Steps over [in, stop), where every step finds its look-ahead and the output its room.
    void Stretch(RawStream& s, const uint8_t* const stop, const WindowLoops* windows)
    {
        // After a window that could not be taken the steps go on alone for its 64 bytes.
        const uint8_t* windowsFrom = windows != nullptr ? s.In : stop;
        while (s.In < stop && !w_.Stopped()) {
            if (s.In >= windowsFrom && !inKana_ && !inEscapeKana_ && w_.Windows(*windows, s.In, stop, s.Out, inTwoByte_)) {
                windowsFrom = s.In + 64;
                continue;
            }
            if (!inTwoByte_ && !inKana_ && !inEscapeKana_ && stop - s.In >= 8 && w_.CopiesPlain()) {
                const uint8_t* const from = s.In;
                CopyPlainJis(s.In, stop, s.Out);
                if (s.In != from)
                    continue;
            }
            Step(s);
        }
    }

private:
    // Recognised escape sequences set or clear input two-byte mode and write nothing; an
    // unrecognised one is written back as far as it was read, and the byte that broke it is
    // put back to be examined afresh.
    template <class Stream>
    [[gnu::always_inline]] bool Escape(Stream& s)
    {
        const int x = s.GetByte();
        if (x < 0) {
            w_.AtEnd(s);
            s.PutByte(ESC);
            return false;
        }
        if (x == '$' || x == '(') {
            const int y = s.GetByte();
            if (y < 0) {
                w_.AtEnd(s);
                s.PutByte(ESC);
                s.PutByte(static_cast<uint8_t>(x));
                return false;
            }
            if (x == '$' && (y == 'B' || y == '@')) {
                inTwoByte_ = true;
                return true;
            }
            if (x == '(' && (y == 'J' || y == 'B' || y == 'H')) {
                inTwoByte_ = false;
                inEscapeKana_ = false;
                return true;
            }
            if (Writer::kReadsKanaEscape && x == '(' && y == 'I') {
                inTwoByte_ = false;
                inEscapeKana_ = true;
                return true;
            }
            w_.LeaveTwoByte(s);
            s.PutByte(ESC);
            s.PutByte(static_cast<uint8_t>(x));
            s.Unget();
            return true;
        }
        if (x == 'H' || x == 'K') {
            inTwoByte_ = x == 'K';
            return true;
        }
        w_.LeaveTwoByte(s);
        s.PutByte(ESC);
        s.Unget();
        return true;
    }

    Writer& w_;
    bool inTwoByte_ = false;
    bool inKana_ = false;       // SO ... SI
    bool inEscapeKana_ = false; // ESC ( I ... ESC ( B
};

template <class Writer>
void ReadJis(TConvStream& stream, Writer& w)
{
    ByteStream s(stream);
    JisReader<Writer> reader(w);
    const WindowLoops* const windows = ActiveWindowLoops();
    for (;;) {
        if (const size_t n = FastStretch(s, kStepLookAhead, Writer::kPerByte)) {
            RawStream raw{s.InputPos(), s.OutputPos()};
            reader.Stretch(raw, raw.In + n, windows);
            s.MoveTo(raw.In, raw.Out);
            if (w.Stopped())
                return;
            continue;
        }
        if (!reader.Step(s) || w.Stopped())
            return;
    }
}

// Shift-JIS and EUC have no shift state: SO and SI are read only in 7-bit mode, and nothing
// is written at the end.
class StatelessWriter {
public:
    explicit StatelessWriter(bool sevenBit) : sevenBit_(sevenBit) {}
    // A window writes no more than it reads, but stores up to 64 bytes past its output.
    static constexpr size_t kPerByte = 2;
    bool ReadsKanaShift() const { return sevenBit_; }
    static bool CopiesPlain() { return true; }
    template <class Sink>
    static void Control(Sink& s, uint8_t b)
    {
        s.PutByte(b);
    }
    template <class Sink>
    static void LeaveTwoByte(Sink&)
    {
    }
    template <class Sink>
    static void AtEnd(Sink&)
    {
    }
    template <class Sink>
    static void LoneByte(Sink& s, uint8_t b)
    {
        s.PutByte(b);
    }
    static constexpr bool Stopped() { return false; }

private:
    bool sevenBit_;
};

class SjisFromJis : public StatelessWriter {
public:
    using StatelessWriter::StatelessWriter;
    static constexpr bool kDeleteEndsPair = false;
    static constexpr bool kReadsKanaEscape = false;
    template <class Sink>
    static void Pair(Sink& s, uint8_t b, uint8_t t)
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
    template <class Sink>
    static void OneByte(Sink& s, uint8_t c)
    {
        s.PutByte(c);
    }
    static bool Windows(const WindowLoops& loops, const uint8_t*& in, const uint8_t* stop, uint8_t*& out, bool& inTwoByte)
    {
        loops.JisToSjis(in, stop, out, inTwoByte);
        return true;
    }
};

class EucFromJis : public StatelessWriter {
public:
    using StatelessWriter::StatelessWriter;
    static constexpr bool kDeleteEndsPair = true;
    static constexpr bool kReadsKanaEscape = false;
    template <class Sink>
    static void Pair(Sink& s, uint8_t b, uint8_t t)
    {
        s.PutByte(b | 0x80);
        s.PutByte(t | 0x80);
    }
    template <class Sink>
    static void OneByte(Sink& s, uint8_t c)
    {
        if (IsKana(c))
            s.PutByte(SS2);
        s.PutByte(c);
    }
    static bool Windows(const WindowLoops& loops, const uint8_t*& in, const uint8_t* stop, uint8_t*& out, bool& inTwoByte)
    {
        loops.JisToEuc(in, stop, out, inTwoByte);
        return true;
    }
};

// JIS again: the input's own shift sequences are dropped and the writer puts the selected
// set's around each run; SO and SI are always read.
class JisFromJis {
public:
    JisFromJis(const JisShifts& shifts, bool sevenBit) : jis_(shifts), sevenBit_(sevenBit) {}
    static constexpr bool kDeleteEndsPair = true;
    static constexpr bool kReadsKanaEscape = false;
    // A half-width katakana after a pair: the kanji-out sequence, SO and the byte.
    static constexpr size_t kPerByte = 5;
    static bool ReadsKanaShift() { return true; }
    bool CopiesPlain() const { return !jis_.InKana() && !jis_.InTwoByte(); }
    template <class Sink>
    void Control(Sink& s, uint8_t b)
    {
        jis_.CloseEither(s);
        s.PutByte(b);
    }
    template <class Sink>
    void Pair(Sink& s, uint8_t b, uint8_t t)
    {
        jis_.EnterTwoByte(s);
        s.PutByte(b);
        s.PutByte(t);
    }
    template <class Sink>
    void OneByte(Sink& s, uint8_t c)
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
    template <class Sink>
    void LeaveTwoByte(Sink& s)
    {
        jis_.CloseTwoByte(s);
    }
    template <class Sink>
    void AtEnd(Sink& s)
    {
        jis_.CloseShift(s);
    }
    template <class Sink>
    static void LoneByte(Sink& s, uint8_t b)
    {
        s.PutByte(b);
    }
    static constexpr bool Stopped() { return false; }
    // The windows never open the kana shift, and take no text while it is open.
    bool Windows(const WindowLoops& loops, const uint8_t*& in, const uint8_t* stop, uint8_t*& out, bool& inTwoByte)
    {
        if (jis_.InKana())
            return false;
        loops.JisToJis(in, stop, out, inTwoByte, jis_.Shifts(), jis_.TwoByteShift());
        return true;
    }

private:
    JisWriter jis_;
    bool sevenBit_;
};

// UTF-8: pairs and half-width katakana through the character table in the JIS form (unless
// Job.UnicodeMapping asks for CP932), ESC ( J text as ASCII. A pair that is no character, a
// lone pair byte, or a byte above 7F that is no half-width katakana stops the file, or goes out
// as U+FFFD. SO and SI are always read. No vector windows: the stretches copy plain text.
class Utf8FromJis {
public:
    explicit Utf8FromJis(TConvStream& stream)
        : table_(DecodeTableOf(MappingFormOf(stream.Settings->UnicodeMapping, false))), stops_(stream)
    {
    }
    static constexpr bool kDeleteEndsPair = true;
    static constexpr bool kReadsKanaEscape = true;
    static constexpr size_t kPerByte = kUtf8PerByte;
    static bool ReadsKanaShift() { return true; }
    static bool CopiesPlain() { return true; }
    template <class Sink>
    static void Control(Sink& s, uint8_t b)
    {
        s.PutByte(b);
    }
    template <class Sink>
    void Pair(Sink& s, uint8_t b, uint8_t t)
    {
        if (const unsigned u = DecodeJisPair(table_, b, t))
            PutUtf8Char(s, u);
        else
            NoCharacter(s);
    }
    template <class Sink>
    void OneByte(Sink& s, uint8_t c)
    {
        if (c < 0x80)
            s.PutByte(c);
        else if (InRange(c, 0xA1, 0xDF))
            PutUtf8Char(s, DecodeKana(c));
        else
            NoCharacter(s);
    }
    template <class Sink>
    static void LeaveTwoByte(Sink&)
    {
    }
    template <class Sink>
    static void AtEnd(Sink&)
    {
    }
    template <class Sink>
    void LoneByte(Sink& s, uint8_t)
    {
        NoCharacter(s);
    }
    bool Stopped() const { return stopped_; }
    static bool Windows(const WindowLoops&, const uint8_t*&, const uint8_t*, uint8_t*&, bool&) { return false; }

    void Report(TConvStream& stream) const { stops_.Report(stream, stopped_); }

private:
    template <class Sink>
    void NoCharacter(Sink& s)
    {
        if (!stops_.NoCharacter(s))
            stopped_ = true;
    }

    const uint16_t* table_;
    Utf8Stops stops_;
    bool stopped_ = false;
};

} // namespace

void JisToSjis(TConvStream& stream)
{
    SjisFromJis writer(stream.Settings->SevenBitMode);
    ReadJis(stream, writer);
}

void JisToEuc(TConvStream& stream)
{
    EucFromJis writer(stream.Settings->SevenBitMode);
    ReadJis(stream, writer);
}

void JisToJis(TConvStream& stream)
{
    JisFromJis writer(stream.Settings->Shifts, stream.Settings->SevenBitMode);
    ReadJis(stream, writer);
}

void JisToUtf8(TConvStream& stream)
{
    Utf8FromJis writer(stream);
    {
        ByteStream s(stream);
        PutUtf8Bom(stream, s);
    }
    ReadJis(stream, writer);
    writer.Report(stream);
}
