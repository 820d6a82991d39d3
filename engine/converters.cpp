// The eight converters: byte state machines from one kanji code to another. Every input
// byte reaches the output, converted or unchanged, except the shift sequences and prefixes
// that a conversion replaces.

#include "engine/converters.h"

#include "app/settings.h"
#include "engine/byte_stream.h"
#include "engine/vector_unit.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// one of which is on. It writes through a sink: the byte stream, or a raw position inside a
// fast stretch (RawOut).
class JisWriter {
public:
    explicit JisWriter(const TConvEngine& engine)
        : shifts_{{ESC, engine.KanjiIn[0], static_cast<uint8_t>(engine.KanjiInLength == 2 ? engine.KanjiIn[1] : 0), 0},
                  {ESC, engine.KanjiOut[0], static_cast<uint8_t>(engine.KanjiOutLength == 2 ? engine.KanjiOut[1] : 0), 0},
                  static_cast<uint8_t>(engine.KanjiInLength == 2 ? 3 : 2),
                  static_cast<uint8_t>(engine.KanjiOutLength == 2 ? 3 : 2)}
    {
    }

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

    const JisShifts shifts_; // ESC and the selected pair's bytes
    bool twoByte_ = false;
    bool kana_ = false;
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

constexpr uint64_t kHighBits = 0x8080808080808080u;

// The index of the first byte in memory order whose top bit is set in mask (mask non-zero,
// only top bits set).
[[gnu::always_inline]] inline size_t FirstMarkedByte(uint64_t mask)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(mask)) / 8;
    else
        return static_cast<size_t>(std::countl_zero(mask)) / 8;
}

// Copies bytes below 80 unchanged, sixteen or eight at a time while that many input bytes
// are left before stop; stops at the first byte of 80 or above, or when fewer than eight
// are left. It stores up to fifteen bytes beyond those it copies, inside the room of the
// stretch, where the following steps overwrite them.
[[gnu::always_inline]] inline void CopyAscii(const uint8_t*& in, const uint8_t* stop, uint8_t*& out)
{
#if defined(__SSE2__)
    while (stop - in >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        if (const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes))) {
            const auto ascii = static_cast<size_t>(std::countr_zero(high));
            in += ascii;
            out += ascii;
            return;
        }
        in += 16;
        out += 16;
    }
#endif
    while (stop - in >= 8) {
        uint64_t word;
        std::memcpy(&word, in, 8);
        std::memcpy(out, &word, 8);
        if (const uint64_t high = word & kHighBits) {
            const size_t ascii = FirstMarkedByte(high);
            in += ascii;
            out += ascii;
            return;
        }
        in += 8;
        out += 8;
    }
}

// The pair arithmetic as table look-ups, without a branch on the pair's bytes. The tables
// come from SjisPairToJis and JisPairToSjis themselves, and the static_assert below holds
// them to the same results for every pair.
struct PairTables {
    uint8_t SjisFirst[256];      // j1 of a Shift-JIS lead byte when the trail byte is 9F or more
    uint8_t SjisSecond[256];     // j2 of a Shift-JIS trail byte
    uint8_t JisFirst[256];       // s1 of a JIS first byte (top bit ignored)
    uint8_t JisSecond[2][256];   // s2 of a JIS second byte (top bit ignored), by parity of j1
};

constexpr PairTables MakePairTables()
{
    PairTables t{};
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        t.SjisFirst[b] = SjisPairToJis(byte, 0x9F).First;
        t.SjisSecond[b] = SjisPairToJis(0x81, byte).Second;
        t.JisFirst[b] = JisPairToSjis(byte & 0x7F, 0x21).First;
        t.JisSecond[0][b] = JisPairToSjis(0x22, byte & 0x7F).Second;
        t.JisSecond[1][b] = JisPairToSjis(0x21, byte & 0x7F).Second;
    }
    return t;
}

constexpr PairTables kPairs = MakePairTables();

[[gnu::always_inline]] constexpr BytePair FastSjisPairToJis(unsigned s1, unsigned s2)
{
    return {static_cast<uint8_t>(kPairs.SjisFirst[s1] - (s2 < 0x9F ? 1 : 0)), kPairs.SjisSecond[s2]};
}

