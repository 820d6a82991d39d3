#include "engine/pair_arithmetic.h"
#include "engine/vector_unit.h"
#include "vocabulary/byte_classes.h"

#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace moj::test;

namespace {

// Bytes of the escape sequences, for readable expectations.
#define KI_B " 1B 24 42 "  // ESC $ B
#define KI_AT " 1B 24 40 " // ESC $ @
#define KI_K " 1B 4B "     // ESC K
#define KO_J " 1B 28 4A "  // ESC ( J
#define KO_B " 1B 28 42 "  // ESC ( B
#define KO_H " 1B 28 48 "  // ESC ( H
#define KO_EH " 1B 48 "    // ESC H

class ConvertersTest : public ::testing::Test {};

// --- Pair arithmetic ------------------------------------------------------------------------

TEST(PairArithmeticTest, KnownCodePoints)
{
    struct Row {
        uint8_t s1, s2, j1, j2;
    };
    // Hiragana a, the first kanji, the first symbol, the first row of the E0 leads, the last
    // standard row, and leads beyond the standard rows, written as computed.
    const Row rows[] = {
        {0x82, 0xA0, 0x24, 0x22}, {0x88, 0x9F, 0x30, 0x21}, {0x81, 0x40, 0x21, 0x21}, {0xE0, 0x40, 0x5F, 0x21},
        {0x9F, 0xFC, 0x5E, 0x7E}, {0xEF, 0xFC, 0x7E, 0x7E}, {0x81, 0x7E, 0x21, 0x5F}, {0x81, 0x80, 0x21, 0x60},
        {0x81, 0x9E, 0x21, 0x7E}, {0x81, 0x9F, 0x22, 0x21}, {0xF0, 0x40, 0x7F, 0x21}, {0xFC, 0xFC, 0x98, 0x7E},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ToHex(std::string{static_cast<char>(r.s1), static_cast<char>(r.s2)}));
        EXPECT_EQ(SjisPairToJis(r.s1, r.s2), (BytePair{r.j1, r.j2}));
        EXPECT_EQ(JisPairToSjis(r.j1, r.j2), (BytePair{r.s1, r.s2}));
    }
}

bool IsStandardSjisPair(BytePair p)
{
    const bool lead = (p.First >= 0x81 && p.First <= 0x9F) || (p.First >= 0xE0 && p.First <= 0xEF);
    return lead && p.Second >= 0x40 && p.Second <= 0xFC && p.Second != 0x7F;
}

TEST(PairArithmeticTest, EveryJisCodeRoundTrips)
{
    for (int j1 = 0x21; j1 <= 0x7E; ++j1)
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            const BytePair s = JisPairToSjis(static_cast<uint8_t>(j1), static_cast<uint8_t>(j2));
            ASSERT_TRUE(IsStandardSjisPair(s)) << std::hex << j1 << ' ' << j2;
            ASSERT_EQ(SjisPairToJis(s.First, s.Second), (BytePair{static_cast<uint8_t>(j1), static_cast<uint8_t>(j2)}))
                << std::hex << j1 << ' ' << j2;
        }
}

// --- Converter rules ------------------------------------------------------------------------

enum Kana : uint8_t { EightBit, SevenBit };
// Truncated: the input ends inside a character or sequence, which only the end of a file can do.
enum Ending : uint8_t { Complete, Truncated };

struct ConvCase {
    std::string name;
    TKanjiCode from;
    TOutputCode to;
    std::string input;    // hex
    std::string expected; // hex
    uint8_t escape = esBJ;
    Kana kana = EightBit;
    Ending ending = Complete;
};

