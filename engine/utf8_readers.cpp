// The converters from UTF-8. One reader takes the input apart into characters, checking that
// every sequence is well formed (no overlong form, no surrogate, nothing above U+10FFFF, no
// stray continuation byte, no sequence cut off), and hands each character to the writer of
// the output code: Shift-JIS, EUC, or JIS with the selected escape set. A character the output
// cannot hold, a user-defined character where it cannot stand, or an ill-formed sequence either
// stops the file (TConvStream::StopReason) or, with Settings->ReplaceUnconvertible, goes out as 〓
// and is counted; an ill-formed stretch counts once per maximal subpart, the bytes up to where
// a sequence stopped being well formed. A byte-order mark at the start of the text is dropped.
//
// The reader's steps are written once over a stream: the byte stream near the ends of its
// windows, and the raw windows inside a fast stretch. There runs of ASCII are copied as they
// are, and two- and three-byte characters with a two-byte code are looked up without the
// general step.

#include "engine/converters.h"

#include "engine/byte_scans.h"
#include "engine/byte_stream.h"
#include "engine/jis_writer.h"
#include "engine/unicode_map.h"
#include "engine/vector_unit.h"
#include "vocabulary/byte_classes.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define MOJ_UTF8_AVX2 1
#endif

namespace {

// A step reads at most three bytes past its first (a four-byte sequence).
constexpr size_t kStepLookAhead = 3;

// What a lead byte begins: the sequence's length (0 for a byte that begins none: 80 to C1, F5
// to FF) and the range of the byte after it, narrowed after E0, ED, F0 and F4 so that no
// overlong form, surrogate or value beyond U+10FFFF passes. Every later byte is 80 to BF.
struct LeadRule {
    uint8_t Length;
    uint8_t Low;
    uint8_t High;
};

constexpr LeadRule RuleOf(unsigned b)
{
    if (InRange(b, 0xC2, 0xDF))
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (InRange(b, 0xE1, 0xEF))
        return {3, 0x80, 0xBF};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    if (InRange(b, 0xF1, 0xF3))
        return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// The fast stretches look a character of the Basic Multilingual Plane up in one step, in
// tables made at compile time from the character table (as EncodeSjis and EncodeJis read it):
// for every code point, the two bytes of its two-byte code in Shift-JIS or EUC as they lie in
// memory, so that one store writes them, and 0 for a character without one. 128 KB each, of
// which a text touches the pages of its characters.
struct PairBytes {
    uint16_t Of[0x10000];
};
constexpr uint16_t InMemoryOrder(unsigned first, unsigned second)
{
    return static_cast<uint16_t>(std::endian::native == std::endian::little ? second << 8 | first : first << 8 | second);
}
constexpr PairBytes MakeSjisPairs()
{
    PairBytes t{};
    for (unsigned u = 0; u < 0x10000; ++u) {
        const unsigned code = kUnicodeToSjis[kUnicodePage[u >> 8] * 256 + (u & 0xFF)];
        t.Of[u] = code > 0xFF ? InMemoryOrder(code >> 8, code & 0xFF) : 0;
    }
    return t;
}
constexpr PairBytes MakeEucPairs()
{
    PairBytes t{};
    for (unsigned u = 0; u < 0x10000; ++u) {
        const unsigned code = kUnicodeToJis[kUnicodePage[u >> 8] * 256 + (u & 0xFF)];
        t.Of[u] = InRange(code, 0x2121, 0x7E7E) ? InMemoryOrder(code >> 8 | 0x80, (code & 0xFF) | 0x80) : 0;
    }
    return t;
}
constexpr PairBytes kSjisPairs = MakeSjisPairs();
constexpr PairBytes kEucPairs = MakeEucPairs();

// The vector step takes a character with a pair for well formed without looking at it again:
// a surrogate must have none.
constexpr bool NoSurrogateHasAPair(const PairBytes& t)
{
    for (unsigned u = 0xD800; u < 0xE000; ++u)
        if (t.Of[u] != 0)
            return false;
    return true;
}
static_assert(NoSurrogateHasAPair(kSjisPairs) && NoSurrogateHasAPair(kEucPairs));

#if defined(MOJ_UTF8_AVX2)
// Runs of three-byte characters eight at a time. MisfitsOfEight marks each of the 24 bytes at
// in that does not fit eight characters led by E1 to EF (0 when all eight do; reads 32 bytes).
// The lead E0, whose overlong forms would need a test of the value, and which no Japanese
// text has, is left to the steps.
[[gnu::target("avx2")]] inline uint32_t MisfitsOfEight(const uint8_t* in)
{
    // Each byte, moved by its place's offset, must reach its place's floor: a continuation
    // byte 80 to BF plus 40 lands on C0 to FF, a lead E1 to EF plus 10 on F1 to FF. The last
    // eight bytes always fit.
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i offset = _mm256_setr_epi8(
        0x10, 0x40, 0x40, 0x10, 0x40, 0x40, 0x10, 0x40, 0x40, 0x10, 0x40, 0x40, 0x10, 0x40, 0x40, 0x10,
        0x40, 0x40, 0x10, 0x40, 0x40, 0x10, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i floor = _mm256_setr_epi8(
        char(0xF1), char(0xC0), char(0xC0), char(0xF1), char(0xC0), char(0xC0), char(0xF1), char(0xC0),
        char(0xC0), char(0xF1), char(0xC0), char(0xC0), char(0xF1), char(0xC0), char(0xC0), char(0xF1),
        char(0xC0), char(0xC0), char(0xF1), char(0xC0), char(0xC0), char(0xF1), char(0xC0), char(0xC0),
        0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i moved = _mm256_add_epi8(bytes, offset);
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(moved, floor), moved)));
}

// PairsOfEight writes the eight characters at in as their pairs in table, of whose bits those
// of Keep are kept (no pair loses every bit), at out (16 bytes), and returns a bit for each
// that has no pair. Reads 28 bytes; what it writes for bytes that are no such character is to
// be written over.
template <uint32_t Keep>
[[gnu::target("avx2")]] inline unsigned PairsOfEight(const uint8_t* in, uint8_t* out, const uint16_t* table)
{
    // Characters 0 to 3 from bytes 0 to 11, 4 to 7 from bytes 12 to 23, one to a 32-bit lane
    // with the last byte lowest: then, their marker bits gone, two multiply-adds put the
    // value together (the last byte, 64 times the second, 4096 times the lead's four bits).
    const __m256i twelve = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
    const __m256i spread = _mm256_shuffle_epi8(
        twelve, _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,
                                 2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1));
    const __m256i t = _mm256_and_si256(spread, _mm256_set1_epi32(0x000F3F3F));
    const __m256i u = _mm256_madd_epi16(_mm256_maddubs_epi16(t, _mm256_set1_epi32(0x00014001)), _mm256_set1_epi32(0x10000001));