// e1 and e2 with or without their top bits: JisPairToSjis (e1 & 7F, e2 & 7F).
[[gnu::always_inline]] constexpr BytePair FastJisPairToSjis(unsigned e1, unsigned e2)
{
    return {kPairs.JisFirst[e1], kPairs.JisSecond[e1 & 1][e2]};
}

constexpr bool FastPairsAgree()
{
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b) {
            const auto x = static_cast<uint8_t>(a);
            const auto y = static_cast<uint8_t>(b);
            if (FastSjisPairToJis(a, b) != SjisPairToJis(x, y))
                return false;
            if (FastJisPairToSjis(a, b) != JisPairToSjis(x & 0x7F, y & 0x7F))
                return false;
        }
    return true;
}
static_assert(FastPairsAgree());

// Runs of kanji, eight pairs at a time. Each takes 16 readable input bytes whose first is a
// lead byte, converts the pairs from there up to the first one that is not a valid pair,
// stores 16 bytes (the pairs beyond that are garbage the next steps overwrite) and returns
// the number of pairs converted, 0 to 8. Without SSE2 they convert none and the byte loops
// do all the work.
constexpr size_t kPairBlock = 16;

#if defined(__SSE2__)

// Lanes of 16 bits holding a value 0 to FF: all ones where lo <= x <= hi.
[[gnu::always_inline]] inline __m128i LanesInRange(__m128i x, short lo, short hi)
{
    return _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(static_cast<short>(lo - 1))),
                         _mm_cmplt_epi16(x, _mm_set1_epi16(static_cast<short>(hi + 1))));
}

// The number of leading lanes whose mask is all ones.
[[gnu::always_inline]] inline size_t LeadingLanes(__m128i mask)
{
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(mask));
    return static_cast<size_t>(std::countr_one(bits)) / 2;
}

