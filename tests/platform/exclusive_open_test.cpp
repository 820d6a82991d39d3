// Exclusive opening against other processes: flock, record locks, and the write lease.

#include "platform/fs/fault_seam.h"
#include "platform/fs/file_system.h"
#include "support/child_process.h"
#include "support/other_process.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace moj::test;
namespace fs = moj::fs;
using fs::File;
using fs::OpenMode;
using namespace std::chrono_literals;

namespace {

int64_t NowNs()
{
    // CLOCK_MONOTONIC: one clock for every process.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}


// The ways another program may hold a file: 0 once it holds it, or errno.
int64_t OpenedForAppending(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_APPEND) >= 0 ? 0 : errno;
}

int64_t OpenedForReading(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY) >= 0 ? 0 : errno;
}

int64_t LockedWithLockf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    return fd >= 0 && ::lockf(fd, F_TLOCK, 0) == 0 ? 0 : errno;
}

int64_t ReadLockedWithFcntl(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct flock lock{};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

int64_t LockedWithFlock(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

using Holding = int64_t (*)(const std::string&);

class ExclusiveOpenTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(path_, "keep me"); }
    void TearDown() override { fs::FaultSeam::Clear(); }
    TempDir dir_;
    const std::string path_ = dir_ / "held.txt";
};

