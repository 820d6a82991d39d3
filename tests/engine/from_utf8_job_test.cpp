// The file job over UTF-8 input: what a character the output cannot hold leaves on disk in
// both modes, wherever a block edge or a written piece of the output falls; what the
// replacement character leaves instead.

#include "engine/conv_engine.h"
#include "engine/errors.h"
#include "support/engine_harness.h"
#include "support/file_job_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace moj::test;

constexpr size_t kBlock = TConvEngine::kBufferSize;

// "日本語のテキスト" CR LF in UTF-8 and in the three codes (JIS with escape set 0).
const std::string kUtf8Line = Hex("E6 97 A5 E6 9C AC E8 AA 9E E3 81 AE E3 83 86 E3 82 AD E3 82 B9 E3 83 88 0D 0A");
const std::string kSjisLine = Hex("93 FA 96 7B 8C EA 82 CC 83 65 83 4C 83 58 83 67 0D 0A");
const std::string kEucLine = Hex("C6 FC CB DC B8 EC A4 CE A5 C6 A5 AD A5 B9 A5 C8 0D 0A");
const std::string kJisLine = Hex("1B 24 42 46 7C 4B 5C 38 6C 24 4E 25 46 25 2D 25 39 25 48 1B 28 4A 0D 0A");

const std::string& LineIn(TOutputCode to)
{
    return to == ocShiftJIS ? kSjisLine : to == ocEUC ? kEucLine : kJisLine;
}

// A text of whole lines and then ASCII, so that what follows it begins at offset `at`.
std::string TextUpTo(size_t at)
{
    std::string text = Repeat(kUtf8Line, at / kUtf8Line.size() - 1);
    text.append(at - text.size(), 'a');
    return text;
}

// The same text converted: the lines, then the ASCII.
std::string ConvertedUpTo(size_t at, TOutputCode to)
{
    const size_t lines = at / kUtf8Line.size() - 1;
    return Repeat(LineIn(to), lines) + std::string(at - lines * kUtf8Line.size(), 'a');
}

struct StopCase {
    const char* name;
    TOutputCode to;
    std::string bad; // what stops the file
    TSkipReason reason;
    std::string replaced; // what replacements make of it
    uint32_t count;
};

class Utf8FileJobTest : public FileJobFixture {
protected:
    static const std::vector<StopCase>& Cases()
    {
        static const std::vector<StopCase> cases = {
            {"unconvertible", ocShiftJIS, Hex("F0 9F 98 80"), srUnconvertibleChar, Hex("81 AC"), 1},
            {"JIS X 0212 into JIS", ocJIS, Hex("E4 B8 82"), srUnconvertibleChar, Hex("1B 24 42 22 2E 1B 28 4A"), 1},
            {"user-defined", ocEUC, Hex("EE 80 80"), srUserDefinedChar, Hex("A2 AE"), 1},
            {"ill-formed", ocEUC, Hex("E6 97 ED A0 80"), srInvalidUtf8, Hex("A2 AE A2 AE A2 AE A2 AE"), 4},
        };
        return cases;
    }

};

// Where the stop falls: across the first block edge, and across an edge beyond the first
// pieces of the output that the job has written to disk. Detection finds UTF-8 in either:
// one ill-formed sequence in a block of UTF-8 text does not make it Shift-JIS or EUC.
const size_t kEdges[] = {kBlock, 20 * kBlock};

TEST_F(Utf8FileJobTest, StopLeavesTheInputAndNoOutputInBothModes)
{
    for (const StopCase& c : Cases()) {
        settings.OutputKanjiCode = c.to;
        for (const size_t edge : kEdges) {
            for (size_t k = 0; k <= c.bad.size(); ++k) {
                const std::string text = TextUpTo(edge - k) + c.bad + kUtf8Line;
                for (const bool toFile : {false, true}) {
                    SCOPED_TRACE(testing::Message() << c.name << " at offset " << edge - k
                                                    << (toFile ? ", output to file" : ", in place"));
                    settings.OutputToFile = toFile;
                    WriteFile(dir / "a", kUtf8Line);
                    WriteFile(dir / "in", text);
                    ::unlink((dir / "out").c_str());
                    TMOJFile output = OutputEntry("out");
                    if (toFile) {
                        TMOJFile a = Entry("a");
                        ASSERT_EQ(Run(a, &output), "");
                    }
                    TMOJFile entry = Entry("in");
                    ASSERT_EQ(Run(entry, &output), "");
                    EXPECT_EQ(entry.State, fsSkipped);
                    EXPECT_EQ(entry.Reason, c.reason);
                    EXPECT_EQ(entry.Icon, UTF8FileImage);
                    EXPECT_TRUE(ReadFile(dir / "in") == text);
                    if (toFile) {
                        EXPECT_TRUE(ReadFile(dir / "out") == LineIn(c.to));
                    }
                    ASSERT_EQ(ListDir(dir.Path()), toFile ? "a in out" : "a in");
                }
            }
        }
    }
}

