// Shift-JIS files made on Windows are CP932: besides JIS X 0208 they hold NEC row 13, the
// NEC-selected IBM extensions (ED40 to EEFC), the IBM extensions (FA40 to FC4B) and
// user-defined characters (F040 to F9FC). What the converters make of them is judged against
// glibc's own CP932 decoder.

#include "engine/conv_engine.h"

#include "support/engine_harness.h"
#include "support/temp_dir.h"
#include "vocabulary/byte_classes.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace moj::test;

namespace {

constexpr size_t kBlock = TConvEngine::kBufferSize;

// The text as UTF-8 through glibc's CP932 decoder, or nullopt where it holds a byte sequence
// that is no CP932 character.
std::optional<std::string> DecodeCp932(std::string_view text)
{
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no CP932");
    std::string out(text.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* to = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::string Pair(unsigned code)
{
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Every double-byte code that glibc's decoder takes, grouped by where CP932 has it.
struct Cp932Codes {
    std::vector<unsigned> Jis0208;     // leads 81 to 84, 88 to 9F, E0 to EA
    std::vector<unsigned> NecRow13;    // lead 87
    std::vector<unsigned> NecSelected; // ED40 to EEFC
    std::vector<unsigned> Ibm;         // FA40 to FC4B
};

const Cp932Codes& Codes()
{
    static const Cp932Codes codes = [] {
        Cp932Codes c;
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLeadByte(lead))
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const unsigned code = lead << 8 | trail;
                if (!IsSjisTrail(trail) || !DecodeCp932(Pair(code)))
                    continue;
                if (lead == 0x87)
                    c.NecRow13.push_back(code);
                else if (InRange(lead, 0xED, 0xEE))
                    c.NecSelected.push_back(code);
                else if (InRange(lead, 0xFA, 0xFC))
                    c.Ibm.push_back(code);
                else if (lead <= 0xEA && !InRange(lead, 0x85, 0x86))
                    c.Jis0208.push_back(code);
            }
        }
        return c;
    }();
    return codes;
}

TEST(Cp932CodesTest, DecoderKnowsTheExpectedRanges)
{
    // The tests below lean on these counts: if the decoder differs, they test something else.
    EXPECT_EQ(Codes().Ibm.size(), 388u);
    EXPECT_EQ(Codes().Ibm.front(), 0xFA40u);
    EXPECT_EQ(Codes().Ibm.back(), 0xFC4Bu);
    EXPECT_EQ(Codes().NecSelected.size(), 374u);
    EXPECT_EQ(Codes().NecRow13.size(), 83u);
    EXPECT_GT(Codes().Jis0208.size(), 6800u);
}

// What a converter left and whether it met a character it cannot convert.
struct Outcome {
    std::string Output;
    bool Unconvertible;
};

Outcome Convert(const ConverterRun& run, std::string_view input)
{
    Outcome outcome{};
    outcome.Output = RunConverter(run, input, &outcome.Unconvertible);
    return outcome;
}

// --- Well-formed output -----------------------------------------------------------------------

constexpr size_t kWellFormed = std::string::npos;

// The offset of the first byte that does not begin a well-formed EUC-JP character.
size_t EucFault(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        const auto at = [&](size_t k) { return i + k < text.size() ? static_cast<uint8_t>(text[i + k]) : 0u; };
        if (b < 0x80)
            i += 1;
        else if (InRange(b, 0xA1, 0xFE) && InRange(at(1), 0xA1, 0xFE))
            i += 2;
        else if (b == SS2 && InRange(at(1), 0xA1, 0xDF))
            i += 2;
        else
            return i;
    }
    return kWellFormed;
}

struct EscapeSet {
    uint8_t Id;
    std::string_view KanjiIn;
    std::string_view KanjiOut;
};

constexpr EscapeSet kEscapeSets[] = {
    {esBJ, "\x1B$B", "\x1B(J"},
    {esBB, "\x1B$B", "\x1B(B"},
    {esAtJ, "\x1B$@", "\x1B(J"},
    {esKH, "\x1BK", "\x1BH"},
};

