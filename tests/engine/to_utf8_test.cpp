// The converters into UTF-8 on small fixtures: the areas of the character table, the two
// mapping forms, what stops a file (and what replaces it when replacing is on), the
// byte-order mark, and that the output does not depend on where blocks and fast stretches
// are cut. The whole table against iconv is in tests/oracle.

#include "engine/conv_engine.h"

#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace moj::test;

namespace {

constexpr size_t kBlock = TConvEngine::kBufferSize;

#define KI_B " 1B 24 42 "
#define KO_B " 1B 28 42 "
#define FFFD " EF BF BD "

struct CharCase {
    const char* name;
    TKanjiCode from;
    const char* input;    // hex
    const char* expected; // hex
};

void PrintTo(const CharCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToUtf8CharTest : public ::testing::TestWithParam<CharCase> {};

// Each fixture's text is also placed after a long ASCII run, where the fast stretches read
// it, and alone, where the byte steps do.
TEST_P(ToUtf8CharTest, GivesTheCharacter)
{
    const CharCase& c = GetParam();
    const ConverterOutcome alone = RunConverterOutcome({c.from, ocUTF8}, Hex(c.input));
    EXPECT_EQ(ToHex(alone.Output), ToHex(Hex(c.expected)));
    EXPECT_EQ(alone.Stop, srNone);
    const std::string lead(200, 'a');
    EXPECT_EQ(ToHex(RunConverter({c.from, ocUTF8}, lead + Hex(c.input) + lead)), ToHex(lead + Hex(c.expected) + lead));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ToUtf8CharTest, ::testing::Values(
    CharCase{"SjisAsciiAsItIs", kcShiftJIS, "41 5C 7E 00 7F 0D 0A", "41 5C 7E 00 7F 0D 0A"},
    CharCase{"SjisKanji", kcShiftJIS, "8A BF 8E 9A", "E6 BC A2 E5 AD 97"},                 // 漢字
    CharCase{"SjisGreekIsTwoBytes", kcShiftJIS, "83 BF", "CE B1"},                          // α
    CharCase{"SjisHalfWidthKana", kcShiftJIS, "B1 DF A1", "EF BD B1 EF BE 9F EF BD A1"},
    CharCase{"SjisNecRow13", kcShiftJIS, "87 40", "E2 91 A0"},                             // ①
    CharCase{"SjisNecSelected", kcShiftJIS, "ED 40", "E7 BA 8A"},                          // 纊
    CharCase{"SjisIbmExtensions", kcShiftJIS, "FA 40 FA 5C FC 4B", "E2 85 B0 E7 BA 8A E9 BB 91"},
    CharCase{"SjisUserDefinedArea", kcShiftJIS, "F0 40 F9 FC", "EE 80 80 EE 9D 97"},       // U+E000, U+E757
    CharCase{"EucKanji", kcEUC, "B4 C1 BB FA", "E6 BC A2 E5 AD 97"},
    CharCase{"EucHalfWidthKana", kcEUC, "8E B1 8E DF", "EF BD B1 EF BE 9F"},
    CharCase{"EucJisX0212", kcEUC, "8F B0 A1 8F A2 B7", "E4 B8 82 EF BD 9E"},               // 丂, ～
    CharCase{"EucNecRow13", kcEUC, "AD A1", "E2 91 A0"},                                   // as Shift-JIS 8740
    CharCase{"EucNecSelected", kcEUC, "F9 A1", "E7 BA 8A"},                                // as Shift-JIS ED40
    CharCase{"JisKanji", kcJIS, KI_B "34 41 3B 7A" KO_B "41", "E6 BC A2 E5 AD 97 41"},
    CharCase{"JisOldAndShortEscapes", kcJIS, "1B 24 40 34 41 1B 28 4A 5C 1B 4B 3B 7A 1B 48 7E",
             "E6 BC A2 5C E5 AD 97 7E"},                                                    // ESC ( J text as ASCII
    CharCase{"JisKanaShift", kcJIS, "0E 31 5F 0F 41", "EF BD B1 EF BE 9F 41"},
    CharCase{"JisEightBitKana", kcJIS, "B1 41", "EF BD B1 41"},
    CharCase{"JisKanaEscape", kcJIS, "1B 28 49 31 5F 1B 28 42 41", "EF BD B1 EF BE 9F 41"},
    CharCase{"JisKanaEscapeThenKanji", kcJIS, "1B 28 49 31" KI_B "34 41" KO_B "31", "EF BD B1 E6 BC A2 31"},
    CharCase{"JisKanaEscapeInsideShift", kcJIS, "0E 31 1B 28 49 0F 31 1B 28 4A 31", "EF BD B1 EF BD B1 31"},
    CharCase{"JisNecRow13", kcJIS, KI_B "2D 21" KO_B, "E2 91 A0"}),
    [](const ::testing::TestParamInfo<CharCase>& info) { return info.param.name; });
// clang-format on

// The codes glibc's CP932 and EUC-JP read as different characters, in the form each setting
// of UnicodeMapping gives for each input code: 0 is CP932's from Shift-JIS, the JIS form from
// EUC and JIS.
TEST(ToUtf8MappingTest, TheDozenFollowTheMapping)
{
    struct Row {
        const char* name;
        const char* sjis;
        const char* jis; // the JIS pair; EUC is it with the top bits set
        const char* cp932;
        const char* jisForm;
    };
    const Row rows[] = {
        {"WaveDash", "81 60", "21 41", "EF BD 9E", "E3 80 9C"},     // U+FF5E, U+301C
        {"DoubleBar", "81 61", "21 42", "E2 88 A5", "E2 80 96"},    // U+2225, U+2016
        {"Minus", "81 7C", "21 5D", "EF BC 8D", "E2 88 92"},        // U+FF0D, U+2212
        {"Cent", "81 91", "21 71", "EF BF A0", "C2 A2"},            // U+FFE0, U+00A2
        {"Pound", "81 92", "21 72", "EF BF A1", "C2 A3"},           // U+FFE1, U+00A3
        {"Not", "81 CA", "22 4C", "EF BF A2", "C2 AC"},             // U+FFE2, U+00AC
        {"HorizontalBar", "81 5C", "21 3D", "E2 80 95", "E2 80 95"}, // U+2015 in both
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string euc = Hex(r.jis);
        for (char& b : euc)
            b = static_cast<char>(b | 0x80);
        const std::string inputs[] = {Hex(r.sjis), euc, Hex(KI_B) + Hex(r.jis) + Hex(KO_B)};
        const TKanjiCode codes[] = {kcShiftJIS, kcEUC, kcJIS};
        for (int i = 0; i < 3; ++i) {
            for (const uint8_t mapping : {0, 1, 2, 7}) { // 7: out of range, read as 0
                SCOPED_TRACE(testing::Message() << "code " << int(codes[i]) << ", mapping " << int(mapping));
                const bool cp932 = mapping == 1 || ((mapping == 0 || mapping == 7) && codes[i] == kcShiftJIS);
                EXPECT_EQ(ToHex(RunConverter({codes[i], ocUTF8, nlNone, esBJ, false, mapping}, inputs[i])),
                          ToHex(Hex(cp932 ? r.cp932 : r.jisForm)));
            }
        }
    }
}

struct StopCase {
    const char* name;
    TKanjiCode from;
    const char* input;    // hex
    const char* replaced; // hex: the output with replacements on
    uint32_t count;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToUtf8StopTest : public ::testing::TestWithParam<StopCase> {};

// Without replacements the converter stops; with them each bad sequence is one U+FFFD, and
// the bytes after it are read as they come.
TEST_P(ToUtf8StopTest, StopsOrReplaces)
{
    const StopCase& c = GetParam();
    const std::string lead(200, 'a');
    for (const std::string& before : {std::string(), lead}) {
        SCOPED_TRACE(before.empty() ? "alone" : "after ASCII");
        const std::string input = before + Hex(c.input);
        const ConverterOutcome stopped = RunConverterOutcome({c.from, ocUTF8}, input);
        EXPECT_EQ(stopped.Stop, srUnconvertibleChar);
        const ConverterOutcome replaced = RunConverterOutcome({c.from, ocUTF8, nlNone, esBJ, false, 0, true}, input);
        EXPECT_EQ(replaced.Stop, srNone);
        EXPECT_EQ(replaced.Replaced, c.count);
        EXPECT_EQ(ToHex(replaced.Output), ToHex(before + Hex(c.replaced)));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Bad, ToUtf8StopTest, ::testing::Values(
    StopCase{"SjisLeadCutByTheEnd", kcShiftJIS, "82 A0 82", "E3 81 82" FFFD, 1},
    StopCase{"SjisTrailThatIsNone", kcShiftJIS, "82 0A 41", FFFD "0A 41", 1},
    StopCase{"SjisLeadBeforeDelete", kcShiftJIS, "82 7F 41", FFFD "7F 41", 1},
    StopCase{"SjisEmptyCode", kcShiftJIS, "85 40 41", FFFD "41", 1},
    StopCase{"SjisPastTheIbmExtensions", kcShiftJIS, "FC 4C FC FC", FFFD FFFD, 2},
    StopCase{"SjisBytesThatBeginNothing", kcShiftJIS, "80 A0 FD FE FF", FFFD FFFD FFFD FFFD FFFD, 5},
    StopCase{"EucLeadCutByTheEnd", kcEUC, "41 B0", "41" FFFD, 1},
    StopCase{"EucTrailThatIsNone", kcEUC, "B0 41", FFFD "41", 1},
    StopCase{"EucEmptyRow", kcEUC, "A9 A1 B0 A1", FFFD "E4 BA 9C", 1},
    StopCase{"EucNoUserDefinedArea", kcEUC, "F5 A1", FFFD, 1},
    StopCase{"EucSs2WithoutKana", kcEUC, "8E 41 8E E0", FFFD "41" FFFD FFFD, 3}, // E0 read again, cut
    StopCase{"EucSs3EmptyCode", kcEUC, "8F A1 A1", FFFD, 1},
    StopCase{"EucSs3CutByTheEnd", kcEUC, "8F B0", FFFD, 1},
    StopCase{"EucSs3BadSecond", kcEUC, "8F B0 41", FFFD "41", 1},
    StopCase{"EucBytesThatBeginNothing", kcEUC, "80 8D 90 A0 FF", FFFD FFFD FFFD FFFD FFFD, 5},
    StopCase{"JisEmptyCode", kcJIS, KI_B "29 21" KO_B "41", FFFD "41", 1},
    StopCase{"JisLoneByteBeforeNewline", kcJIS, KI_B "30 0A 30 21" KO_B, FFFD "0A E4 BA 9C", 1},
    StopCase{"JisLoneByteAtTheEnd", kcJIS, KI_B "24 22 30", "E3 81 82" FFFD, 1},
    StopCase{"JisEightBitPair", kcJIS, KI_B "B0 A1" KO_B, FFFD, 1},
    StopCase{"JisEightBitNoKana", kcJIS, "80 E0 41", FFFD FFFD "41", 2},
    StopCase{"JisKanaShiftPastKana", kcJIS, "0E 60 0F 41", FFFD "41", 1}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });
// clang-format on

TEST(ToUtf8BomTest, MarkOnlyWhenAsked)
{
    const struct {
        TKanjiCode from;
        const char* input;
    } inputs[] = {{kcShiftJIS, "82 A0"}, {kcEUC, "A4 A2"}, {kcJIS, KI_B "24 22" KO_B}};
    for (const auto& in : inputs) {
        SCOPED_TRACE(testing::Message() << "code " << int(in.from));
        EXPECT_EQ(ToHex(RunConverter({in.from, ocUTF8}, Hex(in.input))), "E3 81 82");
        EXPECT_EQ(ToHex(RunConverter({in.from, ocUTF8, nlNone, esBJ, false, 0, false, true}, Hex(in.input))),
                  "EF BB BF E3 81 82");
    }
    // UTF-8 to UTF-8 keeps the input's bytes, mark or none.
    EXPECT_EQ(ToHex(RunConverter({kcUTF8, ocUTF8, nlNone, esBJ, false, 0, false, true}, Hex("E3 81 82"))), "E3 81 82");
    EXPECT_EQ(ToHex(RunConverter({kcUTF8, ocUTF8}, Hex("EF BB BF E3 81 82"))), "EF BB BF E3 81 82");
}

// Bytes of one legacy code, valid and not: pairs of every kind, kana, ASCII runs, controls
// and stray bytes, so that every piece meets every other at every offset.
std::string RandomLegacyBytes(TKanjiCode code, uint32_t seed, size_t size)
{
    std::mt19937 random(seed);
    const auto pick = [&](unsigned lo, unsigned hi) {
        return static_cast<char>(std::uniform_int_distribution<unsigned>(lo, hi)(random));
    };
    std::string text;
    while (text.size() < size) {
        switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0: text.append(std::uniform_int_distribution<size_t>(1, 20)(random), 'x'); break;
        case 1: text.push_back(pick(0x00, 0x7F)); break;
        case 2: text.push_back(pick(0x80, 0xFF)); break;
        case 3: text.push_back('\n'); break;
        default:
            if (code == kcShiftJIS) {
                text.push_back(pick(0x81, 0x9F) + (random() % 3 == 0 ? 0x5F : 0));
                text.push_back(random() % 8 == 0 ? pick(0x00, 0xFF) : pick(0x40, 0xFC));
            } else if (random() % 6 == 0) {
                text.push_back(random() % 2 ? '\x8E' : '\x8F');
                text.push_back(pick(0xA1, 0xFE));
                text.push_back(pick(0xA1, 0xFE));
            } else {
                text.push_back(pick(0xA1, 0xFE));
                text.push_back(random() % 8 == 0 ? pick(0x00, 0xFF) : pick(0xA1, 0xFE));
            }
        }
    }
    text.resize(size);
    return text;
}

// With replacements on, a text's output must not depend on where a block edge falls in it, nor
// on whether the fast stretches (after a long ASCII run) or the byte steps (alone) read a
// prefix of it; without them, each stops or not alike.
TEST(ToUtf8StreamTest, OutputDoesNotDependOnBlockEdgesOrStretches)
{
    const std::string lead(4000, 'a');
    for (const TKanjiCode code : {kcShiftJIS, kcEUC, kcJIS}) {
        const std::string text = code == kcJIS ? RandomJisBytes(11, 200) : RandomLegacyBytes(code, code, 200);
        SCOPED_TRACE(testing::Message() << "code " << int(code));
        for (const bool replace : {true, false}) {
            const ConverterRun run{code, ocUTF8, nlNone, esBJ, false, 0, replace};
            const ConverterOutcome whole = RunConverterOutcome(run, text);
            if (replace) {
                ASSERT_GT(whole.Replaced, 0u) << "the text has bad sequences";
            }
            for (size_t edge = 0; edge <= text.size(); ++edge) {
                const std::string pad(kBlock - edge, 'a');
                const ConverterOutcome out = RunConverterOutcome(run, pad + text);
                ASSERT_EQ(out.Stop, whole.Stop) << "block edge " << edge << " bytes into the text";
                if (replace) {
                    ASSERT_TRUE(out.Output == pad + whole.Output) << "block edge " << edge << " bytes into the text";
                }
            }
            for (size_t cut = 0; cut <= text.size(); ++cut) {
                const std::string prefix = text.substr(0, cut);
                const ConverterOutcome alone = RunConverterOutcome(run, prefix);
                const ConverterOutcome after = RunConverterOutcome(run, lead + prefix);
                ASSERT_EQ(after.Stop, alone.Stop) << "cut off after " << cut << " bytes";
                ASSERT_EQ(after.Replaced, alone.Replaced) << "cut off after " << cut << " bytes";
                if (replace) {
                    ASSERT_TRUE(after.Output == lead + alone.Output) << "cut off after " << cut << " bytes";
                }
            }
        }
    }
}

// The pair runs' blocks of eight and four pairs, and their tail: a run of three-byte
// characters (kanji, hiragana, katakana with a trail below 80 in Shift-JIS) broken at every
// place by something a block cannot take (an ASCII byte, two of them, a two-byte character,
// a half-width katakana, a bad byte) must give each piece's own output, also when a block
// edge falls anywhere in it.
TEST(ToUtf8StreamTest, PairBlocksBrokenAnywhereGiveEachPiece)
{
    struct Pieces {
        TKanjiCode code;
        std::vector<std::string> wide;   // three UTF-8 bytes each
        std::vector<std::string> breaks; // what a block cannot take
    };
    const Pieces codes[] = {
        {kcShiftJIS, {Hex("88 9F"), Hex("82 A0"), Hex("83 41"), Hex("E9 40")},
         {" ", "ab", Hex("83 BF"), Hex("B1"), Hex("80"), Hex("85 40")}},
        {kcEUC, {Hex("B0 A1"), Hex("A4 A2"), Hex("A5 A2"), Hex("F4 A6")},
         {" ", "ab", Hex("A6 C1"), Hex("8E B1"), Hex("80"), Hex("A9 A1")}},
    };
    const std::string lead(4000, 'a');
    for (const Pieces& c : codes) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code));
        const ConverterRun run{c.code, ocUTF8, nlNone, esBJ, false, 0, true};
        const auto alone = [&](const std::string& piece) { return RunConverterOutcome(run, piece).Output; };
        std::vector<std::string> wideOut;
        for (const std::string& w : c.wide) {
            wideOut.push_back(alone(w));
            ASSERT_EQ(wideOut.back().size(), 3u);
        }
        std::string all;
        std::string allOut;
        for (const std::string& brk : c.breaks) {
            const std::string brkOut = alone(brk);
            for (size_t length = 1; length <= 20; ++length)
                for (size_t at = 0; at <= length; ++at) {
                    std::string text;
                    std::string expected;
                    for (size_t i = 0; i <= length; ++i) {
                        if (i == at) {
                            text += brk;
                            expected += brkOut;
                        }
                        if (i < length) {
                            text += c.wide[(i + at) % c.wide.size()];
                            expected += wideOut[(i + at) % c.wide.size()];
                        }
                    }
                    text += "\n";
                    expected += "\n";
                    const ConverterOutcome out = RunConverterOutcome(run, lead + text);
                    ASSERT_TRUE(out.Output == lead + expected)
                        << "break " << ToHex(brk) << " after " << at << " of " << length << ": " << ToHex(text);
                    all += text;
                    allOut += expected;
                }
        }
        const std::string piece = all.substr(0, 600);
        const std::string pieceOut = RunConverterOutcome(run, piece).Output;
        for (size_t edge = 0; edge <= piece.size(); ++edge) {
            const std::string pad(kBlock - edge, 'a');
            ASSERT_TRUE(RunConverterOutcome(run, pad + piece).Output == pad + pieceOut) << "block edge " << edge;
        }
        ASSERT_TRUE(RunConverterOutcome(run, lead + all).Output == lead + allOut);
    }
}

} // namespace
