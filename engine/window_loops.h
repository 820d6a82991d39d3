#pragma once

// Windows of 64 bytes converted at once, for Shift-JIS to EUC and back, for Shift-JIS and EUC
// to JIS, and for the JIS readers (further below), written over the operations of one vector unit (vector_ops.h) and built once per unit
// in window_loops_*.cpp. In these codes every character keeps its place, a pair becoming a
// pair and a single byte a single byte, except for a half-width katakana in EUC (which gains
// an 8E) and SS2 and SS3 (which lose their prefix); a window that holds one of those at the
// start of a character is left to the byte loops. So is a window in which a lead byte F0 to
// FC starts a pair: a user-defined character, which stops the conversion, or an IBM
// extension, which goes out as another pair. The windows give exactly what the converters'
// byte loops give; the tests hold every unit to them.
//
// Everything here has internal linkage, and it uses no library template that a build could
// emit as a shared weak copy: the linker could otherwise hand the AVX2 build's copy to code
// that runs on any processor.
//
// The loops over a window's chunks (two or four) are unrolled on request: left to itself the
// compiler keeps some of them as loops, with the chunks on the stack and the constants
// loaded again for every window.

#include "engine/vector_ops.h"
#include "engine/vector_unit.h"
#include "vocabulary/byte_classes.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint64_t kEvenBits = 0x5555555555555555u;
constexpr uint64_t kOddBits = ~kEvenBits;

// The first bytes of two-byte characters in a window that begins at a character start,
// given the bytes that begin one when they start a character (lead): within each run of
// such bytes the characters start at the run's first byte and every second byte after it.
[[gnu::always_inline]] inline uint64_t PairFirsts(uint64_t lead)
{
    const uint64_t runStarts = lead & ~(lead << 1);
    const uint64_t evenRuns = ((lead + (runStarts & kEvenBits)) ^ lead) & lead;
    return (evenRuns & kEvenBits) | (lead & ~evenRuns & kOddBits);
}

// All ones in the bytes from lo to hi (unsigned).
template <class V>
[[gnu::always_inline]] inline typename V::Vec BytesInRange(typename V::Vec x, uint8_t lo, uint8_t hi)
{
    const auto d = V::Sub(x, V::Splat(lo));
    return V::Equal(V::Min(d, V::Splat(static_cast<uint8_t>(hi - lo))), d);
}

// All ones in the bytes below limit (unsigned, limit > 0).
template <class V>
[[gnu::always_inline]] inline typename V::Vec BytesBelow(typename V::Vec x, uint8_t limit)
{
    return V::Equal(V::Min(x, V::Splat(static_cast<uint8_t>(limit - 1))), x);
}

// a where mask is all ones, else b (every mask here is all ones or all zeros in each byte).
template <class V>
[[gnu::always_inline]] inline typename V::Vec Blend(typename V::Vec mask, typename V::Vec a, typename V::Vec b)
{
#if defined(__AVX2__)
    if constexpr (V::kWidth == 32)
        return _mm256_blendv_epi8(b, a, mask); // one instruction for the three below
#endif
    return V::Or(V::And(mask, a), V::AndNot(mask, b));
}

// The window's marks (one bit per byte) of the bytes of chunk that mask marks.
template <class V>
[[gnu::always_inline]] inline uint64_t Marks(typename V::Vec mask, int chunk)
{
    return static_cast<uint64_t>(V::TopBits(mask)) << (V::kWidth * chunk);
}

// The byte mask of chunk's bytes among marks.
template <class V>
[[gnu::always_inline]] inline typename V::Vec ChunkMask(uint64_t marks, int chunk)
{
    return V::FromBits(static_cast<uint32_t>(marks >> (V::kWidth * chunk)));
}

template <class V>
[[gnu::always_inline]] inline typename V::Vec SjisLeads(typename V::Vec x)
{
    return V::Or(BytesInRange<V>(x, 0x81, 0x9F), BytesInRange<V>(x, 0xE0, 0xFC));
}