// Shift-JIS pairs to JIS pairs (SjisPairToJis), with the top bits set for EUC.
template <bool TopBits>
[[gnu::always_inline]] inline size_t SjisPairBlock(const uint8_t* in, uint8_t* out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i s1 = _mm_and_si128(bytes, lowByte);
    const __m128i s2 = _mm_srli_epi16(bytes, 8);
    const __m128i lowLead = LanesInRange(s1, 0x81, 0x9F);
    const __m128i lead = _mm_or_si128(lowLead, LanesInRange(s1, 0xE0, 0xFC));
    const __m128i trail = _mm_andnot_si128(_mm_cmpeq_epi16(s2, _mm_set1_epi16(0x7F)), LanesInRange(s2, 0x40, 0xFC));
    const size_t pairs = LeadingLanes(_mm_and_si128(lead, trail));
    if (pairs == 0)
        return 0;
    // j1 := (s1 - 70 up to 9F, else s1 - B0) * 2, less one when s2 < 9F.
    const __m128i offset = _mm_or_si128(_mm_and_si128(lowLead, _mm_set1_epi16(0x70)),
                                        _mm_andnot_si128(lowLead, _mm_set1_epi16(0xB0)));
    __m128i j1 = _mm_sub_epi16(s1, offset);
    j1 = _mm_add_epi16(j1, j1);
    const __m128i below9F = _mm_cmplt_epi16(s2, _mm_set1_epi16(0x9F)); // -1 where true
    const __m128i below7F = _mm_cmplt_epi16(s2, _mm_set1_epi16(0x7F));
    j1 = _mm_add_epi16(j1, below9F);
    // j2 := s2 - 7E, plus 5E below 9F, plus one more below 7F (s2 - 1F, s2 - 20, s2 - 7E).
    __m128i j2 = _mm_sub_epi16(s2, _mm_set1_epi16(0x7E));
    j2 = _mm_add_epi16(j2, _mm_and_si128(below9F, _mm_set1_epi16(0x5E)));
    j2 = _mm_sub_epi16(j2, below7F);
    __m128i result = _mm_or_si128(_mm_and_si128(j1, lowByte), _mm_slli_epi16(j2, 8));
    if constexpr (TopBits)
        result = _mm_or_si128(result, _mm_set1_epi16(static_cast<short>(0x8080)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    return pairs;
}

// EUC pairs (both bytes A1 to FE) to Shift-JIS: JisPairToSjis (e1 & 7F, e2 & 7F).
[[gnu::always_inline]] inline size_t EucPairBlock(const uint8_t* in, uint8_t* out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i e1 = _mm_and_si128(bytes, lowByte);
    const __m128i e2 = _mm_srli_epi16(bytes, 8);
    const size_t pairs = LeadingLanes(_mm_and_si128(LanesInRange(e1, 0xA1, 0xFE), LanesInRange(e2, 0xA1, 0xFE)));
    if (pairs == 0)
        return 0;
    const __m128i j1 = _mm_and_si128(e1, _mm_set1_epi16(0x7F));
    const __m128i j2 = _mm_and_si128(e2, _mm_set1_epi16(0x7F));
    const __m128i oddBit = _mm_and_si128(j1, _mm_set1_epi16(1));
    const __m128i odd = _mm_cmpeq_epi16(oddBit, _mm_set1_epi16(1));
    // s1 := (j1 >> 1) + 70, plus one for odd j1, plus 40 above 9F.
    __m128i s1 = _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(j1, 1), _mm_set1_epi16(0x70)), oddBit);
    s1 = _mm_add_epi16(s1, _mm_and_si128(_mm_cmpgt_epi16(s1, _mm_set1_epi16(0x9F)), _mm_set1_epi16(0x40)));
    // s2 := j2 + 1F for odd j1 (one more from 7F on), else j2 + 7E.
    const __m128i add = _mm_or_si128(_mm_and_si128(odd, _mm_set1_epi16(0x1F)), _mm_andnot_si128(odd, _mm_set1_epi16(0x7E)));
    __m128i s2 = _mm_add_epi16(j2, add);
    s2 = _mm_sub_epi16(s2, _mm_and_si128(odd, _mm_cmpgt_epi16(s2, _mm_set1_epi16(0x7E))));
    const __m128i result = _mm_or_si128(_mm_and_si128(s1, lowByte), _mm_slli_epi16(s2, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    return pairs;
}

#else

template <bool TopBits>
inline size_t SjisPairBlock(const uint8_t*, uint8_t*)
{
    return 0;
}
inline size_t EucPairBlock(const uint8_t*, uint8_t*)
{
    return 0;
}

#endif

// Converts blocks of pairs while the blocks are full and sixteen input bytes are left
// before stop; returns the number of pairs converted (0 when the first is not a valid pair
// or the stretch is too short for a block).
template <class Block>
[[gnu::always_inline]] inline size_t PairRun(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, Block block)
{
    size_t total = 0;
    while (stop - in >= static_cast<ptrdiff_t>(kPairBlock)) {
        const size_t pairs = block(in, out);
        in += 2 * pairs;
        out += 2 * pairs;
        total += pairs;
        if (pairs < kPairBlock / 2)
            break;
    }
    return total;
}

// memcpy, as a plain vector loop: the library's copy of a block slows down twentyfold on
// some processors when the destination lies a few bytes past the source modulo 4096, as
// ConvBuf lies past InBuf.
void CopyBytes(uint8_t* out, const uint8_t* in, size_t n)
{
#if defined(__SSE2__)
    for (; n >= 64; n -= 64, in += 64, out += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), d);
    }
#endif
    std::memcpy(out, in, n);
}

