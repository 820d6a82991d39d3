// The converters from UTF-8: what each character becomes in each code, what stops a file and
// what 〓 stands for, and that neither the fast stretches nor the 32 KB blocks change any of it.

#include "engine/conv_engine.h"
#include "engine/unicode_table.h"
#include "engine/vector_unit.h"
#include "platform/utf8.h"
#include "vocabulary/byte_classes.h"

#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace moj::test;

namespace {

#define KI_B " 1B 24 42 " // ESC $ B
#define KI_K " 1B 4B "    // ESC K
#define KO_J " 1B 28 4A " // ESC ( J
#define KO_B " 1B 28 42 " // ESC ( B
#define KO_EH " 1B 48 "   // ESC H

constexpr size_t kBlock = TConvEngine::kBufferSize;

enum Kana : uint8_t { EightBit, SevenBit };
enum Unconvertible : uint8_t { Stops, Replaced };
// Where the bytes keep their meaning: a byte-order mark only at the start, a sequence cut off
// only at the end.
enum Where : uint8_t { Anywhere, AtTheStart, AtTheEnd };

struct Utf8Case {
    std::string name;
    TOutputCode to;
    std::string input;    // hex
    std::string expected; // hex: the output when the file is converted
    TSkipReason stop = srNone;
    uint32_t replaced = 0; // with replacements on
    Unconvertible mode = Stops;
    uint8_t escape = esBJ;
    Kana kana = EightBit;
    Where where = Anywhere;
};

void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.name;
}

ConverterRun RunOf(const Utf8Case& c)
{
    ConverterRun run{kcUTF8, c.to, nlNone, c.escape, c.kana == SevenBit};
    run.Replace = c.mode == Replaced;
    return run;
}

class Utf8RulesTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8RulesTest, Converts)
{
    const Utf8Case& c = GetParam();
    const ConverterOutcome got = RunConverterOutcome(RunOf(c), Hex(c.input));
    EXPECT_EQ(got.Stop, c.stop);
    EXPECT_EQ(got.Replaced, c.replaced);
    if (c.stop == srNone) {
        EXPECT_EQ(ToHex(got.Output), ToHex(Hex(c.expected)));
    }
}