void PrintTo(const ConvCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConverterRulesTest : public ConvertersTest, public ::testing::WithParamInterface<ConvCase> {
protected:
    std::string Run(const ConvCase& c, const std::string& input)
    {
        return RunConverter({c.from, c.to, nlNone, c.escape, c.kana == SevenBit}, input);
    }
};

TEST_P(ConverterRulesTest, Converts)
{
    const ConvCase& c = GetParam();
    EXPECT_EQ(ToHex(Run(c, Hex(c.input))), ToHex(Hex(c.expected))) << "input " << c.input;
}

// The same bytes inside a longer text, where the converters take their fast loops: ASCII
// before them at several alignments to an 8-byte word, and newlines after them, which neither
// JIS state nor a pending kanji-out or SI changes.
TEST_P(ConverterRulesTest, ConvertsInsideALongText)
{
    const ConvCase& c = GetParam();
    if (c.ending == Truncated)
        return; // its point is the end of the input
    const std::string after(64, '\n');
    for (const size_t lead : {0, 3, 8, 13}) {
        SCOPED_TRACE(testing::Message() << lead << " bytes before");
        const std::string before(lead, 'p');
        EXPECT_EQ(ToHex(Run(c, before + Hex(c.input) + after)), ToHex(before + Hex(c.expected) + after));
    }
}

std::string ConvCaseName(const ::testing::TestParamInfo<ConvCase>& info)
{
    return info.param.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(SjisToEuc, ConverterRulesTest, ::testing::Values(
    ConvCase{"Hiragana", kcShiftJIS, ocEUC, "82 A0", "A4 A2"},
    ConvCase{"KnownPairs", kcShiftJIS, ocEUC, "88 9F 81 40 E0 40 EF FC", "B0 A1 A1 A1 DF A1 FE FE"},
    ConvCase{"AsciiAndControls", kcShiftJIS, ocEUC, "41 0D 0A 1B 7F", "41 0D 0A 1B 7F"},
    ConvCase{"HalfWidthKana", kcShiftJIS, ocEUC, "A0 B1 DF", "8E A0 8E B1 8E DF"},
    ConvCase{"InvalidTrailsCopied", kcShiftJIS, ocEUC, "81 7F 82 0A 9F FD", "81 7F 82 0A 9F FD"},
    ConvCase{"OtherHighBytesCopied", kcShiftJIS, ocEUC, "80 FD FE FF", "80 FD FE FF"},
    // IBM extensions go as their other CP932 form: EEEF, 81CA, 878A, 81E6, EEE0.
    ConvCase{"IbmExtensionsAsOtherForms", kcShiftJIS, ocEUC, "FA 40 FA 54 FA 58 FA 5B FB FC", "FC F1 A2 CC AD EA A2 E8 FC E2"},
    ConvCase{"NecFormsAsComputed", kcShiftJIS, ocEUC, "87 8A ED 40 EE FC", "AD EA F9 A1 FC FE"},
    ConvCase{"EmptyIbmCodesCopied", kcShiftJIS, ocEUC, "FC 4C FC FC", "FC 4C FC FC"},
    ConvCase{"HighLeadsInvalidTrailsCopied", kcShiftJIS, ocEUC, "F0 3F F9 7F FA 0A FC FD", "F0 3F F9 7F FA 0A FC FD"},
    ConvCase{"LoneLeadAtEnd", kcShiftJIS, ocEUC, "41 82", "41 82", esBJ, EightBit, Truncated}),
    ConvCaseName);

INSTANTIATE_TEST_SUITE_P(EucToSjis, ConverterRulesTest, ::testing::Values(
    ConvCase{"Hiragana", kcEUC, ocShiftJIS, "A4 A2", "82 A0"},
    ConvCase{"KnownPairs", kcEUC, ocShiftJIS, "B0 A1 A1 A1 DF A1 FE FE", "88 9F 81 40 E0 40 EF FC"},
    ConvCase{"NecFormsBack", kcEUC, ocShiftJIS, "FC F1 F9 A1 AD EA", "EE EF ED 40 87 8A"},
    ConvCase{"Ss2Kana", kcEUC, ocShiftJIS, "8E B1 41", "B1 41"},
    ConvCase{"Ss2TakesAnyByte", kcEUC, ocShiftJIS, "8E 41 8E 8E", "41 8E"},
    ConvCase{"Ss3BytesCopied", kcEUC, ocShiftJIS, "8F A1 A2 41", "A1 A2 41"},
    // The second byte of an invalid pair is not examined again.
    ConvCase{"InvalidSecondCopied", kcEUC, ocShiftJIS, "A4 0A A4 8E 41", "A4 0A A4 8E 41"},
    ConvCase{"OtherBytesCopied", kcEUC, ocShiftJIS, "80 8D 90 A0 FF 41", "80 8D 90 A0 FF 41"},
    ConvCase{"LeadAtEnd", kcEUC, ocShiftJIS, "41 A4", "41 A4", esBJ, EightBit, Truncated},
    ConvCase{"Ss2AtEndDropped", kcEUC, ocShiftJIS, "41 8E", "41", esBJ, EightBit, Truncated},
    ConvCase{"Ss3AtEndDropped", kcEUC, ocShiftJIS, "41 8F", "41", esBJ, EightBit, Truncated},
    ConvCase{"Ss3OneByteAtEnd", kcEUC, ocShiftJIS, "41 8F A1", "41 A1", esBJ, EightBit, Truncated}),
    ConvCaseName);

INSTANTIATE_TEST_SUITE_P(SjisToJis, ConverterRulesTest, ::testing::Values(
    ConvCase{"Set0", kcShiftJIS, ocJIS, "82 A0 0D 0A", KI_B "24 22" KO_J "0D 0A"},
    ConvCase{"Set1", kcShiftJIS, ocJIS, "82 A0 0D 0A", KI_B "24 22" KO_B "0D 0A", esBB},
    ConvCase{"Set2", kcShiftJIS, ocJIS, "82 A0 0D 0A", KI_AT "24 22" KO_J "0D 0A", esAtJ},
    ConvCase{"Set3", kcShiftJIS, ocJIS, "82 A0 0D 0A", KI_K "24 22" KO_EH "0D 0A", esKH},
    ConvCase{"Set4IsSet0", kcShiftJIS, ocJIS, "82 A0", KI_B "24 22" KO_J, 4},
    ConvCase{"Set255IsSet0", kcShiftJIS, ocJIS, "82 A0", KI_B "24 22" KO_J, 255},
    ConvCase{"OneRunPerLine", kcShiftJIS, ocJIS, "41 82 A0 82 A2 0A 88 9F", "41" KI_B "24 22 24 24" KO_J "0A" KI_B "30 21" KO_J},
    ConvCase{"EndsAfterKanji", kcShiftJIS, ocJIS, "82 A0", KI_B "24 22" KO_J},
    ConvCase{"KanaEightBit", kcShiftJIS, ocJIS, "B1 41", "B1 41"},
    ConvCase{"KanaEightBitAfterKanji", kcShiftJIS, ocJIS, "82 A0 B1", KI_B "24 22" KO_J "B1"},
    ConvCase{"KanaSevenBit", kcShiftJIS, ocJIS, "B1 B2 41 DF", "0E 31 32 0F 41 0E 5F 0F", esBJ, SevenBit},
    ConvCase{"KanaSevenBitAroundKanji", kcShiftJIS, ocJIS, "B1 82 A0 B2", "0E 31 0F" KI_B "24 22" KO_J "0E 32 0F", esBJ, SevenBit},
    ConvCase{"KanaSevenBitBeforeNewline", kcShiftJIS, ocJIS, "B1 0D 0A", "0E 31 0F 0D 0A", esBJ, SevenBit},
    ConvCase{"KanaA0SevenBit", kcShiftJIS, ocJIS, "A0 DF", "0E 20 5F 0F", esBJ, SevenBit},
    // An invalid pair still opens two-byte mode; the next one-byte character closes it.
    ConvCase{"InvalidPair", kcShiftJIS, ocJIS, "82 0A 41", KI_B "82 0A" KO_J "41"},
    ConvCase{"InvalidPairInsideRun", kcShiftJIS, ocJIS, "82 A0 81 7F 82 A0", KI_B "24 22 81 7F 24 22" KO_J},
    ConvCase{"IbmExtensionsAsOtherForms", kcShiftJIS, ocJIS, "FA 40 FA 54 41 FB FC", KI_B "7C 71 22 4C" KO_J "41" KI_B "7C 62" KO_J},
    ConvCase{"EmptyIbmCodeCopied", kcShiftJIS, ocJIS, "82 A0 FC 4C", KI_B "24 22 FC 4C" KO_J},
    ConvCase{"HighLeadInvalidTrailCopied", kcShiftJIS, ocJIS, "F0 0A 41 FC FD", KI_B "F0 0A" KO_J "41" KI_B "FC FD" KO_J},
    ConvCase{"OtherHighBytesCloseRun", kcShiftJIS, ocJIS, "82 A0 80 82 A0 FF", KI_B "24 22" KO_J "80" KI_B "24 22" KO_J "FF"},
    ConvCase{"OtherHighBytesCloseKana", kcShiftJIS, ocJIS, "B1 FD", "0E 31 0F FD", esBJ, SevenBit},
    ConvCase{"LoneLeadAtEnd", kcShiftJIS, ocJIS, "41 82", "41 82", esBJ, EightBit, Truncated},
    ConvCase{"LoneLeadAfterKanji", kcShiftJIS, ocJIS, "82 A0 82", KI_B "24 22" KO_J "82", esBJ, EightBit, Truncated},
    ConvCase{"LoneLeadAfterKana", kcShiftJIS, ocJIS, "B1 82", "0E 31 0F 82", esBJ, SevenBit, Truncated}),
    ConvCaseName);

INSTANTIATE_TEST_SUITE_P(EucToJis, ConverterRulesTest, ::testing::Values(
    ConvCase{"Hiragana", kcEUC, ocJIS, "A4 A2 0D 0A", KI_B "24 22" KO_J "0D 0A"},
    ConvCase{"Set3", kcEUC, ocJIS, "41 A4 A2 A4 A4", "41" KI_K "24 22 24 24" KO_EH, esKH},
    ConvCase{"Ss2EightBit", kcEUC, ocJIS, "8E B1 41", "B1 41"},
    ConvCase{"Ss2SevenBit", kcEUC, ocJIS, "8E B1 8E B2 41", "0E 31 32 0F 41", esBJ, SevenBit},
    ConvCase{"Ss2ClosesRun", kcEUC, ocJIS, "A4 A2 8E B1", KI_B "24 22" KO_J "0E 31 0F", esBJ, SevenBit},
    ConvCase{"KanjiClosesKana", kcEUC, ocJIS, "8E B1 A4 A2", "0E 31 0F" KI_B "24 22" KO_J, esBJ, SevenBit},
    ConvCase{"Ss3BytesInRun", kcEUC, ocJIS, "8F A1 A2 41", KI_B "A1 A2" KO_J "41"},
    ConvCase{"Ss3JoinsRun", kcEUC, ocJIS, "A4 A2 8F A1 A2", KI_B "24 22 A1 A2" KO_J},
    ConvCase{"InvalidSecond", kcEUC, ocJIS, "A4 0A", KI_B "A4 0A" KO_J},
    ConvCase{"OtherBytesCloseRun", kcEUC, ocJIS, "A4 A2 A0 A4 A2 FF", KI_B "24 22" KO_J "A0" KI_B "24 22" KO_J "FF"},
    ConvCase{"LeadAtEnd", kcEUC, ocJIS, "A4 A2 A4", KI_B "24 22" KO_J "A4", esBJ, EightBit, Truncated},
    ConvCase{"Ss2AtEnd", kcEUC, ocJIS, "A4 A2 8E", KI_B "24 22" KO_J, esBJ, EightBit, Truncated},
    ConvCase{"Ss2AtEndAfterKana", kcEUC, ocJIS, "8E B1 8E", "0E 31 0F", esBJ, SevenBit, Truncated},
    ConvCase{"Ss3AtEnd", kcEUC, ocJIS, "A4 A2 8F", KI_B "24 22" KO_J, esBJ, EightBit, Truncated},
    ConvCase{"Ss3OneByteAtEnd", kcEUC, ocJIS, "A4 A2 8F A1", KI_B "24 22" KO_J "A1", esBJ, EightBit, Truncated}),
    ConvCaseName);

INSTANTIATE_TEST_SUITE_P(JisToSjis, ConverterRulesTest, ::testing::Values(
    ConvCase{"EscB", kcJIS, ocShiftJIS, KI_B "24 22" KO_B, "82 A0"},
    ConvCase{"EscAtEscJ", kcJIS, ocShiftJIS, KI_AT "24 22" KO_J "41", "82 A0 41"},
    ConvCase{"EscKEscH", kcJIS, ocShiftJIS, KI_K "30 21" KO_EH "41", "88 9F 41"},
    ConvCase{"EscParenH", kcJIS, ocShiftJIS, KI_B "24 22" KO_H "41", "82 A0 41"},
    ConvCase{"NoClosingSequence", kcJIS, ocShiftJIS, KI_B "24 22 24 24", "82 A0 82 A2"},
    ConvCase{"NewlineInsideRun", kcJIS, ocShiftJIS, KI_B "24 22 0D 0A 24 24", "82 A0 0D 0A 82 A2"},
    ConvCase{"SpaceInsideRun", kcJIS, ocShiftJIS, KI_B "20 24 22", "20 82 A0"},
    ConvCase{"ControlAfterFirstByte", kcJIS, ocShiftJIS, KI_B "24 0A 22", "24 0A 22", esBJ, EightBit, Truncated},
    ConvCase{"HighBytesInRunCopied", kcJIS, ocShiftJIS, KI_B "A4 A2 24 A2", "A4 A2 24 A2"},
    ConvCase{"HighFirstByteInRunCopied", kcJIS, ocShiftJIS, KI_B "A4 22", "A4 22"},
    ConvCase{"SecondByte7FPaired", kcJIS, ocShiftJIS, KI_B "24 7F", "82 FD"},
    ConvCase{"FirstByteAtEnd", kcJIS, ocShiftJIS, KI_B "24 22 24", "82 A0 24", esBJ, EightBit, Truncated},
    ConvCase{"UnknownParen", kcJIS, ocShiftJIS, "1B 28 49 41", "1B 28 49 41"},
    ConvCase{"UnknownDollar", kcJIS, ocShiftJIS, "1B 24 41", "1B 24 41"},
    ConvCase{"UnknownSingle", kcJIS, ocShiftJIS, "1B 41", "1B 41"},
    ConvCase{"EscReexaminesEsc", kcJIS, ocShiftJIS, "1B " KI_B "24 22", "1B 82 A0"},
    ConvCase{"UnknownKeepsRun", kcJIS, ocShiftJIS, KI_B "1B 28 49 22", "1B 28 95 41"},
    ConvCase{"EscAtEnd", kcJIS, ocShiftJIS, "41 1B", "41 1B", esBJ, EightBit, Truncated},
    ConvCase{"EscDollarAtEnd", kcJIS, ocShiftJIS, "41 1B 24", "41 1B 24", esBJ, EightBit, Truncated},
    ConvCase{"EscParenAtEnd", kcJIS, ocShiftJIS, "41 1B 28", "41 1B 28", esBJ, EightBit, Truncated},
    ConvCase{"SoSiSevenBit", kcJIS, ocShiftJIS, "0E 31 5F 0F 31", "B1 DF 31", esBJ, SevenBit},
    ConvCase{"SoSiEightBit", kcJIS, ocShiftJIS, "0E 31 0F", "0E 31 0F"},
    ConvCase{"EightBitKanaCopied", kcJIS, ocShiftJIS, "B1 41", "B1 41"}),
    ConvCaseName);

INSTANTIATE_TEST_SUITE_P(JisToEuc, ConverterRulesTest, ::testing::Values(
    ConvCase{"EscB", kcJIS, ocEUC, KI_B "24 22" KO_B, "A4 A2"},
    ConvCase{"EscKEscH", kcJIS, ocEUC, KI_K "30 21" KO_EH "0A", "B0 A1 0A"},
    ConvCase{"NoClosingSequence", kcJIS, ocEUC, KI_B "24 22", "A4 A2"},
    ConvCase{"HighBytesInRunGetTopBit", kcJIS, ocEUC, KI_B "A4 22", "A4 A2"},
    ConvCase{"SecondByte7FNotPaired", kcJIS, ocEUC, KI_B "24 7F 41", "24 7F 41", esBJ, EightBit, Truncated},
    ConvCase{"ControlAfterFirstByte", kcJIS, ocEUC, KI_B "24 0D 0A", "24 0D 0A"},
    ConvCase{"FirstByteAtEnd", kcJIS, ocEUC, KI_B "24", "24", esBJ, EightBit, Truncated},
    ConvCase{"UnknownParen", kcJIS, ocEUC, "1B 28 49 41", "1B 28 49 41"},
    ConvCase{"SoSiSevenBit", kcJIS, ocEUC, "0E 31 0F 31", "8E B1 31", esBJ, SevenBit},
    ConvCase{"SoSiEightBit", kcJIS, ocEUC, "0E 31 0F", "0E 31 0F"},
    ConvCase{"EightBitKanaGetsSs2", kcJIS, ocEUC, "A0 B1 DF E0", "8E A0 8E B1 8E DF E0"},
    ConvCase{"EscAtEnd", kcJIS, ocEUC, KI_B "24 22 1B", "A4 A2 1B", esBJ, EightBit, Truncated}),
    ConvCaseName);

INSTANTIATE_TEST_SUITE_P(JisToJis, ConverterRulesTest, ::testing::Values(
    ConvCase{"ReencodedSet0", kcJIS, ocJIS, KI_B "24 22" KO_B, KI_B "24 22" KO_J},
    ConvCase{"ReencodedSet3", kcJIS, ocJIS, KI_AT "24 22" KO_J "0D 0A", KI_K "24 22" KO_EH "0D 0A", esKH},
    ConvCase{"NoClosingSequence", kcJIS, ocJIS, KI_B "24 22", KI_B "24 22" KO_J},
    ConvCase{"ClosedBeforeEachNewline", kcJIS, ocJIS, KI_B "24 22 0D 0A 24 24", KI_B "24 22" KO_J "0D 0A" KI_B "24 24" KO_J},
    ConvCase{"InputSequencesNotCopied", kcJIS, ocJIS, KO_B "41" KI_B KO_B "42", "41 42"},
    ConvCase{"SoSiToEightBit", kcJIS, ocJIS, "0E 31 0F 41", "B1 41"},
    ConvCase{"SoSiKeptSevenBit", kcJIS, ocJIS, "0E 31 0F 41", "0E 31 0F 41", esBJ, SevenBit},
    ConvCase{"EightBitKanaToSevenBit", kcJIS, ocJIS, "B1 B2", "0E 31 32 0F", esBJ, SevenBit},
    ConvCase{"KanaA0SevenBit", kcJIS, ocJIS, "A0 41", "0E 20 0F 41", esBJ, SevenBit},
    ConvCase{"KanaThenKanji", kcJIS, ocJIS, "0E 31 0F" KI_B "24 22", "0E 31 0F" KI_B "24 22" KO_J, esBJ, SevenBit},
    ConvCase{"KanjiThenKana", kcJIS, ocJIS, KI_B "24 22" KO_B "0E 31", KI_B "24 22" KO_J "0E 31 0F", esBJ, SevenBit},
    ConvCase{"UnknownClosesRun", kcJIS, ocJIS, KI_B "24 22 1B 41 22", KI_B "24 22" KO_J "1B" KI_B "41 22" KO_J},
    ConvCase{"UnknownLeavesKanaOpen", kcJIS, ocJIS, "0E 31 1B 41 32", "0E 31 1B 41 32 0F", esBJ, SevenBit},
    ConvCase{"UnknownParenOneByte", kcJIS, ocJIS, "1B 28 49 41", "1B 28 49 41"},
    ConvCase{"ControlAfterFirstByte", kcJIS, ocJIS, KI_B "24 22 24 0A", KI_B "24 22" KO_J "24 0A"},
    ConvCase{"FirstByteAtEnd", kcJIS, ocJIS, KI_B "24 22 24", KI_B "24 22" KO_J "24", esBJ, EightBit, Truncated},
    ConvCase{"EscAtEnd", kcJIS, ocJIS, KI_B "24 22 1B", KI_B "24 22" KO_J "1B", esBJ, EightBit, Truncated},
    ConvCase{"EscDollarAtEnd", kcJIS, ocJIS, KI_B "24 22 1B 24", KI_B "24 22" KO_J "1B 24", esBJ, EightBit, Truncated},
    ConvCase{"EscParenAtEndClosesKana", kcJIS, ocJIS, "0E 31 1B 28", "0E 31 0F 1B 28", esBJ, SevenBit, Truncated}),
    ConvCaseName);
// clang-format on

// --- ConvertStream's table ------------------------------------------------------------------

// One probe per input code whose result tells the converters apart.
TEST_F(ConvertersTest, ConvertStreamPicksTheConverterOfTheTable)
{
    const std::string sjis = Hex("82 A0 B1");
    const std::string euc = Hex("A4 A2 8E B1");
    const std::string jis = Hex(KI_B "24 22" KO_B "B1");
    const std::string mixed = Hex("82 A0 A4 A2 8E B1 1B 24 42 24 22 0D 0A");
    struct Row {
        TKanjiCode from;
        uint8_t to;
        const std::string& input;
        std::string expected;
    };
    const Row rows[] = {
        {kcShiftJIS, ocShiftJIS, sjis, sjis},
        {kcShiftJIS, ocEUC, sjis, euc},
        {kcShiftJIS, ocJIS, sjis, Hex(KI_B "24 22" KO_J "B1")},
        {kcEUC, ocShiftJIS, euc, sjis},
        {kcEUC, ocEUC, euc, euc},
        {kcEUC, ocJIS, euc, Hex(KI_B "24 22" KO_J "B1")},
        {kcJIS, ocShiftJIS, jis, sjis},
        {kcJIS, ocEUC, jis, euc},
        {kcJIS, ocJIS, jis, Hex(KI_B "24 22" KO_J "B1")},
        {kcAscii, ocShiftJIS, mixed, mixed},
        {kcAscii, ocEUC, mixed, mixed},
        {kcAscii, ocJIS, mixed, mixed},
        {kcUnknown, ocShiftJIS, mixed, mixed},
        {kcUnknown, ocEUC, mixed, mixed},
        {kcUnknown, ocJIS, mixed, mixed},
        {kcBinary, ocShiftJIS, mixed, mixed},
        {kcBinary, ocEUC, mixed, mixed},
        {kcBinary, ocJIS, mixed, mixed},
        {kcShiftJIS, ocUTF8, sjis, Hex("E3 81 82 EF BD B1")},
        {kcEUC, ocUTF8, euc, Hex("E3 81 82 EF BD B1")},
        {kcJIS, ocUTF8, jis, Hex("E3 81 82 EF BD B1")},
        {kcAscii, ocUTF8, mixed, mixed},
        {kcShiftJIS, 4, mixed, mixed},
        {kcJIS, 4, mixed, mixed},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "code " << int(r.from) << " to " << int(r.to));
        EXPECT_EQ(ToHex(RunConverter({r.from, static_cast<TOutputCode>(r.to)}, r.input)), ToHex(r.expected));
    }
}

// --- Round trips over the whole code table --------------------------------------------------

// Every Shift-JIS pair of the 94 standard rows, in code order; its JIS order is the same, so
// its EUC image is every pair A1 A1 to FE FE in order.
std::string AllSjisPairs()
{
    std::string text;
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead == 0xA0)
            lead = 0xE0;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F) {
                text.push_back(static_cast<char>(lead));
                text.push_back(static_cast<char>(trail));
            }
    }
    return text;
}