// Among lead bytes, those from F0 on (user-defined characters and IBM extensions), which the
// byte loops convert: E0 to FC have bit 6 set where 81 to 9F do not, and F0 to FC bit 4 where
// E0 to EF do not.
template <class V>
[[gnu::always_inline]] inline typename V::Vec SjisHighLeads(typename V::Vec x)
{
    const auto bits = V::Splat(0x50);
    return V::Equal(V::And(x, bits), bits);
}

template <class V>
[[gnu::always_inline]] inline typename V::Vec SjisTrails(typename V::Vec x)
{
    return V::AndNot(V::Equal(x, V::Splat(0x7F)), BytesInRange<V>(x, 0x40, 0xFC));
}

template <class V, int N>
[[gnu::always_inline]] inline void LoadChunks(const uint8_t* in, typename V::Vec (&v)[N])
{
    for (int k = 0; k < N; ++k)
        v[k] = V::Load(in + V::kWidth * k);
}

// A window of ASCII alone goes out as it is: stores it, moves both on and returns true.
template <class V, int N>
[[gnu::always_inline]] inline bool CopiedAscii(const typename V::Vec (&v)[N], const uint8_t*& in, uint8_t*& out)
{
    auto any = v[0];
    for (int k = 1; k < N; ++k)
        any = V::Or(any, v[k]);
    if (V::TopBits(any) != 0)
        return false;
    for (int k = 0; k < N; ++k)
        V::Store(out + V::kWidth * k, v[k]);
    in += 64;
    out += 64;
    return true;
}

// The bytes a window takes: all 64, or 63 when a pair starts at its last byte.
[[gnu::always_inline]] inline size_t WindowTaken(uint64_t firsts)
{
    return (firsts >> 63) != 0 ? 63 : 64;
}

template <class V>
[[gnu::always_inline]] inline void Copy64(uint8_t* out, const uint8_t* in)
{
    for (int k = 0; k < 64 / V::kWidth; ++k)
        V::Store(out + V::kWidth * k, V::Load(in + V::kWidth * k));
}

// SjisPairToJis on each byte x that is the first (j1) or the second (j2) of a pair, given the
// byte after each (next): j1 := (s1 - 70 up to 9F, else s1 - B0) * 2, less one when s2 < 9F;
// j2 := s2 - 1F below 7F, s2 - 20 below 9F, else s2 - 7E.
template <class V>
[[gnu::always_inline]] inline typename V::Vec SjisToJisFirsts(typename V::Vec x, typename V::Vec next)
{
    const auto offset = V::Sub(V::Splat(0xB0), V::And(BytesBelow<V>(x, 0xA0), V::Splat(0x40)));
    const auto j1 = V::Sub(x, offset);
    return V::Add(V::Add(j1, j1), BytesBelow<V>(next, 0x9F));
}
template <class V>
[[gnu::always_inline]] inline typename V::Vec SjisToJisSeconds(typename V::Vec x)
{
    auto j2 = V::Sub(x, V::Splat(0x7E));
    j2 = V::Add(j2, V::And(BytesBelow<V>(x, 0x9F), V::Splat(0x5E)));
    return V::Sub(j2, BytesBelow<V>(x, 0x7F));
}