// The same bytes after a run of ASCII and before newlines, where the fast stretches take
// them, at several alignments: the same stop, the same count, the same bytes.
TEST_P(Utf8RulesTest, ConvertsInsideALongText)
{
    const Utf8Case& c = GetParam();
    if (c.where != Anywhere)
        return;
    const std::string after(64, '\n');
    for (const size_t lead : {40, 43, 48, 61}) {
        SCOPED_TRACE(testing::Message() << lead << " bytes before");
        const std::string before(lead, 'p');
        const ConverterOutcome got = RunConverterOutcome(RunOf(c), before + Hex(c.input) + after);
        EXPECT_EQ(got.Stop, c.stop);
        EXPECT_EQ(got.Replaced, c.replaced);
        if (c.stop == srNone) {
            EXPECT_EQ(ToHex(got.Output), ToHex(before + Hex(c.expected) + after));
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Characters, Utf8RulesTest, ::testing::Values(
    // 日本 and ASCII; ｱ (U+FF71), a half-width katakana.
    Utf8Case{"KanjiToSjis", ocShiftJIS, "41 E6 97 A5 E6 9C AC 0A", "41 93 FA 96 7B 0A"},
    Utf8Case{"KanjiToEuc", ocEUC, "41 E6 97 A5 E6 9C AC 0A", "41 C6 FC CB DC 0A"},
    Utf8Case{"KanjiToJis", ocJIS, "41 E6 97 A5 E6 9C AC 0A", "41" KI_B "46 7C 4B 5C" KO_J "0A"},
    Utf8Case{"KanjiToJisSet3", ocJIS, "E6 97 A5 41", KI_K "46 7C" KO_EH "41", srNone, 0, Stops, esKH},
    Utf8Case{"KanjiAtTheEndToJis", ocJIS, "41 E6 97 A5", "41" KI_B "46 7C" KO_B, srNone, 0, Stops, esBB},
    Utf8Case{"KanaToSjis", ocShiftJIS, "EF BD B1 EF BE 9F 41", "B1 DF 41"},
    Utf8Case{"KanaToEuc", ocEUC, "EF BD B1 EF BD A1 41", "8E B1 8E A1 41"},
    Utf8Case{"KanaToJisEightBit", ocJIS, "E6 97 A5 EF BD B1 41", KI_B "46 7C" KO_J "B1 41"},
    Utf8Case{"KanaToJisSevenBit", ocJIS, "E6 97 A5 EF BD B1 EF BD B2 41 EF BD B1", KI_B "46 7C" KO_J "0E 31 32 0F 41 0E 31 0F",
        srNone, 0, Stops, esBJ, SevenBit},
    Utf8Case{"KanjiAfterKanaToJisSevenBit", ocJIS, "EF BD B1 E6 97 A5 0A", "0E 31 0F" KI_B "46 7C" KO_J "0A",
        srNone, 0, Stops, esBJ, SevenBit},
    // Two-byte sequences: § (U+00A7), Greek alpha (U+03B1).
    Utf8Case{"TwoByteSequencesToSjis", ocShiftJIS, "C2 A7 CE B1", "81 98 83 BF"},
    Utf8Case{"TwoByteSequencesToEuc", ocEUC, "C2 A7 CE B1", "A1 F8 A6 C1"},
    // A byte-order mark at the start is dropped; anywhere else it is a character no code has.
    Utf8Case{"LeadingBomDropped", ocShiftJIS, "EF BB BF 41 E6 97 A5", "41 93 FA", srNone, 0, Stops, esBJ, EightBit, AtTheStart},
    Utf8Case{"LeadingBomDroppedToJis", ocJIS, "EF BB BF E6 97 A5", KI_B "46 7C" KO_J, srNone, 0, Stops, esBJ, EightBit, AtTheStart},
    Utf8Case{"OnlyABom", ocEUC, "EF BB BF", "", srNone, 0, Stops, esBJ, EightBit, AtTheStart},
    Utf8Case{"SecondBomStops", ocShiftJIS, "EF BB BF EF BB BF 41", "", srUnconvertibleChar, 0, Stops, esBJ, EightBit, AtTheStart},
    Utf8Case{"SecondBomReplaced", ocShiftJIS, "EF BB BF EF BB BF 41", "81 AC 41", srNone, 1, Replaced, esBJ, EightBit, AtTheStart},
    // Both forms of the characters CP932 and JIS read differently: 〜 U+301C and U+FF5E, − U+2212
    // and U+FF0D, ‖ U+2016 and U+2225, ¬ U+00AC and U+FFE2, — U+2014 and U+2015.
    Utf8Case{"BothFormsToSjis", ocShiftJIS, "E3 80 9C EF BD 9E E2 88 92 EF BC 8D E2 80 96 E2 88 A5 C2 AC EF BF A2 E2 80 94 E2 80 95",
        "81 60 81 60 81 7C 81 7C 81 61 81 61 81 CA 81 CA 81 5C 81 5C"},
    Utf8Case{"BothFormsToEuc", ocEUC, "E3 80 9C EF BD 9E E2 88 92 EF BC 8D E2 80 96 E2 88 A5 C2 AC EF BF A2 E2 80 94 E2 80 95",
        "A1 C1 A1 C1 A1 DD A1 DD A1 C2 A1 C2 A2 CC A2 CC A1 BD A1 BD"},
    // NEC row 13 (① U+2460), an IBM extension (ⅰ U+2170, 髙 U+9AD9): Windows' codes in Shift-JIS,
    // the NEC row and the NEC-selected rows in EUC and JIS.
    Utf8Case{"NecAndIbmToSjis", ocShiftJIS, "E2 91 A0 E2 85 B0 E9 AB 99", "87 40 FA 40 FB FC"},
    Utf8Case{"NecAndIbmToEuc", ocEUC, "E2 91 A0 E2 85 B0 E9 AB 99", "AD A1 FC F1 FC E2"},
    Utf8Case{"NecAndIbmToJis", ocJIS, "E2 91 A0 E2 85 B0 E9 AB 99", KI_B "2D 21 7C 71 7C 62" KO_J},
    // JIS X 0212: 丂 U+4E02 and ¦ U+00A6 go to EUC after SS3, and nowhere else.
    Utf8Case{"JisX0212ToEuc", ocEUC, "E4 B8 82 C2 A6 41", "8F B0 A1 8F A2 C3 41"},
    Utf8Case{"JisX0212StopsSjis", ocShiftJIS, "41 E4 B8 82 41", "", srUnconvertibleChar},
    Utf8Case{"JisX0212StopsJis", ocJIS, "41 C2 A6 41", "", srUnconvertibleChar},
    Utf8Case{"JisX0212ReplacedInSjis", ocShiftJIS, "41 E4 B8 82 C2 A6 41", "41 81 AC 81 AC 41", srNone, 2, Replaced},
    Utf8Case{"JisX0212ReplacedInJis", ocJIS, "41 E4 B8 82 41", "41" KI_B "22 2E" KO_J "41", srNone, 1, Replaced},
    // The user-defined area: U+E000 to U+E757 are F040 to F9FC, and have no place in EUC or JIS.
    Utf8Case{"UserDefinedToSjis", ocShiftJIS, "EE 80 80 EE 82 BB EE 9D 97", "F0 40 F0 FC F9 FC"},
    Utf8Case{"PrivateUseBeyondStops", ocShiftJIS, "EE 9D 98", "", srUnconvertibleChar},
    Utf8Case{"UserDefinedStopsEuc", ocEUC, "41 EE 80 80", "", srUserDefinedChar},
    Utf8Case{"UserDefinedStopsJis", ocJIS, "E6 97 A5 EE 9D 97", "", srUserDefinedChar},
    Utf8Case{"PrivateUseBeyondStopsEucAsUnconvertible", ocEUC, "EE 9D 98", "", srUnconvertibleChar},
    Utf8Case{"UserDefinedReplacedInEuc", ocEUC, "41 EE 80 80 41", "41 A2 AE 41", srNone, 1, Replaced},
    Utf8Case{"UserDefinedReplacedInJis", ocJIS, "E6 97 A5 EE 80 80 41", KI_B "46 7C 22 2E" KO_J "41", srNone, 1, Replaced},
    // Beyond the Basic Multilingual Plane: well formed, held by no code.
    Utf8Case{"EmojiStops", ocEUC, "F0 9F 98 80", "", srUnconvertibleChar},
    Utf8Case{"EmojiReplaced", ocShiftJIS, "41 F0 9F 98 80 41", "41 81 AC 41", srNone, 1, Replaced}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

// Ill-formed input: one 〓 for each maximal subpart (a lead byte and the continuation bytes
// that still fit it), and one for each byte that begins nothing.
INSTANTIATE_TEST_SUITE_P(IllFormed, Utf8RulesTest, ::testing::Values(
    Utf8Case{"StrayContinuationStops", ocShiftJIS, "41 80 41", "", srInvalidUtf8},
    Utf8Case{"OverlongStopsEuc", ocEUC, "C0 AF", "", srInvalidUtf8},
    Utf8Case{"SurrogateStopsJis", ocJIS, "ED A0 80", "", srInvalidUtf8},
    Utf8Case{"CutAtEndStops", ocShiftJIS, "41 E6 97", "", srInvalidUtf8, 0, Stops, esBJ, EightBit, AtTheEnd},
    Utf8Case{"CutAtEndStopsJis", ocJIS, "E6 97 A5 F0 9F 98", "", srInvalidUtf8, 0, Stops, esBJ, EightBit, AtTheEnd},
    Utf8Case{"StrayContinuationsReplaced", ocShiftJIS, "41 80 BF 41", "41 81 AC 81 AC 41", srNone, 2, Replaced},
    Utf8Case{"OverlongTwoByteReplaced", ocShiftJIS, "C0 AF C1 BF", "81 AC 81 AC 81 AC 81 AC", srNone, 4, Replaced},
    Utf8Case{"OverlongThreeByteReplaced", ocEUC, "E0 80 AF 41", "A2 AE A2 AE A2 AE 41", srNone, 3, Replaced},
    Utf8Case{"OverlongFourByteReplaced", ocEUC, "F0 8F BF BF", "A2 AE A2 AE A2 AE A2 AE", srNone, 4, Replaced},
    Utf8Case{"SurrogateReplaced", ocShiftJIS, "ED A0 80 ED BF BF", "81 AC 81 AC 81 AC 81 AC 81 AC 81 AC", srNone, 6, Replaced},
    Utf8Case{"BeyondU10FFFFReplaced", ocShiftJIS, "F4 90 80 80 F5 80", "81 AC 81 AC 81 AC 81 AC 81 AC 81 AC", srNone, 6, Replaced},
    Utf8Case{"BytesThatBeginNothingReplaced", ocEUC, "FE FF F8", "A2 AE A2 AE A2 AE", srNone, 3, Replaced},
    // A sequence broken off by another character: one 〓 for the part, then the character.
    Utf8Case{"BrokenByAsciiReplaced", ocShiftJIS, "E6 97 41 F0 9F 98 42", "81 AC 41 81 AC 42", srNone, 2, Replaced},
    Utf8Case{"BrokenByALeadReplaced", ocShiftJIS, "E6 E6 97 A5 F0 9F E6 97 A5", "81 AC 93 FA 81 AC 93 FA", srNone, 2, Replaced},
    Utf8Case{"BrokenByALeadReplacedInJis", ocJIS, "41 E6 E6 97 A5 0A", "41" KI_B "22 2E 46 7C" KO_J "0A", srNone, 1, Replaced},
    Utf8Case{"CutAtEndReplaced", ocShiftJIS, "41 E6 97", "41 81 AC", srNone, 1, Replaced, esBJ, EightBit, AtTheEnd},
    Utf8Case{"CutAtEndReplacedInJis", ocJIS, "41 F0 9F 98", "41" KI_B "22 2E" KO_J, srNone, 1, Replaced, esBJ, EightBit, AtTheEnd},
    Utf8Case{"CutAtEndReplacedInJisSevenBit", ocJIS, "EF BD B1 E6", "0E 31 0F" KI_B "22 2E" KO_J, srNone, 1, Replaced, esBJ,
        SevenBit, AtTheEnd}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });
// clang-format on

// Every lead byte that begins a sequence, cut after any of its bytes, is one ill-formed part,
// and the whole sequence one character; a byte that begins none is a part of its own. The
// sequences are those that the reading of UTF-8 that names and detection share calls well
// formed.
TEST(Utf8ReaderTest, EveryLeadCutAnywhereIsOnePart)
{
    ConverterRun run{kcUTF8, ocShiftJIS};
    run.Replace = true;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        SCOPED_TRACE(testing::Message() << std::hex << lead);
        // The lowest well-formed sequence of this lead, where there is one.
        std::string full{static_cast<char>(lead)};
        full += lead == 0xE0 ? "\xA0\x80\x80" : lead == 0xF0 ? "\x90\x80\x80" : "\x80\x80\x80";
        const int length = moj::Utf8SequenceLength(full);
        EXPECT_EQ(length, InRange(lead, 0xC2, 0xDF) ? 2 : InRange(lead, 0xE0, 0xEF) ? 3 : InRange(lead, 0xF0, 0xF4) ? 4 : 0);
        for (int cut = 1; cut < std::max(length, 2); ++cut) {
            SCOPED_TRACE(ToHex(full.substr(0, cut)));
            const ConverterOutcome got = RunConverterOutcome(run, full.substr(0, cut) + "A");
            EXPECT_EQ(got.Replaced, 1u);
            EXPECT_EQ(ToHex(got.Output), ToHex(Hex("81 AC 41")));
        }
        if (length > 0) {
            const ConverterOutcome got = RunConverterOutcome(run, full.substr(0, length) + "A");
            EXPECT_LE(got.Replaced, 1u);
            EXPECT_EQ(got.Output.size(), 3u) << ToHex(got.Output);
        }
    }
}

// Every character the table gives a code comes back from that code (the code's own form of
// the few characters whose forms differ), and every two-byte code of the repertoire is the
// code of its character but for a second code of the same character; through the converters
// into UTF-8 the text comes back whole.
TEST(Utf8ReaderTest, EveryCharacterOfEachRepertoireComesBack)
{
    struct Form {
        TOutputCode to;
        int form; // kLegacyToUnicode's: 0 CP932, 1 JIS
        int rows; // rows of the repertoire: to 120 in Shift-JIS, to 94 in EUC
    };
    for (const Form f : {Form{ocShiftJIS, 0, 120}, Form{ocEUC, 1, 94}}) {
        SCOPED_TRACE(f.to == ocShiftJIS ? "Shift-JIS" : "EUC");
        std::string text;
        std::vector<int> codes; // row * 94 + cell of each character, in text order
        for (int i = 0; i < f.rows * 94; ++i) {
            const unsigned u = kLegacyToUnicode[f.form][i];
            if (u == 0)
                continue;
            ASSERT_GE(u, 0x80u);
            codes.push_back(i);
            if (u < 0x800) {
                text += static_cast<char>(0xC0 | u >> 6);
            } else {
                text += static_cast<char>(0xE0 | u >> 12);
                text += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            }
            text += static_cast<char>(0x80 | (u & 0x3F));
        }
        const ConverterOutcome got = RunConverterOutcome({kcUTF8, f.to}, text);
        ASSERT_EQ(got.Stop, srNone);
        ASSERT_EQ(got.Output.size(), 2 * codes.size());
        size_t moved = 0;
        int otherForms = 0;
        for (size_t k = 0; k < codes.size(); ++k) {
            const auto b1 = static_cast<uint8_t>(got.Output[2 * k]);
            const auto b2 = static_cast<uint8_t>(got.Output[2 * k + 1]);
            int index;
            if (f.to == ocShiftJIS) {
                const int lead = b1 < 0xA0 ? b1 - 0x81 : b1 - 0xC1;
                index = lead * 188 + (b2 < 0x80 ? b2 - 0x40 : b2 - 0x41);
            } else {
                index = (b1 - 0xA1) * 94 + (b2 - 0xA1);
            }
            ASSERT_TRUE(index >= 0 && index < f.rows * 94) << ToHex(got.Output.substr(2 * k, 2));
            // The JIS form reads the NEC-selected ¬ (EUC FCFB, Shift-JIS EEF9) as CP932 does, U+FFE2, which
            // goes to JIS X 0208's ¬, read as U+00AC: the one character of a repertoire that
            // comes back as its other form.
            const unsigned back = kLegacyToUnicode[f.form][index];
            const unsigned want = kLegacyToUnicode[f.form][codes[k]];
            if (f.form == 1 && want == 0xFFE2 && back == 0x00AC) {
                ++otherForms;
                continue;
            }
            ASSERT_EQ(back, want)
                << "row " << codes[k] / 94 + 1 << " cell " << codes[k] % 94 + 1 << " became " << ToHex(got.Output.substr(2 * k, 2));
            moved += index != codes[k] ? 1 : 0;
        }
        // The second codes: NEC row 13's and the NEC-selected rows' copies of other codes.
        EXPECT_LT(moved, 500u);
        EXPECT_EQ(otherForms, f.form == 1 ? 1 : 0);
        EXPECT_GT(codes.size(), f.to == ocShiftJIS ? 9500u : 7300u);

        // And through the converters back into UTF-8, in the code's own form, with the
        // half-width katakana: the same text, but for the one character above.
        std::string kana;
        for (unsigned u = 0xFF61; u <= 0xFF9F; ++u)
            kana += {static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)), static_cast<char>(0x80 | (u & 0x3F))};
        const ConverterOutcome there = RunConverterOutcome({kcUTF8, f.to}, text + kana);
        ASSERT_EQ(there.Stop, srNone);
        ConverterRun back{f.to == ocShiftJIS ? kcShiftJIS : kcEUC, ocUTF8};
        back.Mapping = f.form == 0 ? 1 : 2;
        const ConverterOutcome home = RunConverterOutcome(back, there.Output);
        ASSERT_EQ(home.Stop, srNone);
        std::string expected = text + kana;
        if (f.form == 1) {
            const size_t at = expected.find("\xEF\xBF\xA2");
            ASSERT_NE(at, std::string::npos);
            expected.replace(at, 3, "\xC2\xAC");
        }
        EXPECT_TRUE(home.Output == expected) << "sizes " << home.Output.size() << " and " << expected.size();
    }
}

// --- Fast stretches and the byte stream -------------------------------------------------------

// Pieces of text: characters of every kind, and ill-formed pieces, each with the codes that
// hold it (with replacements on, every code holds the rest).
enum Holds : uint8_t { AllCodes, EucOnly, SjisOnly };
struct Piece {
    std::string_view bytes;
    Holds holds;
};

// clang-format off
constexpr Piece kPieces[] = {
    {"a", AllCodes}, {"\n", AllCodes}, {"0123456789abcdef", AllCodes}, {"\xE6\x97\xA5", AllCodes},
    {"\xE6\x9C\xAC", AllCodes}, {"\xE3\x81\x82", AllCodes}, {"\xEF\xBD\xB1", AllCodes}, {"\xEF\xBE\x9F", AllCodes},
    {"\xC2\xA7", AllCodes}, {"\xCE\xB1", AllCodes}, {"\xE2\x91\xA0", AllCodes}, {"\xE2\x85\xB0", AllCodes},
    {"\xE9\xAB\x99", AllCodes}, {"\xE3\x80\x9C", AllCodes}, {"\xEF\xBD\x9E", AllCodes},
    {"\xF0\x9F\x98\x80", AllCodes}, {"\xEF\xBB\xBF", AllCodes},
    {"\x80", AllCodes}, {"\xC0\xAF", AllCodes}, {"\xED\xA0\x80", AllCodes}, {"\xF4\x90\x80\x80", AllCodes},
    {"\xFF", AllCodes}, {"\xE6\x97" "a", AllCodes}, {"\xF0\x9F\x98" "\n", AllCodes}, {"\xE6" "\xE6\x97\xA5", AllCodes},
    {"\xE4\xB8\x82", EucOnly}, {"\xC2\xA6", EucOnly}, {"\xEE\x80\x80", SjisOnly}, {"\xEE\x9D\x97", SjisOnly},
};
// clang-format on

std::string RandomUtf8(std::mt19937& random, size_t size, bool allCodes)
{
    std::string text;
    while (text.size() < size) {
        const Piece& p = kPieces[std::uniform_int_distribution<size_t>(0, std::size(kPieces) - 1)(random)];
        if (allCodes && p.holds != AllCodes)
            continue;
        // Runs of one piece, long enough for the fast paths, short enough to mix.
        for (int n = std::uniform_int_distribution<int>(1, 12)(random); n > 0; --n)
            text += p.bytes;
    }
    return text;
}

// Shift-JIS and EUC keep no state: converting a text gives what converting each of its pieces
// alone gives, one after the other, where the byte-by-byte steps take every piece, whatever
// 32 KB edge falls inside it.
TEST(Utf8StreamTest, FastStretchesGiveWhatTheStepsGive)
{
    std::mt19937 random(18);
    for (const TOutputCode to : {ocShiftJIS, ocEUC}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << "code " << int(to) << ", round " << round);
            const std::string pad(kBlock - 3000 + round * 37, 'x');
            const std::string text = pad + RandomUtf8(random, 6000, false);
            ConverterRun run{kcUTF8, to};
            run.Replace = true;
            const ConverterOutcome whole = RunConverterOutcome(run, text);
            // The same text in parts too short for a fast stretch, each cut before a byte that
            // begins a character or an ill-formed part (anything but 80 to BF) and not before a
            // byte-order mark, which the start of a text drops.
            std::string expected = pad;
            uint32_t replaced = 0;
            for (size_t i = pad.size(); i < text.size();) {
                size_t j = std::min(text.size(), i + 24);
                while (j < text.size() && ((static_cast<uint8_t>(text[j]) & 0xC0) == 0x80 || text.compare(j, 3, "\xEF\xBB\xBF") == 0))
                    ++j;
                const ConverterOutcome part = RunConverterOutcome(run, std::string_view(text).substr(i, j - i));
                expected += part.Output;
                replaced += part.Replaced;
                i = j;
            }
            ASSERT_EQ(whole.Stop, srNone);
            EXPECT_EQ(whole.Replaced, replaced);
            EXPECT_TRUE(whole.Output == expected) << "sizes " << whole.Output.size() << " and " << expected.size();
        }
    }
}