    // The lookups one by one: on the one processor this was timed on (AMD, AVX2), eight loads
    // took less time than a gather of eight, above all for the part-filled eights that end
    // the runs of mixed text. Another processor may want the gather back.
    alignas(32) uint32_t index[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), u);
    __m128i pairs = _mm_cvtsi32_si128(table[index[0]]);
    pairs = _mm_insert_epi16(pairs, table[index[1]], 1);
    pairs = _mm_insert_epi16(pairs, table[index[2]], 2);
    pairs = _mm_insert_epi16(pairs, table[index[3]], 3);
    pairs = _mm_insert_epi16(pairs, table[index[4]], 4);
    pairs = _mm_insert_epi16(pairs, table[index[5]], 5);
    pairs = _mm_insert_epi16(pairs, table[index[6]], 6);
    pairs = _mm_insert_epi16(pairs, table[index[7]], 7);
    pairs = _mm_and_si128(pairs, _mm_set1_epi16(static_cast<short>(Keep)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pairs);
    const __m128i none = _mm_cmpeq_epi16(pairs, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(none, _mm_setzero_si128())));
}
#endif

// The four bytes at p, the first in the lowest place.
[[gnu::always_inline]] inline uint32_t LoadWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap32(w);
    return w;
}

// The table takes both forms of the characters CP932 and JIS read differently, but for the
// dash (Shift-JIS 815C), whose JIS form U+2014 glibc does not read: it gives U+2015 alone.
constexpr char32_t kJisDash = 0x2014;
constexpr char32_t kCp932Dash = 0x2015;
[[gnu::noinline]] uint16_t EncodeOtherForm(uint16_t (*encode)(uint32_t), char32_t u)
{
    return u == kJisDash ? encode(kCp932Dash) : 0;
}

