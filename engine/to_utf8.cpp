// The converters from Shift-JIS and EUC into UTF-8: each character looked up in the character
// table (unicode_map.h) in the form Job.UnicodeMapping picks, runs of ASCII copied whole. A byte sequence that is no character of the input code (a lone lead, a bad trail, an
// empty code, a pair cut by the end of the file) stops the file, or with
// Job.ReplaceUnconvertible goes out as U+FFFD. Each step is written once over a stream: the
// byte stream near the ends of its windows, the raw windows inside a fast stretch.

#include "engine/converters.h"

#include "engine/byte_scans.h"
#include "engine/byte_stream.h"
#include "engine/unicode_map.h"
#include "engine/utf8_out.h"
#include "engine/vector_unit.h"
#include "vocabulary/byte_classes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <bit>
#include <type_traits>
#include <cstring>

namespace {

enum class StepEnd { Go, End, Stop };

// The UTF-8 words (Utf8TableOf) of every two bytes (first << 8 | second) that are a
// character of one code, EUC's SS2 and its kana among them; 0 for those that are none: one
// lookup a pair, no test of either byte. An index whose first byte is ASCII is always 0, so a
// lookup at an ASCII byte ends a run of pairs. Made at the first conversion into UTF-8; only
// the pages of pairs that are characters are written. The first byte leads the index so that
// a lead's characters lie together in the cache.
struct PairWords {
    uint32_t Word[65536];
};

enum PairCode : uint8_t { pcSjis, pcEuc };

const PairWords& PairWordsOf(PairCode code, TMappingForm form)
{
    static PairWords words[2][2];
    static const bool made = [] {
        for (const TMappingForm f : {mfCp932, mfJis}) {
            const uint32_t* utf8 = Utf8TableOf(f);
            for (unsigned first = 0x80; first <= 0xFF; ++first)
                for (unsigned second = 0x40; second <= 0xFF; ++second) {
                    if (const unsigned i = SjisPairIndex(first, second); i < kLegacyCodes && utf8[i] != 0)
                        words[pcSjis][f].Word[first << 8 | second] = utf8[i];
                    if (const unsigned i = EucPairIndex(first, second); i < kLegacyCodes && utf8[i] != 0)
                        words[pcEuc][f].Word[first << 8 | second] = utf8[i];
                }
            for (unsigned kana = 0xA1; kana <= 0xDF; ++kana)
                words[pcEuc][f].Word[SS2 << 8 | kana] = Utf8Word(DecodeKana(kana));
        }
        return true;
    }();
    (void)made;
    return words[code][form];
}

[[gnu::always_inline]] inline uint32_t WordAt(const PairWords& words, const uint8_t* in)
{
    // One 16-bit load and a byte swap where the processor is little-endian.
    uint16_t key;
    std::memcpy(&key, in, 2);
    if constexpr (std::endian::native == std::endian::little)
        key = static_cast<uint16_t>(key << 8 | key >> 8);
    return words.Word[key];
}

#if defined(__SSE2__)

using V = Sse2Ops;

// Eight pairs' words from the sixteen bytes at in, their indexes cut from one load so that
// the lookups do not wait for one another, stored at a constant step of three bytes (kanji,
// kana); what follows a word that is not of three bytes overwrites the rest. Returns whether
// all eight are of three bytes, else sets taken to the number before the first that is not.
[[gnu::always_inline]] inline bool WidePairs(const uint8_t* in, uint8_t* out, const PairWords& words, unsigned& taken)
{
    // Each pair's two bytes swapped, so that a 16-bit lane is first << 8 | second.
    const __m128i raw = V::Load(in);
    if ((V::TopBits(raw) & 1) == 0) { // ASCII first (a newline after a run): no lookups
        taken = 0;
        return false;
    }
    const __m128i keys = _mm_or_si128(_mm_slli_epi16(raw, 8), _mm_srli_epi16(raw, 8));
    const uint32_t w0 = words.Word[_mm_extract_epi16(keys, 0)];
    const uint32_t w1 = words.Word[_mm_extract_epi16(keys, 1)];
    const uint32_t w2 = words.Word[_mm_extract_epi16(keys, 2)];
    const uint32_t w3 = words.Word[_mm_extract_epi16(keys, 3)];
    const uint32_t w4 = words.Word[_mm_extract_epi16(keys, 4)];
    const uint32_t w5 = words.Word[_mm_extract_epi16(keys, 5)];
    const uint32_t w6 = words.Word[_mm_extract_epi16(keys, 6)];
    const uint32_t w7 = words.Word[_mm_extract_epi16(keys, 7)];
    std::memcpy(out, &w0, 4);
    std::memcpy(out + 3, &w1, 4);
    std::memcpy(out + 6, &w2, 4);
    std::memcpy(out + 9, &w3, 4);
    std::memcpy(out + 12, &w4, 4);
    std::memcpy(out + 15, &w5, 4);
    std::memcpy(out + 18, &w6, 4);
    std::memcpy(out + 21, &w7, 4);
    // Bit 24 is set in a word of three bytes; 2 and 0 (no character) clear it.
    if ((w0 & w1 & w2 & w3 & w4 & w5 & w6 & w7) & 1u << 24)
        return true;
    const uint32_t wide = (w0 >> 24 & 1) | (w1 >> 23 & 2) | (w2 >> 22 & 4) | (w3 >> 21 & 8) | (w4 >> 20 & 16)
                          | (w5 >> 19 & 32) | (w6 >> 18 & 64) | (w7 >> 17 & 128);
    taken = static_cast<unsigned>(std::countr_one(wide));
    return false;
}

// The ASCII before the first high byte of the 32 at in, copied with them to out; returns its
// length, 32 when all are ASCII. One build per vector unit: the AVX2 one is a single load, and
// is inlined only into code built for AVX2 (ToUtf8StretchAvx2).
struct Sse2Ascii {
    [[gnu::always_inline]] static unsigned Copy(const uint8_t* in, uint8_t* out)
    {
        const V::Vec low = V::Load(in);
        const V::Vec high = V::Load(in + 16);
        V::Store(out, low);
        V::Store(out + 16, high);
        const uint64_t marks = V::TopBits(low) | uint64_t{V::TopBits(high)} << 16 | uint64_t{1} << 32;
        return static_cast<unsigned>(std::countr_zero(marks));
    }
};

#if defined(__x86_64__)
struct Avx2Ascii {
    [[gnu::target("avx2")]] static unsigned Copy(const uint8_t* in, uint8_t* out)
    {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
        const uint64_t marks = static_cast<uint32_t>(_mm256_movemask_epi8(bytes)) | uint64_t{1} << 32;
        return static_cast<unsigned>(std::countr_zero(marks));
    }
};
#endif

// The fast stretch's runs, from s.In while 49 bytes lie before stop. Each turn copies the
// ASCII bytes before the first high one (up to 32, stored whole), then takes pairs of three
// UTF-8 bytes (kanji, kana) eight at a time, and those before the first that is not; where
// the ASCII ends costs no branch, the pairs' words overwriting what the copy put past it, and
// inside a long run of pairs the predicted branch lets the next lookups start before the
// last are back. Returns at a character neither takes (a pair of two UTF-8 bytes, a
// half-width katakana of Shift-JIS, a bad byte or pair, SS3), for the step.
template <class Ascii>
[[gnu::always_inline]] inline void Runs(RawStream& s, const uint8_t* const stop, const PairWords& words)
{
    const uint8_t* in = s.In;
    uint8_t* out = s.Out;
    while (stop - in > 48) {
        const uint8_t* const from = in;
        const unsigned ascii = Ascii::Copy(in, out);
        if (ascii == 1) {
            // One ASCII byte between runs of pairs (a newline, a space): a constant step, so
            // that the next loads need not wait for the count.
            in += 1;
            out += 1;
        } else {
            in += ascii;
            out += ascii;
        }
        unsigned taken = 0;
        while (WidePairs(in, out, words, taken)) {
            in += 16;
            out += 24;
            if (stop - in <= 48)
                goto end;
        }
        in += 2 * taken;
        out += 3 * taken;
        if (in == from)
            break;
    }
end:
    s.In = in;
    s.Out = out;
}

// The fast stretch of both converters: the runs, the step for what they leave, and the last
// bytes before stop a character at a time. A step reads at most kLookAhead bytes past its
// first, a pair one. Returns false at a stop.
template <class Steps, class Ascii>
[[gnu::always_inline]] inline bool ToUtf8StretchOf(RawStream& s, const uint8_t* const stop, const PairWords& words,
                                                   const uint16_t* table, Utf8Stops& stops)
{
    while (s.In < stop) {
        if (stop - s.In > 48) {
            Runs<Ascii>(s, stop, words);
        } else if (const unsigned b = *s.In; b < 0x80) {
            *s.Out++ = static_cast<uint8_t>(b);
            ++s.In;
            continue;
        } else if (unsigned taken = 0; stop - s.In >= 16 && (WidePairs(s.In, s.Out, words, taken) || taken != 0)) {
            taken = taken != 0 ? taken : 8;
            s.In += 2 * taken;
            s.Out += 3 * taken;
            continue;
        } else if (const uint32_t word = WordAt(words, s.In)) {
            PutUtf8Word(s, word);
            s.In += 2;
            continue;
        }
        if (s.In < stop && Steps::Step(s, table, stops) == StepEnd::Stop)
            return false;
    }
    return true;
}

template <class Steps>
bool ToUtf8Stretch(RawStream& s, const uint8_t* const stop, const PairWords& words, const uint16_t* table,
                   Utf8Stops& stops)
{
    return ToUtf8StretchOf<Steps, Sse2Ascii>(s, stop, words, table, stops);
}

#if defined(__x86_64__)
// Flattened, so that the AVX2 copy is inlined here, where the target allows it.
template <class Steps>
[[gnu::target("avx2"), gnu::flatten]] bool ToUtf8StretchAvx2(RawStream& s, const uint8_t* const stop,
                                                             const PairWords& words, const uint16_t* table,
                                                             Utf8Stops& stops)
{
    return ToUtf8StretchOf<Steps, Avx2Ascii>(s, stop, words, table, stops);
}
#define MOJ_TO_UTF8_AVX2 1
#endif

#else

// The index of pair k (0 to 3) of eight bytes read as one big-endian word.
[[gnu::always_inline]] inline unsigned PairKeyOf(uint64_t bigEndian, int k)
{
    return static_cast<unsigned>(bigEndian >> (48 - 16 * k)) & 0xFFFF;
}

[[gnu::always_inline]] inline uint64_t LoadBigEndian(const uint8_t* in)
{
    uint64_t word;
    std::memcpy(&word, in, 8);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

// Four pairs' words, checked: whether each is of three UTF-8 bytes (kanji, kana); then they
// go out with one constant step, the fourth byte of each store overwritten by the next.
[[gnu::always_inline]] inline bool PutFourWide(uint8_t* out, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    if (((w0 & w1 & w2 & w3) & 1u << 24) == 0) // 2 and 0 (no character) clear the bit
        return false;
    std::memcpy(out, &w0, 4);
    std::memcpy(out + 3, &w1, 4);
    std::memcpy(out + 6, &w2, 4);
    std::memcpy(out + 9, &w3, 4);
    return true;
}

// A run of pairs that are characters, from s.In, while a whole pair lies before stop: four at
// a time while each is of three UTF-8 bytes, then one at a time. Returns whether it took any.
[[gnu::always_inline]] inline bool PairRun(RawStream& s, const uint8_t* const stop, const PairWords& words)
{
    const uint8_t* const from = s.In;
again:
    while (stop - s.In >= 8) {
        const uint64_t pairs = LoadBigEndian(s.In);
        if (!PutFourWide(s.Out, words.Word[PairKeyOf(pairs, 0)], words.Word[PairKeyOf(pairs, 1)],
                         words.Word[PairKeyOf(pairs, 2)], words.Word[PairKeyOf(pairs, 3)]))
            break;
        s.In += 8;
        s.Out += 12;
    }
    // The run's tail, one character at a time: a pair, or an ASCII byte that a high byte
    // follows (a space or a mark between Japanese words), its word picked by a select rather
    // than a branch; after such a byte the block above is tried again. Two ASCII bytes in a
    // row are left to the scan.
    while (s.In < stop) {
        const unsigned b = s.In[0];
        const bool single = b < 0x80;
        if (single && s.In[1] < 0x80)
            break;
        const uint32_t pair = WordAt(words, s.In);
        const uint32_t word = single ? (b | 1u << 24) : pair;
        if (word == 0)
            break;
        PutUtf8Word(s, word);
        s.In += single ? 1 : 2;
        if (single)
            goto again;
    }
    return s.In != from;
}

// The fast stretch of both converters: ASCII, runs of pairs, and the step for anything else.
// A step reads at most kLookAhead bytes past its first, a pair one. Returns false at a stop.
template <class Steps>
bool ToUtf8Stretch(RawStream& s, const uint8_t* const stop, const PairWords& words, const uint16_t* table,
                   Utf8Stops& stops)
{
    while (s.In < stop) {
        const unsigned b = *s.In;
        if (b < 0x80) {
            // One ASCII byte between Japanese characters (a space, a newline) is not worth a scan.
            if (s.In[1] < 0x80 && stop - s.In >= 8) {
                CopyAscii(s.In, stop, s.Out);
                continue;
            }
            *s.Out++ = static_cast<uint8_t>(b);
            ++s.In;
            continue;
        }
        if (PairRun(s, stop, words))
            continue;
        if (Steps::Step(s, table, stops) == StepEnd::Stop)
            return false;
    }
    return true;
}

#endif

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


// The loop both converters run: fast stretches while the windows leave room, steps near
// their ends.
template <PairCode kCode, class Steps, size_t kLookAhead>
void ToUtf8(TConvEngine& engine)
{
    const TMappingForm form = MappingFormOf(engine.Job.UnicodeMapping, kCode == pcSjis);
    const uint16_t* const table = DecodeTableOf(form);
    const PairWords& words = PairWordsOf(kCode, form);
    Utf8Stops stops(engine);
#if defined(MOJ_TO_UTF8_AVX2)
    const bool avx2 = ActiveVectorUnit() == VectorUnit::Avx2;
#endif
    bool stopped = false;
    {
        ByteStream s(engine);
        PutUtf8Bom(engine, s);
        for (;;) {
            if (const size_t n = FastStretch(s, kLookAhead, kUtf8PerByte)) {
                RawStream raw{s.InputPos(), s.OutputPos()};
#if defined(MOJ_TO_UTF8_AVX2)
                stopped = !(avx2 ? ToUtf8StretchAvx2<Steps>(raw, raw.In + n, words, table, stops)
                                 : ToUtf8Stretch<Steps>(raw, raw.In + n, words, table, stops));
#else
                stopped = !ToUtf8Stretch<Steps>(raw, raw.In + n, words, table, stops);
#endif
                s.MoveTo(raw.In, raw.Out);
                if (stopped)
                    break;
                continue;
            }
            const StepEnd end = Steps::Step(s, table, stops);
            if (end == StepEnd::Go)
                continue;
            stopped = end == StepEnd::Stop;
            break;
        }
    }
    stops.Report(engine, stopped);
}

struct SjisSteps {
    template <class Stream>
    [[gnu::always_inline]] static StepEnd Step(Stream& s, const uint16_t* table, Utf8Stops& stops)
    {
        return SjisStep(s, table, stops);
    }
};

struct EucSteps {
    template <class Stream>
    [[gnu::always_inline]] static StepEnd Step(Stream& s, const uint16_t* table, Utf8Stops& stops)
    {
        return EucStep(s, table, stops);
    }
};

} // namespace

void SjisToUtf8(TConvEngine& engine)
{
    ToUtf8<pcSjis, SjisSteps, 1>(engine); // a step reads one byte past its first
}

void EucToUtf8(TConvEngine& engine)
{
    ToUtf8<pcEuc, EucSteps, 2>(engine); // SS3 and its two bytes
}