// To JIS and to EUC the text comes out as its Shift-JIS form does through the converters from
// Shift-JIS, for every text all three codes hold (〓 included), in every escape set and kana
// mode, with the windows of every vector unit.
TEST(Utf8StreamTest, JisAndEucAreTheShiftJisFormConverted)
{
    std::mt19937 random(1818);
    for (int round = 0; round < 8; ++round) {
        const uint8_t escape = static_cast<uint8_t>(round % 4);
        const bool sevenBit = round % 3 == 0;
        SCOPED_TRACE(testing::Message() << "escape set " << int(escape) << (sevenBit ? ", 7-bit" : ""));
        const std::string text = RandomUtf8(random, 2 * kBlock + 4000, true);
        ConverterRun toSjis{kcUTF8, ocShiftJIS};
        toSjis.Replace = true;
        const ConverterOutcome sjis = RunConverterOutcome(toSjis, text);
        for (const TOutputCode to : {ocEUC, ocJIS}) {
            ConverterRun direct{kcUTF8, to, nlNone, escape, sevenBit};
            direct.Replace = true;
            const ConverterOutcome got = RunConverterOutcome(direct, text);
            const ConverterOutcome via = RunConverterOutcome({kcShiftJIS, to, nlNone, escape, sevenBit}, sjis.Output);
            ASSERT_EQ(got.Stop, srNone);
            EXPECT_EQ(got.Replaced, sjis.Replaced);
            const size_t at = std::mismatch(via.Output.begin(), via.Output.end(), got.Output.begin(), got.Output.end()).first
                              - via.Output.begin();
            EXPECT_TRUE(got.Output == via.Output)
                << (to == ocEUC ? "EUC" : "JIS") << " differs at " << at << ": "
                << ToHex(std::string_view(got.Output).substr(at, 16)) << " against "
                << ToHex(std::string_view(via.Output).substr(at, 16));
        }
    }
}

