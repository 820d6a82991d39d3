// The converters from Shift-JIS and EUC into UTF-8: each character looked up in the character
// table (unicode_map.h) in the form Job.UnicodeMapping picks, runs of ASCII copied by the byte
// scans. A byte sequence that is no character of the input code (a lone lead, a bad trail, an
// empty code, a pair cut by the end of the file) stops the file, or with
// Settings->ReplaceUnconvertible goes out as U+FFFD. Each step is written once over a stream: the
// byte stream near the ends of its windows, the raw windows inside a fast stretch.

#include "engine/converters.h"

#include "engine/byte_scans.h"
#include "engine/byte_stream.h"
#include "engine/unicode_map.h"
#include "engine/utf8_out.h"
#include "vocabulary/byte_classes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <type_traits>
#include <cstring>

namespace {

enum class StepEnd { Go, End, Stop };

// The UTF-8 words (Utf8TableOf) of every two bytes (first << 8 | second) that are a pair of
// one code, 0 for those that are none: one lookup a pair, no test of either byte. Made at the
// first conversion into UTF-8; only the pages of pairs that are characters are written. The
// first byte leads the index so that a lead's characters lie together in the cache.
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

// A run of pairs that are characters, from s.In, while a whole pair lies before stop: eight
// at a time, their indexes cut from one load so that the lookups do not wait for one another,
// as far as each is of three UTF-8 bytes (kanji, kana), so that the output moves on by a
// constant and a run's end costs no second test; then one at a time. Returns whether it took
// any.
[[gnu::always_inline]] inline bool PairRun(RawStream& s, const uint8_t* const stop, const PairWords& words)
{
    const uint8_t* const from = s.In;
again:
#if defined(__SSE2__)
    while (stop - s.In >= 16) {
        // Each pair's two bytes swapped, so that a 16-bit lane is first << 8 | second.
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.In));
        if ((_mm_movemask_epi8(raw) & 1) == 0) // ASCII first (a newline after a run): no block
            break;
        const __m128i keys = _mm_or_si128(_mm_slli_epi16(raw, 8), _mm_srli_epi16(raw, 8));
        const uint32_t w0 = words.Word[_mm_extract_epi16(keys, 0)];
        const uint32_t w1 = words.Word[_mm_extract_epi16(keys, 1)];
        const uint32_t w2 = words.Word[_mm_extract_epi16(keys, 2)];
        const uint32_t w3 = words.Word[_mm_extract_epi16(keys, 3)];
        const uint32_t w4 = words.Word[_mm_extract_epi16(keys, 4)];
        const uint32_t w5 = words.Word[_mm_extract_epi16(keys, 5)];
        const uint32_t w6 = words.Word[_mm_extract_epi16(keys, 6)];
        const uint32_t w7 = words.Word[_mm_extract_epi16(keys, 7)];
        // All eight go out at three bytes each; what follows a word that is not of three
        // overwrites the rest (the stretch leaves room for three bytes per input byte).
        std::memcpy(s.Out, &w0, 4);
        std::memcpy(s.Out + 3, &w1, 4);
        std::memcpy(s.Out + 6, &w2, 4);
        std::memcpy(s.Out + 9, &w3, 4);
        std::memcpy(s.Out + 12, &w4, 4);
        std::memcpy(s.Out + 15, &w5, 4);
        std::memcpy(s.Out + 18, &w6, 4);
        std::memcpy(s.Out + 21, &w7, 4);
        if ((w0 & w1 & w2 & w3 & w4 & w5 & w6 & w7) & 1u << 24) { // 2 and 0 (no character) clear the bit
            s.In += 16;
            s.Out += 24;
            continue;
        }
        // The run ends inside: keep the words of three bytes before the first that is not.
        const uint32_t wide = (w0 >> 24 & 1) | (w1 >> 23 & 2) | (w2 >> 22 & 4) | (w3 >> 21 & 8) | (w4 >> 20 & 16)
                              | (w5 >> 19 & 32) | (w6 >> 18 & 64) | (w7 >> 17 & 128);
        const auto taken = static_cast<unsigned>(std::countr_one(wide));
        s.In += 2 * taken;
        s.Out += 3 * taken;
        break;
    }
#else
    while (stop - s.In >= 8) {
        const uint64_t pairs = LoadBigEndian(s.In);
        if (!PutFourWide(s.Out, words.Word[PairKeyOf(pairs, 0)], words.Word[PairKeyOf(pairs, 1)],
                         words.Word[PairKeyOf(pairs, 2)], words.Word[PairKeyOf(pairs, 3)]))
            break;
        s.In += 8;
        s.Out += 12;
    }
#endif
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
void ToUtf8(TConvStream& stream)
{
    const TMappingForm form = MappingFormOf(stream.Settings->UnicodeMapping, kCode == pcSjis);
    const uint16_t* const table = DecodeTableOf(form);
    const PairWords& words = PairWordsOf(kCode, form);
    Utf8Stops stops(stream);
    bool stopped = false;
    {
        ByteStream s(stream);
        PutUtf8Bom(stream, s);
        for (;;) {
            if (const size_t n = FastStretch(s, kLookAhead, kUtf8PerByte)) {
                RawStream raw{s.InputPos(), s.OutputPos()};
                stopped = !ToUtf8Stretch<Steps>(raw, raw.In + n, words, table, stops);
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
    stops.Report(stream, stopped);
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

void SjisToUtf8(TConvStream& stream)
{
    ToUtf8<pcSjis, SjisSteps, 1>(stream); // a step reads one byte past its first
}

void EucToUtf8(TConvStream& stream)
{
    ToUtf8<pcEuc, EucSteps, 2>(stream); // SS3 and its two bytes
}
