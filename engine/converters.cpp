// The converters from Shift-JIS and EUC: byte state machines over the stream, with fast
// stretches (windows of 64 bytes, runs of pairs, ASCII copies) wherever the stream's windows
// leave room for a stretch's worst case. Every input byte reaches the output, converted or
// unchanged, except the prefixes that a conversion replaces; from Shift-JIS, a user-defined
// character ends the conversion (TConvStream::StopReason) and the job drops the output.

#include "engine/converters.h"

#include "engine/byte_scans.h"
#include "engine/byte_stream.h"
#include "engine/cp932_extensions.h"
#include "engine/jis_writer.h"
#include "engine/pair_blocks.h"
#include "engine/vector_unit.h"
#include "vocabulary/byte_classes.h"

#include <algorithm>
#include <iterator>

void CopyStream(TConvStream& stream)
{
    ByteStream s(stream);
    for (;;) {
        if (const size_t n = std::min(s.InputLeft(), s.OutputRoom())) {
            CopyBytes(s.OutputPos(), s.InputPos(), n);
            s.MoveTo(s.InputPos() + n, s.OutputPos() + n);
            continue;
        }
        const int b = s.GetByte();
        if (b < 0)
            return;
        s.PutByte(static_cast<uint8_t>(b));
    }
}

namespace {

// What a Shift-JIS lead byte and the byte after it make.
enum class SjisPair {
    Convert,     // a pair with a place in JIS
    Copy,        // bytes that go out unchanged: an invalid trail, or a code CP932 leaves empty
    UserDefined, // no place in EUC or JIS that comes back as itself: the conversion stops
};

// Leads F0 to FC: user-defined characters (F0 to F9) and the IBM extensions (FA40 to FC4B),
// which go out as their other form in CP932 (s1 and s2 replaced). Out of line: few texts
// hold them.
[[gnu::noinline]] SjisPair SortHighPair(unsigned& s1, unsigned& s2)
{
    if (s1 <= 0xF9)
        return SjisPair::UserDefined;
    // The table's order: 188 trails to a lead, 7F left out.
    const unsigned index = (s1 - 0xFA) * 188 + s2 - (s2 < 0x7F ? 0x40 : 0x41);
    if (index >= std::size(kIbmExtensionForms))
        return SjisPair::Copy;
    s1 = kIbmExtensionForms[index] >> 8;
    s2 = kIbmExtensionForms[index] & 0xFF;
    return SjisPair::Convert;
}

[[gnu::always_inline]] inline SjisPair SortPair(unsigned& s1, unsigned& s2)
{
    if (!IsSjisTrail(s2))
        return SjisPair::Copy;
    if (s1 < 0xF0) [[likely]]
        return SjisPair::Convert;
    return SortHighPair(s1, s2);
}

// A step reads at most one byte past its first and writes at most two per byte read. Returns
// false at a user-defined character, with in at its lead byte.
bool SjisToEucStretch(const uint8_t*& in, const uint8_t* const stop, uint8_t*& out, const WindowLoops* windows)
{
    // After a window that could not be taken the loops below go on alone for its 64 bytes.
    const uint8_t* windowsFrom = windows != nullptr ? in : stop;
    while (in < stop) {
        if (in >= windowsFrom) {
            windows->SjisToEuc(in, stop, out);
            windowsFrom = in + 64;
            continue;
        }
        const unsigned b = *in;
        if (b < 0x80) {
            if (stop - in >= 8) {
                CopyAscii(in, stop, out);
                continue;
            }
            *out++ = static_cast<uint8_t>(b);
            ++in;
        } else if (IsLeadByte(b)) {
            if (PairRun(in, stop, out, [](const uint8_t* i, uint8_t* o) { return SjisPairBlock<true>(i, o); }) != 0)
                continue;
            unsigned s1 = b;
            unsigned s2 = in[1];
            switch (SortPair(s1, s2)) {
            case SjisPair::Convert: {
                const BytePair j = FastSjisPairToJis(s1, s2);
                out[0] = j.First | 0x80;
                out[1] = j.Second | 0x80;
                break;
            }
            case SjisPair::Copy:
                out[0] = static_cast<uint8_t>(s1);
                out[1] = static_cast<uint8_t>(s2);
                break;
            case SjisPair::UserDefined:
                return false;
            }
            in += 2;
            out += 2;
        } else if (IsKana(b)) {
            out[0] = SS2;
            out[1] = static_cast<uint8_t>(b);
            ++in;
            out += 2;
        } else {
            *out++ = static_cast<uint8_t>(b);
            ++in;
        }
    }
    return true;
}

} // namespace

