#pragma once

// Converted copies that wait for their fsync before they replace their inputs. A journal
// commits the fsyncs of several files together, so a run keeps a few copies in flight: each
// is flushed on a worker thread while the next file is converted, and replaces its input on
// the caller's thread, in the order the copies came, once its own fsync has returned.

#include "platform/fs/file_system.h"
#include "vocabulary/codes.h"
#include "vocabulary/mojfile.h"

#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A file job stopped just before its copy is flushed: what it needs to replace its input then.
// The input stays open, locked and leased, until it is replaced or let go.
struct TParkedJob {
    TMOJFile* Entry = nullptr;
    moj::fs::File Copy;
    moj::fs::File Input;
    std::string InputPath;
    std::string TempFileName; // empty for an unnamed copy
    std::string CopyDir;
    moj::fs::FileInfo InputInfo;
    timespec SavedTime{};
    bool KeepsInode = false;
    TKanjiCode DetectedCode = kcAscii;
    int SyncError = 0; // what the copy's fsync returned
};

class TFlushQueue {
public:
    // Room for `capacity` jobs, allocated now; `workers` threads flush them.
    TFlushQueue(size_t capacity, size_t workers);
    ~TFlushQueue(); // joins the workers; jobs still held are closed as they are
    TFlushQueue(const TFlushQueue&) = delete;
    TFlushQueue& operator=(const TFlushQueue&) = delete;

    bool Full() const { return pushed_ - popped_ == slots_.size(); }
    bool Empty() const { return pushed_ == popped_; }

    // The free slot the next job is parked in; Push hands it to the workers.
    TParkedJob& Back() { return slots_[pushed_ % slots_.size()]; }
    void Push();

    // The oldest job, once its fsync has returned (FrontSynced: without waiting).
    TParkedJob& WaitFront();
    bool FrontSynced();
    void PopFront(); // its handles are closed

    // An input its copy has replaced: its last handle takes the old file with it, which is work
    // for the file system, done by a worker between flushes. Nothing is written through it, so
    // how its close ends tells nothing. Closed at once when no slot is free.
    void CloseLater(moj::fs::File& input);

private:
    static constexpr size_t kCopiesPerWake = 4;
    void Work();

    std::vector<TParkedJob> slots_;
    std::vector<char> synced_;
    // Closed in place, so that a slot keeps the path it was given for the next input.
    std::vector<moj::fs::File> closing_;
    std::vector<char> closeBusy_;
    size_t closeIn_ = 0;    // handed over
    size_t closeTaken_ = 0; // taken by a worker
    size_t pushed_ = 0; // sequence numbers: slot = number % capacity
    size_t taken_ = 0;  // the next one a worker flushes
    size_t popped_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
};
