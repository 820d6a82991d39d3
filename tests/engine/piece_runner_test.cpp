// The piece runner on its own: pieces come back in the order they were handed over, each
// converted alone with its newlines, and a converter that writes more than any real one can
// marks its piece instead of writing past it.

#include "engine/byte_stream.h"
#include "engine/converters.h"
#include "engine/piece_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Every input byte four times: more than the room a piece has for its output.
void Fourfold(TConvStream& stream)
{
    // GetByte gives a negative value at the end of the piece, so b stays an int: as a uint8_t it
    // would never compare below zero and the loop would not end.
    ByteStream s(stream);
    for (int b = s.GetByte(); b >= 0; b = s.GetByte())
        for (int i = 0; i < 4; ++i)
            s.PutByte(static_cast<uint8_t>(b));
}

class PieceRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array of uint8_t has no promise of starting on a 64-byte boundary, so 64 spare bytes
        // leave room to move the start forward.
        arena_ = std::make_unique<uint8_t[]>(TPieceRunner::kArenaSize + 64);
        const auto base = reinterpret_cast<uintptr_t>(arena_.get());
        // Rounds the start up to a multiple of 64: with base % 64 at 16 it skips 48 bytes. The
        // outer % 64 turns a skip of 64 into 0 when the start is aligned already.
        runner_.UseArena(arena_.get() + (64 - base % 64) % 64);
        if (!runner_.Ready())
            GTEST_SKIP() << "a single processor: pieces are never converted here";
    }

    // Fills the piece in the runner's own buffer, then passes it on. Nothing here checks the
    // length or waits for room: bytes must fit in one piece, and a caller with many pieces out
    // must see HasFreePiece first.
    void HandOver(const std::string& bytes, bool first = false)
    {
        TPieceRunner::Piece& piece = runner_.NextToFill();
        std::memcpy(piece.In, bytes.data(), bytes.size());
        piece.InCount = bytes.size();
        piece.AtInputStart = first;
        piece.BeginsNewText = first;
        runner_.HandOver();
    }

    std::string TakeBack(bool* overflowed = nullptr)
    {
        // The output is copied and the flag read before TakeBack, which frees the piece to be
        // filled again.
        const TPieceRunner::Piece& piece = runner_.WaitForOldest();
        std::string out(reinterpret_cast<const char*>(piece.Out), piece.OutCount);
        if (overflowed != nullptr)
            *overflowed = piece.Overflowed;
        runner_.TakeBack();
        return out;
    }

    TJobSettings settings_;
    std::unique_ptr<uint8_t[]> arena_;
    // Declared after the arena and the settings so that it is destroyed before them, while the
    // memory it was given still exists.
    TPieceRunner runner_;
};

TEST_F(PieceRunnerTest, PiecesComeBackInTheirOrderWithTheirNewlines)
{
    for (const TNewlineCode mode : {nlNone, nlCRLF}) {
        SCOPED_TRACE(testing::Message() << "newline " << int{mode});
        runner_.Begin(CopyStream, settings_, mode);
        std::string expected;
        std::string got;
        for (int i = 0; i < 40; ++i) {
            // Lengths jump about (0, 997, 1994, ... 4985, then 982) and the letter changes with
            // each line, so long and short pieces are out together and a swapped pair would show
            // in the text.
            const std::string line = std::string(static_cast<size_t>(i * 997 % 5000), static_cast<char>('a' + i % 26)) + "\n";
            // Only the oldest piece is taken back, and only when none is free, which keeps as many
            // out at once as the runner allows.
            if (!runner_.HasFreePiece())
                got += TakeBack();
            HandOver(line, i == 0);
            expected += mode == nlCRLF ? line.substr(0, line.size() - 1) + "\r\n" : line;
        }
        while (runner_.HasPiecesOut())
            got += TakeBack();
        EXPECT_TRUE(got == expected) << got.size() << " bytes against " << expected.size();
        runner_.Stop();
    }
}

TEST_F(PieceRunnerTest, OutputBeyondThePiecesRoomMarksThePiece)
{
    const std::string full(TPieceRunner::kPieceSize, 'x');
    for (const TNewlineCode mode : {nlNone, nlCRLF}) {
        SCOPED_TRACE(testing::Message() << "newline " << int{mode});
        runner_.Begin(Fourfold, settings_, mode);
        HandOver("abc\n");
        HandOver(full);
        // Starts as the opposite of what is expected, so the check below fails if TakeBack leaves
        // it unset.
        bool overflowed = true;
        // The newline is written four times too, and each of the four LF becomes CR LF under
        // nlCRLF. This short piece goes ahead of the full one to show that only the piece that ran
        // out of room is marked.
        EXPECT_EQ(TakeBack(&overflowed), mode == nlCRLF ? "aaaabbbbcccc\r\n\r\n\r\n\r\n" : "aaaabbbbcccc\n\n\n\n");
        EXPECT_FALSE(overflowed);
        (void)TakeBack(&overflowed);
        EXPECT_TRUE(overflowed);
        runner_.Stop();
    }
}

} // namespace