std::string AllJisPairs(uint8_t topBit)
{
    std::string text;
    for (int j1 = 0x21; j1 <= 0x7E; ++j1)
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            text.push_back(static_cast<char>(j1 | topBit));
            text.push_back(static_cast<char>(j2 | topBit));
        }
    return text;
}

TEST_F(ConvertersTest, EveryDoubleByteCodeMapsAndRoundTrips)
{
    const std::string sjis = AllSjisPairs();
    const std::string euc = AllJisPairs(0x80);
    const std::string jis = Hex(KI_B) + AllJisPairs(0) + Hex(KO_J);
    ASSERT_EQ(sjis.size(), 94u * 94u * 2u);

    // Compared with EXPECT_TRUE so that a failure does not print 17 KB of bytes.
    EXPECT_TRUE(RunConverter({kcShiftJIS, ocEUC}, sjis) == euc);
    EXPECT_TRUE(RunConverter({kcEUC, ocShiftJIS}, euc) == sjis);
    EXPECT_TRUE(RunConverter({kcShiftJIS, ocJIS}, sjis) == jis);
    EXPECT_TRUE(RunConverter({kcJIS, ocShiftJIS}, jis) == sjis);
    EXPECT_TRUE(RunConverter({kcEUC, ocJIS}, euc) == jis);
    EXPECT_TRUE(RunConverter({kcJIS, ocEUC}, jis) == euc);
    EXPECT_TRUE(RunConverter({kcJIS, ocJIS}, jis) == jis);
}

