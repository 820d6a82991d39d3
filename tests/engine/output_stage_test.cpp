#include "engine/conv_engine.h"

#include "platform/exceptions.h"
#include "platform/fs/fault_seam.h"
#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>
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

// A full ConvBuf made CR LF doubles, in one piece or as two halves that meet like two flushes.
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

// ---- Staged writes ----

constexpr size_t kStage = TConvEngine::kStageSize;
constexpr size_t kPage = TConvEngine::kPageSize;

// Text of 'x' with newlines at given input positions, and what it becomes.
struct NewlineAt {
    size_t at;
    std::string_view bytes; // "\n", "\r", "\r\n"
};

std::string NewlineOf(TNewlineCode mode, std::string_view bytes)
{
    switch (mode) {
    case nlCRLF: return "\r\n";
    case nlLF: return "\n";
    case nlCR: return "\r";
    default: return std::string(bytes);
    }
}

struct Text {
    std::string input;
    std::string output;
};

Text TextWith(size_t size, const std::vector<NewlineAt>& newlines, TNewlineCode mode)
{
    Text t;
    t.input.assign(size, 'x');
    size_t from = 0;
    for (const NewlineAt& n : newlines) {
        t.input.replace(n.at, n.bytes.size(), n.bytes);
        t.output += t.input.substr(from, n.at - from) + NewlineOf(mode, n.bytes);
        from = n.at + n.bytes.size();
    }
    t.output += t.input.substr(from);
    return t;
}

// Feeds text as the converters fill ConvBuf: every full buffer staged, the last one flushed.
void FeedInBuffers(EngineRig& rig, std::string_view text, size_t* writtenBeforeLast = nullptr)
{
    size_t at = 0;
    for (; text.size() - at > kFull; at += kFull)
        rig.Stage(text.substr(at, kFull));
    if (writtenBeforeLast != nullptr)
        *writtenBeforeLast = rig.Output().size();
    rig.Flush(text.substr(at));
}

struct StagedCase {
    std::string name;
    TNewlineCode mode;
    std::vector<NewlineAt> newlines;
    size_t earlier; // bytes already in the file before this output
};

