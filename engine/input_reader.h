#pragma once

// The input file's reads on a thread of their own for a long file, so that the next blocks are
// read while this one is converted. The blocks come in the order of the file, each as one read
// of the file would give it; a read that fails or finds the end stops the reading ahead, and the
// next block asked for after it is read anew, so that past the end every block is one more read.
// The thread starts with the first block asked for and lasts as long as the reader.

#include "platform/fs/file_system.h"
#include "platform/sys/quiet_thread.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

class TInputReader {
public:
    static constexpr size_t kBlocks = 16; // blocks in the ring

    TInputReader() = default;
    ~TInputReader();
    TInputReader(const TInputReader&) = delete;
    TInputReader& operator=(const TInputReader&) = delete;

    // The ring the blocks are read into: kBlocks blocks of blockSize bytes, one after another.
    void UseRing(uint8_t* ring, size_t blockSize);

    struct Block {
        const uint8_t* Data;
        size_t Count; // 0 at the end
        int Error;    // errno of the read, 0 when it succeeded
    };
    // The next block of file, from its current position on. It stays valid until the next call
    // or Stop, and no other call on file may come in between.
    Block Next(moj::fs::File& file);
    // Waits for a read in flight and forgets what was read ahead: file may then be read from
    // elsewhere or closed, and is at an unknown position.
    void Stop();

private:
    static void* Run(void* self);
    void ReadAhead();
    uint8_t* SlotOf(uint64_t index) const { return ring_ + index % kBlocks * blockSize_; }

    uint8_t* ring_ = nullptr;
    size_t blockSize_ = 0;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable ready_;
    moj::fs::File* file_ = nullptr; // the file read ahead; null when stopped
    uint64_t filled_ = 0;           // blocks read so far
    uint64_t taken_ = 0;            // blocks handed out; the last of them is in use
    bool ended_ = false;            // the last block read failed or found the end
    bool reading_ = false;
    bool stop_ = false;
    size_t counts_[kBlocks]{};
    int errors_[kBlocks]{};
    moj::sys::QuietThread thread_;
};
