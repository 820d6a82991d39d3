/*
 * Passes each piece through two threads that share their state under mutex_. Start fills piece_
 * and sets busy_; the first thread writes the piece and extends the range backFrom_ to backTo_,
 * which the second takes for write-back. File calls on these threads run with the mutex released,
 * and their errors wait in error_ for the next Wait or Drain.
 */
#include "engine/output_writer.h"

TOutputWriter::~TOutputWriter()
{
    if (!writes_.Running())
        return;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that a thread about to sleep cannot miss it.
        stop_ = true;
    }
    work_.notify_one();
    backWork_.notify_one();
    writes_.Join();
    writeBacks_.Join();
}

bool TOutputWriter::Launch()
{
    if (!writes_.Start(&TOutputWriter::RunWrites, this))
        return false;
    if (!writeBacks_.Start(&TOutputWriter::RunWriteBacks, this)) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_one();
        writes_.Join();
        // The thread is joined, so no lock is needed; left set, the flag would end a later
        // launch's idle threads at once.
        stop_ = false;
        return false;
    }
    return true;
}

void TOutputWriter::Start(moj::fs::File& file, const uint8_t* data, size_t count, uint64_t offset,
                          bool startWriteBack)
{
    const Piece piece{&file, data, count, offset, startWriteBack};
    // Without threads of its own (none could be started, or this is a forked child) the piece
    // is written here and now.
    if ((!writes_.Started() && !Launch()) || !writes_.Running()) {
        int error = file.Write(data, count);
        if (error == 0 && startWriteBack)
            error = file.StartWriteBack(offset, count);
        // Kept for the next Wait, as a thread's error would be; busy_ stays false, so that Wait
        // does not block.
        std::lock_guard lock(mutex_);
        if (error_ == 0)
            error_ = error;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        piece_ = piece;
        busy_ = true;
    }
    work_.notify_one();
}

// The caller holds mutex_. Clearing the error reports it once.
int TOutputWriter::TakeError()
{
    const int error = error_;
    error_ = 0;
    return error;
}

int TOutputWriter::Wait()
{
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return !busy_; });
    return TakeError();
}

int TOutputWriter::Drain()
{
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return !busy_; });
    // Waited for second: a piece joins the range before busy_ falls, so from here on the range can
    // only shrink.
    backDone_.wait(lock, [this] { return !backBusy_ && backFrom_ == backTo_; });
    backFile_ = nullptr;
    return TakeError();
}

void* TOutputWriter::RunWrites(void* self)
{
    auto& writer = *static_cast<TOutputWriter*>(self);
    std::unique_lock lock(writer.mutex_);
    for (;;) {
        writer.work_.wait(lock, [&writer] { return writer.busy_ || writer.stop_; });
        // Testing busy_ before stop_ lets a piece already handed over be written before the thread
        // ends.
        if (!writer.busy_)
            return nullptr;
        const Piece piece = writer.piece_;
        lock.unlock();
        writer.Write(piece);
        lock.lock();
        writer.busy_ = false;
        writer.written_.notify_one();
    }
}

// Called without the lock; takes it for the outcome.
void TOutputWriter::Write(const Piece& piece)
{
    {
        // After a failed write-back start the job fails: nothing more goes into the file.
        std::lock_guard lock(mutex_);
        if (error_ != 0)
            return;
    }
    const int error = piece.File->Write(piece.Data, piece.Count);
    std::lock_guard lock(mutex_);
    if (error != 0) {
        if (error_ == 0)
            error_ = error;
        return;
    }
    if (!piece.StartWriteBack)
        return;
    // An empty range restarts at this piece; otherwise it grows. With 0 to 8192 pending, 4096
    // bytes at 8192 make it 0 to 12288.
    if (backFrom_ == backTo_)
        backFrom_ = piece.Offset;
    backTo_ = piece.Offset + piece.Count;
    backFile_ = piece.File;
    backWork_.notify_one();
}

void* TOutputWriter::RunWriteBacks(void* self)
{
    static_cast<TOutputWriter*>(self)->StartWriteBacks();
    return nullptr;
}

// Starts the write-back of everything written so far in one call, however many pieces that is.
void TOutputWriter::StartWriteBacks()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        backWork_.wait(lock, [this] { return backFrom_ != backTo_ || stop_; });
        if (backFrom_ == backTo_)
            return;
        moj::fs::File* const file = backFile_;
        const uint64_t from = backFrom_;
        const uint64_t to = backTo_;
        backBusy_ = true;
        lock.unlock();
        const int error = file->StartWriteBack(from, to - from);
        lock.lock();
        if (error != 0 && error_ == 0)
            error_ = error;
        // Moved on even after a failure, or Drain would never see the range empty.
        backFrom_ = to; // pieces written meanwhile only moved backTo_ on
        backBusy_ = false;
        backDone_.notify_all();
    }
}