// Text with kana, kanji, ASCII and newlines survives each code and back, in both JIS forms,
// and EUC and Shift-JIS give the same JIS.
TEST_F(ConvertersTest, MixedTextRoundTrips)
{
    const std::string sjis = Hex("41 82 A0 88 9F B1 DF 0D 0A 20 A1 82 A2 0A 42 B2 83 41");
    const std::string euc = RunConverter({kcShiftJIS, ocEUC}, sjis);
    EXPECT_EQ(ToHex(RunConverter({kcEUC, ocShiftJIS}, euc)), ToHex(sjis));
    for (const bool sevenBit : {false, true}) {
        SCOPED_TRACE(sevenBit ? "7-bit" : "8-bit");
        const std::string jis = RunConverter({kcShiftJIS, ocJIS, nlNone, esBJ, sevenBit}, sjis);
        EXPECT_EQ(ToHex(RunConverter({kcJIS, ocShiftJIS, nlNone, esBJ, sevenBit}, jis)), ToHex(sjis));
        EXPECT_EQ(ToHex(RunConverter({kcJIS, ocEUC, nlNone, esBJ, sevenBit}, jis)), ToHex(euc));
        EXPECT_EQ(ToHex(RunConverter({kcEUC, ocJIS, nlNone, esBJ, sevenBit}, euc)), ToHex(jis));
    }
}