void SjisToEuc(TConvStream& stream)
{
    ByteStream s(stream);
    const WindowLoops* const windows = ActiveWindowLoops();
    for (;;) {
        if (const size_t n = FastStretch(s, 1, 2)) {
            const uint8_t* in = s.InputPos();
            uint8_t* out = s.OutputPos();
            const bool whole = SjisToEucStretch(in, in + n, out, windows);
            s.MoveTo(in, out);
            if (!whole) {
                stream.StopReason = srUserDefinedChar;
                return;
            }
            continue;
        }
        const int b = s.GetByte();
        if (b < 0)
            return;
        if (b < 0x80) {
            s.PutByte(static_cast<uint8_t>(b));
        } else if (IsLeadByte(b)) {
            const int t = s.GetByte();
            if (t < 0) {
                s.PutByte(static_cast<uint8_t>(b));
                return;
            }
            unsigned s1 = static_cast<unsigned>(b);
            unsigned s2 = static_cast<unsigned>(t);
            switch (SortPair(s1, s2)) {
            case SjisPair::Convert: {
                const BytePair j = SjisPairToJis(static_cast<uint8_t>(s1), static_cast<uint8_t>(s2));
                s.PutByte(j.First | 0x80);
                s.PutByte(j.Second | 0x80);
                break;
            }
            case SjisPair::Copy:
                s.PutByte(static_cast<uint8_t>(s1));
                s.PutByte(static_cast<uint8_t>(s2));
                break;
            case SjisPair::UserDefined:
                stream.StopReason = srUserDefinedChar;
                return;
            }
        } else if (IsKana(b)) {
            s.PutByte(SS2);
            s.PutByte(static_cast<uint8_t>(b));
        } else {
            s.PutByte(static_cast<uint8_t>(b));
        }
    }
}

namespace {

// A step reads at most two bytes past its first and writes at most one per byte read.
void EucToSjisStretch(const uint8_t*& in, const uint8_t* const stop, uint8_t*& out, const WindowLoops* windows)
{
    // After a window that could not be taken the loops below go on alone for its 64 bytes.
    const uint8_t* windowsFrom = windows != nullptr ? in : stop;
    while (in < stop) {
        if (in >= windowsFrom) {
            windows->EucToSjis(in, stop, out);
            windowsFrom = in + 64;
            continue;
        }
        const unsigned b = *in;
        if (b < 0x80) {
            if (stop - in >= 8) {
                CopyAscii(in, stop, out);
                continue;
            }
            *out++ = static_cast<uint8_t>(b);
            ++in;
        } else if (InRange(b, 0xA1, 0xFE)) {
            if (PairRun(in, stop, out, [](const uint8_t* i, uint8_t* o) { return EucPairBlock(i, o); }) != 0)
                continue;
            const unsigned t = in[1];
            if (InRange(t, 0xA1, 0xFE)) {
                const BytePair p = FastJisPairToSjis(b, t);
                out[0] = p.First;
                out[1] = p.Second;
            } else {
                out[0] = static_cast<uint8_t>(b);
                out[1] = static_cast<uint8_t>(t);
            }
            in += 2;
            out += 2;
        } else if (b == SS2) {
            *out++ = in[1];
            in += 2;
        } else if (b == SS3) {
            out[0] = in[1];
            out[1] = in[2];
            in += 3;
            out += 2;
        } else {
            *out++ = static_cast<uint8_t>(b);
            ++in;
        }
    }
}

} // namespace

