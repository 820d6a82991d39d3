// Input blocks and output flushes are 32768 bytes; the converters and the output stage must
// not see where they are cut.

#include "engine/conv_engine.h"
#include "engine/vector_unit.h"

#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>

using namespace moj::test;

namespace {

constexpr size_t kBlock = TConvEngine::kBufferSize;

#define KI_B " 1B 24 42 "
#define KI_K " 1B 4B "
#define KO_J " 1B 28 4A "
#define KO_B " 1B 28 42 "
#define KO_EH " 1B 48 "

// A tail whose conversion is known. It is placed after ASCII padding so that every one of its
// bytes in turn is the first of the second input block, and every byte of its output in turn
// the first of the second output flush. A tail that leaves the converter where it started is
// also placed inside a block with text after it, at every offset across two of the
// converters' 64-byte vector windows (whose 16- and 32-byte chunks it crosses too).
enum Kana : uint8_t { EightBit, SevenBit };
enum Ends : uint8_t { Clean, CutOff }; // CutOff: the tail ends inside a character or sequence

struct BoundaryCase {
    std::string name;
    TKanjiCode from;
    TOutputCode to;
    std::string tail;     // hex
    std::string expected; // hex
    TNewlineCode newline = nlNone;
    uint8_t escape = esBJ;
    Kana kana = EightBit;
    Ends ends = Clean;
};

void PrintTo(const BoundaryCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlockBoundaryTest : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(BlockBoundaryTest, StraddlingTailConvertsAsIfWhole)
{
    const BoundaryCase& c = GetParam();
    const std::string tail = Hex(c.tail);
    const std::string expected = Hex(c.expected);
    // k is how many bytes of the tail (input) and of its output lie beyond the 32768th byte.
    const size_t maxK = std::max(tail.size(), expected.size());
    for (size_t k = 0; k <= maxK; ++k) {
        SCOPED_TRACE(testing::Message() << "tail starts at offset " << kBlock - k);
        const std::string pad(kBlock - k, 'a');
        const std::string out = RunConverter({c.from, c.to, c.newline, c.escape, c.kana == SevenBit}, pad + tail);
        ASSERT_EQ(out.size(), pad.size() + expected.size());
        EXPECT_EQ(out.compare(0, pad.size(), pad), 0);
        EXPECT_EQ(ToHex(out.substr(pad.size())), ToHex(expected));
    }
    if (c.ends == CutOff)
        return;
    const std::string after(300, 'b');
    for (size_t at = 1000; at < 1000 + 2 * 64 + tail.size(); ++at) {
        SCOPED_TRACE(testing::Message() << "tail at offset " << at << ", text after it");
        const std::string pad(at, 'a');
        const std::string out = RunConverter({c.from, c.to, c.newline, c.escape, c.kana == SevenBit}, pad + tail + after);
        EXPECT_EQ(ToHex(out), ToHex(pad + expected + after));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Boundary, BlockBoundaryTest, ::testing::Values(
    BoundaryCase{"SjisPairToEuc", kcShiftJIS, ocEUC, "82 A0 88 9F 41", "A4 A2 B0 A1 41"},
    BoundaryCase{"SjisKanaGetsSs2", kcShiftJIS, ocEUC, "B1 B2 41", "8E B1 8E B2 41"},
    BoundaryCase{"SjisPairToJis", kcShiftJIS, ocJIS, "82 A0 82 A2 0D 0A", KI_B "24 22 24 24" KO_J "0D 0A"},
    BoundaryCase{"SjisPairToJisSet3", kcShiftJIS, ocJIS, "82 A0 41", KI_K "24 22" KO_EH "41", nlNone, esKH},
    BoundaryCase{"SjisKanaSevenBit", kcShiftJIS, ocJIS, "B1 B2 41", "0E 31 32 0F 41", nlNone, esBJ, SevenBit},
    BoundaryCase{"EucPairToSjis", kcEUC, ocShiftJIS, "A4 A2 B0 A1 41", "82 A0 88 9F 41"},
    BoundaryCase{"EucSs2ToSjis", kcEUC, ocShiftJIS, "8E B1 8E B2 41", "B1 B2 41"},
    BoundaryCase{"EucSs3ToSjis", kcEUC, ocShiftJIS, "8F A1 A2 41", "A1 A2 41"},
    BoundaryCase{"EucPairToJis", kcEUC, ocJIS, "A4 A2 0A", KI_B "24 22" KO_J "0A"},
    BoundaryCase{"EucSs2ToJisSevenBit", kcEUC, ocJIS, "8E B1 41", "0E 31 0F 41", nlNone, esBJ, SevenBit},
    BoundaryCase{"EucSs3ToJis", kcEUC, ocJIS, "8F A1 A2 41", KI_B "A1 A2" KO_J "41"},
    BoundaryCase{"EucPairsToJisSet3", kcEUC, ocJIS, "A4 A2 B0 A1 0A", KI_K "24 22 30 21" KO_EH "0A", nlNone, esKH},
    BoundaryCase{"EucInvalidTrailToJis", kcEUC, ocJIS, "A4 0A 41 A4 A2 80 41", KI_B "A4 0A" KO_J "41" KI_B "24 22" KO_J "80 41"},
    BoundaryCase{"EucEndsInPairToJis", kcEUC, ocJIS, "A4 A2 B0", KI_B "24 22" KO_J "B0", nlNone, esBJ, EightBit, CutOff},
    BoundaryCase{"JisEscapesToSjis", kcJIS, ocShiftJIS, KI_B "24 22" KO_B "41", "82 A0 41"},
    BoundaryCase{"JisShortEscapesToSjis", kcJIS, ocShiftJIS, KI_K "30 21" KO_EH "41", "88 9F 41"},
    BoundaryCase{"JisUnknownEscapeToSjis", kcJIS, ocShiftJIS, "1B 28 49 41", "1B 28 49 41"},
    BoundaryCase{"JisSoSiToSjis", kcJIS, ocShiftJIS, "0E 31 0F 41", "B1 41", nlNone, esBJ, SevenBit},
    BoundaryCase{"JisEscapesToEuc", kcJIS, ocEUC, "1B 24 40 24 22" KO_J "41", "A4 A2 41"},
    BoundaryCase{"JisSoSiToEuc", kcJIS, ocEUC, "0E 31 0F", "8E B1", nlNone, esBJ, SevenBit},
    BoundaryCase{"JisReencoded", kcJIS, ocJIS, KI_B "24 22" KO_B "41", KI_K "24 22" KO_EH "41", nlNone, esKH},
    BoundaryCase{"JisSoSiReencoded", kcJIS, ocJIS, "0E 31 0F 41", "0E 31 0F 41", nlNone, esBJ, SevenBit},
    // Runs of pairs cut by a control or a broken escape sequence: a first byte without a
    // second goes out as it is, and the byte after it is read afresh.
    BoundaryCase{"JisOddRunToSjis", kcJIS, ocShiftJIS, KI_B "24 22 30 0A 24 22" KO_B "41", "82 A0 30 0A 82 A0 41"},
    BoundaryCase{"JisOddRunToEuc", kcJIS, ocEUC, KI_B "24 22 30 0A 24 22" KO_B "41", "A4 A2 30 0A A4 A2 41"},
    BoundaryCase{"JisBrokenEscapeInPairs", kcJIS, ocShiftJIS, KI_B "24 22 1B 24 41 24 22" KO_B "41",
        "82 A0 1B 24 91 43 22 41"},
    BoundaryCase{"JisBrokenEscapeReencoded", kcJIS, ocJIS, KI_B "24 22 1B 28 49 41" KO_B "41",
        KI_B "24 22" KO_J "1B 28" KI_B "49 41" KO_J "41"},
    BoundaryCase{"JisShortEscapesReencoded", kcJIS, ocJIS, KI_K "30 21" KO_EH "0A", KI_B "30 21" KO_B "0A", nlNone, esBB},
    BoundaryCase{"JisKanaAfterPairsReencoded", kcJIS, ocJIS, KI_B "24 22" KO_B "0E 31 0F 41", KI_B "24 22" KO_J "0E 31 0F 41",
        nlNone, esBJ, SevenBit},
    BoundaryCase{"JisSoSiPairsToEuc", kcJIS, ocEUC, "0E 31 32 0F" KI_B "24 22" KO_J "41", "8E B1 8E B2 A4 A2 41", nlNone,
        esBJ, SevenBit},
    BoundaryCase{"JisPairsThenCrLfToLf", kcJIS, ocEUC, KI_B "24 22 0D 0A 30 21" KO_B "41", "A4 A2 0A B0 A1 41", nlLF},
    // Input that ends inside an escape sequence or a pair.
    BoundaryCase{"JisEndsInEscapeToJis", kcJIS, ocJIS, KI_B "24 22 1B 24", KI_B "24 22" KO_J "1B 24", nlNone, esBJ, EightBit,
        CutOff},
    BoundaryCase{"JisEndsInPairToSjis", kcJIS, ocShiftJIS, KI_B "24 22 30", "82 A0 30", nlNone, esBJ, EightBit, CutOff},
    BoundaryCase{"JisEndsInPairToJis", kcJIS, ocJIS, KI_B "24 22 30", KI_B "24 22" KO_J "30", nlNone, esBJ, EightBit, CutOff},
    // CR LF pairs straddling both boundaries, and a converted run ending in one.
    BoundaryCase{"CrLfToCrLf", kcAscii, ocShiftJIS, "0D 0A 41 0D", "0D 0A 41 0D 0A", nlCRLF},
    BoundaryCase{"CrLfToLf", kcAscii, ocShiftJIS, "0D 0A 41", "0A 41", nlLF},
    BoundaryCase{"CrLfToCr", kcShiftJIS, ocShiftJIS, "0D 0A 41", "0D 41", nlCR},
    BoundaryCase{"LfToCrLf", kcAscii, ocEUC, "0A 0A 0D", "0D 0A 0D 0A 0D 0A", nlCRLF},
    BoundaryCase{"JisRunThenCrLfToLf", kcShiftJIS, ocJIS, "82 A0 0D 0A 41", KI_B "24 22" KO_J "0A 41", nlLF}),
    [](const ::testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });
// clang-format on

// The JIS readers and the writers to JIS keep state from byte to byte. Random text must give
// the same output whatever block edge falls inside it, and each of its prefixes (an input cut
// off anywhere) the same output alone, where the byte-by-byte steps read it, as after a long
// run of one-byte text, where the vector windows take most of it; with and without the
// windows.
TEST(StatefulStreamTest, OutputDoesNotDependOnBlockEdgesOrWindows)
{
    const ConverterRun runs[] = {
        {kcJIS, ocShiftJIS, nlNone, esBJ, false},
        {kcJIS, ocShiftJIS, nlNone, esBJ, true},
        {kcJIS, ocEUC, nlNone, esBJ, true},
        {kcJIS, ocJIS, nlNone, esBB, false},
        {kcJIS, ocJIS, nlNone, esKH, true},
        {kcEUC, ocJIS, nlNone, esBJ, true},
    };
    const VectorUnit saved = UseVectorUnit(BestVectorUnit());
    const std::string lead(4000, 'a');
    for (const ConverterRun& run : runs) {
        const std::string jis = RandomJisBytes(static_cast<uint32_t>(run.To * 2 + run.SevenBit), 240);
        // EUC: what the JIS reader makes of it, pairs, SS2 and stray bytes alike.
        const std::string text = run.From == kcEUC ? RunConverter({kcJIS, ocEUC, nlNone, esBJ, true}, jis) : jis;
        SCOPED_TRACE(testing::Message() << "code " << run.From << " to " << run.To << ", escape " << int(run.Escape)
                                        << (run.SevenBit ? " 7-bit" : ""));
        UseVectorUnit(VectorUnit::None);
        const std::string whole = RunConverter(run, text);
        for (const VectorUnit unit : {VectorUnit::None, BestVectorUnit()}) {
            UseVectorUnit(unit);
            SCOPED_TRACE(testing::Message() << "unit " << static_cast<int>(unit));
            EXPECT_EQ(ToHex(RunConverter(run, text)), ToHex(whole));
            for (size_t edge = 0; edge <= text.size(); ++edge) {
                const std::string pad(kBlock - edge, 'a');
                const std::string out = RunConverter(run, pad + text);
                ASSERT_TRUE(out == pad + whole) << "block edge " << edge << " bytes into the text";
            }
            for (size_t cut = 0; cut <= text.size(); ++cut) {
                const std::string prefix = text.substr(0, cut);
                const std::string alone = RunConverter(run, prefix);
                ASSERT_TRUE(RunConverter(run, lead + prefix) == lead + alone) << "cut off after " << cut << " bytes";
            }
        }
    }
    UseVectorUnit(saved);
}

class StreamEndTest : public ::testing::Test {};

// A lead byte that is the very last byte of a full block is the end of the input.
TEST_F(StreamEndTest, LeadByteEndingAFullBlock)
{
    const std::string pad(kBlock - 1, 'a');
    EXPECT_EQ(ToHex(RunConverter({kcShiftJIS, ocEUC}, pad + "\x82").substr(pad.size())), "82");
    const std::string afterKanji = std::string(kBlock - 3, 'a') + "\x82";
    EXPECT_TRUE(RunConverter({kcShiftJIS, ocJIS}, Hex("82 A0") + afterKanji) == Hex(KI_B "24 22" KO_J) + afterKanji);
    EXPECT_EQ(ToHex(RunConverter({kcEUC, ocShiftJIS}, pad + "\x8E")), ToHex(pad));
    EXPECT_EQ(ToHex(RunConverter({kcJIS, ocShiftJIS}, pad + "\x1B").substr(pad.size())), "1B");
}

// 32768 bytes are one block, then a read of nothing ends the stream; the output of exactly
// 32768 bytes waits in ConvBuf for the job's final flush, and one byte more makes one flush,
// which stages the full buffer; the file sees it with the final flush.
TEST_F(StreamEndTest, FullBlockIsReadOnceAndFlushedAtTheEnd)
{
    struct Row {
        size_t size;
        size_t stagedBeforeFinalFlush;
        size_t pending;
    };
    for (const Row r : {Row{kBlock, 0, kBlock}, Row{kBlock + 1, kBlock, 1}, Row{2 * kBlock + 5, 2 * kBlock, 5}}) {
        SCOPED_TRACE(testing::Message() << r.size << " bytes");
        EngineRig rig(std::string(r.size, 'a'));
        TConvEngine& engine = rig.Engine();
        engine.DetectedCode = kcAscii;
        engine.TotalRead = 0;
        engine.ConvertStream();
        EXPECT_EQ(engine.TotalRead, r.size);
        EXPECT_EQ(engine.BytesRead, 0u) << "the last read found nothing";
        EXPECT_EQ(rig.Staged(), r.stagedBeforeFinalFlush);
        EXPECT_EQ(rig.Pending(), r.pending);
        EXPECT_EQ(rig.Output().size(), 0u);
        engine.FlushOutput();
        EXPECT_EQ(rig.Output().size(), r.size);
        EXPECT_EQ(rig.Staged(), 0u);
    }
}

// Text that makes each converter write the most bytes per byte it reads. The output buffer
// must fill up exactly and be flushed whole, never written past: before the final flush only
// full buffers have been staged and at most one buffer is waiting.
TEST_F(StreamEndTest, WorstCaseExpansionStaysInsideConvBuf)
{
    struct Row {
        const char* name;
        TKanjiCode from;
        TOutputCode to;
        uint8_t escape;
        bool sevenBit;
        std::string unit;     // repeated to make the input
        std::string first;    // the output of the first unit
        std::string next;     // the output of every further unit
        std::string last;     // written at the end
    };
    const Row rows[] = {
        {"KanaToEuc", kcShiftJIS, ocEUC, esBJ, false, Hex("B1"), Hex("8E B1"), Hex("8E B1"), ""},
        {"KanjiAndKanaToJis", kcShiftJIS, ocJIS, esBJ, true, Hex("82 A0 B1"), Hex(KI_B "24 22" KO_J "0E 31"),
            Hex("0F" KI_B "24 22" KO_J "0E 31"), Hex("0F")},
        {"KanjiAndAsciiToJis", kcShiftJIS, ocJIS, esBB, false, Hex("82 A0 41"), Hex(KI_B "24 22" KO_B "41"),
            Hex(KI_B "24 22" KO_B "41"), ""},
        {"EucKanaToJis", kcEUC, ocJIS, esBJ, true, Hex("A4 A2 8E B1"), Hex(KI_B "24 22" KO_J "0E 31"),
            Hex("0F" KI_B "24 22" KO_J "0E 31"), Hex("0F")},
        {"Copy", kcBinary, ocShiftJIS, esBJ, false, Hex("00 FF"), Hex("00 FF"), Hex("00 FF"), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TConvSettings settings;
        settings.OutputKanjiCode = r.to;
        settings.EscapeSequence = r.escape;
        settings.SevenBitMode = r.sevenBit;
        std::string input;
        std::string expected = r.first;
        while (input.size() < 3 * kBlock) {
            input += r.unit;
            if (input.size() > r.unit.size())
                expected += r.next;
        }
        expected += r.last;

        EngineRig rig(input, settings);
        TConvEngine& engine = rig.Engine();
        engine.DetectedCode = r.from;
        engine.ConvertStream();
        const size_t written = rig.Output().size() + rig.Staged();
        EXPECT_EQ(written % kBlock, 0u) << "only full buffers are flushed before the end";
        EXPECT_LE(rig.Pending(), kBlock);
        EXPECT_EQ(written + rig.Pending(), expected.size());
        engine.FlushOutput();
        const std::string out = rig.Output();
        EXPECT_EQ(out.size(), expected.size());
        EXPECT_TRUE(out == expected);
    }
}

// The job reads and classifies the first block before the converter starts; the converter
// begins at the start of that block, not after it.
TEST_F(StreamEndTest, ConverterStartsInsideTheFirstBlock)
{
    const std::string input = Hex("82 A0") + std::string(kBlock, 'b') + Hex("88 9F");
    TConvSettings settings;
    settings.OutputKanjiCode = ocEUC;
    EngineRig rig(input, settings);
    TConvEngine& engine = rig.Engine();
    ASSERT_FALSE(engine.ReadNextBlock());
    EXPECT_EQ(engine.BytesRead, kBlock);
    engine.DetectedCode = kcShiftJIS;
    engine.ConvertStream();
    engine.FlushOutput();
    const std::string out = rig.Output();
    ASSERT_EQ(out.size(), input.size());
    EXPECT_EQ(ToHex(out.substr(0, 2)), "A4 A2");
    EXPECT_EQ(ToHex(out.substr(out.size() - 2)), "B0 A1");
}

// Text like the man pages': runs of pairs and of one-byte text between escape sequences every
// few characters, and now and then a sequence that is not known. The windows read the
// sequences from byte marks; wherever one falls in a window, next to another, before its end
// or across it, with ESC K and ESC H among them or not, the output must be the steps' own.
TEST(StatefulStreamTest, DenseEscapeSequencesReadAsByTheSteps)
{
    static const char* const kIn[] = {"\x1B$B", "\x1B$@", "\x1BK"};
    static const char* const kOut[] = {"\x1B(B", "\x1B(J", "\x1B(H", "\x1BH"};
    const ConverterRun runs[] = {
        {kcJIS, ocShiftJIS, nlNone, esBJ, false},
        {kcJIS, ocEUC, nlNone, esBJ, false},
        {kcJIS, ocJIS, nlNone, esBJ, false},
        {kcJIS, ocJIS, nlNone, esKH, false},
    };
    const VectorUnit saved = UseVectorUnit(BestVectorUnit());
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Seeds from 4 on use ESC $ B and ESC ( B alone, as the man pages do.
        const bool shortOnes = seed < 4;
        std::mt19937 random(seed);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        std::string text;
        while (text.size() < 20000) {
            text += kIn[shortOnes ? pick(0, 2) : 0];
            if (pick(0, 7) == 0) // the same sequence again
                text += kIn[0];
            for (int i = pick(0, 12); i > 0; --i) {
                text.push_back(static_cast<char>(pick(0x21, 0x7E)));
                text.push_back(static_cast<char>(pick(0x21, 0x7E)));
            }
            if (pick(0, 5) == 0) // a pair's first byte alone before a newline
                text += "0\n";
            text += kOut[shortOnes ? pick(0, 3) : 0];
            if (pick(0, 7) == 0)
                text += kOut[0];
            for (int i = pick(0, 20); i > 0; --i)
                text.push_back(static_cast<char>(pick(0, 3) == 0 ? ' ' : pick(0x21, 0x7E)));
            if (pick(0, 3) == 0)
                text.push_back('\n');
            if (pick(0, 30) == 0) // a sequence the reader does not know, which ends a window
                text += pick(0, 1) == 0 ? "\x1B(I" : "\x1B$A";
        }
        for (const ConverterRun& run : runs) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", code " << run.To << ", escape " << int(run.Escape));
            UseVectorUnit(VectorUnit::None);
            const std::string steps = RunConverter(run, text);
            for (const VectorUnit unit : {VectorUnit::Sse2, VectorUnit::Avx2}) {
                if (UseVectorUnit(unit) != unit)
                    continue; // not on this processor or build
                for (size_t shift = 0; shift < 64; shift += 7)
                    ASSERT_EQ(ToHex(RunConverter(run, std::string(shift, 'a') + text)), ToHex(std::string(shift, 'a') + steps))
                        << "unit " << static_cast<int>(unit) << ", after " << shift << " bytes";
            }
        }
    }
    UseVectorUnit(saved);
}

} // namespace