void CopyStream(TConvEngine& engine)
{
    ByteStream s(engine);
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

// A step reads at most one byte past its first and writes at most two per byte read.
void SjisToEucStretch(const uint8_t*& in, const uint8_t* const stop, uint8_t*& out, const WindowLoops* windows)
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
        } else if (IsSjisLead(b)) {
            if (PairRun(in, stop, out, [](const uint8_t* i, uint8_t* o) { return SjisPairBlock<true>(i, o); }) != 0)
                continue;
            const unsigned t = in[1];
            if (IsSjisTrail(t)) {
                const BytePair j = FastSjisPairToJis(b, t);
                out[0] = j.First | 0x80;
                out[1] = j.Second | 0x80;
            } else {
                out[0] = static_cast<uint8_t>(b);
                out[1] = static_cast<uint8_t>(t);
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
}

void SjisToEuc(TConvEngine& engine)
{
    ByteStream s(engine);
    const WindowLoops* const windows = ActiveWindowLoops();
    for (;;) {
        if (const size_t n = FastStretch(s, 1, 2)) {
            const uint8_t* in = s.InputPos();
            uint8_t* out = s.OutputPos();
            SjisToEucStretch(in, in + n, out, windows);
            s.MoveTo(in, out);
            continue;
        }
        const int b = s.GetByte();
        if (b < 0)
            return;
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

void EucToSjis(TConvEngine& engine)
{
    ByteStream s(engine);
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

// A step reads at most one byte past its first. It writes at most five per byte read: a
// half-width katakana after a kanji can take the kanji-out sequence (three bytes), SO and
// itself.
constexpr size_t kSjisToJisPerByte = 5;

void SjisToJisStretch(const uint8_t*& in, const uint8_t* const stop, uint8_t*& outPos, JisWriter& jis, bool sevenBit,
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
        if (IsSjisLead(b)) {
            jis.EnterTwoByte(out);
            if (PairRun(in, stop, out.Pos, [](const uint8_t* i, uint8_t* o) { return SjisPairBlock<false>(i, o); }) != 0)
                continue;
            const unsigned t = in[1];
            if (IsSjisTrail(t)) {
                const BytePair j = FastSjisPairToJis(b, t);
                out.Pos[0] = j.First;
                out.Pos[1] = j.Second;
            } else {
                out.Pos[0] = static_cast<uint8_t>(b);
                out.Pos[1] = static_cast<uint8_t>(t);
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
}

void SjisToJis(TConvEngine& engine)
{
    ByteStream s(engine);
    JisWriter jis(engine);
    const bool sevenBit = Settings.SevenBitMode;
    const WindowLoops* const windows = ActiveWindowLoops();
    for (;;) {
        if (const size_t n = FastStretch(s, 1, kSjisToJisPerByte)) {
            const uint8_t* in = s.InputPos();
            uint8_t* out = s.OutputPos();
            SjisToJisStretch(in, in + n, out, jis, sevenBit, windows);
            s.MoveTo(in, out);
            continue;
        }
        const int b = s.GetByte();
        if (b < 0)
            break;
        if (IsSjisLead(b)) {
            const int t = s.GetByte();
            if (t < 0) {
                jis.CloseShift(s);
                s.PutByte(static_cast<uint8_t>(b));
                return;
            }
            jis.EnterTwoByte(s);
            if (IsSjisTrail(t)) {
                const BytePair j = SjisPairToJis(static_cast<uint8_t>(b), static_cast<uint8_t>(t));
                s.PutByte(j.First);
                s.PutByte(j.Second);
            } else {
                s.PutByte(static_cast<uint8_t>(b));
                s.PutByte(static_cast<uint8_t>(t));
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

void EucToJis(TConvEngine& engine)
{
    ByteStream s(engine);
    JisWriter jis(engine);
    const bool sevenBit = Settings.SevenBitMode;
    for (int b; (b = s.GetByte()) >= 0;) {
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
    JisWriter jis(engine);
    const bool sevenBit = Settings.SevenBitMode;
    bool inTwoByte = false;
    bool inKana = false;
    auto closeTwoByte = [&jis, &s] { jis.CloseTwoByte(s); };
    auto closeShift = [&jis, &s] { jis.CloseShift(s); };
    for (int b = s.GetByte(); b >= 0;) {
        int next = kTakeNext;
        if (b == ESC) {
            if (ReadEscape(s, inTwoByte, next, closeTwoByte, closeShift) == Escape::End)
                return;
        } else if (b <= 0x20 || b == 0x7F) {
            if (b == SO || b == SI) {
                inKana = b == SO;
            } else {
                jis.CloseEither(s);
                s.PutByte(static_cast<uint8_t>(b));
            }
        } else if (inTwoByte) {
            const int t = s.GetByte();
            if (t < 0) {
                jis.CloseShift(s);
                s.PutByte(static_cast<uint8_t>(b));
                return;
            }
            if (t <= 0x20 || t == 0x7F) {
                jis.CloseTwoByte(s);
                s.PutByte(static_cast<uint8_t>(b));
                next = t;
            } else {
                jis.EnterTwoByte(s);
                s.PutByte(static_cast<uint8_t>(b));
                s.PutByte(static_cast<uint8_t>(t));
            }
        } else {
            const int c = inKana ? b | 0x80 : b;
            jis.CloseTwoByte(s);
            if (sevenBit && IsKana(c)) {
                jis.EnterKana(s);
                s.PutByte(c & 0x7F);
            } else {
                jis.CloseKana(s);
                s.PutByte(static_cast<uint8_t>(c));
            }
        }
        b = next == kTakeNext ? s.GetByte() : next;
    }
    jis.CloseShift(s);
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
