#include "engine/conv_engine.h"

#include "platform/exceptions.h"
#include "platform/fs/fault_seam.h"
#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

using namespace moj::test;

namespace {

constexpr size_t kChunk = TConvEngine::kCrlfChunk;
constexpr size_t kFull = TConvEngine::kBufferSize;

// Bytes of one flush after another, and what the output file holds afterwards.
struct FlushCase {
    std::string name;
    TNewlineCode mode;
    std::vector<std::string> flushes; // hex
    std::string expected;             // hex
};

void PrintTo(const FlushCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlushOutputTest : public ::testing::TestWithParam<FlushCase> {};

TEST_P(FlushOutputTest, ConvertsNewlines)
{
    const FlushCase& c = GetParam();
    EngineRig rig;
    rig.Engine().NewlineMode = c.mode;
    for (const std::string& flush : c.flushes) {
        rig.Flush(Hex(flush));
        EXPECT_EQ(rig.Pending(), 0u) << "WritePos returns to the start of ConvBuf";
    }
    EXPECT_EQ(ToHex(rig.Output()), ToHex(Hex(c.expected)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Output, FlushOutputTest, ::testing::Values(
    FlushCase{"EmptyFlushWritesNothing", nlCRLF, {""}, ""},
    FlushCase{"NoneKeepsEverything", nlNone, {"41 0D 0A 0A 0D 0D 42"}, "41 0D 0A 0A 0D 0D 42"},
    FlushCase{"NoneIgnoresPendingCr", nlNone, {"41 0D", "0A 42"}, "41 0D 0A 42"},
    FlushCase{"CrlfFromLf", nlCRLF, {"41 0A 42"}, "41 0D 0A 42"},
    FlushCase{"CrlfFromCr", nlCRLF, {"41 0D 42"}, "41 0D 0A 42"},
    FlushCase{"CrlfKept", nlCRLF, {"41 0D 0A 42"}, "41 0D 0A 42"},
    FlushCase{"CrlfFromLfCr", nlCRLF, {"0A 0D"}, "0D 0A 0D 0A"},
    FlushCase{"CrlfFromCrCrLf", nlCRLF, {"0D 0D 0A 0A"}, "0D 0A 0D 0A 0D 0A"},
    FlushCase{"LfFromCrlf", nlLF, {"41 0D 0A 42"}, "41 0A 42"},
    FlushCase{"LfFromCr", nlLF, {"41 0D 42 0D"}, "41 0A 42 0A"},
    FlushCase{"LfKept", nlLF, {"0A 0A"}, "0A 0A"},
    FlushCase{"LfFromLfCr", nlLF, {"0A 0D"}, "0A 0A"},
    FlushCase{"CrFromCrlf", nlCR, {"41 0D 0A 42"}, "41 0D 42"},
    FlushCase{"CrFromLf", nlCR, {"41 0A 0A"}, "41 0D 0D"},
    FlushCase{"OtherBytesUntouched", nlCRLF, {"00 0B 0C 1A 1B 8D 8A FF"}, "00 0B 0C 1A 1B 8D 8A FF"},
    // A CR that ends one flush and the LF that begins the next are one newline.
    FlushCase{"CrlfAcrossFlushes", nlCRLF, {"41 0D", "0A 42"}, "41 0D 0A 42"},
    FlushCase{"LfAcrossFlushes", nlLF, {"41 0D", "0A 42"}, "41 0A 42"},
    FlushCase{"CrAcrossFlushes", nlCR, {"41 0D", "0A 42"}, "41 0D 42"},
    // The carry-over pairs the CR only with an LF at the very start of the next flush.
    FlushCase{"CarryOverLastsOneFlush", nlCRLF, {"41 0D", "42", "0A 43"}, "41 0D 0A 42 0D 0A 43"},
    FlushCase{"CarryOverCrThenCr", nlLF, {"41 0D", "0D 0A"}, "41 0A 0A"},
    FlushCase{"CarryOverChain", nlCR, {"0D", "0A 0D", "0A 0A"}, "0D 0D 0D"},
    FlushCase{"LfAloneAfterNoCarry", nlCRLF, {"41", "0A"}, "41 0D 0A"},
    // An empty flush in between leaves the carry-over alone.
    FlushCase{"EmptyFlushKeepsCarry", nlCRLF, {"41 0D", "", "0A 42"}, "41 0D 0A 42"}),
    [](const ::testing::TestParamInfo<FlushCase>& info) { return info.param.name; });
// clang-format on

// A full ConvBuf is converted to CR LF in two halves of 16384 bytes, each at most doubling
// into the 32768 bytes of NewlineBuf.
TEST(FlushOutputSplitTest, FullBufferOfLfDoubles)
{
    EngineRig rig;
    rig.Engine().NewlineMode = nlCRLF;
    rig.Flush(std::string(kFull, '\n'));
    std::string expected;
    for (size_t i = 0; i < kFull; ++i)
        expected += "\r\n";
    const std::string out = rig.Output();
    EXPECT_EQ(out.size(), 2 * kFull);
    EXPECT_TRUE(out == expected);
}

TEST(FlushOutputSplitTest, FirstHalfOfLfGivesExactly32768Bytes)
{
    EngineRig rig;
    rig.Engine().NewlineMode = nlCRLF;
    rig.Flush(std::string(kChunk, '\n') + std::string(kChunk, 'x'));
    const std::string out = rig.Output();
    ASSERT_EQ(out.size(), 2 * kChunk + kChunk);
    EXPECT_EQ(out.find('x'), 2 * kChunk);
}

// The two halves of one flush meet like two flushes: a CR LF across them is one newline.
TEST(FlushOutputSplitTest, CrLfAcrossTheHalves)
{
    for (const size_t crAt : {kChunk - 1, kChunk}) {
        SCOPED_TRACE(testing::Message() << "CR at offset " << crAt);
        for (const TNewlineCode mode : {nlCRLF, nlLF, nlCR}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode));
            EngineRig rig;
            rig.Engine().NewlineMode = mode;
            std::string block(kFull, 'x');
            block[crAt] = '\r';
            block[crAt + 1] = '\n';
            rig.Flush(block);
            const std::string newline = mode == nlCRLF ? "\r\n" : mode == nlLF ? "\n" : "\r";
            const std::string expected = std::string(crAt, 'x') + newline + std::string(kFull - crAt - 2, 'x');
            const std::string out = rig.Output();
            EXPECT_EQ(out.size(), expected.size());
            EXPECT_TRUE(out == expected);
        }
    }
}

// The split is seen in the writes: the second of them fails, and what reached the file is
// the first half alone.
TEST(FlushOutputSplitTest, CrlfFlushWritesEachHalf)
{
    EngineRig rig;
    rig.Engine().NewlineMode = nlCRLF;
    std::string block = std::string(kChunk, 'a') + std::string(kChunk, 'b');
    block[0] = '\n';
    moj::fs::ScopedFaults faults({{moj::fs::Op::Write, EIO, "/output.bin", 1}});
    EXPECT_THROW(rig.Flush(block), EInOutError);
    EXPECT_EQ(rig.Output(), "\r\n" + std::string(kChunk - 1, 'a'));
}

// Up to 16384 bytes for CR LF, and any amount for LF or CR, go out in one write.
TEST(FlushOutputSplitTest, OneWriteOtherwise)
{
    struct Row {
        TNewlineCode mode;
        size_t size;
    };
    for (const Row r : {Row{nlCRLF, kChunk}, Row{nlLF, kFull}, Row{nlCR, kFull}, Row{nlNone, kFull}}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(r.mode) << ", " << r.size << " bytes");
        EngineRig rig;
        rig.Engine().NewlineMode = r.mode;
        moj::fs::ScopedFaults faults({{moj::fs::Op::Write, EIO, "/output.bin", 1}});
        EXPECT_NO_THROW(rig.Flush(std::string(r.size, 'a')));
        EXPECT_EQ(rig.Output().size(), r.size);
    }
}

// The newline functions report the bytes they stored at the start of NewlineBuf.
TEST(NewlineFunctionsTest, ReturnStoredCount)
{
    EngineRig rig;
    TConvEngine& engine = rig.Engine();
    const std::string chunk = Hex("41 0A 0D 0A 0D");
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
    ASSERT_EQ(engine.ToCRLF(bytes, chunk.size()), 7u);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<const char*>(engine.NewlineBuf), 7)), "41 0D 0A 0D 0A 0D 0A");
    EXPECT_TRUE(engine.PendingCR);
    EXPECT_EQ(engine.ToSingleNewline(bytes, 0, 0x0A), 0u);
    EXPECT_TRUE(engine.PendingCR) << "an empty chunk leaves the carry-over";
    ASSERT_EQ(engine.ToSingleNewline(bytes + 2, 3, 0x0D), 2u); // 0D 0A 0D, the LF is not at the start
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<const char*>(engine.NewlineBuf), 2)), "0D 0D");
    ASSERT_EQ(engine.ToSingleNewline(bytes + 1, 2, 0x0A), 1u); // 0A 0D after a CR: the LF is dropped
    EXPECT_EQ(engine.NewlineBuf[0], 0x0A);
}

} // namespace
