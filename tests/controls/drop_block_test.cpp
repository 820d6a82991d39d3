// The drop block: its bytes as built, reading it back, the 64 KB limit, and the reader's
// refusal of blocks that are not sound.

#include "controls/drop_block.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a block by handing ownership through each call: AddToDropBlock takes the block and
// returns the one that holds the added name, so the result must be stored back each time. The
// names keep the order of the vector.
std::unique_ptr<TDropBlock> BlockOf(TDropPoint point, bool nonClient, const std::vector<std::string>& names)
{
    std::unique_ptr<TDropBlock> block = NewDropBlock(point, nonClient);
    for (const std::string& name : names)
        block = AddToDropBlock(std::move(block), name);
    return block;
}

// Asks twice, as a receiver does: a null buffer yields the length without the closing 0, then the
// real call passes one byte more for that 0. For "BC" the first call gives 2 and the second gets a
// size of 3; the extra byte lands on the string's own terminator.
std::string NameAt(const TDropBlock* block, unsigned index)
{
    std::string name(DragQueryFile(block, index, nullptr, 0), '\0');
    EXPECT_EQ(DragQueryFile(block, index, name.data(), static_cast<unsigned>(name.size() + 1)), name.size());
    return name;
}

// Reads everything a receiver reads; on a sound block it must all be in bounds.
void ReadAll(const TDropBlock* block)
{
    // DragQueryCount in place of an index asks for the number of names.
    const unsigned count = DragQueryFile(block, DragQueryCount, nullptr, 0);
    // Runs one index past the last name on purpose: the query must then report length 0, and
    // NameAt yields an empty string.
    for (unsigned i = 0; i <= count; ++i)
        (void)NameAt(block, i);
    TDropPoint point;
    (void)DragQueryPoint(block, point);
}

TEST(DropBlock, BuiltBytes)
{
    // 08 00 = FilesOffset; 34 12 = x 0x1234; FE FF = y -2; 01 00 = non-client; 00 = end of list.
    const std::unique_ptr<TDropBlock> empty = NewDropBlock({0x1234, -2}, true);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Bytes(), (Bytes{0x08, 0x00, 0x34, 0x12, 0xFE, 0xFF, 0x01, 0x00, 0x00}));

    // "A" then "BC": 41 00 42 43 00, then the terminator 00.
    const std::unique_ptr<TDropBlock> two = BlockOf({0, 0}, false, {"A", "BC"});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->Bytes(), (Bytes{0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x43, 0x00, 0x00}));

    // A name is its bytes up to a 0 byte, as a zero-terminated string would be.
    const std::unique_ptr<TDropBlock> cut = BlockOf({0, 0}, false, {std::string("AB\0C", 4)});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->Bytes(), (Bytes{0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x42, 0x00, 0x00}));

    // A null block stays null instead of starting a new one, so a chain of additions carries a
    // missing block through to its end.
    EXPECT_EQ(AddToDropBlock(nullptr, "A"), nullptr);
}

TEST(DropBlock, RoundTrip)
{
    const std::vector<std::string> names = {
        "/home/u/a.txt",
        "/home/u/\x93\xfa\x96\x7b\x8c\xea.txt", // Shift-JIS "日本語"
        "/home/u/\xe6\x97\xa5\xe6\x9c\xac.txt", // UTF-8 "日本"
        "/" + std::string(300, 'x'),            // longer than the old 255-byte names
    };
    for (const bool nonClient : {false, true}) {
        std::unique_ptr<TDropBlock> built = BlockOf({-5, 300}, nonClient, names);
        ASSERT_TRUE(built);
        // Goes through the raw bytes, as a block from another program would, so the checks below
        // test the reader and not the object that was built.
        const std::unique_ptr<TDropBlock> read = ParseDropBlock(built->Bytes());
        ASSERT_TRUE(read);

        ASSERT_EQ(DragQueryFile(read.get(), DragQueryCount, nullptr, 0), names.size());
        for (unsigned i = 0; i < names.size(); ++i)
            EXPECT_EQ(NameAt(read.get(), i), names[i]) << i;
        // Valid indexes end at the count minus one; the count itself yields 0.
        EXPECT_EQ(DragQueryFile(read.get(), static_cast<unsigned>(names.size()), nullptr, 0), 0u);

        TDropPoint point;
        // The result tells whether the point lies in the client area, the reverse of the flag
        // given to NewDropBlock. The point is filled in either way, which the next two checks rely
        // on.
        EXPECT_EQ(DragQueryPoint(read.get(), point), !nonClient);
        EXPECT_EQ(point.x, -5);
        EXPECT_EQ(point.y, 300);
        DragFinish(std::move(built));
    }
}