void EucToSjis(TConvStream& stream)
{
    ByteStream s(stream);
    const WindowLoops* const windows = ActiveWindowLoops();
    for (;;) {
        if (const size_t n = FastStretch(s, 2, 1)) {
            const uint8_t* in = s.InputPos();
            uint8_t* out = s.OutputPos();
            EucToSjisStretch(in, in + n, out, windows);
            s.MoveTo(in, out);
            continue;
        }
        const int b = s.GetByte();
        if (b < 0)
            return;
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

namespace {

// A step reads at most one byte past its first. It writes at most five per byte read: a
// half-width katakana after a kanji can take the kanji-out sequence (three bytes), SO and
// itself.
constexpr size_t kSjisToJisPerByte = 5;

// Returns false at a user-defined character, with in at its lead byte.
bool SjisToJisStretch(const uint8_t*& in, const uint8_t* const stop, uint8_t*& outPos, JisWriter& jis, bool sevenBit,
                      const WindowLoops* windows)
{
    RawOut out{outPos};
    // After a window that could not be taken the loops below go on alone for its 64 bytes.
    const uint8_t* windowsFrom = windows != nullptr ? in : stop;
    while (in < stop) {
        if (in >= windowsFrom && !jis.InKana()) {
            (sevenBit ? windows->SjisToJisSevenBit : windows->SjisToJis)(in, stop, out.Pos, jis.Shifts(), jis.TwoByteShift());
            windowsFrom = in + 64;
            continue;
        }
        const unsigned b = *in;
        if (IsLeadByte(b)) {
            jis.EnterTwoByte(out);
            if (PairRun(in, stop, out.Pos, [](const uint8_t* i, uint8_t* o) { return SjisPairBlock<false>(i, o); }) != 0)
                continue;
            unsigned s1 = b;
            unsigned s2 = in[1];
            switch (SortPair(s1, s2)) {
            case SjisPair::Convert: {
                const BytePair j = FastSjisPairToJis(s1, s2);
                out.Pos[0] = j.First;
                out.Pos[1] = j.Second;
                break;
            }
            case SjisPair::Copy:
                out.Pos[0] = static_cast<uint8_t>(s1);
                out.Pos[1] = static_cast<uint8_t>(s2);
                break;
            case SjisPair::UserDefined:
                outPos = out.Pos;
                return false;
            }
            out.Pos += 2;
            in += 2;
        } else if (IsKana(b)) {
            jis.CloseTwoByte(out);
            if (sevenBit) {
                jis.EnterKana(out);
                out.PutByte(b & 0x7F);
            } else {
                out.PutByte(static_cast<uint8_t>(b));
            }
            ++in;
        } else { // ASCII, 80, FD, FE, FF
            jis.CloseEither(out);
            if (b < 0x80 && stop - in >= 8) {
                CopyAscii(in, stop, out.Pos); // nothing is shifted now
                continue;
            }
            out.PutByte(static_cast<uint8_t>(b));
            ++in;
        }
    }
    outPos = out.Pos;
    return true;
}

} // namespace

void SjisToJis(TConvStream& stream)
{
    ByteStream s(stream);
    JisWriter jis(stream.Settings->Shifts);
    const bool sevenBit = stream.Settings->SevenBitMode;
    const WindowLoops* const windows = ActiveWindowLoops();
    for (;;) {
        if (const size_t n = FastStretch(s, 1, kSjisToJisPerByte)) {
            const uint8_t* in = s.InputPos();
            uint8_t* out = s.OutputPos();
            const bool whole = SjisToJisStretch(in, in + n, out, jis, sevenBit, windows);
            s.MoveTo(in, out);
            if (!whole) {
                stream.StopReason = srUserDefinedChar;
                return;
            }
            continue;
        }
        const int b = s.GetByte();
        if (b < 0)
            break;
        if (IsLeadByte(b)) {
            const int t = s.GetByte();
            if (t < 0) {
                jis.CloseShift(s);
                s.PutByte(static_cast<uint8_t>(b));
                return;
            }
            jis.EnterTwoByte(s);
            unsigned s1 = static_cast<unsigned>(b);
            unsigned s2 = static_cast<unsigned>(t);
            switch (SortPair(s1, s2)) {
            case SjisPair::Convert: {
                const BytePair j = SjisPairToJis(static_cast<uint8_t>(s1), static_cast<uint8_t>(s2));
                s.PutByte(j.First);
                s.PutByte(j.Second);
                break;
            }
            case SjisPair::Copy:
                s.PutByte(static_cast<uint8_t>(s1));
                s.PutByte(static_cast<uint8_t>(s2));
                break;
            case SjisPair::UserDefined:
                stream.StopReason = srUserDefinedChar;
                return;
            }
        } else if (IsKana(b)) {
            jis.CloseTwoByte(s);
            if (sevenBit) {
                jis.EnterKana(s);
                s.PutByte(b & 0x7F);
            } else {
                s.PutByte(static_cast<uint8_t>(b));
            }
        } else { // ASCII, 80, FD, FE, FF
            jis.CloseEither(s);
            s.PutByte(static_cast<uint8_t>(b));
        }
    }
    jis.CloseShift(s);
}

namespace {

// A step reads at most two bytes past its first (SS3) and writes at most five per byte read,
// as from Shift-JIS.
void EucToJisStretch(const uint8_t*& in, const uint8_t* const stop, uint8_t*& outPos, JisWriter& jis, bool sevenBit,
                     const WindowLoops* windows)
{
    RawOut out{outPos};
    // After a window that could not be taken the loops below go on alone for its 64 bytes.
    const uint8_t* windowsFrom = windows != nullptr ? in : stop;
    while (in < stop) {
        if (in >= windowsFrom && !jis.InKana()) {
            windows->EucToJis(in, stop, out.Pos, jis.Shifts(), jis.TwoByteShift());
            windowsFrom = in + 64;
            continue;
        }
        const unsigned b = *in;
        if (InRange(b, 0xA1, 0xFE)) {
            const unsigned t = in[1];
            jis.EnterTwoByte(out);
            if (InRange(t, 0xA1, 0xFE)) {
                out.PutByte(b & 0x7F);
                out.PutByte(t & 0x7F);
            } else {
                out.PutByte(static_cast<uint8_t>(b));
                out.PutByte(static_cast<uint8_t>(t));
            }
            in += 2;
        } else if (b == SS2) {
            const unsigned t = in[1];
            jis.CloseTwoByte(out);
            if (sevenBit) {
                jis.EnterKana(out);
                out.PutByte(t & 0x7F);
            } else {
                out.PutByte(static_cast<uint8_t>(t));
            }
            in += 2;
        } else if (b == SS3) {
            jis.EnterTwoByte(out);
            out.PutByte(in[1]);
            out.PutByte(in[2]);
            in += 3;
        } else { // ASCII, 80 to 8D, 90 to A0, FF
            jis.CloseEither(out);
            if (b < 0x80 && stop - in >= 8) {
                CopyAscii(in, stop, out.Pos); // nothing is shifted now
                continue;
            }
            out.PutByte(static_cast<uint8_t>(b));
            ++in;
        }
    }
    outPos = out.Pos;
}

} // namespace

void EucToJis(TConvStream& stream)
{
    ByteStream s(stream);
    JisWriter jis(stream.Settings->Shifts);
    const bool sevenBit = stream.Settings->SevenBitMode;
    const WindowLoops* const windows = ActiveWindowLoops();
    for (;;) {
        if (const size_t n = FastStretch(s, 2, kSjisToJisPerByte)) {
            const uint8_t* in = s.InputPos();
            uint8_t* out = s.OutputPos();
            EucToJisStretch(in, in + n, out, jis, sevenBit, windows);
            s.MoveTo(in, out);
            continue;
        }
        const int b = s.GetByte();
        if (b < 0)
            break;
        if (InRange(b, 0xA1, 0xFE)) {
            const int t = s.GetByte();
            if (t < 0) {
                jis.CloseShift(s);
                s.PutByte(static_cast<uint8_t>(b));
                return;
            }
            jis.EnterTwoByte(s);
            if (InRange(t, 0xA1, 0xFE)) {
                s.PutByte(b & 0x7F);
                s.PutByte(t & 0x7F);
            } else {
                s.PutByte(static_cast<uint8_t>(b));
                s.PutByte(static_cast<uint8_t>(t));
            }
        } else if (b == SS2) {
            const int t = s.GetByte();
            if (t < 0)
                break;
            jis.CloseTwoByte(s);
            if (sevenBit) {
                jis.EnterKana(s);
                s.PutByte(t & 0x7F);
            } else {
                s.PutByte(static_cast<uint8_t>(t));
            }
        } else if (b == SS3) {
            const int t1 = s.GetByte();
            if (t1 < 0)
                break;
            const int t2 = s.GetByte();
            if (t2 < 0) {
                jis.CloseShift(s);
                s.PutByte(static_cast<uint8_t>(t1));
                return;
            }
            jis.EnterTwoByte(s);
            s.PutByte(static_cast<uint8_t>(t1));
            s.PutByte(static_cast<uint8_t>(t2));
        } else { // ASCII, 80 to 8D, 90 to A0, FF
            jis.CloseEither(s);
            s.PutByte(static_cast<uint8_t>(b));
        }
    }
    jis.CloseShift(s);
}
