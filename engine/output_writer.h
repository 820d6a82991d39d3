#pragma once

// The output file's writes on threads of their own, so that the next piece is converted while
// the page cache takes the last one. One piece is in flight at a time, written in the order the
// pieces come; a second thread starts the write-back of what is written, a system call that
// costs as much again. The threads start with the first piece and last as long as the writer,
// so a run of small files, whose single piece is written at the end, never starts them.

#include "platform/fs/file_system.h"
#include "platform/sys/quiet_thread.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

class TOutputWriter {
public:
    TOutputWriter() = default;
    ~TOutputWriter();
    TOutputWriter(const TOutputWriter&) = delete;
    TOutputWriter& operator=(const TOutputWriter&) = delete;

    // Hands over the write of count bytes at data to file's current position, then, with
    // startWriteBack, the start of their write-back at offset. The bytes stay untouched until
    // Wait returns, the file until Drain returns; the piece before must have been waited for.
    void Start(moj::fs::File& file, const uint8_t* data, size_t count, uint64_t offset, bool startWriteBack);

    // Waits until the piece handed over last is written. Returns the errno of the first failure
    // since the last call, of a write or of a write-back start, or 0.
    int Wait();
    // Waits as well until no write-back start runs any more: the file may then be flushed, cut
    // back or closed.
    int Drain();

private:
    struct Piece {
        moj::fs::File* File = nullptr;
        const uint8_t* Data = nullptr;
        size_t Count = 0;
        uint64_t Offset = 0;
        bool StartWriteBack = false;
    };
    static void* RunWrites(void* self);
    static void* RunWriteBacks(void* self);
    void Write(const Piece& piece);
    void StartWriteBacks();
    bool Launch();
    int TakeError();

    std::mutex mutex_;
    Piece piece_;
    bool busy_ = false; // piece_ is handed over and not yet written
    std::condition_variable work_;
    std::condition_variable written_;
    // Written bytes whose write-back is not started yet; the pieces of a file follow one another.
    moj::fs::File* backFile_ = nullptr;
    uint64_t backFrom_ = 0;
    uint64_t backTo_ = 0;
    bool backBusy_ = false;
    std::condition_variable backWork_;
    std::condition_variable backDone_;
    bool stop_ = false;
    int error_ = 0;
    moj::sys::QuietThread writes_;
    moj::sys::QuietThread writeBacks_;
};