// A sequence cut off by the end of the file is ill-formed too, also when the end comes just
// after a block edge.
TEST_F(Utf8FileJobTest, SequenceCutByTheEndStopsTheFile)
{
    settings.OutputKanjiCode = ocJIS;
    for (const std::string& cut : {Hex("E6"), Hex("E6 97"), Hex("F0 9F 98")}) {
        for (size_t k = 0; k <= cut.size(); ++k) {
            SCOPED_TRACE(testing::Message() << ToHex(cut) << " at offset " << kBlock - k);
            const std::string text = TextUpTo(kBlock - k) + cut;
            WriteFile(dir / "in", text);
            TMOJFile entry = Entry("in");
            ASSERT_EQ(Run(entry), "");
            EXPECT_EQ(entry.State, fsSkipped);
            EXPECT_EQ(entry.Reason, srInvalidUtf8);
            EXPECT_TRUE(ReadFile(dir / "in") == text);
            ASSERT_EQ(ListDir(dir.Path()), "in");
        }
    }
}

// With replacements on the file is converted, each replacement is counted in the row, and
// 〓 stands where the character was; the output file holds both inputs.
TEST_F(Utf8FileJobTest, ReplacementsAreCountedAndWritten)
{
    settings.UnconvertibleChars = 1;
    for (const StopCase& c : Cases()) {
        settings.OutputKanjiCode = c.to;
        for (const size_t edge : kEdges) {
            const size_t k = c.bad.size() / 2;
            const std::string text = TextUpTo(edge - k) + c.bad + "\n" + kUtf8Line + c.bad;
            const std::string expected = ConvertedUpTo(edge - k, c.to) + c.replaced + "\n" + LineIn(c.to) + c.replaced;
            for (const bool toFile : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << " at offset " << edge - k
                                                << (toFile ? ", output to file" : ", in place"));
                settings.OutputToFile = toFile;
                WriteFile(dir / "a", kUtf8Line);
                WriteFile(dir / "in", text);
                ::unlink((dir / "out").c_str());
                TMOJFile output = OutputEntry("out");
                TMOJFile a = Entry("a");
                ASSERT_EQ(Run(a, &output), "");
                EXPECT_EQ(a.Replaced, 0u);
                TMOJFile entry = Entry("in");
                ASSERT_EQ(Run(entry, &output), "");
                EXPECT_EQ(entry.State, fsConverted);
                EXPECT_EQ(entry.Reason, srNone);
                EXPECT_EQ(entry.Replaced, 2 * c.count);
                const std::string got = ReadFile(dir / (toFile ? "out" : "in"));
                const std::string want = toFile ? LineIn(c.to) + expected : expected;
                ASSERT_EQ(got.size(), want.size());
                EXPECT_TRUE(got == want);
                ASSERT_EQ(ListDir(dir.Path()), toFile ? "a in out" : "a in");
            }
        }
    }
}

// A byte-order mark goes when UTF-8 becomes another code, and the count starts afresh for
// every file.
TEST_F(Utf8FileJobTest, ByteOrderMarkIsDropped)
{
    settings.OutputKanjiCode = ocShiftJIS;
    settings.UnconvertibleChars = 1;
    WriteFile(dir / "in", Hex("EF BB BF") + kUtf8Line + Hex("80"));
    TMOJFile entry = Entry("in");
    ASSERT_EQ(Run(entry), "");
    EXPECT_EQ(entry.State, fsConverted);
    EXPECT_EQ(entry.Replaced, 1u);
    EXPECT_EQ(ToHex(ReadFile(dir / "in")), ToHex(kSjisLine + Hex("81 AC")));
    WriteFile(dir / "in", Hex("EF BB BF") + kUtf8Line);
    TMOJFile again = Entry("in");
    ASSERT_EQ(Run(again), "");
    EXPECT_EQ(again.Replaced, 0u);
    EXPECT_EQ(ToHex(ReadFile(dir / "in")), ToHex(kSjisLine));
}

} // namespace