// The characters a writer cannot hold: it stops the file, or writes 〓 and counts it.
class Fallback {
public:
    explicit Fallback(TConvStream& stream) : stream_(stream), replace_(stream.Settings->ReplaceUnconvertible) {}

    // Returns true when the writer is to write 〓 in its place, false when the file stops.
    [[gnu::noinline]] bool Replace(TSkipReason reason)
    {
        if (!replace_) {
            stream_.StopReason = reason;
            return false;
        }
        if (stream_.Replaced != UINT32_MAX)
            ++stream_.Replaced;
        return true;
    }

private:
    TConvStream& stream_;
    const bool replace_;
};

// A writer gives the reader:
//   kPerByte            the most bytes a step writes per byte it reads
//   Ascii(s, b)         a character below 80
//   Char(s, u)          any other well-formed character; false when the file stops
//   IllFormed(s)        one maximal ill-formed subpart; false when the file stops
//   FastPair(out, u)    for a character of the BMP in a fast stretch: writes it and returns
//                       true when it has a two-byte code and the writer needs no state change
//                       other than the kanji shift, else writes nothing and returns false
//   CopiesAscii(out)    before a run of ASCII in a fast stretch: closes any shift, so that the
//                       run can go out as it is
//   AtEnd(s)            at the end of the input
template <class Writer>
class Utf8Reader {
public:
    explicit Utf8Reader(Writer& w) : w_(w) {}

    // One step from the start of a character. Returns false at the end of the input (after
    // what the end writes) and when the file stops. AtStart drops a byte-order mark.
    template <bool AtStart = false, class Stream>
    [[gnu::always_inline]] bool Step(Stream& s)
    {
        const int b = s.GetByte();
        if (b < 0) {
            w_.AtEnd(s);
            return false;
        }
        if (b < 0x80) {
            w_.Ascii(s, static_cast<uint8_t>(b));
            return true;
        }
        return Sequence<AtStart>(s, static_cast<unsigned>(b));
    }