TEST(DropBlock, QueryIntoSmallBuffer)
{
    const std::unique_ptr<TDropBlock> block = BlockOf({0, 0}, false, {"ABCDEF"});
    char buffer[8];
    // The filler shows how far the query writes. With a size of 4 it stores "ABC" and a 0, returns
    // 3, and leaves the fifth byte as '#'.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(DragQueryFile(block.get(), 0, buffer, 4), 3u);
    EXPECT_EQ(std::string(buffer, 5), std::string("ABC\0#", 5));
    // A real buffer of size 0 is not a length query: it returns 0 and writes nothing, not even a
    // terminator, so the 'A' from the call before is still there.
    EXPECT_EQ(DragQueryFile(block.get(), 0, buffer, 0), 0u);
    EXPECT_EQ(buffer[0], 'A');
}

TEST(DropBlock, SizeLimit)
{
    // From an empty block (9 bytes) a name of 65526 bytes makes exactly 65536.
    std::unique_ptr<TDropBlock> full = BlockOf({0, 0}, false, {std::string(65526, 'n')});
    ASSERT_TRUE(full);
    // The name adds its bytes and its own 0: 9 + 65526 + 1 = 65536. The limit is inclusive, for
    // the builder and for the reader.
    EXPECT_EQ(full->Bytes().size(), TDropBlock::MaxSize);
    EXPECT_TRUE(ParseDropBlock(full->Bytes()));

    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::string last;
    };
    // Each case ends one byte over, at 65537. An empty name still costs its 0 byte, so it does not
    // fit on a full block. In the last case 9 + 655 * 100 = 65509, and 27 + 1 more bytes pass the
    // limit.
    const Case cases[] = {
        {"one byte over from empty", {}, std::string(65527, 'n')},
        {"one more name on a full block", {std::string(65526, 'n')}, "A"},
        {"even an empty name on a full block", {std::string(65526, 'n')}, ""},
        {"many names", std::vector<std::string>(655, std::string(99, 'm')), std::string(27, 'm')},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TDropBlock> block = BlockOf({0, 0}, false, c.before);
        ASSERT_TRUE(block) << c.name;
        try {
            (void)AddToDropBlock(std::move(block), c.last);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EDragDropError& e) {
            EXPECT_EQ(e.Message(), moj_msg::kDropBlockTooLarge) << c.name;
        }
    }
    // 655 names of 99 bytes make 65509 bytes; a 26-byte name still fits, exactly.
    std::vector<std::string> many(655, std::string(99, 'm'));
    many.push_back(std::string(26, 'm'));
    EXPECT_EQ(BlockOf({0, 0}, false, many)->Bytes().size(), TDropBlock::MaxSize);
}