// The offset of the first fault in JIS text written with the given escape set: a shift
// sequence other than the set's, or one that does not change the shift, a byte that is no
// character in the current shift, or a shift still open at the end (offset = size). Half-width
// katakana are SO ... SI with 21 to 5F in 7-bit text, bytes A1 to DF in 8-bit text.
size_t JisFault(std::string_view text, const EscapeSet& set, bool sevenBit)
{
    enum { OneByte, TwoByte, Kana } shift = OneByte;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        const std::string_view rest = text.substr(i);
        if (b == ESC) {
            if (rest.starts_with(set.KanjiIn) && shift == OneByte) {
                shift = TwoByte;
                i += set.KanjiIn.size();
            } else if (rest.starts_with(set.KanjiOut) && shift == TwoByte) {
                shift = OneByte;
                i += set.KanjiOut.size();
            } else {
                return i;
            }
        } else if (shift == TwoByte) {
            if (rest.size() < 2 || !InRange(b, 0x21, 0x7E) || !InRange(static_cast<uint8_t>(rest[1]), 0x21, 0x7E))
                return i;
            i += 2;
        } else if (shift == Kana) {
            if (b == SI)
                shift = OneByte;
            else if (!InRange(b, 0x21, 0x5F))
                return i;
            i += 1;
        } else if (b == SO && sevenBit) {
            shift = Kana;
            i += 1;
        } else if (b < 0x80 && b != SO && b != SI) {
            i += 1;
        } else if (!sevenBit && InRange(b, 0xA1, 0xDF)) {
            i += 1;
        } else {
            return i;
        }
    }
    return shift == OneByte ? kWellFormed : text.size();
}

// The validators themselves, on text that breaks each rule once.
TEST(Cp932ValidatorTest, FindTheFaults)
{
    EXPECT_EQ(EucFault("a\xA4\xA2\x8E\xB1"), kWellFormed);
    EXPECT_EQ(EucFault("a\x93\xA1"), 1u); // a lead below A1
    EXPECT_EQ(EucFault("a\xA4\x41"), 1u);
    EXPECT_EQ(EucFault("\x8E\xE0"), 0u);
    EXPECT_EQ(EucFault("\xA4"), 0u);
    const EscapeSet& bj = kEscapeSets[0];
    EXPECT_EQ(JisFault("a\x1B$B$\"\x1B(J\x0E\x31\x0F", bj, true), kWellFormed);
    EXPECT_EQ(JisFault("a\x1B$B$\"", bj, false), 6u);             // left open
    EXPECT_EQ(JisFault("\x1B$B$\"\x1B$B", bj, false), 5u);        // shifts to where it is
    EXPECT_EQ(JisFault("\x1B$B\x7C\xF1\x1B(J", bj, false), 3u);   // not 7-bit
    EXPECT_EQ(JisFault("\x1B$B$\x0A\x1B(J", bj, false), 3u);      // control inside a pair
    EXPECT_EQ(JisFault("\x1B$@$\"\x1B(J", bj, false), 0u);        // another set's sequence
    EXPECT_EQ(JisFault("\xB1", bj, true), 0u);                    // 8-bit kana in 7-bit text
    EXPECT_EQ(JisFault("\x0E\x31", bj, true), 2u);                // SO left open
}

// --- Text ----------------------------------------------------------------------------------------

// Random valid CP932: runs of ASCII, half-width katakana and pairs of every group, with
// newlines.
std::string RandomCp932Text(uint32_t seed, size_t size)
{
    std::mt19937 random(seed);
    const auto pick = [&](size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(random); };
    const std::vector<unsigned>* groups[] = {&Codes().Jis0208, &Codes().NecRow13, &Codes().NecSelected, &Codes().Ibm};
    std::string text;
    while (text.size() < size) {
        const size_t run = pick(1, 30);
        const size_t kind = pick(0, 6);
        for (size_t i = 0; i < run; ++i) {
            if (kind == 0)
                text.push_back(static_cast<char>(pick(0x20, 0x7E)));
            else if (kind == 1)
                text.push_back(static_cast<char>(pick(0xA1, 0xDF)));
            else if (kind == 2)
                text += pick(0, 1) ? "\r\n" : "\n";
            else {
                const auto& group = *groups[kind == 6 ? pick(0, 3) : kind - 3];
                text += Pair(group[pick(0, group.size() - 1)]);
            }
        }
    }
    return text;
}