    // Steps over [In, stop), where every step finds its look-ahead and the output its room.
    // Returns false when the file stops. The positions live in locals that nothing else can
    // reach, so that the bytes stored do not make the compiler reload them.
    bool Stretch(RawStream& s, const uint8_t* const stop) { return StretchLoop<false>(s, stop); }
#if defined(MOJ_UTF8_AVX2)
    // The same with runs of three-byte characters taken eight at a time.
    [[gnu::target("avx2")]] bool StretchAvx2(RawStream& s, const uint8_t* const stop)
    {
        return StretchLoop<true>(s, stop);
    }
#endif

private:
    template <bool Wide>
    [[gnu::always_inline]] bool StretchLoop(RawStream& s, const uint8_t* const stop)
    {
        const uint8_t* in = s.In;
        uint8_t* out = s.Out;
        bool going = true;
        while (in < stop) {
            // The first four bytes, the first in the lowest place: a three-byte sequence has
            // a lead E0 to EF and two continuation bytes 80 to BF, a two-byte one a lead C0 to
            // DF and one; what else they must be (no overlong form) is checked on the value.
            const uint32_t w = LoadWord(in);
            if ((w & 0xC0C0F0) == 0x8080E0) {
#if defined(MOJ_UTF8_AVX2)
                if constexpr (Wide) {
                    // The 32 bytes read lie before stop, the 16 written inside the room of
                    // the 32 that the stretch keeps for them.
                    if (stop - in >= 32 && w_.TakesEights()) {
                        // Eight taken go on at fixed distances: the advance waits for the
                        // lookups only at the run's last eight, or where one is refused.
                        const uint8_t* const from = in;
                        const uint8_t* const last = stop - 32;
                        for (;;) {
                            // A character refused ends the run at it. That is a branch and
                            // never a select, so that the advance does not wait for the
                            // lookups.
                            unsigned refused;
                            if (const uint32_t misfits = MisfitsOfEight(in)) [[unlikely]] {
                                // The run ends inside these eight.
                                const auto n = static_cast<unsigned>(std::countr_zero(misfits)) / 3;
                                if (n != 0) {
                                    refused = w_.PairsOfEight(in, out) & ((1u << n) - 1);
                                    if (refused != 0) [[unlikely]]
                                        goto refusedOne;
                                    in += 3 * n;
                                    out += 2 * n;
                                }
                                break;
                            }
                            refused = w_.PairsOfEight(in, out);
                            if (refused != 0) [[unlikely]] {
                            refusedOne:
                                const auto n = static_cast<unsigned>(std::countr_zero(refused));
                                in += 3 * n;
                                out += 2 * n;
                                break;
                            }
                            in += 24;
                            out += 16;
                            if (in > last)
                                break;
                        }
                        if (in != from) {
                            // What ends a run of them is mostly ASCII: copied from here, the
                            // run of it skips the tests above.
                            if (*in < 0x80 && stop - in >= 8) {
                                RawOut sink{out};
                                w_.CopiesAscii(sink);
                                out = sink.Pos;
                                CopyAscii(in, stop, out); // takes this byte at least
                            }
                            continue;
                        }
                    }
                }
#endif
                const char32_t u = (w & 0x0F) << 12 | (w >> 2 & 0x0FC0) | (w >> 16 & 0x3F);
                if (u >= 0x800 && w_.FastPair(out, u)) { // a surrogate has no code
                    in += 3;
                    continue;
                }
            } else if ((w & 0xC0E0) == 0x80C0) {
                const char32_t u = (w & 0x1F) << 6 | (w >> 8 & 0x3F);
                if (u >= 0x80 && w_.FastPair(out, u)) {
                    in += 2;
                    continue;
                }
            } else if ((w & 0x80) == 0) {
                // A lone ASCII byte between Japanese characters (a space, a digit) goes out
                // alone; a run of them is copied.
                if ((w & 0x8000) == 0 && stop - in >= 8) {
                    RawOut sink{out};
                    w_.CopiesAscii(sink);
                    out = sink.Pos;
                    CopyAscii(in, stop, out); // takes this byte at least
                    continue;
                }
                RawOut sink{out};
                w_.Ascii(sink, static_cast<uint8_t>(w));
                out = sink.Pos;
                ++in;
                continue;
            }
            RawStream step{in, out};
            going = Step(step);
            in = step.In;
            out = step.Out;
            if (!going)
                break;
        }
        s.In = in;
        s.Out = out;
        return going;
    }