// A long random text of valid Shift-JIS: runs of ASCII, half-width katakana and kanji of the
// standard rows, with CR LF and LF newlines. Over 64 KB, so that it crosses blocks, flushes
// and the converters' fast loops at random points.
std::string RandomSjisText(uint32_t seed, size_t size)
{
    std::mt19937 random(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::string text;
    while (text.size() < size) {
        const int run = pick(1, 40);
        switch (pick(0, 4)) {
        case 0:
            for (int i = 0; i < run; ++i)
                text.push_back(static_cast<char>(pick(0x20, 0x7E)));
            break;
        case 1:
            for (int i = 0; i < run; ++i)
                text.push_back(static_cast<char>(pick(0xA1, 0xDF)));
            break;
        case 2:
        case 3:
            for (int i = 0; i < run; ++i) {
                const int row = pick(0, 31 + 16 - 1); // leads 81 to 9F, then E0 to EF
                const int lead = row < 31 ? 0x81 + row : 0xE0 + row - 31;
                int trail = pick(0x40, 0xFC - 1);
                if (trail >= 0x7F)
                    ++trail;
                text.push_back(static_cast<char>(lead));
                text.push_back(static_cast<char>(trail));
            }
            break;
        default:
            text += pick(0, 1) ? "\r\n" : "\n";
            break;
        }
    }
    return text;
}

// Converters that go different ways (fast loops or byte by byte, directly or through a third
// code) must agree on every valid text, and every way must come back to the original.
TEST_F(ConvertersTest, RandomTextAgreesAcrossPaths)
{
    for (const uint32_t seed : {1u, 2u, 3u}) {
        const std::string sjis = RandomSjisText(seed, 3 * TConvEngine::kBufferSize + 123);
        for (const bool sevenBit : {false, true}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (sevenBit ? ", 7-bit" : ", 8-bit"));
            const ConverterRun toEuc{kcShiftJIS, ocEUC};
            const ConverterRun toJis{kcShiftJIS, ocJIS, nlNone, esBJ, sevenBit};
            const std::string euc = RunConverter(toEuc, sjis);
            const std::string jis = RunConverter(toJis, sjis);
            EXPECT_TRUE(RunConverter({kcEUC, ocShiftJIS}, euc) == sjis);
            EXPECT_TRUE(RunConverter({kcJIS, ocShiftJIS, nlNone, esBJ, sevenBit}, jis) == sjis);
            EXPECT_TRUE(RunConverter({kcEUC, ocJIS, nlNone, esBJ, sevenBit}, euc) == jis);
            EXPECT_TRUE(RunConverter({kcJIS, ocEUC, nlNone, esBJ, sevenBit}, jis) == euc);
            EXPECT_TRUE(RunConverter({kcJIS, ocJIS, nlNone, esBJ, sevenBit}, jis) == jis);
            EXPECT_TRUE(RunConverter({kcShiftJIS, ocShiftJIS}, sjis) == sjis);
        }
    }
}

