/*
 * Converts the pieces of a large input on worker threads, over a ring of slots shared under one
 * mutex. HandOver publishes a filled slot, Work claims slots in file order and converts them
 * outside the lock, and WaitForOldest sleeps until the oldest slot is marked done, so outputs
 * return in order even when a later piece finishes first. UseArena and Ready must come before the
 * first piece, Begin before each input, and Stop before the ring is used for another.
 */
#include "engine/piece_runner.h"

#include "engine/newlines.h"

#include <algorithm>

TPieceRunner::~TPieceRunner()
{
    {
        std::lock_guard lock(mutex_);
        // Work still converts what is already published before it heeds this flag, so the joins
        // can last as long as those pieces take.
        stop_ = true;
    }
    work_.notify_all();
    for (unsigned i = 0; i < workers_; ++i)
        threads_[i].Join();
}

void TPieceRunner::UseArena(uint8_t* arena)
{
    // Slots are laid out for the full ring, even if fewer threads start; together with the stream
    // buffers they fill kArenaSize exactly.
    for (Piece& piece : piece_) {
        piece.In = arena;
        piece.Out = arena + kPieceSize;
        arena += kPieceSize + kOutRoom;
    }
    for (Stream& stream : streams_) {
        stream.ConvBuf = arena;
        arena += kConvSize;
    }
}

bool TPieceRunner::Ready()
{
    if (!triedStart_) {
        // Set before the attempt, so threads that fail to start are not tried again.
        triedStart_ = true;
        // The engine's own thread reads the input and stages the outputs meanwhile.
        const unsigned cores = moj::sys::UsableProcessors();
        // Four usable processors give three workers and five slots, two give one worker and three
        // slots, one gives none.
        const unsigned wanted = cores > 1 ? std::min(kMostWorkers, cores - 1) : 0;
        while (workers_ < wanted && threads_[workers_].Start(&TPieceRunner::Run, this))
            ++workers_;
        // Until this is set pieces_ is 0 and the slot arithmetic would divide by zero.
        pieces_ = workers_ + 2;
    }
    return workers_ != 0 && threads_[0].Running();
}

void TPieceRunner::Begin(TConverter convert, const TJobSettings& settings, TNewlineCode mode)
{
    std::lock_guard lock(mutex_);
    convert_ = convert;
    mode_ = mode;
    // Only the address is kept, and workers read through it without the lock: settings must
    // outlive the conversions, and no piece may be converting here.
    for (Stream& stream : streams_)
        stream.Settings = &settings;
}

void TPieceRunner::HandOver()
{
    const unsigned slot = handedOver_ % pieces_;
    ++handedOver_;
    ++inAll_;
    {
        std::lock_guard lock(mutex_);
        // The flag still holds the result of the slot's previous piece; clearing it before
        // publishing keeps WaitForOldest from returning too early.
        done_[slot] = false;
        published_ = handedOver_;
    }
    work_.notify_one();
}

const TPieceRunner::Piece& TPieceRunner::WaitForOldest()
{
    const unsigned slot = takenBack_ % pieces_;
    std::unique_lock lock(mutex_);
    // Needs a piece out: otherwise the flag is a leftover of an earlier piece, or nothing will
    // ever set it.
    converted_.wait(lock, [this, slot] { return done_[slot]; });
    return piece_[slot];
}

void TPieceRunner::Stop()
{
    std::unique_lock lock(mutex_);
    // Makes the workers' wait condition false, so the dropped pieces are never claimed.
    published_ = begun_;
    converted_.wait(lock, [this] { return converting_ == 0; });
    // Counts may restart at zero only now, since a worker still converting would mark its old slot
    // done afterwards.
    handedOver_ = takenBack_ = published_ = begun_ = 0;
    std::fill(std::begin(done_), std::end(done_), false);
}

void* TPieceRunner::Run(void* self)
{
    auto& runner = *static_cast<TPieceRunner*>(self);
    Stream* stream;
    {
        std::lock_guard lock(runner.mutex_);
        stream = &runner.streams_[runner.nextStream_++];
    }
    runner.Work(*stream);
    return nullptr;
}

void TPieceRunner::Work(Stream& stream)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || begun_ < published_; });
        if (begun_ == published_)
            return;
        // Claimed under the lock, so each piece goes to one worker.
        const unsigned slot = begun_++ % pieces_;
        ++converting_;
        const TConverter convert = convert_;
        const TNewlineCode mode = mode_;
        lock.unlock();
        stream.Convert(piece_[slot], convert, mode);
        lock.lock();
        done_[slot] = true;
        --converting_;
        // Both WaitForOldest and Stop wait on this condition, each with its own test.
        converted_.notify_all();
    }
}

void TPieceRunner::Stream::Convert(Piece& piece, TConverter convert, TNewlineCode mode)
{
    piece_ = &piece;
    mode_ = mode;
    // A stream serves many pieces, so nothing of the last one may carry over.
    pendingCR_ = false;
    piece.OutCount = 0;
    piece.Overflowed = false;
    ReadPos = piece.In;
    ReadEnd = piece.In + piece.InCount;
    AtInputStart = piece.AtInputStart;
    BeginsNewText = piece.BeginsNewText;
    StopReason = srNone;
    Replaced = 0;
    // Without newlines to convert the converter writes straight into the piece's output.
    if (mode == nlNone) {
        WritePos = piece.Out;
        WriteEnd = piece.Out + kOutRoom;
        convert(*this);
        piece.OutCount = static_cast<size_t>(WritePos - piece.Out);
    } else {
        WritePos = ConvBuf;
        WriteEnd = ConvBuf + kConvSize;
        convert(*this);
        (void)FlushFullBuffer(WritePos);
    }
    piece.StopReason = StopReason;
    piece.Replaced = Replaced;
}

uint8_t* TPieceRunner::Stream::FlushFullBuffer(uint8_t* writePos)
{
    Piece& piece = *piece_;
    // Output the size of the input says no converter makes: the piece is marked, and the
    // rest of its output goes over the start of the window, to be thrown away.
    if (mode_ == nlNone) {
        piece.Overflowed = true;
        // OutCount means nothing after this, so Overflowed has to be looked at first.
        return piece.Out;
    }
    const auto count = static_cast<size_t>(writePos - ConvBuf);
    // Newline conversion may double the bytes. A full buffer of 32768 needs 65600 free, which
    // leaves OutCount up to 393219, just three bytes per input byte plus a byte-order mark.
    if (kOutRoom - piece.OutCount < 2 * count + 64) {
        piece.Overflowed = true;
        return ConvBuf;
    }
    piece.OutCount += ConvertNewlinesFor(mode_, ConvBuf, count, piece.Out + piece.OutCount, pendingCR_);
    return ConvBuf;
}
