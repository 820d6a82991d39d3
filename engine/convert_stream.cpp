// The converter of a job, run over the whole input: on the engine's thread, or for a large
// input in pieces on the piece runner's threads.

#include "engine/conv_engine.h"
#include "engine/converters.h"
#include "engine/errors.h"
#include "vocabulary/byte_classes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

TConverter ConverterFor(TKanjiCode input, uint8_t output)
{
    // Rows: kcShiftJIS, kcEUC, kcJIS, kcUTF8; columns: ocShiftJIS, ocEUC, ocJIS, ocUTF8.
    static constexpr TConverter kTable[4][4] = {
        {CopyStream, SjisToEuc, SjisToJis, SjisToUtf8},
        {EucToSjis, CopyStream, EucToJis, EucToUtf8},
        {JisToSjis, JisToEuc, JisToJis, JisToUtf8},
        {Utf8ToSjis, Utf8ToEuc, Utf8ToJis, CopyStream},
    };
    // Any other pair, an output code beyond ocUTF8 among them, copies.
    if (!IsConvertibleCode(input) || output > ocUTF8)
        return CopyStream;
    const unsigned row = input == kcUTF8 ? 3 : input - kcShiftJIS;
    return kTable[row][output];
}

bool HasShiftStates(TKanjiCode code)
{
    return code == kcJIS;
}

uint32_t AddCounts(uint32_t a, uint32_t b)
{
    return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

} // namespace

void TConvEngine::ConvertStream()
{
    const TConverter convert = ConverterFor(DetectedCode, Job.OutputKanjiCode);
    if (CutsIntoPieces(convert) && Pieces.Ready())
        ConvertInPieces(convert);
    else
        convert(*this);
}

// A copy gains nothing from threads: it is as fast as the disk.
bool TConvEngine::CutsIntoPieces(TConverter convert) const
{
    return SavedSize >= PiecesFrom && convert != CopyStream && !HasShiftStates(DetectedCode) &&
           Job.OutputKanjiCode != ocJIS;
}

// The first block, read for the detection, begins the first piece. Each piece is filled to
// PieceLength bytes (or, when they hold no LF, as far as a piece holds) and handed over up to
// its last LF; the bytes after it begin the next one. A piece without an LF cannot be cut: the
// pieces out are taken back, and the rest of the input is converted here, from that piece's
// first byte on.
void TConvEngine::ConvertInPieces(TConverter convert)
{
    Pieces.Begin(convert, Job, NewlineMode);
    struct StopPieces {
        TPieceRunner& pieces;
        ~StopPieces() { pieces.Stop(); }
    } const stopPieces{Pieces};

    const uint8_t* carry = ReadPos;
    auto carryCount = static_cast<size_t>(ReadEnd - ReadPos);
    bool first = true;
    bool ended = false;
    bool uncut = false;
    while (!uncut) {
        while (!ended && !uncut && Pieces.HasFreePiece()) {
            TPieceRunner::Piece& piece = Pieces.NextToFill();
            std::memcpy(piece.In, carry, carryCount);
            size_t count = carryCount;
            const size_t length = std::min(PieceLength, TPieceRunner::kPieceSize);
            ended = ReadInto(piece.In, count, length);
            // A line longer than that takes the piece on, as far as it can hold.
            for (size_t searched = 0; !ended && count < TPieceRunner::kPieceSize &&
                                      std::memchr(piece.In + searched, LF, count - searched) == nullptr;) {
                searched = count;
                ended = ReadInto(piece.In, count, std::min(count + length, TPieceRunner::kPieceSize));
            }
            size_t cut = count;
            if (!ended) {
                const void* const lf = ::memrchr(piece.In, LF, count);
                if (lf == nullptr) {
                    carry = piece.In;
                    carryCount = count;
                    uncut = true;
                    break;
                }
                cut = static_cast<size_t>(static_cast<const uint8_t*>(lf) - piece.In) + 1;
            }
            carry = piece.In + cut;
            carryCount = count - cut;
            piece.InCount = cut;
            piece.AtInputStart = first && AtInputStart;
            piece.BeginsNewText = first && BeginsNewText;
            first = false;
            Pieces.HandOver();
        }
        if (!Pieces.HasPiecesOut())
            break;
        if (!TakeBackPiece())
            return;
    }
    if (!uncut)
        return;
    while (Pieces.HasPiecesOut())
        if (!TakeBackPiece())
            return;
    // Bytes handed back to this thread's stream: the next blocks come from the file.
    ReadPos = carry;
    ReadEnd = carry + carryCount;
    AtInputStart = first && AtInputStart;
    BeginsNewText = first && BeginsNewText;
    convert(*this);
}

// Stages the oldest piece's output. False when the piece stops the file: the first stop in the
// file's order is the one the file is skipped for, as if it were converted in one.
bool TConvEngine::TakeBackPiece()
{
    const TPieceRunner::Piece& piece = Pieces.WaitForOldest();
    Check(piece.Overflowed ? EOVERFLOW : 0, InputPath);
    Replaced = AddCounts(Replaced, piece.Replaced);
    if (piece.StopReason != srNone) {
        StopReason = piece.StopReason;
        return false;
    }
    StageConverted(piece.Out, piece.OutCount);
    Pieces.TakeBack();
    return true;
}

// Reads the input into to, after the count bytes already there, until it holds want bytes or
// the input ends. Returns whether it ended.
bool TConvEngine::ReadInto(uint8_t* to, size_t& count, size_t want)
{
    while (count < want) {
        ThrowIfSignalled();
        size_t got = 0;
        Check(InFile.Read(to + count, want - count, got), InFile);
        if (got == 0)
            return true;
        count += got;
        TotalRead += got;
    }
    return false;
}