// JisPairToSjis on j = x & 7F, for the bytes isFirst marks as the first of a pair and those
// isSecond marks as the second, given the byte before each (before); the rest stay as they
// are. s1 := (j1 >> 1) + 70, plus one for odd j1, plus 40 above 9F; s2 := j2 + 1F for odd j1
// (one more from 7F on), else j2 + 7E.
template <class V>
[[gnu::always_inline]] inline typename V::Vec JisToSjisBytes(typename V::Vec x, typename V::Vec before, typename V::Vec isFirst,
                                                             typename V::Vec isSecond)
{
    const auto low7 = V::Splat(0x7F);
    const auto one = V::Splat(1);
    const auto j = V::And(x, low7);
    auto s1 = V::Add(V::And(V::ShiftWordsRight1(j), low7), V::Add(V::Splat(0x70), V::And(j, one)));
    s1 = V::Add(s1, V::AndNot(BytesBelow<V>(s1, 0xA0), V::Splat(0x40)));
    const auto odd = V::Equal(V::And(before, one), one);
    auto oddS2 = V::Add(j, V::Splat(0x1F));
    oddS2 = V::Add(oddS2, V::AndNot(BytesBelow<V>(oddS2, 0x7F), one));
    const auto s2 = Blend<V>(odd, oddS2, V::Add(j, V::Splat(0x7E)));
    return Blend<V>(isFirst, s1, Blend<V>(isSecond, s2, x));
}

// The bits below n (n up to 64), and the bits from..to-1.
[[gnu::always_inline]] inline uint64_t BitsBelow(size_t n)
{
    return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}
[[gnu::always_inline]] inline uint64_t BitRange(size_t from, size_t to)
{
    return BitsBelow(to) & ~BitsBelow(from);
}

// Converts the 64 bytes at in (65 readable) into out (64 writable) and moves both on past
// the last whole character, unless a half-width katakana or a lead F0 to FC starts a
// character; then it returns false and writes nothing.
template <class V>
[[gnu::always_inline]] inline bool SjisToEucWindow(const uint8_t*& in, uint8_t*& out)
{
    constexpr int kChunks = 64 / V::kWidth;
    typename V::Vec v[kChunks];
    LoadChunks<V>(in, v);
    if (CopiedAscii<V>(v, in, out))
        return true;
    typename V::Vec next[kChunks];
    uint64_t lead = 0;
    uint64_t high = 0;
    uint64_t kana = 0;
#pragma GCC unroll 4
    for (int k = 0; k < kChunks; ++k) {
        next[k] = V::Load(in + V::kWidth * k + 1);
        lead |= Marks<V>(SjisLeads<V>(v[k]), k);
        high |= Marks<V>(SjisHighLeads<V>(v[k]), k);
        kana |= Marks<V>(BytesInRange<V>(v[k], 0xA0, 0xDF), k);
    }
    const uint64_t firsts = PairFirsts(lead);
    const uint64_t seconds = firsts << 1;
    if (((high & firsts) | (kana & ~seconds)) != 0)
        return false;
    const auto top = V::Splat(0x80);
#pragma GCC unroll 4
    for (int k = 0; k < kChunks; ++k) {
        const auto x = v[k];
        const auto isFirst = V::And(ChunkMask<V>(firsts, k), SjisTrails<V>(next[k]));
        const auto isSecond = V::And(ChunkMask<V>(seconds, k), SjisTrails<V>(x));
        const auto j1 = V::Or(SjisToJisFirsts<V>(x, next[k]), top);
        const auto j2 = V::Or(SjisToJisSeconds<V>(x), top);
        V::Store(out + V::kWidth * k, Blend<V>(isFirst, j1, Blend<V>(isSecond, j2, x)));
    }
    const size_t taken = WindowTaken(firsts);
    in += taken;
    out += taken;
    return true;
}

