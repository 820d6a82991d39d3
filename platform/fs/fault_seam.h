#pragma once

// A seam through which tests make chosen file-system calls fail. Production code never arms
// it; every wrapper in file_system.cpp asks it before doing the real call.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace moj::fs {

// Access is the writability test of Stat: a rule on it makes a file read-only for this user,
// and makes ReadExclusive open it for reading only. Lock is flock and then the record lock of
// Open (a rule with skip 1 reaches the record lock); Lease is the lease of Open, and the
// lease queries LeaseBroken and LeaseBrokenByWriter (a failed query reads as broken). SetMode and SetXattr are
// CopyFileAttributes' permission bits and each extended attribute, by the target's path.
// Link is LinkAs, by the new name. WriteBack is StartWriteBack.
enum class Op : uint8_t {
    Open, Read, Write, Close, Delete, Rename, Truncate, Sync, Stat, SetTime, Seek, Reserve, Access,
    Lock, Lease, SetMode, SetXattr, Link, WriteBack,
};

struct FaultRule {
    Op op;
    int error;                 // errno the call fails with
    std::string pathContains;  // only calls on a path containing this; empty: any path
    int skip = 0;              // matching calls let through before the rule fires
    uint64_t bytesBefore = 0;  // Read, Write: bytes let through by matching calls before the error
    bool once = false;         // the rule retires after firing once
};

// As a rule's error on Read: the read finds the end of the file, as if the file had shrunk.
inline constexpr int kEndOfFile = -1;
// As a rule's error on any call: the process stops itself (SIGSTOP) there, and goes on with the
// call, unfailed, once continued; a test then decides what reaches it at exactly that point.
inline constexpr int kStopProcess = -2;

class FaultSeam {
public:
    static void Add(FaultRule rule);
    static void Clear();
    static bool Armed() { return armed_.load(std::memory_order_relaxed); }

    // Asked by the wrappers. Returns the errno to fail with (or kEndOfFile), or 0. For reads
    // and writes, *allowed is lowered to the bytes that may still pass before the failure.
    static int Check(Op op, const char* path, size_t* allowed = nullptr);

private:
    static inline std::atomic<bool> armed_ = false;
    static std::vector<FaultRule>& Rules();
};

// Arms rules for the lifetime of a scope.
class ScopedFaults {
public:
    explicit ScopedFaults(std::initializer_list<FaultRule> rules)
    {
        for (const FaultRule& r : rules)
            FaultSeam::Add(r);
    }
    explicit ScopedFaults(const std::vector<FaultRule>& rules)
    {
        for (const FaultRule& r : rules)
            FaultSeam::Add(r);
    }
    ~ScopedFaults() { FaultSeam::Clear(); }
    ScopedFaults(const ScopedFaults&) = delete;
    ScopedFaults& operator=(const ScopedFaults&) = delete;
};

} // namespace moj::fs
