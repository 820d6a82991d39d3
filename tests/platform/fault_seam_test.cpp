/*
 * Arms rules that make a chosen file operation fail, and checks that the file layer hands back the
 * chosen errno, changes nothing, and works again once the rule is gone. The rules are shared state
 * behind static functions: a ScopedFaults object holds them for one block, FaultSeam::Add until
 * Clear, and calls through File and the fs functions meet them. The fixture writes a file and
 * notes its stat data before a test, and clears the rules after it so that none reaches the next.
 * The later tests narrow a rule by bytes, skipped calls, path, order and a single firing.
 */
#include "platform/fs/fault_seam.h"

#include "platform/exceptions.h"
#include "platform/fs/file_system.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace moj::test;
namespace fs = moj::fs;
using fs::File;
using fs::FaultRule;
using fs::FaultSeam;
using fs::Op;
using fs::OpenMode;
using fs::ScopedFaults;

namespace {

// Tests that need skip, once or bytesBefore write their rule out instead; the designated
// initializers leave those fields at their defaults here.
FaultRule Rule(Op op, int error, std::string pathContains = "")
{
    return {.op = op, .error = error, .pathContains = std::move(pathContains)};
}

// The errno the call returns; 0 when it succeeded.
int ErrorOf(const std::function<int()>& call)
{
    return call();
}

class FaultSeamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(path_, "content");
        // Taken after the write, since before_ has to hold the final modification time, which the
        // first test compares down to the nanosecond.
        ASSERT_EQ(::stat(path_.c_str(), &before_), 0);
    }
    // Rules added with FaultSeam::Add belong to no scope, so a test that stops at a failed ASSERT
    // would leave them armed.
    void TearDown() override { FaultSeam::Clear(); }

    // Opens the file for the call under test; the open itself is no call the rule is about.
    File Opened(OpenMode mode = OpenMode::ReadWriteExclusive)
    {
        File file;
        // ASSERT_EQ would not compile here: it returns without a value, and this function returns
        // a File.
        EXPECT_EQ(file.Open(path_.c_str(), mode), 0);
        return file;
    }

    // Declared first because members are built in order and both paths are made from it.
    TempDir dir_;
    const std::string path_ = dir_ / "file.txt";
    const std::string other_ = dir_ / "other.txt";
    struct stat before_{};
};

