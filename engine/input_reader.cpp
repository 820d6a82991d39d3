#include "engine/input_reader.h"

TInputReader::~TInputReader()
{
    if (!thread_.Running())
        return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    thread_.Join();
}

void TInputReader::UseRing(uint8_t* ring, size_t blockSize)
{
    ring_ = ring;
    blockSize_ = blockSize;
}

TInputReader::Block TInputReader::Next(moj::fs::File& file)
{
    // Without a thread of its own (none could be started, or this is a forked child) the block
    // is read here and now.
    if ((!thread_.Started() && !thread_.Start(&TInputReader::Run, this)) || !thread_.Running()) {
        size_t count = 0;
        const int error = file.Read(ring_, blockSize_, count);
        return {ring_, count, error};
    }
    std::unique_lock lock(mutex_);
    if (file_ != &file) {
        file_ = &file;
        filled_ = taken_ = 0;
        ended_ = false;
    }
    if (ended_ && filled_ == taken_)
        ended_ = false; // one more read past the end, or after a failure
    // Woken only when this thread is to wait: a reader that has the ring full sleeps on.
    if (filled_ == taken_)
        work_.notify_one();
    ready_.wait(lock, [this] { return filled_ > taken_; });
    const uint64_t index = taken_++;
    // The block in use until now is free. A wake-up is a system call that costs as much as a
    // read: a reader that found the ring full is woken once half of it is free.
    if (filled_ + 1 + kBlocks / 2 <= taken_ + kBlocks)
        work_.notify_one();
    const size_t slot = index % kBlocks;
    return {SlotOf(index), counts_[slot], errors_[slot]};
}

void TInputReader::Stop()
{
    std::unique_lock lock(mutex_);
    file_ = nullptr;
    ready_.wait(lock, [this] { return !reading_; });
}

void* TInputReader::Run(void* self)
{
    static_cast<TInputReader*>(self)->ReadAhead();
    return nullptr;
}

void TInputReader::ReadAhead()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // The block in use is not read over: at most kBlocks - 1 ahead of it.
        work_.wait(lock, [this] { return stop_ || (file_ != nullptr && !ended_ && filled_ + 1 < taken_ + kBlocks); });
        if (stop_)
            return;
        moj::fs::File* const file = file_;
        const uint64_t index = filled_;
        reading_ = true;
        lock.unlock();
        size_t count = 0;
        const int error = file->Read(SlotOf(index), blockSize_, count);
        lock.lock();
        reading_ = false;
        if (file_ == file && filled_ == index) {
            counts_[index % kBlocks] = count;
            errors_[index % kBlocks] = error;
            ++filled_;
            ended_ = error != 0 || count == 0;
        }
        ready_.notify_all();
    }
}