    template <bool AtStart, class Stream>
    [[gnu::noinline]] bool Sequence(Stream& s, unsigned b)
    {
        const LeadRule rule = RuleOf(b);
        if (rule.Length == 0)
            return w_.IllFormed(s);
        char32_t u = b & (0x7F >> rule.Length);
        unsigned low = rule.Low;
        unsigned high = rule.High;
        for (unsigned i = 1; i < rule.Length; ++i) {
            const int c = s.GetByte();
            if (c < 0) {
                // Cut off by the end of the input.
                if (w_.IllFormed(s))
                    w_.AtEnd(s);
                return false;
            }
            if (!InRange(static_cast<unsigned>(c), low, high)) {
                s.Unget(); // it begins whatever comes next
                return w_.IllFormed(s);
            }
            u = u << 6 | (static_cast<unsigned>(c) & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (AtStart && u == 0xFEFF)
            return true;
        return w_.Char(s, u);
    }

    Writer& w_;
};

template <class Writer>
void ReadUtf8(TConvStream& stream, Writer& w)
{
    ByteStream s(stream);
    Utf8Reader<Writer> reader(w);
    if (stream.AtInputStart && !reader.template Step<true>(s))
        return;
#if defined(MOJ_UTF8_AVX2)
    const bool wide = Writer::kTakesEights && ActiveVectorUnit() == VectorUnit::Avx2;
#endif
    for (;;) {
        if (const size_t n = FastStretch(s, kStepLookAhead, Writer::kPerByte)) {
            RawStream raw{s.InputPos(), s.OutputPos()};
#if defined(MOJ_UTF8_AVX2)
            const bool going = wide ? reader.StretchAvx2(raw, raw.In + n) : reader.Stretch(raw, raw.In + n);
#else
            const bool going = reader.Stretch(raw, raw.In + n);
#endif
            s.MoveTo(raw.In, raw.Out);
            if (!going)
                return;
            continue;
        }
        if (!reader.Step(s))
            return;
    }
}

// What the Shift-JIS and EUC writers share: a table of each code point's two bytes for the
// fast paths, and 〓 (geta) as the replacement.
template <const PairBytes& Pairs, uint8_t GetaFirst, uint8_t GetaSecond>
class TwoByteWriter {
public:
    explicit TwoByteWriter(TConvStream& stream) : fallback_(stream) {}

    template <class Sink>
    static void Ascii(Sink& s, uint8_t b)
    {
        s.PutByte(b);
    }
    template <class Sink>
    bool IllFormed(Sink& s)
    {
        return Replace(s, srInvalidUtf8);
    }
#if defined(MOJ_UTF8_AVX2)
    static constexpr bool kTakesEights = true;
    static bool TakesEights() { return true; }
    [[gnu::target("avx2")]] static unsigned PairsOfEight(const uint8_t* in, uint8_t* out)
    {
        return ::PairsOfEight<0xFFFF>(in, out, Pairs.Of);
    }
#endif
    [[gnu::always_inline]] static bool FastPair(uint8_t*& out, char32_t u)
    {
        const uint16_t bytes = Pairs.Of[u];
        if (bytes == 0)
            return false;
        std::memcpy(out, &bytes, 2);
        out += 2;
        return true;
    }
    template <class Sink>
    static void CopiesAscii(Sink&)
    {
    }
    template <class Sink>
    static void AtEnd(Sink&)
    {
    }

protected:
    template <class Sink>
    bool Replace(Sink& s, TSkipReason reason)
    {
        if (!fallback_.Replace(reason))
            return false;
        s.PutByte(GetaFirst);
        s.PutByte(GetaSecond);
        return true;
    }

private:
    Fallback fallback_;
};

// Shift-JIS: a two-byte code as CP932 writes it, a half-width katakana as one byte.
class SjisFromUtf8 : public TwoByteWriter<kSjisPairs, 0x81, 0xAC> {
public:
    using TwoByteWriter::TwoByteWriter;
    // 〓 for a single ill-formed byte.
    static constexpr size_t kPerByte = 2;

    template <class Sink>
    bool Char(Sink& s, char32_t u)
    {
        uint16_t code = EncodeSjis(u);
        if (code == 0 && (code = EncodeOtherForm(EncodeSjis, u)) == 0)
            return Replace(s, srUnconvertibleChar);
        if (code > 0xFF)
            s.PutByte(static_cast<uint8_t>(code >> 8));
        s.PutByte(static_cast<uint8_t>(code));
        return true;
    }
};

// The JIS table's code of a character, and what it is.
constexpr bool IsJisPair(uint16_t code)
{
    return InRange(code, 0x2121, 0x7E7E);
}
constexpr bool IsJisX0212(uint16_t code)
{
    return (code & kJisX0212Bit) != 0;
}

// EUC: a JIS code with the top bits set, JIS X 0212 after SS3, a half-width katakana after
// SS2. A user-defined character has no place.
class EucFromUtf8 : public TwoByteWriter<kEucPairs, 0xA2, 0xAE> {
public:
    using TwoByteWriter::TwoByteWriter;
    // 〓 for a single ill-formed byte; SS3 and a pair for a two-byte sequence.
    static constexpr size_t kPerByte = 2;

    template <class Sink>
    bool Char(Sink& s, char32_t u)
    {
        uint16_t code = EncodeJis(u);
        if (code == 0 && (code = EncodeOtherForm(EncodeJis, u)) == 0)
            return Replace(s, IsUserDefinedUnicode(u) ? srUserDefinedChar : srUnconvertibleChar);
        if (code <= 0xFF) {
            s.PutByte(SS2);
            s.PutByte(static_cast<uint8_t>(code));
            return true;
        }
        if (IsJisX0212(code))
            s.PutByte(SS3);
        s.PutByte(static_cast<uint8_t>(code >> 8 | 0x80));
        s.PutByte(static_cast<uint8_t>(code | 0x80));
        return true;
    }
};

// JIS: pairs inside the kanji shift of the selected escape set, half-width katakana as the
// converters from Shift-JIS write them (inside SO and SI in 7-bit mode, else as their 8-bit
// byte). Neither JIS X 0212 nor a user-defined character has a place.
class JisFromUtf8 {
public:
    explicit JisFromUtf8(TConvStream& stream) : fallback_(stream), jis_(stream.Settings->Shifts), sevenBit_(stream.Settings->SevenBitMode) {}
    // A half-width katakana after a kanji: the kanji-out sequence (three bytes), SO and
    // itself, from three bytes; 〓 from one ill-formed byte: the kanji-in and a pair.
    static constexpr size_t kPerByte = 5;
#if defined(MOJ_UTF8_AVX2)
    static constexpr bool kTakesEights = true;
    // Inside the kanji shift only: the step that meets the first pair of a run opens it.
    bool TakesEights() const { return jis_.InTwoByte(); }
    [[gnu::target("avx2")]] static unsigned PairsOfEight(const uint8_t* in, uint8_t* out)
    {
        return ::PairsOfEight<0x7F7F>(in, out, kEucPairs.Of); // the EUC pairs without their top bits
    }
#endif

    template <class Sink>
    [[gnu::always_inline]] void Ascii(Sink& s, uint8_t b)
    {
        jis_.CloseEither(s);
        s.PutByte(b);
    }
    template <class Sink>
    bool Char(Sink& s, char32_t u)
    {
        uint16_t code = EncodeJis(u);
        if (code == 0)
            code = EncodeOtherForm(EncodeJis, u);
        if (IsJisPair(code)) {
            jis_.EnterTwoByte(s);
            s.PutByte(static_cast<uint8_t>(code >> 8));
            s.PutByte(static_cast<uint8_t>(code));
            return true;
        }
        if (code != 0 && code <= 0xFF) {
            jis_.CloseTwoByte(s);
            if (sevenBit_) {
                jis_.EnterKana(s);
                s.PutByte(code & 0x7F);
            } else {
                s.PutByte(static_cast<uint8_t>(code));
            }
            return true;
        }
        return Replace(s, IsUserDefinedUnicode(u) ? srUserDefinedChar : srUnconvertibleChar);
    }
    template <class Sink>
    bool IllFormed(Sink& s)
    {
        return Replace(s, srInvalidUtf8);
    }
    [[gnu::always_inline]] bool FastPair(uint8_t*& out, char32_t u)
    {
        const uint16_t bytes = kEucPairs.Of[u] & 0x7F7F; // the EUC pair without its top bits
        if (bytes == 0)
            return false;
        RawOut sink{out};
        jis_.EnterTwoByte(sink);
        std::memcpy(sink.Pos, &bytes, 2);
        out = sink.Pos + 2;
        return true;
    }
    template <class Sink>
    void CopiesAscii(Sink& s)
    {
        jis_.CloseEither(s);
    }
    template <class Sink>
    void AtEnd(Sink& s)
    {
        jis_.CloseShift(s);
    }

private:
    template <class Sink>
    bool Replace(Sink& s, TSkipReason reason)
    {
        if (!fallback_.Replace(reason))
            return false;
        jis_.EnterTwoByte(s);
        s.PutByte(0x22);
        s.PutByte(0x2E);
        return true;
    }

    Fallback fallback_;
    JisWriter jis_;
    const bool sevenBit_;
};

} // namespace

void Utf8ToSjis(TConvStream& stream)
{
    SjisFromUtf8 w(stream);
    ReadUtf8(stream, w);
}

void Utf8ToEuc(TConvStream& stream)
{
    EucFromUtf8 w(stream);
    ReadUtf8(stream, w);
}

void Utf8ToJis(TConvStream& stream)
{
    JisFromUtf8 w(stream);
    ReadUtf8(stream, w);
}
