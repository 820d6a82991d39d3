#include "engine/input_reader.h"
#include "platform/fs/fault_seam.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace moj::test;

using moj::fs::File;
using moj::fs::Op;
using moj::fs::OpenMode;

constexpr size_t kBlock = 4096;

// Bytes that tell each block from the others.
std::string Numbered(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i / kBlock + i % 7) % 26);
    return text;
}

class InputReaderTest : public ::testing::Test {
protected:
    InputReaderTest() : ring(std::make_unique<uint8_t[]>(TInputReader::kBlocks * kBlock))
    {
        reader.UseRing(ring.get(), kBlock);
    }
    void TearDown() override { moj::fs::FaultSeam::Clear(); }

    // Every block up to the end, joined; count says how many reads gave bytes.
    std::string ReadToEnd(File& file, int* count = nullptr)
    {
        std::string text;
        for (int blocks = 0;; ++blocks) {
            const TInputReader::Block block = reader.Next(file);
            EXPECT_EQ(block.Error, 0);
            if (block.Count == 0) {
                if (count != nullptr)
                    *count = blocks;
                return text;
            }
            text.append(reinterpret_cast<const char*>(block.Data), block.Count);
        }
    }

    TempDir dir;
    std::unique_ptr<uint8_t[]> ring;
    TInputReader reader;
};

// Far more blocks than the ring holds, and a last one cut short: every byte once, in order.
TEST_F(InputReaderTest, BlocksComeInTheFileOrder)
{
    for (const size_t size : {size_t{0}, kBlock, 5 * kBlock + 100, 3 * TInputReader::kBlocks * kBlock + 1}) {
        SCOPED_TRACE(size);
        const std::string text = Numbered(size);
        WriteFile(dir / "in", text);
        File file;
        ASSERT_EQ(file.Open((dir / "in").c_str(), OpenMode::ReadShared), 0);
        int blocks = 0;
        EXPECT_TRUE(ReadToEnd(file, &blocks) == text);
        EXPECT_EQ(blocks, static_cast<int>((size + kBlock - 1) / kBlock));
        reader.Stop();
    }
}

// After the end each block asked for is one more read: what was appended since comes.
TEST_F(InputReaderTest, PastTheEndEachBlockIsReadAnew)
{
    WriteFile(dir / "in", Numbered(2 * kBlock));
    File file;
    ASSERT_EQ(file.Open((dir / "in").c_str(), OpenMode::ReadShared), 0);
    EXPECT_EQ(ReadToEnd(file).size(), 2 * kBlock);
    EXPECT_EQ(reader.Next(file).Count, 0u);
    std::ofstream(dir / "in", std::ios::app) << "later";
    const TInputReader::Block later = reader.Next(file);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(later.Data), later.Count), "later");
    EXPECT_EQ(reader.Next(file).Count, 0u);
    reader.Stop();
}

// A failed read comes as its block, in its place; the block after it is read anew.
TEST_F(InputReaderTest, AFailedReadComesInItsPlace)
{
    const std::string text = Numbered(3 * TInputReader::kBlocks * kBlock);
    WriteFile(dir / "in", text);
    File file;
    ASSERT_EQ(file.Open((dir / "in").c_str(), OpenMode::ReadShared), 0);
    moj::fs::FaultSeam::Add({Op::Read, EIO, "/in", 20, 0, true});
    std::string got;
    for (int i = 0; i < 20; ++i) {
        const TInputReader::Block block = reader.Next(file);
        ASSERT_EQ(block.Error, 0) << i;
        got.append(reinterpret_cast<const char*>(block.Data), block.Count);
    }
    EXPECT_EQ(reader.Next(file).Error, EIO);
    got += ReadToEnd(file);
    EXPECT_TRUE(got == text);
    reader.Stop();
}

// Stopped half-way, the reader starts over on the next file from its own position.
TEST_F(InputReaderTest, AfterAStopTheNextFileStartsOver)
{
    WriteFile(dir / "a", Numbered(4 * TInputReader::kBlocks * kBlock));
    const std::string b = std::string(100, 'b') + Numbered(3 * kBlock);
    WriteFile(dir / "b", b);
    {
        File a;
        ASSERT_EQ(a.Open((dir / "a").c_str(), OpenMode::ReadShared), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(reader.Next(a).Count, kBlock);
        reader.Stop();
    }
    File file;
    ASSERT_EQ(file.Open((dir / "b").c_str(), OpenMode::ReadShared), 0);
    EXPECT_TRUE(ReadToEnd(file) == b);
    reader.Stop();
}

} // namespace