// Runs of three-byte characters go eight at a time where the processor allows it: a run cut at
// any place by whatever ends it, also by a block edge, gives what it should with every vector
// unit, and the file stops where it should.
TEST(Utf8StreamTest, RunsOfThreeByteCharactersCutAnywhere)
{
    struct Cut {
        const char* name;
        std::string bytes;
        std::string sjis; // with replacements on
        std::string euc;
        uint32_t replaced;
        TSkipReason sjisStop; // with replacements off
        TSkipReason eucStop;
    };
    const Cut cuts[] = {
        {"ASCII", Hex("41"), Hex("41"), Hex("41"), 0, srNone, srNone},
        {"two-byte", Hex("C2 A7"), Hex("81 98"), Hex("A1 F8"), 0, srNone, srNone},
        {"kana", Hex("E3 81 82"), Hex("82 A0"), Hex("A4 A2"), 0, srNone, srNone},
        {"half-width katakana", Hex("EF BD B1"), Hex("B1"), Hex("8E B1"), 0, srNone, srNone},
        {"no code", Hex("E0 B8 81"), Hex("81 AC"), Hex("A2 AE"), 1, srUnconvertibleChar, srUnconvertibleChar},
        {"user-defined", Hex("EE 80 80"), Hex("F0 40"), Hex("A2 AE"), 1, srNone, srUserDefinedChar},
        {"surrogate", Hex("ED A0 80"), Hex("81 AC 81 AC 81 AC"), Hex("A2 AE A2 AE A2 AE"), 3, srInvalidUtf8, srInvalidUtf8},
        {"overlong of a character with a code", Hex("E0 82 A7"), Hex("81 AC 81 AC 81 AC"), Hex("A2 AE A2 AE A2 AE"), 3, srInvalidUtf8, srInvalidUtf8},
        {"overlong", Hex("E0 80 80"), Hex("81 AC 81 AC 81 AC"), Hex("A2 AE A2 AE A2 AE"), 3, srInvalidUtf8, srInvalidUtf8},
        {"stray continuation", Hex("80"), Hex("81 AC"), Hex("A2 AE"), 1, srInvalidUtf8, srInvalidUtf8},
        {"cut off", Hex("E6 97"), Hex("81 AC"), Hex("A2 AE"), 1, srInvalidUtf8, srInvalidUtf8},
        {"four-byte", Hex("F0 9F 98 80"), Hex("81 AC"), Hex("A2 AE"), 1, srUnconvertibleChar, srUnconvertibleChar},
    };
    const std::string kanji = Hex("E6 97 A5"); // 日
    const std::string sjisKanji = Hex("93 FA");
    const std::string eucKanji = Hex("C6 FC");
    const VectorUnit saved = UseVectorUnit(BestVectorUnit());
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        for (const size_t pad : {size_t{40}, kBlock - 3, kBlock - 28}) {
            for (size_t before = 0; before <= 17; ++before) {
                SCOPED_TRACE(testing::Message() << "pad " << pad << ", " << before << " before");
                std::string run;
                for (size_t i = 0; i < before; ++i)
                    run += kanji;
                const std::string text = std::string(pad, 'a') + run + c.bytes + kanji + kanji + run + run + "\n";
                for (const TOutputCode to : {ocShiftJIS, ocEUC}) {
                    const std::string& pair = to == ocShiftJIS ? sjisKanji : eucKanji;
                    std::string pairs;
                    for (size_t i = 0; i < before; ++i)
                        pairs += pair;
                    const std::string expected = std::string(pad, 'a') + pairs + (to == ocShiftJIS ? c.sjis : c.euc) + pair
                                                 + pair + pairs + pairs + "\n";
                    const TSkipReason stop = to == ocShiftJIS ? c.sjisStop : c.eucStop;
                    const uint32_t replaced = to == ocShiftJIS && c.sjisStop == srNone ? 0 : c.replaced;
                    for (const VectorUnit unit : {VectorUnit::None, VectorUnit::Sse2, VectorUnit::Avx2}) {
                        if (UseVectorUnit(unit) != unit)
                            continue;
                        SCOPED_TRACE(testing::Message() << "unit " << int(unit) << ", code " << int(to));
                        ConverterRun replacing{kcUTF8, to};
                        replacing.Replace = true;
                        const ConverterOutcome got = RunConverterOutcome(replacing, text);
                        ASSERT_EQ(got.Stop, srNone);
                        ASSERT_EQ(got.Replaced, replaced);
                        ASSERT_EQ(ToHex(got.Output.substr(pad)), ToHex(expected.substr(pad)));
                        ASSERT_EQ(got.Output.size(), expected.size());
                        ASSERT_EQ(RunConverterOutcome({kcUTF8, to}, text).Stop, stop);
                    }
                }
                // To JIS, where the kanji shift goes around the pairs, every unit gives what
                // the byte steps give.
                ConverterRun toJis{kcUTF8, ocJIS};
                toJis.Replace = true;
                UseVectorUnit(VectorUnit::None);
                const ConverterOutcome steps = RunConverterOutcome(toJis, text);
                ASSERT_EQ(steps.Replaced, c.replaced); // as to EUC: neither has a place for a user-defined character
                for (const VectorUnit unit : {VectorUnit::Sse2, VectorUnit::Avx2}) {
                    if (UseVectorUnit(unit) != unit)
                        continue;
                    SCOPED_TRACE(testing::Message() << "unit " << int(unit) << ", JIS");
                    const ConverterOutcome got = RunConverterOutcome(toJis, text);
                    ASSERT_EQ(got.Replaced, steps.Replaced);
                    ASSERT_EQ(ToHex(got.Output), ToHex(steps.Output));
                }
            }
        }
    }
    UseVectorUnit(saved);
}