// Every operation fails with the errno its rule chooses, and the failed call changes nothing.
TEST_F(FaultSeamTest, EachOperationFailsWithTheChosenError)
{
    struct Row {
        const char* name;
        Op op;
        int error;
        // Run twice for each row, first with the rule armed and then without it, so it opens its
        // own handles and keeps no state between the runs.
        std::function<int()> call;
    };
    const std::vector<Row> rows = {
        {"Open", Op::Open, EMFILE, [&] {
             File file;
             // The mode that empties the file: the content check after the call shows that the
             // refusal came before the truncation.
             const int e = file.Open(path_.c_str(), OpenMode::CreateTruncate);
             // An Open that returned an errno but left the handle open gives 0 here, and so fails
             // the row.
             return file.IsOpen() ? 0 : e;
         }},
        {"Read", Op::Read, EIO, [&] {
             char buffer[8];
             size_t n = 0;
             return Opened().Read(buffer, sizeof buffer, n);
         }},
        {"Write", Op::Write, ENOSPC, [&] {
             // Seven bytes, as long as "content", so a write that got through would replace the
             // whole text.
             return Opened().Write("xxxxxxx", 7);
         }},
        {"Close", Op::Close, EIO, [&] {
             return Opened().Close();
         }},
        {"Delete", Op::Delete, EBUSY, [&] { return fs::Delete(path_.c_str()); }},
        {"Rename", Op::Rename, EXDEV, [&] { return fs::Rename(path_.c_str(), other_.c_str()); }},
        {"Truncate", Op::Truncate, EFBIG, [&] {
             return Opened().Truncate(0);
         }},
        {"Sync", Op::Sync, EIO, [&] {
             return Opened().Sync();
         }},
        {"Stat by name", Op::Stat, ELOOP, [&] {
             fs::FileInfo info;
             return fs::Stat(path_.c_str(), info);
         }},
        {"Stat of an open file", Op::Stat, EOVERFLOW, [&] {
             fs::FileInfo info;
             return Opened().Info(info);
         }},
        {"Size", Op::Stat, EOVERFLOW, [&] {
             // Size has no operation of its own; a rule on Op::Stat must stop it as well.
             uint64_t size = 0;
             return Opened().Size(size);
         }},
        {"SetTime", Op::SetTime, EPERM, [&] {
             return Opened().SetModTime({1, 0});
         }},
        {"Seek", Op::Seek, ESPIPE, [&] {
             return Opened().Seek(3, SEEK_SET);
         }},
        {"Reserve", Op::Reserve, ENOSPC, [&] {
             return Opened().Reserve(4096);
         }},
        {"Lock", Op::Lock, ENOLCK, [&] {
             File file;
             // The lock is taken inside Open, so a refused lock must fail the opening and leave
             // the handle closed. The lease in the next row is expected to behave the same way.
             const int e = file.Open(path_.c_str(), OpenMode::ReadWriteExclusive);
             return file.IsOpen() ? 0 : e;
         }},
        {"Lease", Op::Lease, ENOMEM, [&] {
             File file;
             const int e = file.Open(path_.c_str(), OpenMode::ReadWriteExclusive);
             return file.IsOpen() ? 0 : e;
         }},
        {"SetMode", Op::SetMode, EPERM, [&] {
             File in = Opened(OpenMode::ReadExclusive);
             File out;
             EXPECT_EQ(out.Open(dir_.Path().c_str(), OpenMode::CreateUnnamed), 0);
             fs::FileInfo info;
             EXPECT_EQ(in.Info(info), 0);
             const File* refused = nullptr;
             const int e = fs::CopyFileAttributes(in, info, out, refused);
             // Checked in both runs: with the rule e is EPERM and refused must point at out,
             // without it e is 0 and refused must stay null.
             EXPECT_EQ(refused, e != 0 ? &out : nullptr) << "the target refuses its mode";
             return e;
         }},
        {"Link", Op::Link, EMLINK, [&] {
             File file;
             EXPECT_EQ(file.Open(dir_.Path().c_str(), OpenMode::CreateUnnamed), 0);
             return file.LinkAs(other_.c_str());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            ScopedFaults faults{Rule(row.op, row.error)};
            EXPECT_EQ(ErrorOf(row.call), row.error);
        }
        EXPECT_EQ(ReadFile(path_), "content");
        EXPECT_FALSE(FileExists(other_));
        struct stat after{};
        // The plain system call reads the times, so this check does not rest on the layer under
        // test.
        ASSERT_EQ(::stat(path_.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec, before_.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before_.st_mtim.tv_nsec);
        EXPECT_EQ(ErrorOf(row.call), 0) << "the call fails without the rule";
        // The second run really changes the file: Delete removes it, Rename moves it to other_,
        // Truncate empties it. Content comes back first and the times last, since writing sets a
        // new modification time.
        WriteFile(path_, "content");
        ::unlink(other_.c_str());
        const timespec times[2] = {before_.st_atim, before_.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    }
}

// The handle's path is what the error raised for a failed call names.
TEST_F(FaultSeamTest, ErrorCarriesThePathOfTheFile)
{
    ScopedFaults faults{Rule(Op::Read, EIO)};
    File file = Opened();
    char c;
    size_t n = 0;
    const int e = file.Read(&c, 1, n);
    ASSERT_EQ(e, EIO);
    EXPECT_EQ(EInOutError(e, file.Path()).Message(), path_ + ": " + std::strerror(EIO));
}

// A rule on the writability test makes a writable file read-only for this user, root included.
TEST_F(FaultSeamTest, AccessRuleMakesAFileReadOnly)
{
    fs::FileInfo info;
    ASSERT_EQ(fs::Stat(path_.c_str(), info), 0);
    ASSERT_TRUE(info.Writable);
    {
        ScopedFaults faults{Rule(Op::Access, EACCES)};
        ASSERT_EQ(fs::Stat(path_.c_str(), info), 0) << "the look-up itself succeeds";
        // A refused writability test is an answer, not a failure: Stat returns 0 and only this
        // flag changes.
        EXPECT_FALSE(info.Writable);
        const auto found = fs::FindFiles(path_, 0);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].Attributes, fs::faReadOnly | fs::faArchive);
    }
    ASSERT_EQ(fs::Stat(path_.c_str(), info), 0);
    EXPECT_TRUE(info.Writable);
}

// Writes pass their first N bytes, then fail: the file holds exactly N bytes.
TEST_F(FaultSeamTest, WriteFailsAfterTheChosenNumberOfBytes)
{
    struct Row {
        const char* name;
        uint64_t bytesBefore;
        std::vector<size_t> writes;
        size_t failingWrite; // index into writes; writes.size() when none fails
    };
    // In "across writes" the allowance of 5 takes the first write of 3 and leaves 2. The second
    // write, of 4, passes 2 bytes and then fails, so failingWrite is 1 and the file holds "abcde".
    const Row rows[] = {
        {"inside one write", 5, {10}, 0},
        {"across writes", 5, {3, 4}, 1},
        {"exact fit, the next write fails", 6, {3, 3, 1}, 2},
        {"nothing before the error", 0, {4}, 0},
        {"more allowed than written", 100, {10, 10}, 2},
    };
    const std::string data = "abcdefghijklmnopqrstuvwxyz";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        File file;
        ASSERT_EQ(file.Open(path_.c_str(), OpenMode::CreateTruncate), 0);
        // Armed anew for each row, so the bytes of an earlier row do not count against this
        // allowance.
        ScopedFaults faults{{.op = Op::Write, .error = ENOSPC, .pathContains = "", .bytesBefore = row.bytesBefore}};
        size_t offered = 0;
        size_t failed = row.writes.size();
        for (size_t i = 0; i < row.writes.size(); ++i) {
            if (const int e = file.Write(data.data() + offered, row.writes[i])) {
                EXPECT_EQ(e, ENOSPC);
                failed = i;
                break;
            }
            offered += row.writes[i];
        }
        EXPECT_EQ(failed, row.failingWrite);
        // The allowance runs over all writes together, so after a failure the file holds
        // bytesBefore bytes; the last row never fails and holds all 20.
        const size_t expected = failed == row.writes.size() ? offered : static_cast<size_t>(row.bytesBefore);
        // Closes the file first, as reading by name would wait for the handle's lease.
        file = File();
        EXPECT_EQ(ReadFile(path_), data.substr(0, expected));
    }
}