// Whatever hold another process has on the file, an exclusive open is refused (and changes
// nothing) - except that a mere open is only seen where a lease is possible.
TEST_F(ExclusiveOpenTest, WhatAnotherProcessHoldsIsRefused)
{
    struct Row {
        const char* name;
        Holding hold;      // nullptr: nobody else has the file
        OpenMode mode;
        bool leasePossible; // else as on a file system without leases
        bool readOnly;      // this user may only read the file
        bool refused;
    };
    const Row rows[] = {
        {"nobody else", nullptr, OpenMode::ReadExclusive, true, false, false},
        {"held open for appending", OpenedForAppending, OpenMode::ReadExclusive, true, false, true},
        {"held open for appending, read-write", OpenedForAppending, OpenMode::ReadWriteExclusive, true, false, true},
        {"held open for reading", OpenedForReading, OpenMode::ReadExclusive, true, true, true},
        {"held open, no lease", OpenedForAppending, OpenMode::ReadExclusive, false, false, false},
        {"lockf", LockedWithLockf, OpenMode::ReadExclusive, true, false, true},
        {"lockf, no lease", LockedWithLockf, OpenMode::ReadExclusive, false, false, true},
        {"lockf, no lease, read-only", LockedWithLockf, OpenMode::ReadExclusive, false, true, true},
        {"lockf, no lease, read-write", LockedWithLockf, OpenMode::ReadWriteExclusive, false, false, true},
        {"lockf, no lease, truncating", LockedWithLockf, OpenMode::CreateTruncate, false, false, true},
        {"fcntl read lock, no lease", ReadLockedWithFcntl, OpenMode::ReadExclusive, false, false, true},
        {"fcntl read lock, no lease, read-only", ReadLockedWithFcntl, OpenMode::ReadExclusive, false, true, false},
        {"flock, no lease", LockedWithFlock, OpenMode::ReadExclusive, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<OtherProcess> other;
        if (row.hold != nullptr) {
            other.emplace([&] { return row.hold(path_); });
            ASSERT_EQ(other->Result(2s), 0) << "the other process did not get hold of the file";
        }
        if (!row.leasePossible)
            fs::FaultSeam::Add({.op = fs::Op::Lease, .error = EINVAL, .pathContains = ""});
        if (row.readOnly)
            fs::FaultSeam::Add({.op = fs::Op::Access, .error = EACCES, .pathContains = ""});
        {
            File file;
            const int error = file.Open(path_.c_str(), row.mode);
            EXPECT_EQ(fs::DosErrorCode(error) == fs::kAccessDenied, row.refused) << std::strerror(error);
            EXPECT_EQ(file.IsOpen(), !row.refused);
        }
        fs::FaultSeam::Clear();
        other.reset();
        EXPECT_EQ(ReadFile(path_), "keep me");
    }
}

// A file of another owner cannot be leased by an ordinary user: the locks still keep lockers
// out, but a process that merely has the file open goes unseen. A user who may only read the
// file takes a read lock, which other read locks share.
TEST_F(ExclusiveOpenTest, WithoutALeaseOnlyLockersAreKeptOut)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs a file of another owner; only root can make one here";
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    struct Row {
        const char* name;
        Holding hold;
        mode_t mode;
        bool refused;
    };
    const Row rows[] = {
        {"held open for appending", OpenedForAppending, 0666, false},
        {"lockf", LockedWithLockf, 0666, true},
        {"flock", LockedWithFlock, 0666, true},
        {"fcntl read lock, writable file", ReadLockedWithFcntl, 0666, true},
        {"fcntl read lock, read-only file", ReadLockedWithFcntl, 0644, false},
        {"lockf, read-only file", LockedWithLockf, 0644, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(::chmod(path_.c_str(), row.mode), 0);
        OtherProcess other([&] { return row.hold(path_); });
        ASSERT_EQ(other.Result(2s), 0);
        const int result = RunAsOrdinaryUser([&] {
            File file;
            const int error = file.Open(path_.c_str(), OpenMode::ReadExclusive);
            return error == 0 ? 0 : fs::DosErrorCode(error);
        });
        if (result == kCannotDropRoot)
            GTEST_SKIP() << "root cannot become nobody here";
        EXPECT_EQ(result, row.refused ? fs::kAccessDenied : 0);
    }
}

// While the handle holds its lease, another process's open waits, and returns only once the
// handle is closed. The wait has begun when the lease reads as broken; a writer's breaks it
// for good, a reader's lowers it.
TEST_F(ExclusiveOpenTest, AnotherOpenerWaitsUntilTheHandleCloses)
{
    struct Row {
        const char* name;
        int flags;
        bool writer;
    };
    const Row rows[] = {{"reader", O_RDONLY, false}, {"appender", O_WRONLY | O_APPEND, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        File file;
        ASSERT_EQ(file.Open(path_.c_str(), OpenMode::ReadExclusive), 0);
        ASSERT_FALSE(file.LeaseBroken());
        OtherProcess opener([&]() -> int64_t {
            const int fd = ::open(path_.c_str(), row.flags);
            const int64_t openedAt = NowNs();
            return fd >= 0 ? openedAt : -errno;
        });
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (!file.LeaseBroken() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(file.LeaseBroken()) << "the other open never reached the file";
        EXPECT_EQ(file.LeaseBrokenByWriter(), row.writer);
        EXPECT_EQ(opener.Result(50ms), std::nullopt) << "the other process got in while the handle was open";

        const int64_t closedAt = NowNs();
        ASSERT_EQ(file.Close(), 0);
        const std::optional<int64_t> openedAt = opener.Result(2s);
        ASSERT_TRUE(openedAt.has_value()) << "the other open still waits after the close";
        ASSERT_GT(*openedAt, 0) << std::strerror(static_cast<int>(-*openedAt));
        EXPECT_GE(*openedAt, closedAt);
    }
}

// The lease-break signal ends a process by default; taking a lease must see to it. The holder
// is a child that starts with the default, as a process that never leased a file does.
TEST_F(ExclusiveOpenTest, ProcessSurvivesTheBreakOfItsLease)
{
    const int result = RunInChild([&] {
        ::signal(SIGIO, SIG_DFL);
        File file;
        if (file.Open(path_.c_str(), OpenMode::ReadExclusive) != 0 || file.LeaseBroken())
            return 1;
        {
            OtherProcess opener([&] { return ::open(path_.c_str(), O_RDONLY | O_NONBLOCK) < 0 ? errno : 0; });
            // The signal is pending before the report arrives, and is delivered as the read of
            // the report returns.
            if (opener.Result(2s) != EWOULDBLOCK)
                return 2;
        }
        return file.LeaseBroken() ? 0 : 3;
    });
    EXPECT_NE(result, -3) << "the holder was ended by a signal";
    EXPECT_EQ(result, 0);
}

// The process's own second open of a file it holds is refused like anyone's, and breaks the
// handle's lease as well: the kernel does not tell the lease holder from other openers.
TEST_F(ExclusiveOpenTest, OwnSecondOpenIsRefusedAndBreaksTheLease)
{
    struct Row {
        const char* name;
        OpenMode mode;
    };
    const Row rows[] = {{"read", OpenMode::ReadExclusive}, {"read-write", OpenMode::ReadWriteExclusive}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        File holder;
        ASSERT_EQ(holder.Open(path_.c_str(), OpenMode::ReadExclusive), 0);
        File second;
        EXPECT_EQ(fs::DosErrorCode(second.Open(path_.c_str(), row.mode)), fs::kAccessDenied);
        EXPECT_TRUE(holder.LeaseBroken());
    }
    File after;
    ASSERT_EQ(after.Open(path_.c_str(), OpenMode::ReadExclusive), 0) << "the closed handles left nothing behind";
    EXPECT_FALSE(after.LeaseBroken());
}

// Answers the host gives for a lease or a record lock and what an open makes of them.
TEST_F(ExclusiveOpenTest, RefusedLeasesAndLocksAsOpenReportsThem)
{
    struct Row {
        const char* name;
        fs::FaultRule rule;
        int expected; // what Open returns
    };
    const Row rows[] = {
        {"lease: file in use (EBUSY)", {.op = fs::Op::Lease, .error = EBUSY, .pathContains = ""}, EWOULDBLOCK},
        {"lease: file system without leases", {.op = fs::Op::Lease, .error = EINVAL, .pathContains = ""}, 0},
        {"lease: another owner", {.op = fs::Op::Lease, .error = EACCES, .pathContains = ""}, 0},
        {"lease: no memory", {.op = fs::Op::Lease, .error = ENOMEM, .pathContains = ""}, ENOMEM},
        {"record lock held (EACCES)", {.op = fs::Op::Lock, .error = EACCES, .pathContains = "", .skip = 1}, EWOULDBLOCK},
        {"no record locks on this file system", {.op = fs::Op::Lock, .error = EOPNOTSUPP, .pathContains = "", .skip = 1}, 0},
        {"record lock table full", {.op = fs::Op::Lock, .error = ENOLCK, .pathContains = "", .skip = 1}, ENOLCK},
        {"flock not supported", {.op = fs::Op::Lock, .error = EOPNOTSUPP, .pathContains = ""}, EOPNOTSUPP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::ScopedFaults faults{row.rule};
        File file;
        EXPECT_EQ(file.Open(path_.c_str(), OpenMode::ReadWriteExclusive), row.expected);
        EXPECT_EQ(file.IsOpen(), row.expected == 0);
    }
    {
        // Opened without a lease, there is none to break.
        fs::ScopedFaults noLease{{.op = fs::Op::Lease, .error = EINVAL, .pathContains = ""}};
        File file;
        ASSERT_EQ(file.Open(path_.c_str(), OpenMode::ReadExclusive), 0);
        OtherProcess reader([&] { return OpenedForReading(path_); });
        ASSERT_EQ(reader.Result(2s), 0) << "no lease, so the reader is not held up";
        EXPECT_FALSE(file.LeaseBroken());
    }
    // A lease that cannot be asked about is not relied on.
    File file;
    ASSERT_EQ(file.Open(path_.c_str(), OpenMode::ReadExclusive), 0);
    ASSERT_FALSE(file.LeaseBroken());
    fs::ScopedFaults unanswered{{.op = fs::Op::Lease, .error = EIO, .pathContains = ""}};
    EXPECT_TRUE(file.LeaseBroken());
}

} // namespace