// Every IBM extension, in rounds: in each it follows a kind of neighbour (ASCII, half-width
// katakana, a kanji, a NEC row 13 symbol, a newline, another IBM extension) that changes from
// code to code and from round to round, and each round begins a few bytes further on, so that
// the pairs fall across 32 KB blocks and 64-byte windows at every alignment.
std::string IbmExtensionsText()
{
    const std::string_view neighbours[] = {"a", "\xB1", "\x88\x9F", "\x87\x40", "\r\n", ""};
    std::string text;
    for (size_t round = 0; text.size() < 2 * kBlock + 1000; ++round) {
        text += std::string(round % 67, 'x');
        size_t k = round;
        for (const unsigned code : Codes().Ibm)
            text += std::string(neighbours[k++ % std::size(neighbours)]) + Pair(code);
    }
    return text;
}

bool HasIbmExtension(std::string_view sjis)
{
    for (size_t i = 0; i + 1 < sjis.size();) {
        const auto b = static_cast<uint8_t>(sjis[i]);
        if (!IsLeadByte(b)) {
            ++i;
            continue;
        }
        if (InRange(b, 0xFA, 0xFC))
            return true;
        i += 2;
    }
    return false;
}

struct Route {
    const char* Name;
    ConverterRun There;
    ConverterRun Back;
    const EscapeSet* Jis; // null for EUC
};

std::vector<Route> Routes()
{
    std::vector<Route> routes = {{"EUC", {kcShiftJIS, ocEUC}, {kcEUC, ocShiftJIS}, nullptr}};
    const struct {
        const char* name;
        const EscapeSet& set;
        bool sevenBit;
    } jis[] = {
        {"JIS ESC $ B, ESC ( J, 8-bit", kEscapeSets[0], false},
        {"JIS ESC $ B, ESC ( B, 7-bit", kEscapeSets[1], true},
        {"JIS ESC $ @, ESC ( J, 7-bit", kEscapeSets[2], true},
        {"JIS ESC K, ESC H, 8-bit", kEscapeSets[3], false},
    };
    for (const auto& j : jis)
        routes.push_back({j.name, {kcShiftJIS, ocJIS, nlNone, j.set.Id, j.sevenBit},
                          {kcJIS, ocShiftJIS, nlNone, j.set.Id, j.sevenBit}, &j.set});
    return routes;
}

// Checks one text along every route: the output is well formed, nothing is unconvertible,
// and the way back gives the same characters as the original, without IBM extensions.
void CheckRoutes(const std::string& sjis)
{
    const std::optional<std::string> original = DecodeCp932(sjis);
    ASSERT_TRUE(original) << "the test text is not CP932";
    for (const Route& route : Routes()) {
        SCOPED_TRACE(route.Name);
        const Outcome there = Convert(route.There, sjis);
        EXPECT_FALSE(there.Unconvertible);
        const size_t fault = route.Jis ? JisFault(there.Output, *route.Jis, route.There.SevenBit) : EucFault(there.Output);
        EXPECT_EQ(fault, kWellFormed) << "near " << ToHex(there.Output.substr(fault < 8 ? 0 : fault - 8, 24));
        const Outcome back = Convert(route.Back, there.Output);
        const std::optional<std::string> decoded = DecodeCp932(back.Output);
        ASSERT_TRUE(decoded) << "the way back is not CP932";
        EXPECT_TRUE(*decoded == *original) << "the characters differ";
        EXPECT_FALSE(HasIbmExtension(back.Output));
    }
}