// --- Block edges ----------------------------------------------------------------------------

// A tail placed after ASCII padding so that each of its bytes in turn is the first of the
// second input block, and each of its output bytes the first of the second output flush.
TEST(Utf8StreamTest, TailsStraddlingTheBlockEdgeConvertAsIfWhole)
{
    struct Tail {
        const char* name;
        TOutputCode to;
        std::string input;
        std::string expected;
        TSkipReason stop;
        bool replace;
    };
    const Tail tails[] = {
        {"kanji", ocShiftJIS, Hex("E6 97 A5 F0 9F 98 80 EF BD B1 41"), "", srUnconvertibleChar, false},
        {"kanji replaced", ocShiftJIS, Hex("E6 97 A5 F0 9F 98 80 EF BD B1 41"), Hex("93 FA 81 AC B1 41"), srNone, true},
        {"to JIS", ocJIS, Hex("E6 97 A5 E6 9C AC 41"), Hex(KI_B "46 7C 4B 5C" KO_J "41"), srNone, false},
        {"SS3 to EUC", ocEUC, Hex("E4 B8 82 C2 A6 41"), Hex("8F B0 A1 8F A2 C3 41"), srNone, false},
        {"user-defined to EUC", ocEUC, Hex("E6 97 A5 EE 80 80"), "", srUserDefinedChar, false},
        {"ill-formed", ocEUC, Hex("E6 97 A5 E6 97 41"), "", srInvalidUtf8, false},
        {"ill-formed replaced", ocEUC, Hex("E6 97 A5 E6 97 41 ED A0 80"), Hex("C6 FC A2 AE 41 A2 AE A2 AE A2 AE"), srNone, true},
        {"cut at the end", ocShiftJIS, Hex("E6 97 A5 F0 9F 98"), "", srInvalidUtf8, false},
        {"cut at the end replaced", ocJIS, Hex("E6 97 A5 F0 9F 98"), Hex(KI_B "46 7C 22 2E" KO_J), srNone, true},
    };
    for (const Tail& t : tails) {
        SCOPED_TRACE(t.name);
        ConverterRun run{kcUTF8, t.to};
        run.Replace = t.replace;
        for (size_t k = 0; k <= std::max(t.input.size(), t.expected.size()); ++k) {
            SCOPED_TRACE(testing::Message() << "tail starts at offset " << kBlock - k);
            const std::string pad(kBlock - k, 'a');
            const ConverterOutcome got = RunConverterOutcome(run, pad + t.input);
            ASSERT_EQ(got.Stop, t.stop);
            if (t.stop == srNone) {
                ASSERT_EQ(got.Output.size(), pad.size() + t.expected.size());
                ASSERT_EQ(ToHex(got.Output.substr(pad.size())), ToHex(t.expected));
            }
        }
    }
}

} // namespace