// Reads pass their first N bytes, then fail with the error, or find the end of the file.
TEST_F(FaultSeamTest, ReadStopsAfterTheChosenNumberOfBytes)
{
    WriteFile(path_, "0123456789");
    struct Row {
        const char* name;
        int error;
        size_t firstRead;
        const char* firstBytes;
        int secondError; // of the next read; 0 when it returns nothing
    };
    const Row rows[] = {
        {"then an error", EIO, 8, "0123", EIO},
        {"then the end of the file", fs::kEndOfFile, 8, "0123", 0},
        {"a read within the allowance", EIO, 3, "012", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        File file = Opened(OpenMode::ReadExclusive);
        ScopedFaults faults{{.op = Op::Read, .error = row.error, .pathContains = "", .bytesBefore = 4}};
        char buffer[16] = {};
        size_t n = 0;
        ASSERT_EQ(file.Read(buffer, row.firstRead, n), 0);
        EXPECT_EQ(std::string(buffer, n), row.firstBytes);
        if (std::strlen(row.firstBytes) < 4)
            continue; // the allowance is not used up yet
        // A read into 16 bytes cannot give 99, so a count that was never set is told apart from a
        // true 0.
        size_t second = 99;
        EXPECT_EQ(ErrorOf([&] { return file.Read(buffer, sizeof buffer, second); }), row.secondError);
        if (row.secondError == 0) {
            EXPECT_EQ(second, 0u) << "the file seems to end";
        }
    }
}

TEST_F(FaultSeamTest, SkipLetsCallsThroughBeforeTheRuleFires)
{
    // Seeks one and two use up the skip; the rule then stays armed, so both later seeks fail.
    ScopedFaults faults{{.op = Op::Seek, .error = EIO, .pathContains = "", .skip = 2}};
    File file = Opened();
    std::vector<int> results;
    for (int i = 0; i < 4; ++i)
        results.push_back(ErrorOf([&] { return file.Seek(i, SEEK_SET); }));
    EXPECT_EQ(results, (std::vector<int>{0, 0, EIO, EIO}));
}

TEST_F(FaultSeamTest, OnceRetiresTheRuleAfterItFired)
{
    // The first seek is skipped, the second fails and retires the rule, and the last two succeed.
    ScopedFaults faults{{.op = Op::Seek, .error = EIO, .pathContains = "", .skip = 1, .once = true}};
    File file = Opened();
    std::vector<int> results;
    for (int i = 0; i < 4; ++i)
        results.push_back(ErrorOf([&] { return file.Seek(i, SEEK_SET); }));
    EXPECT_EQ(results, (std::vector<int>{0, EIO, 0, 0}));
}

// A rule with a path only sees calls on matching paths; its skip counts only those.
TEST_F(FaultSeamTest, PathContainsLimitsTheRuleToMatchingPaths)
{
    WriteFile(other_, "other");
    // The calls on other.txt are the second, fourth and sixth. The skip uses up the second, so the
    // fourth and sixth fail.
    ScopedFaults faults{{.op = Op::Open, .error = EACCES, .pathContains = "other.txt", .skip = 1}};
    std::vector<int> results;
    for (const std::string* path : {&path_, &other_, &path_, &other_, &path_, &other_}) {
        File file;
        results.push_back(file.Open(path->c_str(), OpenMode::ReadExclusive));
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, EACCES, 0, EACCES}));
}

