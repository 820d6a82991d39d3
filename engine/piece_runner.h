#pragma once

// A large input converted in pieces on threads of their own. The engine cuts the input just
// past an LF, which in Shift-JIS, EUC and UTF-8 is never part of a longer character, so that
// each piece converts alone, from a fresh converter state, into memory; it hands the pieces
// over in file order and takes their outputs back in the same order. A code with shift states
// (JIS) cannot be cut so.
//
// The threads start with the first large file and last as long as the runner. A forked child
// has none: there Ready says no and the engine converts on its own thread.

#include "engine/conv_stream.h"
#include "platform/sys/quiet_thread.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

class TPieceRunner {
public:
    static constexpr size_t kPieceSize = 128 * 1024; // input bytes a piece holds at most
    static constexpr unsigned kMostWorkers = 3;
    // Pieces in the runner's hands at once: one for each thread, one being read, one being
    // taken back.
    static constexpr unsigned kPieces = kMostWorkers + 2;
    static constexpr size_t kConvSize = 32 * 1024; // a thread's buffer before its newlines
    // Each input byte gives at most three output bytes (a half-width katakana into UTF-8, or
    // a byte replaced by U+FFFD), and a byte-order mark may come first; the newline stage
    // needs twice a buffer more while it works.
    static constexpr size_t kOutRoom = 3 * kPieceSize + 3 + 2 * kConvSize + 64;
    static constexpr size_t kArenaSize = kPieces * (kPieceSize + kOutRoom) + kMostWorkers * kConvSize;

    struct Piece {
        uint8_t* In = nullptr;   // kPieceSize bytes
        size_t InCount = 0;
        uint8_t* Out = nullptr;  // kOutRoom bytes
        size_t OutCount = 0;
        bool AtInputStart = false;
        bool BeginsNewText = false;
        // The outcome, once converted.
        TSkipReason StopReason = srNone;
        uint32_t Replaced = 0;
        bool Overflowed = false; // more output than any converter makes: the piece is no good
    };

    TPieceRunner() = default;
    ~TPieceRunner();
    TPieceRunner(const TPieceRunner&) = delete;
    TPieceRunner& operator=(const TPieceRunner&) = delete;

    // kArenaSize bytes, 64-byte aligned, that the runner owns from now on; pages are touched
    // only where pieces go.
    void UseArena(uint8_t* arena);

    // Starts the threads the first time. Whether pieces can be converted here.
    bool Ready();

    // Before the first piece of an input: the converter, its settings and the newline mode.
    void Begin(TConverter convert, const TJobSettings& settings, TNewlineCode mode);
    // The piece to fill next, when one is free.
    bool HasFreePiece() const { return handedOver_ - takenBack_ < pieces_; }
    Piece& NextToFill() { return piece_[handedOver_ % pieces_]; }
    void HandOver(); // NextToFill is filled: the threads may convert it
    uint64_t HandedOverInAll() const { return inAll_; } // pieces of every input so far
    bool HasPiecesOut() const { return handedOver_ != takenBack_; }
    // Waits until the oldest piece handed over is converted; TakeBack frees it.
    const Piece& WaitForOldest();
    void TakeBack() { ++takenBack_; }
    // Drops the pieces not yet begun and waits for those being converted: afterwards no thread
    // touches a piece, and the next input begins afresh.
    void Stop();

private:
    // A thread's stream over one piece: its input ends with the piece, its output goes to the
    // piece's Out, through ConvBuf when newlines are converted.
    class Stream final : public TConvStream {
    public:
        ReadWindow RefillInput() override { return {ReadEnd, ReadEnd}; }
        uint8_t* FlushFullBuffer(uint8_t* writePos) override;
        void Convert(Piece& piece, TConverter convert, TNewlineCode mode);

        uint8_t* ConvBuf = nullptr;

    private:
        Piece* piece_ = nullptr;
        TNewlineCode mode_ = nlNone;
        bool pendingCR_ = false;
    };

    static void* Run(void* self);
    void Work(Stream& stream);

    Piece piece_[kPieces];
    Stream streams_[kMostWorkers];
    moj::sys::QuietThread threads_[kMostWorkers];
    unsigned workers_ = 0;
    unsigned pieces_ = 0;
    unsigned nextStream_ = 0; // the stream the next thread to start takes
    bool triedStart_ = false;

    TConverter convert_ = nullptr;
    TNewlineCode mode_ = nlNone;

    // Counts of pieces, in file order. The engine's thread alone moves handedOver_ and
    // takenBack_; begun_ and the done flags are the threads' and under mutex_.
    uint64_t handedOver_ = 0;
    uint64_t takenBack_ = 0;
    uint64_t inAll_ = 0;
    std::mutex mutex_;
    uint64_t published_ = 0; // handedOver_ as the threads see it
    uint64_t begun_ = 0;
    unsigned converting_ = 0;
    bool done_[kPieces] = {};
    bool stop_ = false;
    std::condition_variable work_;
    std::condition_variable converted_;
};