// The same for EUC to Shift-JIS; a window in which SS2 or SS3 starts a character is left
// to the byte loops.
template <class V>
[[gnu::always_inline]] inline bool EucToSjisWindow(const uint8_t*& in, uint8_t*& out)
{
    constexpr int kChunks = 64 / V::kWidth;
    typename V::Vec v[kChunks];
    LoadChunks<V>(in, v);
    if (CopiedAscii<V>(v, in, out))
        return true;
    typename V::Vec next[kChunks];
    uint64_t lead = 0;
    uint64_t shift = 0;
    for (int k = 0; k < kChunks; ++k) {
        next[k] = V::Load(in + V::kWidth * k + 1);
        lead |= Marks<V>(BytesInRange<V>(v[k], 0xA1, 0xFE), k);
        shift |= Marks<V>(BytesInRange<V>(v[k], 0x8E, 0x8F), k); // SS2, SS3
    }
    const uint64_t firsts = PairFirsts(lead);
    const uint64_t seconds = firsts << 1;
    if ((shift & ~seconds) != 0)
        return false;
    for (int k = 0; k < kChunks; ++k) {
        const auto x = v[k];
        // The byte before each byte; the window's first byte is never a second one.
        const auto before = V::Preceding(x, k == 0 ? V::Splat(0) : v[k - 1]);
        const auto isFirst = V::And(ChunkMask<V>(firsts, k), BytesInRange<V>(next[k], 0xA1, 0xFE));
        const auto isSecond = V::And(ChunkMask<V>(seconds, k), BytesInRange<V>(x, 0xA1, 0xFE));
        V::Store(out + V::kWidth * k, JisToSjisBytes<V>(x, before, isFirst, isSecond));
    }
    const size_t taken = WindowTaken(firsts);
    in += taken;
    out += taken;
    return true;
}

// Writes the kanji-in (toTwoByte) or kanji-out sequence without a branch: four bytes are
// stored, and out moves past those of the sequence.
[[gnu::always_inline]] inline void PutShift(uint8_t*& out, const JisShifts& shifts, bool toTwoByte)
{
    std::memcpy(out, toTwoByte ? shifts.In : shifts.Out, 4);
    out += toTwoByte ? shifts.InLength : shifts.OutLength;
}

// Writes converted[from..to) (converted holds 128 bytes) with a shift sequence wherever a
// two-byte character follows a one-byte one or the other way round: pairBytes marks the bytes
// of two-byte characters, and twoByte is the shift before from and after to. Stores up to 64
// bytes past what it writes.
template <class V>
[[gnu::always_inline]] inline void PutShiftedRun(const uint8_t* converted, uint64_t pairBytes, size_t from, size_t to,
                                                 uint8_t*& out, const JisShifts& shifts, bool& twoByte)
{
    const uint64_t run = BitRange(from, to);
    const uint64_t pairs = pairBytes & run;
    uint64_t changes = (pairs ^ ((pairs << 1) | (twoByte ? uint64_t{1} << from : 0))) & run;
    while (changes != 0) {
        const auto at = static_cast<size_t>(__builtin_ctzll(changes)); // not std::countr_zero: see above
        Copy64<V>(out, converted + from);
        out += at - from;
        PutShift(out, shifts, ((pairs >> at) & 1) != 0);
        from = at;
        changes &= changes - 1;
    }
    Copy64<V>(out, converted + from);
    out += to - from;
    twoByte = ((pairs >> (to - 1)) & 1) != 0;
}