TEST(DropBlock, ReaderRefusesUnsoundBlocks)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool sound;
    };
    // The first block is full at 65536 bytes, so one more byte makes it too long. The second has
    // 65535 bytes, and its tail byte brings it exactly to the limit, which is still allowed.
    Bytes overLong = BlockOf({0, 0}, false, {std::string(65526, 'n')})->Bytes();
    overLong.push_back(0);
    Bytes maxWithTail = BlockOf({0, 0}, false, {std::string(65525, 'n')})->Bytes();
    maxWithTail.push_back(0x41);
    // The first two bytes, low byte first, say where the names start; that must be at 8 or later
    // and within the block. From there each name needs its 0 and the list one more 0, so 41 00
    // alone is refused. Bytes between header and names, or after the terminator, do no harm.
    const Case cases[] = {
        {"nothing", {}, false},
        {"header only", {0x08, 0, 0, 0, 0, 0, 0, 0}, false},
        {"empty list", {0x08, 0, 0, 0, 0, 0, 0, 0, 0x00}, true},
        {"name without terminator", {0x08, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x00}, false},
        {"name without its 0", {0x08, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x42}, false},
        {"names start inside the header", {0x04, 0, 0, 0, 0x41, 0, 0, 0, 0x00}, false},
        {"names start past the end", {0x20, 0, 0, 0, 0, 0, 0, 0, 0x00}, false},
        {"names start at 10", {0x0A, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0x41, 0x00, 0x00}, true},
        {"bytes after the terminator", {0x08, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x00, 0x00, 0x42}, true},
        {"64 KB and one byte", overLong, false},
        {"64 KB with a tail after the terminator", maxWithTail, true},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<TDropBlock> block = ParseDropBlock(c.bytes);
        EXPECT_EQ(block != nullptr, c.sound) << c.name;
        if (block)
            ReadAll(block.get());
    }

    // With a start of 10 the two EE bytes are skipped; a reader that assumed 8 would return them
    // as part of the first name.
    const std::unique_ptr<TDropBlock> padded =
        ParseDropBlock(Bytes{0x0A, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0x41, 0x00, 0x00});
    ASSERT_TRUE(padded);
    EXPECT_EQ(DragQueryFile(padded.get(), DragQueryCount, nullptr, 0), 1u);
    EXPECT_EQ(NameAt(padded.get(), 0), "A");
}

// Every proper prefix of a sound block lacks its terminator; none may be taken, and reading
// must never step outside the bytes (run under AddressSanitizer to see that).
TEST(DropBlock, TruncatedAndRandomBlocks)
{
    // Makes 20 bytes: 8 of header, 3 + 4 + 4 for the names with their 0 bytes, and the terminator.
    // The prefixes below have lengths 0 to 19.
    const std::unique_ptr<TDropBlock> sound = BlockOf({7, 9}, false, {"/a", "/bb", "/\x82\xa0"});
    const Bytes& whole = sound->Bytes();
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(ParseDropBlock(prefix)) << length;
    }
    EXPECT_TRUE(ParseDropBlock(whole));

    // A fixed seed gives the same blocks on each run, so a failure can be repeated.
    std::mt19937 random(20240604);
    int taken = 0;
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 39. At least a third of the bytes are made 0 on average, because
        // without pairs of 0 bytes hardly any block would have a proper end.
        Bytes bytes(random() % 40);
        for (std::uint8_t& b : bytes)
            b = random() % 3 == 0 ? 0 : static_cast<std::uint8_t>(random());
        // About half of the rounds get a start between 8 and 15. A fully random 16-bit start would
        // nearly always point past such short blocks, and the readers would seldom run.
        if (bytes.size() >= 2 && random() % 2 == 0) {
            bytes[0] = static_cast<std::uint8_t>(8 + random() % 8);
            bytes[1] = 0;
        }
        const std::unique_ptr<TDropBlock> block = ParseDropBlock(bytes);
        if (!block)
            continue;
        ++taken;
        ReadAll(block.get());
        // A received block can be added to like a built one.
        std::unique_ptr<TDropBlock> grown = AddToDropBlock(ParseDropBlock(bytes), "/x");
        ASSERT_TRUE(grown);
        const unsigned count = DragQueryFile(grown.get(), DragQueryCount, nullptr, 0);
        EXPECT_EQ(count, DragQueryFile(block.get(), DragQueryCount, nullptr, 0) + 1);
        EXPECT_EQ(NameAt(grown.get(), count - 1), "/x");
    }
    EXPECT_GT(taken, 100); // the loop reached the readers, not only the refusals
}

} // namespace