// Rename is matched by the name it replaces.
TEST_F(FaultSeamTest, RenameRuleMatchesTheTarget)
{
    ScopedFaults faults{Rule(Op::Rename, EROFS, "other.txt")};
    EXPECT_EQ(fs::Rename(path_.c_str(), other_.c_str()), EROFS);
    EXPECT_TRUE(FileExists(path_));
    const std::string third = dir_ / "third.txt";
    // The rule is still armed, but neither name here contains "other.txt".
    EXPECT_EQ(fs::Rename(path_.c_str(), third.c_str()), 0);
    EXPECT_EQ(ReadFile(third), "content");
}

// A rule touches only its own operation, and the first matching rule decides.
TEST_F(FaultSeamTest, RulesAreMatchedByOperationInOrder)
{
    // The path of file.txt fits both Open rules and gets EACCES from the first; other.txt fits
    // only the second and gets EIO.
    ScopedFaults faults{Rule(Op::Open, EACCES, "file.txt"), Rule(Op::Open, EIO), Rule(Op::Read, ENXIO)};
    WriteFile(other_, "other");
    File file;
    EXPECT_EQ(file.Open(path_.c_str(), OpenMode::ReadExclusive), EACCES);
    EXPECT_EQ(file.Open(other_.c_str(), OpenMode::ReadExclusive), EIO);
    fs::FileInfo info;
    EXPECT_EQ(fs::Stat(path_.c_str(), info), 0);
    EXPECT_EQ(fs::Delete(other_.c_str()), 0);
}

TEST_F(FaultSeamTest, ScopedFaultsClearOnScopeExit)
{
    // Holds only if every test run before this one left no rule armed.
    EXPECT_FALSE(FaultSeam::Armed());
    {
        ScopedFaults faults{Rule(Op::Delete, EBUSY)};
        EXPECT_TRUE(FaultSeam::Armed());
        EXPECT_EQ(fs::Delete(path_.c_str()), EBUSY);
    }
    EXPECT_FALSE(FaultSeam::Armed());
    EXPECT_EQ(fs::Delete(path_.c_str()), 0);
    EXPECT_FALSE(FileExists(path_));
}

TEST_F(FaultSeamTest, ClearDisarmsEveryRule)
{
    FaultSeam::Add(Rule(Op::Delete, EBUSY));
    FaultSeam::Add(Rule(Op::Stat, EIO));
    ASSERT_TRUE(FaultSeam::Armed());
    FaultSeam::Clear();
    EXPECT_FALSE(FaultSeam::Armed());
    EXPECT_EQ(FaultSeam::Check(Op::Delete, path_.c_str()), 0);
    fs::FileInfo info;
    EXPECT_EQ(fs::Stat(path_.c_str(), info), 0);
    EXPECT_EQ(fs::Delete(path_.c_str()), 0);
}

} // namespace