// Shift-JIS to JIS over a window of 64 bytes at in (65 readable), as the byte loops would
// convert it, into out (room for 320 bytes): the pairs are converted in place as for EUC,
// then the window goes out in pieces with a shift sequence wherever a two-byte character
// follows a one-byte one or the other way round. A half-width katakana is a one-byte
// character unless the kana shift is used (SevenBit); then a window in which one starts a
// character is left to the byte loops, as is one in which a lead F0 to FC starts a pair, and
// the function returns false.
template <class V, bool SevenBit>
[[gnu::always_inline]] inline bool SjisToJisWindow(const uint8_t*& in, uint8_t*& out, const JisShifts& shifts, bool& twoByte)
{
    constexpr int kChunks = 64 / V::kWidth;
    typename V::Vec v[kChunks];
    LoadChunks<V>(in, v);
    if (!twoByte && CopiedAscii<V>(v, in, out))
        return true;
    typename V::Vec next[kChunks];
    uint64_t lead = 0;
    uint64_t high = 0;
    uint64_t kana = 0;
#pragma GCC unroll 4
    for (int k = 0; k < kChunks; ++k) {
        next[k] = V::Load(in + V::kWidth * k + 1);
        lead |= Marks<V>(SjisLeads<V>(v[k]), k);
        high |= Marks<V>(SjisHighLeads<V>(v[k]), k);
        if constexpr (SevenBit)
            kana |= Marks<V>(BytesInRange<V>(v[k], 0xA0, 0xDF), k);
    }
    const uint64_t firsts = PairFirsts(lead);
    const uint64_t seconds = firsts << 1;
    if (((high & firsts) | (kana & ~seconds)) != 0)
        return false;
    alignas(32) uint8_t converted[128];
#pragma GCC unroll 4
    for (int k = 0; k < kChunks; ++k) {
        const auto x = v[k];
        const auto isFirst = V::And(ChunkMask<V>(firsts, k), SjisTrails<V>(next[k]));
        const auto isSecond = V::And(ChunkMask<V>(seconds, k), SjisTrails<V>(x));
        const auto converted2 = Blend<V>(isFirst, SjisToJisFirsts<V>(x, next[k]), Blend<V>(isSecond, SjisToJisSeconds<V>(x), x));
        V::Store(converted + V::kWidth * k, converted2);
    }
    const size_t taken = WindowTaken(firsts);
    PutShiftedRun<V>(converted, (firsts | seconds) & BitsBelow(taken), 0, taken, out, shifts, twoByte);
    in += taken;
    return true;
}

// EUC to JIS, as Shift-JIS to JIS: a pair keeps its place, its bytes with the top bit
// cleared when both are A1 to FE and unchanged otherwise. A window in which SS2 or SS3 starts
// a character is left to the byte loops (its prefix goes, and SS2 may open the kana shift).
template <class V>
[[gnu::always_inline]] inline bool EucToJisWindow(const uint8_t*& in, uint8_t*& out, const JisShifts& shifts, bool& twoByte)
{
    constexpr int kChunks = 64 / V::kWidth;
    typename V::Vec v[kChunks];
    LoadChunks<V>(in, v);
    if (!twoByte && CopiedAscii<V>(v, in, out))
        return true;
    typename V::Vec next[kChunks];
    uint64_t lead = 0;
    uint64_t shift = 0;
#pragma GCC unroll 4
    for (int k = 0; k < kChunks; ++k) {
        next[k] = V::Load(in + V::kWidth * k + 1);
        lead |= Marks<V>(BytesInRange<V>(v[k], 0xA1, 0xFE), k);
        shift |= Marks<V>(BytesInRange<V>(v[k], 0x8E, 0x8F), k); // SS2, SS3
    }
    const uint64_t firsts = PairFirsts(lead);
    const uint64_t seconds = firsts << 1;
    if ((shift & ~seconds) != 0)
        return false;
    alignas(32) uint8_t converted[128];
#pragma GCC unroll 4
    for (int k = 0; k < kChunks; ++k) {
        const auto x = v[k];
        const auto isFirst = V::And(ChunkMask<V>(firsts, k), BytesInRange<V>(next[k], 0xA1, 0xFE));
        const auto isSecond = V::And(ChunkMask<V>(seconds, k), BytesInRange<V>(x, 0xA1, 0xFE));
        V::Store(converted + V::kWidth * k, Blend<V>(V::Or(isFirst, isSecond), V::And(x, V::Splat(0x7F)), x));
    }
    const size_t taken = WindowTaken(firsts);
    PutShiftedRun<V>(converted, (firsts | seconds) & BitsBelow(taken), 0, taken, out, shifts, twoByte);
    in += taken;
    return true;
}

// What the JIS readers write: Shift-JIS, EUC or JIS again.
enum class JisTarget { Sjis, Euc, Jis };

