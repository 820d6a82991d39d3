// The file job into UTF-8: a file that holds a byte sequence of no character stops wherever
// the sequence lies against the 32 KB blocks, in place and into an output file, and leaves
// nothing behind; with replacements on it is converted and its row counts them. The
// byte-order mark starts each new UTF-8 text only.

#include "engine/conv_engine.h"
#include "engine/errors.h"

#include "support/engine_harness.h"
#include "support/file_job_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using namespace moj::test;

namespace {

constexpr size_t kBlock = TConvEngine::kBufferSize;
const std::string kReplacement = Hex("EF BF BD");
const std::string kBom = Hex("EF BB BF");

// 日本語 and a newline in each code, and in UTF-8.
struct CodeText {
    const char* name;
    TKanjiCode code;
    std::string line;
    std::string bad; // one sequence that is no character, read whole
};
const std::string kUtf8Line = Hex("E6 97 A5 E6 9C AC E8 AA 9E 0A");
const CodeText kCodes[] = {
    {"Shift-JIS", kcShiftJIS, Hex("93 FA 96 7B 8C EA 0A"), Hex("85 40")},
    {"EUC", kcEUC, Hex("C6 FC CB DC B8 EC 0A"), Hex("A9 A1")},
    {"JIS", kcJIS, Hex("1B 24 42 46 7C 4B 5C 38 6C 1B 28 42 0A"), Hex("1B 24 42 29 21 1B 28 42")},
};

class Utf8JobTest : public FileJobFixture {
protected:
    void SetUp() override
    {
        FileJobFixture::SetUp();
        settings.OutputKanjiCode = ocUTF8;
    }
};

// The bad sequence starts at each offset around the ends of the first and second blocks (and
// so crosses them), and ends the file exactly at a block's end.
TEST_F(Utf8JobTest, BadSequenceStopsOrIsReplacedAcrossBlockEnds)
{
    const std::string ascii = "plain\n";
    for (const CodeText& c : kCodes) {
        const std::string head = Repeat(c.line, 100);
        const std::string headUtf8 = Repeat(kUtf8Line, 100);
        for (const size_t end : {kBlock, 2 * kBlock}) {
            for (size_t back = 0; back <= c.bad.size() + 1; ++back) {
                const size_t at = end - back;
                const std::string fill(at - head.size(), 'a');
                // Last of all the sequence ends the file, at the second block's end.
                const bool last = end == 2 * kBlock && back == c.bad.size();
                const std::string tail = last ? std::string() : Repeat(c.line, 3000);
                const std::string text = head + fill + c.bad + tail;
                const std::string converted = headUtf8 + fill + kReplacement + Repeat(kUtf8Line, tail.size() / c.line.size());
                for (const bool toFile : {false, true}) {
                    SCOPED_TRACE(testing::Message() << c.name << ", bad sequence at " << at << (toFile ? ", to file" : ", in place"));
                    settings.InputKanjiCode = c.code;
                    settings.OutputToFile = toFile;
                    WriteFile(dir / "a", ascii + c.line);
                    WriteFile(dir / "in", text);
                    ::unlink((dir / "out").c_str());
                    TMOJFile output = OutputEntry("out");
                    if (toFile) {
                        TMOJFile a = Entry("a");
                        ASSERT_EQ(Run(a, &output), "");
                    }
                    settings.UnconvertibleChars = 0;
                    TMOJFile entry = Entry("in");
                    EXPECT_EQ(Run(entry, &output), "");
                    EXPECT_EQ(entry.State, fsSkipped);
                    EXPECT_EQ(entry.Reason, srUnconvertibleChar);
                    EXPECT_TRUE(ReadFile(dir / "in") == text) << "input untouched";
                    if (toFile) {
                        EXPECT_EQ(ToHex(ReadFile(dir / "out")), ToHex(ascii + kUtf8Line)) << "output cut back";
                    }
                    EXPECT_EQ(ListDir(dir.Path()), toFile ? "a in out" : "a in") << "no temporary file";

                    settings.UnconvertibleChars = 1;
                    TMOJFile again = Entry("in");
                    EXPECT_EQ(Run(again, &output), "");
                    EXPECT_EQ(again.State, fsConverted);
                    EXPECT_EQ(again.Replaced, 1u);
                    const std::string written = ReadFile(dir / (toFile ? "out" : "in"));
                    EXPECT_TRUE(written == (toFile ? ascii + kUtf8Line : std::string()) + converted);
                    settings.UnconvertibleChars = 0;
                }
            }
        }
    }
}

// A pair cut off by the end of the file, where the end is a block's end: no character either.
TEST_F(Utf8JobTest, PairCutByTheEndOfTheFile)
{
    for (const CodeText& c : kCodes) {
        SCOPED_TRACE(c.name);
        const std::string head = Repeat(c.line, 50);
        const std::string lone = c.code == kcJIS ? Hex("1B 24 42 46") : c.line.substr(0, 1);
        const std::string text = head + std::string(kBlock - head.size() - lone.size(), 'a') + lone;
        settings.InputKanjiCode = c.code;
        WriteFile(dir / "in", text);
        TMOJFile entry = Entry("in");
        EXPECT_EQ(Run(entry), "");
        EXPECT_EQ(entry.Reason, srUnconvertibleChar);
        EXPECT_TRUE(ReadFile(dir / "in") == text);
        settings.UnconvertibleChars = 1;
        TMOJFile again = Entry("in");
        EXPECT_EQ(Run(again), "");
        EXPECT_EQ(again.Replaced, 1u);
        const std::string written = ReadFile(dir / "in");
        EXPECT_EQ(ToHex(written.substr(written.size() - 4)), ToHex("a" + kReplacement));
        settings.UnconvertibleChars = 0;
    }
}

// In place every file is a new text; into an output file only the first, when the output
// file was empty before it.
TEST_F(Utf8JobTest, ByteOrderMarkStartsEachNewTextOnly)
{
    for (const CodeText& c : kCodes) {
        for (const bool bom : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (bom ? ", mark on" : ", mark off"));
            const std::string mark = bom ? kBom : std::string();
            settings.WriteUtf8Bom = bom;
            settings.OutputToFile = false;
            WriteFile(dir / "in", c.line);
            TMOJFile entry = Entry("in");
            ASSERT_EQ(Run(entry), "");
            EXPECT_EQ(ToHex(ReadFile(dir / "in")), ToHex(mark + kUtf8Line));

            settings.OutputToFile = true;
            WriteFile(dir / "b", c.line);
            WriteFile(dir / "c", c.line + c.line);
            ::unlink((dir / "out").c_str());
            TMOJFile output = OutputEntry("out");
            TMOJFile b = Entry("b");
            TMOJFile cc = Entry("c");
            ASSERT_EQ(Run(b, &output), "");
            ASSERT_EQ(Run(cc, &output), "");
            EXPECT_EQ(ToHex(ReadFile(dir / "out")), ToHex(mark + kUtf8Line + kUtf8Line + kUtf8Line));
            ::unlink((dir / "in").c_str());
            ::unlink((dir / "b").c_str());
            ::unlink((dir / "c").c_str());
        }
    }
}

} // namespace