// The offset of the first character start at or after at, as the Shift-JIS converters take
// the text apart: a lead byte and whatever byte follows it make one character.
size_t SjisCharacterStart(const std::string& text, size_t at)
{
    size_t i = 0;
    while (i < at)
        i += IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
    return i;
}

// Random bytes weighted towards the ranges the windows tell apart (lead, trail and kana
// bytes, SS2, SS3, ESC among the controls, and the leads F0 to FC that the byte loops take),
// with runs of valid text between them, so that windows meet broken pairs and prefixes at
// every offset. A user-defined character would end a conversion from Shift-JIS at once and
// leave the rest untested, so each has its lead moved to FA to FC, an IBM extension or a code
// CP932 leaves empty; F0 to F9 stay before bytes that are no trail.
std::string RandomBytes(uint32_t seed, size_t size)
{
    std::mt19937 random(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const std::string valid = RandomSjisText(seed, size);
    std::string text;
    while (text.size() < size) {
        if (pick(0, 3) == 0) {
            const size_t from = static_cast<size_t>(pick(0, static_cast<int>(valid.size()) - 200));
            text.append(valid, from, static_cast<size_t>(pick(1, 199)));
            continue;
        }
        static constexpr int kEdges[] = {0x00, 0x1B, 0x3F, 0x40, 0x4B, 0x4C, 0x7E, 0x7F, 0x80, 0x81, 0x8E,
                                         0x8F, 0x9E, 0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xEF, 0xF0, 0xF9, 0xFA,
                                         0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
        for (int i = pick(1, 40); i > 0; --i)
            text.push_back(static_cast<char>(pick(0, 1) ? kEdges[pick(0, std::size(kEdges) - 1)] : pick(0, 255)));
    }
    text.resize(size);
    for (size_t i = 0; i + 1 < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (!IsLeadByte(b)) {
            ++i;
            continue;
        }
        if (InRange(b, 0xF0, 0xF9) && IsSjisTrail(static_cast<uint8_t>(text[i + 1])))
            text[i] = static_cast<char>(0xFA + pick(0, 2));
        i += 2;
    }
    return text;
}

// Where two outputs part, for a failure message that does not print 64 KB.
std::string FirstDifference(const std::string& got, const std::string& expected)
{
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    const size_t from = at < 8 ? 0 : at - 8;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) + ", first difference at " +
           std::to_string(at) + ": got " + ToHex(got.substr(from, 24)) + ", expected " + ToHex(expected.substr(from, 24));
}

// Restores the vector unit that was in use.
class VectorUnitScope {
public:
    VectorUnitScope() : saved_(UseVectorUnit(BestVectorUnit())) {}
    ~VectorUnitScope() { UseVectorUnit(saved_); }
    VectorUnitScope(const VectorUnitScope&) = delete;
    VectorUnitScope& operator=(const VectorUnitScope&) = delete;

private:
    VectorUnit saved_;
};

// The windows of every vector unit give what the byte loops alone give, on valid text and on
// any bytes at all, and stop where they do at a user-defined character.
TEST_F(ConvertersTest, EveryVectorUnitAgreesWithTheByteLoops)
{
    VectorUnitScope scope;
    struct Input {
        std::string name;
        std::string sjis; // also the input of the other codes, but for valid text
        std::string euc;
        std::string jis;
    };
    std::vector<Input> inputs;
    for (const uint32_t seed : {11u, 12u}) {
        const size_t size = 2 * TConvEngine::kBufferSize + 77;
        const std::string valid = RandomSjisText(seed, size);
        const std::string bytes = RandomBytes(seed, size);
        // Valid JIS with the kana shift, and with half-width katakana as bytes from A1 on.
        inputs.push_back({"valid text " + std::to_string(seed), valid, RunConverter({kcShiftJIS, ocEUC}, valid),
                          RunConverter({kcShiftJIS, ocJIS, nlNone, seed % 2 ? esBJ : esKH, true}, valid)});
        inputs.push_back({"valid text, 8-bit kana " + std::to_string(seed), valid, RunConverter({kcShiftJIS, ocEUC}, valid),
                          RunConverter({kcShiftJIS, ocJIS, nlNone, esBB, false}, valid)});
        inputs.push_back({"random bytes " + std::to_string(seed), bytes, bytes, RandomJisBytes(seed, size)});
        for (const auto& [name, text] : {std::pair{"text", valid}, std::pair{"bytes", bytes}}) {
            std::string stopped = text;
            stopped.insert(SjisCharacterStart(text, TConvEngine::kBufferSize + 1000 + 7 * seed), "\xF1\x80");
            const std::string what = std::string("user-defined character in random ") + name + " " + std::to_string(seed);
            inputs.push_back({what, stopped, stopped, stopped});
        }
    }
    const std::vector<ConverterRun> runs = {
        {kcShiftJIS, ocEUC},
        {kcEUC, ocShiftJIS},
        {kcShiftJIS, ocJIS, nlNone, esBJ, false},
        {kcShiftJIS, ocJIS, nlNone, esBJ, true},
        {kcShiftJIS, ocJIS, nlNone, esKH, false}, // two-byte ESC K / ESC H pair
        {kcEUC, ocJIS, nlNone, esBJ, false},
        {kcEUC, ocJIS, nlNone, esKH, true},
        {kcJIS, ocShiftJIS, nlNone, esBJ, false},
        {kcJIS, ocShiftJIS, nlNone, esBJ, true},
        {kcJIS, ocEUC, nlNone, esBJ, false},
        {kcJIS, ocEUC, nlNone, esBJ, true},
        {kcJIS, ocJIS, nlNone, esBB, false},
        {kcJIS, ocJIS, nlNone, esKH, true},
    };
    for (const auto& [name, sjis, euc, jis] : inputs) {
        for (const ConverterRun& run : runs) {
            const std::string& input = run.From == kcEUC ? euc : run.From == kcJIS ? jis : sjis;
            ASSERT_EQ(UseVectorUnit(VectorUnit::None), VectorUnit::None);
            const std::string expected = RunConverter(run, input);
            for (const VectorUnit unit : {VectorUnit::Sse2, VectorUnit::Avx2}) {
                if (UseVectorUnit(unit) != unit)
                    continue; // not on this processor or build
                SCOPED_TRACE(testing::Message() << name << ", code " << run.From << " to " << run.To << ", escape "
                                                << int(run.Escape) << (run.SevenBit ? " 7-bit" : "") << ", unit "
                                                << static_cast<int>(unit));
                const std::string got = RunConverter(run, input);
                EXPECT_TRUE(got == expected) << FirstDifference(got, expected);
            }
        }
    }
}

} // namespace