void PrintTo(const StagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class StagedWritesTest : public ::testing::TestWithParam<StagedCase> {};

// Output of twice the staging size, with a newline where the first staged piece ends: the
// file gets large pieces that end on its page boundaries, and every byte once.
TEST_P(StagedWritesTest, NewlineAtTheEdgeOfAPiece)
{
    const StagedCase& c = GetParam();
    EngineRig rig;
    TConvEngine& engine = rig.Engine();
    const std::string earlier(c.earlier, 'e');
    ASSERT_EQ(engine.OutFile.Write(earlier.data(), earlier.size()), 0);
    engine.StartOutputAt(c.earlier);
    engine.NewlineMode = c.mode;
    const Text text = TextWith(2 * kStage + 1000, c.newlines, c.mode);

    size_t written = 0;
    FeedInBuffers(rig, text.input, &written);
    EXPECT_GE(written, c.earlier + kStage / 2) << "a large piece goes out before the end";
    EXPECT_EQ(written % kPage, 0u) << "every piece but the last ends on a page boundary";
    EXPECT_EQ(rig.Staged(), 0u);
    const std::string out = rig.Output();
    EXPECT_EQ(out.size(), earlier.size() + text.output.size());
    EXPECT_TRUE(out == earlier + text.output);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Output, StagedWritesTest, ::testing::Values(
    // The CR LF made of this LF is cut by the page boundary that ends the first piece.
    StagedCase{"CrlfSplitByThePiece", nlCRLF, {{kStage - 1, "\n"}}, 0},
    // A CR LF across two buffers, its CR ending the buffer whose staging fills the stage.
    StagedCase{"CrEndsTheFillingBuffer", nlCRLF, {{kStage - 1, "\r\n"}}, 0},
    StagedCase{"CrLfMadeLfAcrossBuffers", nlLF, {{kStage - 1, "\r\n"}}, 0},
    StagedCase{"CrLfMadeCrAcrossBuffers", nlCR, {{kStage - 1, "\r\n"}, {kStage + kPage, "\n"}}, 0},
    // Appended after 100 bytes: the pieces still end on the file's page boundaries.
    StagedCase{"AppendAtAnUnalignedEnd", nlCRLF, {{kStage - 101, "\n"}, {kStage - 1, "\r\n"}}, 100},
    StagedCase{"NoneAppended", nlNone, {{kStage - 1, "\r\n"}}, kPage - 1}),
    [](const ::testing::TestParamInfo<StagedCase>& info) { return info.param.name; });
// clang-format on

// The second staged piece fails to go out (or the write-back of the first): the error names
// the file, and what reached it is the first piece, whole.
TEST(StagedWritesFailureTest, FailureAfterTheFirstPieceKeepsItWhole)
{
    struct Row {
        const char* name;
        TNewlineCode mode;
        moj::fs::Op op;
        int skip;
        bool firstPieceWritten;
    };
    const Row rows[] = {
        {"second write, CR LF", nlCRLF, moj::fs::Op::Write, 1, true},
        {"second write, unchanged", nlNone, moj::fs::Op::Write, 1, true},
        {"write-back of the first", nlCRLF, moj::fs::Op::WriteBack, 0, true},
        {"first write", nlLF, moj::fs::Op::Write, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EngineRig rig;
        rig.Engine().NewlineMode = r.mode;
        const Text text = TextWith(3 * kStage, {{kStage / 2 - 1, "\r\n"}, {kStage - 1, "\n"}}, r.mode);
        std::string message;
        {
            moj::fs::ScopedFaults faults({{r.op, EIO, "/output.bin", r.skip}});
            try {
                FeedInBuffers(rig, text.input);
            } catch (const EInOutError& e) {
                message = e.Message();
            }
        }
        EXPECT_EQ(message, rig.OutputPath() + ": " + std::strerror(EIO));
        const std::string out = rig.Output();
        if (r.firstPieceWritten) {
            EXPECT_GE(out.size(), kStage / 2);
            EXPECT_EQ(out.size() % kPage, 0u);
        } else {
            EXPECT_EQ(out.size(), 0u);
        }
        EXPECT_TRUE(out == text.output.substr(0, out.size()));
    }
}

// A flush goes out in one write, a full buffer made CR LF included.
TEST(FlushOutputSplitTest, OneWritePerFlush)
{
    struct Row {
        TNewlineCode mode;
        size_t size;
    };
    for (const Row r : {Row{nlCRLF, kFull}, Row{nlLF, kFull}, Row{nlCR, kFull}, Row{nlNone, kFull}}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(r.mode) << ", " << r.size << " bytes");
        EngineRig rig;
        rig.Engine().NewlineMode = r.mode;
        moj::fs::ScopedFaults faults({{moj::fs::Op::Write, EIO, "/output.bin", 1}});
        EXPECT_NO_THROW(rig.Flush(std::string(r.size, '\n')));
        EXPECT_EQ(rig.Output().size(), r.mode == nlCRLF ? 2 * r.size : r.size);
    }
}

// Bytes that end where an unreadable page begins: a read past them ends the process.
class GuardedBytes {
public:
    explicit GuardedBytes(std::string_view bytes)
    {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t pages = (bytes.size() + page - 1) / page + 1;
        length_ = pages * page;
        void* map = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw std::runtime_error("mmap");
        map_ = static_cast<uint8_t*>(map);
        uint8_t* const guard = map_ + length_ - page;
        if (::mprotect(guard, page, PROT_NONE) != 0)
            throw std::runtime_error("mprotect");
        data_ = guard - bytes.size();
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { ::munmap(map_, length_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    uint8_t* Data() const { return data_; }

private:
    uint8_t* map_ = nullptr;
    size_t length_ = 0;
    uint8_t* data_ = nullptr;
};

// ConvBuf placed right before an unreadable page. A CR LF whose LF is the 16th byte from the
// end takes the last whole block one byte further than the others; nothing may be read beyond
// the flushed bytes. A full buffer ends each mode's last piece there (for CR LF the second
// half), a short one a piece of its own.
TEST(FlushOutputBoundsTest, ReadsNothingPastConvBuf)
{
    for (const size_t size : {kFull, size_t{32}, size_t{64}}) {
        for (const TNewlineCode mode : {nlCRLF, nlLF, nlCR}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, mode " << int(mode));
            std::string block(size, 'x');
            block[size - 17] = '\r';
            block[size - 16] = '\n';
            GuardedBytes conv(block);
            EngineRig rig;
            TConvEngine& engine = rig.Engine();
            engine.NewlineMode = mode;
            uint8_t* const ownBuffer = engine.ConvBuf;
            engine.ConvBuf = conv.Data();
            engine.WritePos = engine.WriteEnd = conv.Data() + size;
            engine.FlushOutput();
            engine.ConvBuf = ownBuffer;
            engine.WritePos = ownBuffer;
            engine.WriteEnd = ownBuffer + kFull;
            const std::string newline = mode == nlCRLF ? "\r\n" : mode == nlLF ? "\n" : "\r";
            const std::string expected = std::string(size - 17, 'x') + newline + std::string(15, 'x');
            EXPECT_TRUE(rig.Output() == expected);
        }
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
