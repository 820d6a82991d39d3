// The converters from Shift-JIS and EUC into UTF-8: each character looked up in the character
// table (unicode_map.h) in the form Job.UnicodeMapping picks, runs of ASCII copied by the byte
// scans. A byte sequence that is no character of the input code (a lone lead, a bad trail, an
// empty code, a pair cut by the end of the file) stops the file, or with
// Job.ReplaceUnconvertible goes out as U+FFFD. Each step is written once over a stream: the
// byte stream near the ends of its windows, the raw windows inside a fast stretch.

#include "engine/converters.h"

#include "engine/byte_scans.h"
#include "engine/byte_stream.h"
#include "engine/unicode_map.h"
#include "engine/utf8_out.h"
#include "vocabulary/byte_classes.h"

namespace {

enum class StepEnd { Go, End, Stop };

// One character from Shift-JIS.
template <class Stream>
[[gnu::always_inline]] inline StepEnd SjisStep(Stream& s, const uint16_t* table, Utf8Stops& stops)
{
    const int b = s.GetByte();
    if (b < 0)
        return StepEnd::End;
    if (b < 0x80) {
        s.PutByte(static_cast<uint8_t>(b));
        return StepEnd::Go;
    }
    if (IsLeadByte(static_cast<unsigned>(b))) {
        const int t = s.GetByte();
        if (t < 0)
            return stops.NoCharacter(s) ? StepEnd::End : StepEnd::Stop;
        if (const unsigned u = DecodeSjisPair(table, static_cast<unsigned>(b), static_cast<unsigned>(t))) {
            PutUtf8Char(s, u);
            return StepEnd::Go;
        }
        // A trail that cannot be one is read again on its own; an empty code goes whole.
        if (!IsSjisTrail(static_cast<unsigned>(t)))
            s.Unget();
    } else if (InRange(static_cast<unsigned>(b), 0xA1, 0xDF)) {
        PutUtf8Char(s, DecodeKana(static_cast<unsigned>(b)));
        return StepEnd::Go;
    }
    return stops.NoCharacter(s) ? StepEnd::Go : StepEnd::Stop; // 80, A0, FD to FF
}

// A step reads at most one byte past its first. Returns false at a stop.
bool SjisToUtf8Stretch(RawStream& s, const uint8_t* const stop, TMappingForm form, Utf8Stops& stops)
{
    const uint16_t* const table = DecodeTableOf(form);
    const uint32_t* const utf8 = Utf8TableOf(form);
    while (s.In < stop) {
        const unsigned b = *s.In;
        if (b < 0x80) {
            if (stop - s.In >= 8) {
                CopyAscii(s.In, stop, s.Out);
                continue;
            }
            *s.Out++ = static_cast<uint8_t>(b);
            ++s.In;
            continue;
        }
        if (const unsigned i = SjisPairIndex(b, s.In[1]); i < kLegacyCodes) [[likely]] {
            if (const uint32_t word = utf8[i]) [[likely]] {
                PutUtf8Word(s, word);
                s.In += 2;
                continue;
            }
        }
        if (SjisStep(s, table, stops) == StepEnd::Stop)
            return false;
    }
    return true;
}

// One character from EUC.
template <class Stream>
[[gnu::always_inline]] inline StepEnd EucStep(Stream& s, const uint16_t* table, Utf8Stops& stops)
{
    const int b = s.GetByte();
    if (b < 0)
        return StepEnd::End;
    if (b < 0x80) {
        s.PutByte(static_cast<uint8_t>(b));
        return StepEnd::Go;
    }
    const auto cut = [&] { return stops.NoCharacter(s) ? StepEnd::End : StepEnd::Stop; };
    const auto noCharacter = [&] { return stops.NoCharacter(s) ? StepEnd::Go : StepEnd::Stop; };
    const auto highByte = [](int x) { return InRange(static_cast<unsigned>(x), 0xA1, 0xFE); };
    if (highByte(b)) {
        const int t = s.GetByte();
        if (t < 0)
            return cut();
        if (!highByte(t)) {
            s.Unget();
            return noCharacter();
        }
        const unsigned u = DecodeRowCell(table, static_cast<unsigned>(b) - 0xA1, static_cast<unsigned>(t) - 0xA1);
        if (u == 0)
            return noCharacter();
        PutUtf8Char(s, u);
        return StepEnd::Go;
    }
    if (b == SS2) {
        const int t = s.GetByte();
        if (t < 0)
            return cut();
        if (!InRange(static_cast<unsigned>(t), 0xA1, 0xDF)) {
            s.Unget();
            return noCharacter();
        }
        PutUtf8Char(s, DecodeKana(static_cast<unsigned>(t)));
        return StepEnd::Go;
    }
    if (b == SS3) {
        const int t1 = s.GetByte();
        if (t1 < 0)
            return cut();
        if (!highByte(t1)) {
            s.Unget();
            return noCharacter();
        }
        const int t2 = s.GetByte();
        if (t2 < 0)
            return cut();
        if (!highByte(t2)) {
            s.Unget();
            return noCharacter();
        }
        const unsigned u = DecodeJisX0212(static_cast<unsigned>(t1) & 0x7F, static_cast<unsigned>(t2) & 0x7F);
        if (u == 0)
            return noCharacter();
        PutUtf8Char(s, u);
        return StepEnd::Go;
    }
    return noCharacter(); // 80 to 8D, 90 to A0, FF
}

// A step reads at most two bytes past its first (SS3). Returns false at a stop.
bool EucToUtf8Stretch(RawStream& s, const uint8_t* const stop, TMappingForm form, Utf8Stops& stops)
{
    const uint16_t* const table = DecodeTableOf(form);
    const uint32_t* const utf8 = Utf8TableOf(form);
    while (s.In < stop) {
        const unsigned b = *s.In;
        if (b < 0x80) {
            if (stop - s.In >= 8) {
                CopyAscii(s.In, stop, s.Out);
                continue;
            }
            *s.Out++ = static_cast<uint8_t>(b);
            ++s.In;
            continue;
        }
        if (const unsigned i = EucPairIndex(b, s.In[1]); i < kLegacyCodes) [[likely]] {
            if (const uint32_t word = utf8[i]) [[likely]] {
                PutUtf8Word(s, word);
                s.In += 2;
                continue;
            }
        }
        if (EucStep(s, table, stops) == StepEnd::Stop)
            return false;
    }
    return true;
}

// The loop both converters run: fast stretches while the windows leave room, steps near
// their ends.
template <auto Stretch, auto Step, size_t kLookAhead>
void ToUtf8(TConvEngine& engine, bool sjisInput)
{
    const TMappingForm form = MappingFormOf(engine.Job.UnicodeMapping, sjisInput);
    const uint16_t* const table = DecodeTableOf(form);
    Utf8Stops stops(engine);
    bool stopped = false;
    {
        ByteStream s(engine);
        PutUtf8Bom(engine, s);
        for (;;) {
            if (const size_t n = FastStretch(s, kLookAhead, kUtf8PerByte)) {
                RawStream raw{s.InputPos(), s.OutputPos()};
                stopped = !Stretch(raw, raw.In + n, form, stops);
                s.MoveTo(raw.In, raw.Out);
                if (stopped)
                    break;
                continue;
            }
            const StepEnd end = Step(s, table, stops);
            if (end == StepEnd::Go)
                continue;
            stopped = end == StepEnd::Stop;
            break;
        }
    }
    stops.Report(engine, stopped);
}

} // namespace

void SjisToUtf8(TConvEngine& engine)
{
    ToUtf8<SjisToUtf8Stretch, SjisStep<ByteStream>, 1>(engine, true);
}

void EucToUtf8(TConvEngine& engine)
{
    ToUtf8<EucToUtf8Stretch, EucStep<ByteStream>, 2>(engine, false);
}