TEST(Cp932Test, IbmExtensionsComeBackAsTheSameCharacters)
{
    const std::string text = IbmExtensionsText();
    ASSERT_TRUE(HasIbmExtension(text));
    CheckRoutes(text);
}

TEST(Cp932Test, RandomCp932TextIsWellFormedAndComesBack)
{
    for (const uint32_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        CheckRoutes(RandomCp932Text(seed, 3 * kBlock + 321));
    }
}

// --- User-defined characters ----------------------------------------------------------------

// Only a lead F0 to F9 with a valid trail is a user-defined character; the same leads with
// any other byte, and FA to FC with any byte, convert on.
TEST(Cp932Test, OnlyUserDefinedCharactersAreUnconvertible)
{
    const ConverterRun runs[] = {{kcShiftJIS, ocEUC}, {kcShiftJIS, ocJIS}};
    for (unsigned lead = 0xF0; lead <= 0xFC; ++lead)
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const bool userDefined = lead <= 0xF9 && IsSjisTrail(trail);
            const std::string text = "a" + Pair(lead << 8 | trail) + "b";
            for (const ConverterRun& run : runs)
                ASSERT_EQ(Convert(run, text).Unconvertible, userDefined)
                    << ToHex(text) << " to code " << run.To;
        }
}

// A user-defined character ends the conversion where it stands, wherever the converter takes
// it: alone, after long runs of ASCII and kanji that the fast loops take, and across a block
// boundary. The output holds at most what came before it (the JIS writer may have opened
// two-byte mode for it) and nothing after it. Copying is not converting: it goes through.
TEST(Cp932Test, UserDefinedCharacterStopsTheConversion)
{
    std::string longText;
    while (longText.size() < 5000)
        longText += "Plain ASCII words, and kanji \x88\x9F\x88\xA0\x88\xA1\x88\xA2\x88\xA3\x88\xA4.\r\n";
    struct Placement {
        const char* name;
        std::string before;
    };
    const Placement placements[] = {
        {"alone", ""},
        {"after ASCII and kanji", longText},
        {"after kanji", "\x88\x9F\x88\xA0\x88\xA1\x88\xA2\x88\xA3\x88\xA4\x88\xA5\x88\xA6\x88\xA7\x88\xA8"},
        {"straddling a block", std::string(kBlock - 1, 'a')},
        {"first in a block", std::string(kBlock, 'a')},
        {"straddling a block after kanji", std::string(kBlock - 41, 'a') + longText.substr(longText.find('\x88'), 40)},
    };
    const std::string after = "\x88\x9F" + longText + "ZZZZ";
    const ConverterRun runs[] = {
        {kcShiftJIS, ocEUC},
        {kcShiftJIS, ocJIS, nlNone, esBJ, false},
        {kcShiftJIS, ocJIS, nlNone, esKH, true},
    };
    for (const unsigned code : {0xF040u, 0xF5A0u, 0xF9FCu})
        for (const Placement& p : placements)
            for (const ConverterRun& run : runs) {
                SCOPED_TRACE(testing::Message() << std::hex << code << " " << p.name << ", code " << std::dec << run.To);
                const Outcome got = Convert(run, p.before + Pair(code) + after);
                EXPECT_TRUE(got.Unconvertible);
                // The same text with an ordinary kanji in its place, converted whole.
                const std::string whole = Convert(run, p.before + "\x88\xA0" + after).Output;
                const std::string head = Convert(run, p.before).Output;
                const size_t shift = run.To == ocJIS ? 3 : 0;
                EXPECT_TRUE(whole.starts_with(got.Output)) << "got " << got.Output.size() << " bytes";
                EXPECT_LE(got.Output.size(), head.size() + shift);
                EXPECT_GE(got.Output.size() + shift, head.size());
                EXPECT_EQ(got.Output.find("ZZZZ"), std::string::npos);
            }
    const std::string copied = longText + "\xF0\x40" + after;
    const Outcome copy = Convert({kcShiftJIS, ocShiftJIS}, copied);
    EXPECT_FALSE(copy.Unconvertible);
    EXPECT_TRUE(copy.Output == copied);
}

} // namespace