// The JIS readers over a window of 64 bytes at in (66 readable) in the reader's state, as its
// steps would read them: escape sequences go and switch two-byte mode, each run of bytes 21 to
// 7E in two-byte mode is read in pairs from its start (a first byte without a second goes out
// unchanged), and every other byte goes out as it is. The window stops before the first byte
// that the steps alone read (80 and above, SO, SI, 7F, an unrecognised escape sequence or one
// that runs past the window), and before a pair that may end beyond it. To JIS (out with room
// for 320 bytes) the window writes the selected shift sequences around the runs of pairs, as
// the writer would; to Shift-JIS and EUC it writes no more than it reads (out with room for
// 128 bytes). Returns false when it takes nothing.
template <class V, JisTarget To>
[[gnu::always_inline]] inline bool JisWindow(const uint8_t*& in, uint8_t*& out, bool& twoByte, const JisShifts& shifts,
                                             bool& outTwoByte)
{
    constexpr int kChunks = 64 / V::kWidth;
    typename V::Vec v[kChunks];
    LoadChunks<V>(in, v);
    uint64_t control = 0; // 00 to 20 and 7F
    uint64_t stops = 0;   // 80 and above, SO, SI and 7F
    uint64_t escapes = 0;
#pragma GCC unroll 4
    for (int k = 0; k < kChunks; ++k) {
        const auto x = v[k];
        const auto del = V::Equal(x, V::Splat(0x7F));
        control |= Marks<V>(V::Or(BytesBelow<V>(x, 0x21), del), k);
        stops |= Marks<V>(V::Or(V::Or(BytesInRange<V>(x, SO, SI), del), x), k);
        escapes |= Marks<V>(V::Equal(x, V::Splat(ESC)), k);
    }
    alignas(32) uint8_t converted[128];
    if ((stops | escapes) == 0 && (!twoByte || control == 0)) {
        // One-byte text alone, or 32 pairs.
        if constexpr (To == JisTarget::Jis) {
            if (outTwoByte != twoByte) {
                PutShift(out, shifts, twoByte);
                outTwoByte = twoByte;
            }
        }
#pragma GCC unroll 4
        for (int k = 0; k < kChunks; ++k) {
            auto y = v[k];
            if constexpr (To == JisTarget::Sjis) {
                if (twoByte) {
                    const auto even = ChunkMask<V>(kEvenBits, k);
                    const auto before = V::Preceding(y, k == 0 ? V::Splat(0) : v[k - 1]);
                    y = JisToSjisBytes<V>(y, before, even, V::AndNot(even, V::Splat(0xFF)));
                }
            } else if constexpr (To == JisTarget::Euc) {
                if (twoByte)
                    y = V::Or(y, V::Splat(0x80));
            }
            V::Store(out + V::kWidth * k, y);
        }
        in += 64;
        out += 64;
        return true;
    }

    // The pieces between escape sequences: kept marks the bytes that go out, region those
    // read in two-byte mode.
    size_t limit = stops != 0 ? static_cast<size_t>(__builtin_ctzll(stops)) : 64;
    uint64_t kept;
    uint64_t region;
    bool mode = twoByte;
    // ESC $ B, ESC $ @ (kanji in) and ESC ( B, J, H (kanji out), recognised with the bytes
    // one and two places on; those that would run past the window are left out.
    uint64_t kanjiIn = 0;
    uint64_t kanjiOut = 0;
#pragma GCC unroll 4
    for (int k = 0; k < kChunks; ++k) {
        const auto esc = V::Equal(v[k], V::Splat(ESC));
        const auto second = V::Load(in + V::kWidth * k + 1);
        const auto third = V::Load(in + V::kWidth * k + 2);
        const auto third2 = V::Or(third, V::Splat(2));
        const auto in3 = V::Equal(third2, V::Splat('B'));
        const auto out3 = V::Or(V::Equal(third2, V::Splat('J')), V::Equal(third, V::Splat('B')));
        kanjiIn |= Marks<V>(V::And(V::And(esc, V::Equal(second, V::Splat('$'))), in3), k);
        kanjiOut |= Marks<V>(V::And(V::And(esc, V::Equal(second, V::Splat('('))), out3), k);
    }
    uint64_t known = (kanjiIn | kanjiOut) & BitsBelow(limit) & (~uint64_t{0} >> 2);
    const uint64_t other = escapes & ~known & BitsBelow(limit);
    const size_t otherAt = other != 0 ? static_cast<size_t>(__builtin_ctzll(other)) : 64;
    const bool stepwise = otherAt < 63 && (in[otherAt + 1] == 'K' || in[otherAt + 1] == 'H');
    if (stepwise) {
        // ESC K and ESC H, rare: one sequence after another.
        kept = 0;
        region = 0;
        size_t pos = 0;
        for (uint64_t rest = escapes & BitsBelow(limit); rest != 0;) {
            const auto at = static_cast<size_t>(__builtin_ctzll(rest));
            const uint8_t x = in[at + 1];
            const uint8_t y = in[at + 2];
            size_t length;
            bool on;
            if (x == '$' && (y == 'B' || y == '@')) {
                length = 3;
                on = true;
            } else if (x == '(' && (y == 'J' || y == 'B' || y == 'H')) {
                length = 3;
                on = false;
            } else if (x == 'K' || x == 'H') {
                length = 2;
                on = x == 'K';
            } else {
                limit = at;
                break;
            }
            if (at + length > limit) {
                limit = at;
                break;
            }
            const uint64_t piece = BitRange(pos, at);
            kept |= piece;
            region |= mode ? piece : 0;
            mode = on;
            pos = at + length;
            rest &= ~BitsBelow(pos);
        }
        const uint64_t piece = BitRange(pos, limit);
        kept |= piece;
        region |= mode ? piece : 0;
    } else {
        // Any other sequence, and one that may run past the window, ends the window; the
        // recognised three bytes can never reach past the first stop, which none of them is.
        if (otherAt < limit) {
            limit = otherAt;
            known &= BitsBelow(limit);
        }
        kept = BitsBelow(limit) & ~(known | (known << 1) | (known << 2));
        // Two-byte mode from each kanji-in up to the next kanji-out: the carries of adding
        // the kanji-in marks to the bytes that are no kanji-out, the mode before the window
        // coming in at the bottom.
        const uint64_t through = ~(kanjiOut & known);
        const uint64_t starts = kanjiIn & known;
        region = ((starts + through + (mode ? 1 : 0)) ^ starts ^ through) & kept;
        if (known != 0)
            mode = ((starts >> (63 - __builtin_clzll(known))) & 1) != 0;
    }
    const uint64_t graphic = region & ~control;
    uint64_t firsts = PairFirsts(graphic);
    const uint64_t seconds = (firsts << 1) & graphic;
    if (limit != 0 && ((firsts >> (limit - 1)) & 1) != 0) {
        // Its second byte lies beyond: the pair is left to the steps, in two-byte mode.
        --limit;
        kept &= BitsBelow(limit);
        firsts &= BitsBelow(limit);
    }
    if (limit == 0)
        return false;
    const uint64_t pairFirsts = firsts & (seconds >> 1);
    const uint64_t pairBytes = pairFirsts | seconds;
#pragma GCC unroll 4
    for (int k = 0; k < kChunks; ++k) {
        auto y = v[k];
        if constexpr (To == JisTarget::Sjis) {
            const auto before = V::Preceding(y, k == 0 ? V::Splat(0) : v[k - 1]);
            y = JisToSjisBytes<V>(y, before, ChunkMask<V>(pairFirsts, k), ChunkMask<V>(seconds, k));
        } else if constexpr (To == JisTarget::Euc) {
            y = V::Or(y, V::And(ChunkMask<V>(pairBytes, k), V::Splat(0x80)));
        }
        V::Store(converted + V::kWidth * k, y);
    }
    // Out go the runs between the sequences: known marks their first bytes, each three long,
    // unless the sequences were read one after another.
    auto put = [&](size_t from, size_t to) [[gnu::always_inline]] {
        if constexpr (To == JisTarget::Jis) {
            if (from != to)
                PutShiftedRun<V>(converted, pairBytes, from, to, out, shifts, outTwoByte);
        } else {
            Copy64<V>(out, converted + from);
            out += to - from;
        }
    };
    if (stepwise) {
        for (uint64_t rest = kept; rest != 0;) {
            const auto from = static_cast<size_t>(__builtin_ctzll(rest));
            const uint64_t after = ~(rest >> from);
            const size_t to = after == 0 ? 64 : from + static_cast<size_t>(__builtin_ctzll(after));
            put(from, to);
            rest &= ~BitsBelow(to);
        }
    } else {
        size_t from = 0;
        for (uint64_t rest = known; rest != 0; rest &= rest - 1) {
            const auto at = static_cast<size_t>(__builtin_ctzll(rest));
            put(from, at);
            from = at + 3;
        }
        put(from, limit);
    }
    twoByte = mode;
    in += limit;
    return true;
}

