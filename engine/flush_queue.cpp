#include "engine/flush_queue.h"

#include <climits>

TFlushQueue::TFlushQueue(size_t capacity, size_t workers)
    : slots_(capacity), synced_(capacity, 0), closing_(capacity), closeBusy_(capacity, 0)
{
    // Room for any path, so that parking a job never allocates for its names.
    for (TParkedJob& job : slots_) {
        job.InputPath.reserve(PATH_MAX);
        job.TempFileName.reserve(PATH_MAX);
        job.CopyDir.reserve(PATH_MAX);
    }
    threads_.reserve(workers);
    for (size_t i = 0; i < workers; ++i)
        threads_.emplace_back([this] { Work(); });
}

TFlushQueue::~TFlushQueue()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void TFlushQueue::Push()
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        ++pushed_;
        // A wake-up is a system call that costs the converting thread as much as a small file's
        // rename: it wakes one worker for a few copies, and the workers wake one another for
        // the rest. WaitFront wakes one for fewer.
        wake = pushed_ - taken_ >= kCopiesPerWake;
    }
    if (wake)
        work_.notify_one();
}

void TFlushQueue::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || taken_ < pushed_ || closeTaken_ < closeIn_; });
        if (stop_)
            return; // inputs not closed yet go with the queue
        if (taken_ == pushed_) {
            // Flushes first: the run waits for them, not for these.
            const size_t slot = closeTaken_++ % closing_.size();
            lock.unlock();
            (void)closing_[slot].Close();
            lock.lock();
            closeBusy_[slot] = 0;
            continue;
        }
        const size_t slot = taken_++ % slots_.size();
        const bool more = taken_ < pushed_;
        lock.unlock();
        if (more)
            work_.notify_one();
        // The slot is this thread's alone until it is marked synced.
        TParkedJob& job = slots_[slot];
        job.SyncError = job.Copy.Sync();
        lock.lock();
        synced_[slot] = 1;
        done_.notify_all();
    }
}

TParkedJob& TFlushQueue::WaitFront()
{
    const size_t slot = popped_ % slots_.size();
    std::unique_lock lock(mutex_);
    if (synced_[slot] == 0 && taken_ < pushed_)
        work_.notify_one();
    done_.wait(lock, [&] { return synced_[slot] != 0; });
    return slots_[slot];
}

bool TFlushQueue::FrontSynced()
{
    std::lock_guard lock(mutex_);
    return !Empty() && synced_[popped_ % slots_.size()] != 0;
}

void TFlushQueue::PopFront()
{
    const size_t slot = popped_ % slots_.size();
    TParkedJob& job = slots_[slot];
    job.Copy = moj::fs::File();
    job.Input = moj::fs::File();
    job.Entry = nullptr;
    std::lock_guard lock(mutex_);
    synced_[slot] = 0;
    ++popped_;
}

void TFlushQueue::CloseLater(moj::fs::File& input)
{
    std::unique_lock lock(mutex_);
    const size_t slot = closeIn_ % closing_.size();
    if (closeBusy_[slot] != 0) {
        lock.unlock();
        (void)input.Close();
        return;
    }
    closing_[slot] = std::move(input);
    closeBusy_[slot] = 1;
    ++closeIn_;
    // No wake-up: a worker comes by after its next flush, and each file brings one.
}
