#include "engine/flush_queue.h"

#include <climits>

TFlushQueue::TFlushQueue(size_t capacity, size_t workers) : slots_(capacity), synced_(capacity, 0)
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
    {
        std::lock_guard lock(mutex_);
        ++pushed_;
    }
    work_.notify_one();
}

void TFlushQueue::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || taken_ < pushed_; });
        if (stop_)
            return;
        const size_t slot = taken_++ % slots_.size();
        lock.unlock();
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