// The loops of WindowLoops. A window reads 65 bytes and stores 64 (EUC and Shift-JIS) or at
// most 320, five per byte it reads (JIS), so each takes one while 64 bytes are left before
// stop.
template <class V>
void SjisToEucLoop(const uint8_t*& in, const uint8_t* stop, uint8_t*& out)
{
    while (stop - in >= 64 && SjisToEucWindow<V>(in, out)) {
    }
}

template <class V>
void EucToSjisLoop(const uint8_t*& in, const uint8_t* stop, uint8_t*& out)
{
    while (stop - in >= 64 && EucToSjisWindow<V>(in, out)) {
    }
}

// The loops to JIS move local copies of in and out: a store through out could otherwise
// reach the caller's pointers, which would be read again after every piece written.
template <class V, bool SevenBit>
void SjisToJisLoop(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, const JisShifts& shifts, bool& twoByte)
{
    const uint8_t* from = in;
    uint8_t* to = out;
    bool shift = twoByte;
    while (stop - from >= 64 && SjisToJisWindow<V, SevenBit>(from, to, shifts, shift)) {
    }
    in = from;
    out = to;
    twoByte = shift;
}

template <class V>
void EucToJisLoop(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, const JisShifts& shifts, bool& twoByte)
{
    bool shift = twoByte;
    while (stop - in >= 64 && EucToJisWindow<V>(in, out, shifts, shift)) {
    }
    twoByte = shift;
}

// A JIS reader's window reads 66 bytes.
template <class V, JisTarget To>
void JisLoop(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, bool& inTwoByte, const JisShifts& shifts, bool& outTwoByte)
{
    const uint8_t* from = in;
    uint8_t* to = out;
    bool reading = inTwoByte;
    bool writing = outTwoByte;
    while (stop - from >= 64 && JisWindow<V, To>(from, to, reading, shifts, writing)) {
    }
    in = from;
    out = to;
    inTwoByte = reading;
    outTwoByte = writing;
}

constexpr JisShifts kNoShifts{};

template <class V, JisTarget To>
void JisToStatelessLoop(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, bool& inTwoByte)
{
    bool unused = false;
    JisLoop<V, To>(in, stop, out, inTwoByte, kNoShifts, unused);
}

template <class V>
constexpr WindowLoops MakeWindowLoops()
{
    return {SjisToEucLoop<V>,
            EucToSjisLoop<V>,
            SjisToJisLoop<V, false>,
            SjisToJisLoop<V, true>,
            EucToJisLoop<V>,
            JisToStatelessLoop<V, JisTarget::Sjis>,
            JisToStatelessLoop<V, JisTarget::Euc>,
            JisLoop<V, JisTarget::Jis>};
}

} // namespace
