/*
 * Runs the file layer against the real host: finding names, stat data, exclusive opening, block
 * I/O, renaming, path folding and copying attributes. Setup and many checks use raw system calls,
 * so that the layer is not measured against itself. Fixture tests work in a scratch directory of
 * their own, and errors the host will not give on demand come from scoped fault rules. Checks that
 * need another user, a deadline or a killed process run in a child whose exit status tells the
 * result. What a host may lack, such as unnamed files or inode flags, skips the test.
 */
#include "platform/fs/file_system.h"

#include "platform/exceptions.h"
#include "platform/fs/fault_seam.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace moj::test;
namespace fs = moj::fs;
using fs::File;
using fs::FileKind;
using fs::OpenMode;

namespace {

// The values of calls that must succeed here.
uint64_t SizeOf(File& file)
{
    // This helper and the next four return values, so they use EXPECT: a failed call marks the
    // test as failed, and the test goes on with whatever the variable holds.
    uint64_t size = 0;
    EXPECT_EQ(file.Size(size), 0);
    return size;
}
uint64_t PositionOf(File& file)
{
    uint64_t position = 0;
    EXPECT_EQ(file.Position(position), 0);
    return position;
}
uint64_t SeekTo(File& file, int64_t offset, int whence)
{
    uint64_t position = 0;
    EXPECT_EQ(file.Seek(offset, whence, position), 0);
    return position;
}
size_t ReadInto(File& file, void* buffer, size_t count)
{
    // Fewer bytes than asked for is no failure here; only an error is. Callers compare the
    // returned count themselves, since a short count is how the end of the file shows.
    size_t done = 0;
    EXPECT_EQ(file.Read(buffer, count, done), 0);
    return done;
}
fs::FileInfo InfoOf(File& file)
{
    fs::FileInfo info;
    EXPECT_EQ(file.Info(info), 0);
    return info;
}

// Root may write and open anything, so the permission checks run as an ordinary user: this
// user, or nobody in a child when the suite runs as root.
uid_t OrdinaryUid() { return IsRoot() ? kNobody : ::geteuid(); }

// The ordinary user must be able to reach the files of a scratch directory.
void OpenUpForOrdinaryUser(const TempDir& dir)
{
    // Without search permission on the directory the child would be refused there, and the test
    // would never reach the mode of the file itself.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
}

void MakeFifo(const std::string& path)
{
    // A failed ASSERT in a void helper like this one leaves only the helper. The test is marked as
    // failed but runs on with the name missing.
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
}

// A bound socket leaves its name behind; the descriptor is not needed.
void MakeSocket(const std::string& path)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array, 108 bytes on Linux. The strict comparison keeps room for
    // the terminating zero, which the copy below takes along.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(s);
}

void MakeLink(const std::string& target, const std::string& link)
{
    // The target is stored as given. A relative one such as "a.txt" is looked up from the link's
    // own directory, not from the current one.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << std::strerror(errno);
}

struct stat LStat(const std::string& path)
{
    struct stat st{};
    // Raw lstat, so the result can serve as a measure for fs::Stat. It does not follow a link: the
    // data is that of the link itself.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::string Names(const std::vector<fs::FoundFile>& found)
{
    std::string joined;
    // Joins the names in the order they came, without sorting, so a comparison with one literal
    // checks the order as well as the selection.
    for (const fs::FoundFile& f : found)
        joined += (joined.empty() ? "" : " ") + f.Name;
    return joined;
}

const fs::FoundFile* FoundEntry(const std::vector<fs::FoundFile>& found, const std::string& name)
{
    // The pointer leads into the caller's vector, so that vector must outlive it unchanged; a call
    // on a temporary would leave it dangling. Null means the name was not found, and callers
    // assert on that before they use it.
    for (const fs::FoundFile& f : found)
        if (f.Name == name)
            return &f;
    return nullptr;
}

// Keeps the process's current directory across a test that changes it.
class CurrentDirGuard {
public:
    // The current directory belongs to the whole process, so a change left behind would shift
    // every relative path in later tests. Declare the guard after a local TempDir: locals are
    // destroyed in reverse order, and the directory is then left before it is removed.
    CurrentDirGuard() : saved_(fs::CurrentDir()) {}
    // Runs after a failed ASSERT too, since that is a plain return from the test. The result is
    // dropped, as a destructor has no caller to report it to.
    ~CurrentDirGuard() { (void)::chdir(saved_.c_str()); }
    CurrentDirGuard(const CurrentDirGuard&) = delete;
    CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;
    const std::string& Saved() const { return saved_; }

private:
    std::string saved_;
};

class FileSystemTest : public ::testing::Test {
protected:
    void TearDown() override { fs::FaultSeam::Clear(); }
    TempDir dir_;
};

// ---------------------------------------------------------------------------------------------
// FindFiles

// One directory with every kind of name a find must tell apart.
class FindFilesTest : public FileSystemTest {
protected:
    void SetUp() override
    {
        // Each file holds its own name as content, so its size is the length of the name: ro.txt
        // has 6 bytes, which the attribute test counts on.
        for (const char* name : {"b.txt", "a.txt", "B.TXT", "ab.txt", "c.doc", ".hidden.txt", "ro.txt",
                 "\xE3\x81\x82\xE3\x81\x84.txt" /* あい.txt in UTF-8 */})
            WriteFile(dir_ / name, name);
        WriteFile(dir_ / "a.txt", "12345");
        ASSERT_EQ(::chmod((dir_ / "ro.txt").c_str(), 0444), 0);
        ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
        WriteFile(dir_ / "sub/inner.txt", "x");
        ASSERT_EQ(::mkdir((dir_ / ".hdir").c_str(), 0755), 0);
        MakeFifo(dir_ / "fifo.txt");
        // Both targets are relative to the scratch directory. The first link must be listed as the
        // plain file it leads to, the second, which leads nowhere, must not be listed at all.
        MakeLink("a.txt", dir_ / "link.txt");
        MakeLink("missing", dir_ / "dangling.txt");
    }

    // ro.txt is read-only for root as well: the writability test is made to refuse it.
    std::vector<fs::FoundFile> Find(const std::string& pattern, uint8_t mask)
    {
        // Lives for this one call. Of the names made in SetUp only ro.txt contains the pattern, so
        // the writability of the others is still what the host says.
        fs::ScopedFaults readOnly{{.op = fs::Op::Access, .error = EACCES, .pathContains = "ro.txt"}};
        return fs::FindFiles(pattern, mask);
    }
};

TEST_F(FindFilesTest, PatternAndMaskSelectNamesInNameOrder)
{
    // Plain files come with any mask, which is why this one and 0 give the same list below. The
    // directory, volume and hidden bits add names to that list; they do not narrow it to their own
    // kind.
    const uint8_t kPlain = fs::faReadOnly | fs::faArchive;
    struct Row {
        const char* name;
        const char* pattern;
        uint8_t mask;
        const char* expected;
    };
    // A name needs each of the hidden, directory and volume bits that apply to it. So ".*" with
    // faHidden alone gives .hidden.txt, and .hdir joins it only when faDirectory is set as well.
    // The entries "." and ".." fit that pattern too, but no row expects them.
    const Row rows[] = {
        // Byte order: upper case before lower case, UTF-8 names last.
        {"star, plain files", "*", kPlain, "B.TXT a.txt ab.txt b.txt c.doc link.txt ro.txt \xE3\x81\x82\xE3\x81\x84.txt"},
        {"mask 0 is plain files too", "*", 0, "B.TXT a.txt ab.txt b.txt c.doc link.txt ro.txt \xE3\x81\x82\xE3\x81\x84.txt"},
        {"case is significant", "*.TXT", kPlain, "B.TXT"},
        {"star with suffix", "*.txt", kPlain, "a.txt ab.txt b.txt link.txt ro.txt \xE3\x81\x82\xE3\x81\x84.txt"},
        {"question mark is one byte", "?.txt", kPlain, "a.txt b.txt"},
        {"question mark inside", "a?.txt", kPlain, "ab.txt"},
        {"exact name", "c.doc", kPlain, "c.doc"},
        {"directories need the directory bit", "*", fs::faDirectory, "B.TXT a.txt ab.txt b.txt c.doc link.txt ro.txt sub \xE3\x81\x82\xE3\x81\x84.txt"},
        {"non-files need the volume bit", "*.txt", fs::faVolumeID, "a.txt ab.txt b.txt fifo.txt link.txt ro.txt \xE3\x81\x82\xE3\x81\x84.txt"},
        {"star never matches a leading dot", "*", fs::faAnyFile, "B.TXT a.txt ab.txt b.txt c.doc fifo.txt link.txt ro.txt sub \xE3\x81\x82\xE3\x81\x84.txt"},
        {"question mark never matches a leading dot", "?hidden.txt", fs::faAnyFile, ""},
        {"star inside never matches a leading dot", "*hidden*", fs::faAnyFile, ""},
        {"dot names need the hidden bit", ".*", kPlain, ""},
        {"hidden file", ".*", fs::faHidden, ".hidden.txt"},
        {"hidden directory needs both bits, no . or ..", ".*", fs::faHidden | fs::faDirectory, ".hdir .hidden.txt"},
        {"exact hidden name without the bit", ".hidden.txt", kPlain, ""},
        {"nothing matches", "zz*", fs::faAnyFile, ""},
        {"missing directory", "nodir/*", fs::faAnyFile, ""},
        {"subdirectory", "sub/*.txt", kPlain, "inner.txt"},
        {"no wildcards in the directory part", "s*/inner.txt", fs::faAnyFile, ""},
        {"pattern ending in a slash", "sub/", fs::faAnyFile, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Names(Find(dir_ / row.pattern, row.mask)), row.expected) << row.pattern;
    }
}

TEST_F(FindFilesTest, AttributesAndSizesOfFoundNames)
{
    const auto found = Find(dir_ / "*", fs::faAnyFile);
    struct Row {
        const char* name;
        uint8_t attributes;
        uint64_t size;
    };
    // A directory's size differs between file systems, so the expected value for sub is asked of
    // the host instead of being written down.
    const Row rows[] = {
        {"a.txt", fs::faArchive, 5},
        {"ro.txt", fs::faReadOnly | fs::faArchive, 6},
        {"sub", fs::faDirectory, static_cast<uint64_t>(LStat(dir_ / "sub").st_size)},
        {"fifo.txt", fs::faVolumeID, 0},
        {"link.txt", fs::faArchive, 5}, // the link is followed
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::FoundFile* f = FoundEntry(found, row.name);
        // ASSERT, because f is dereferenced next: with EXPECT a missing name would crash the whole
        // run instead of failing this test.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Attributes, row.attributes);
        EXPECT_EQ(f->Size, row.size);
    }
    const auto hidden = Find(dir_ / ".*", fs::faAnyFile);
    ASSERT_NE(FoundEntry(hidden, ".hidden.txt"), nullptr);
    EXPECT_EQ(FoundEntry(hidden, ".hidden.txt")->Attributes, fs::faHidden | fs::faArchive);
    ASSERT_NE(FoundEntry(hidden, ".hdir"), nullptr);
    EXPECT_EQ(FoundEntry(hidden, ".hdir")->Attributes, fs::faHidden | fs::faDirectory);
    EXPECT_EQ(FoundEntry(found, "dangling.txt"), nullptr) << "a link to nothing is no file to convert";
}

TEST_F(FindFilesTest, RelativePatternSearchesTheCurrentDirectory)
{
    CurrentDirGuard guard;
    ASSERT_EQ(fs::SetCurrentDir(dir_.Path().c_str()), 0);
    EXPECT_EQ(Names(Find("*.doc", 0)), "c.doc");
    // The directory part selects where to look but is not part of the result: the name comes back
    // as inner.txt, without "sub/".
    EXPECT_EQ(Names(Find("sub/i*", 0)), "inner.txt");
}

// Only "*" and "?" are wildcards: any other byte of a name, "[" and "\" included, stands for
// itself, or a file given by its exact name would be passed over without a word.
TEST_F(FindFilesTest, BracketsAndBackslashesAreLiteral)
{
    for (const char* name : {"[draft].txt", "d.txt", "a\\b.txt"})
        WriteFile(dir_ / name, "x");
    struct Row {
        const char* pattern;
        const char* expected;
    };
    // Read as a character class, "[draft].txt" would find d.txt and miss the file of that very
    // name. "[d]*" would find d.txt too; taken literally it finds nothing, as "[draft].txt" goes
    // on with "r" after "[d".
    const Row rows[] = {
        {"[draft].txt", "[draft].txt"},
        {"[d]*", ""},
        {"a\\b.txt", "a\\b.txt"},
        {"a\\*", "a\\b.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(Names(Find(dir_ / row.pattern, fs::faAnyFile)), row.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Stat, AttributesOf and FileKind

TEST_F(FileSystemTest, StatTellsKindsAndFollowsLinks)
{
    WriteFile(dir_ / "file", "hello");
    ASSERT_EQ(::mkdir((dir_ / "dir").c_str(), 0755), 0);
    MakeFifo(dir_ / "fifo");
    MakeSocket(dir_ / "sock");
    MakeLink(dir_ / "file", dir_ / "to-file");
    MakeLink(dir_ / "dir", dir_ / "to-dir");
    MakeLink(dir_ / "fifo", dir_ / "to-fifo");
    struct Row {
        const char* name;
        std::string path;
        FileKind kind;
        uint8_t attributes; // as AttributesOf gives them for a writable name
    };
    const Row rows[] = {
        {"regular file", dir_ / "file", FileKind::Regular, fs::faArchive},
        {"directory", dir_ / "dir", FileKind::Directory, fs::faDirectory},
        {"FIFO", dir_ / "fifo", FileKind::Other, fs::faVolumeID},
        {"socket", dir_ / "sock", FileKind::Other, fs::faVolumeID},
        {"character device", "/dev/null", FileKind::Other, fs::faVolumeID},
        {"link to a file", dir_ / "to-file", FileKind::Regular, fs::faArchive},
        {"link to a directory", dir_ / "to-dir", FileKind::Directory, fs::faDirectory},
        {"link to a FIFO", dir_ / "to-fifo", FileKind::Other, fs::faVolumeID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::FileInfo info;
        ASSERT_EQ(fs::Stat(row.path.c_str(), info), 0);
        EXPECT_EQ(info.Kind, row.kind);
        // Set by hand so that the expected attributes depend on name and kind alone, and not on
        // whether this user may write, say, the device.
        info.Writable = true;
        EXPECT_EQ(fs::AttributesOf(fs::LastComponent(row.path), info), row.attributes);
    }
    fs::FileInfo info;
    EXPECT_EQ(fs::Stat((dir_ / "file").c_str(), info), 0);
    EXPECT_EQ(info.Size, 5u);
}

TEST_F(FileSystemTest, StatReportsErrnoForNamesThatCannotBeLookedUp)
{
    WriteFile(dir_ / "file", "x");
    MakeLink(dir_ / "missing", dir_ / "dangling");
    struct Row {
        const char* name;
        std::string path;
        int error;
    };
    // The dangling link itself is there, but Stat follows it, so the missing target decides and
    // gives ENOENT. A plain file in the middle of a path gives ENOTDIR instead.
    const Row rows[] = {
        {"missing", dir_ / "missing", ENOENT},
        {"dangling link", dir_ / "dangling", ENOENT},
        {"file used as a directory", dir_ / "file/x", ENOTDIR},
        {"empty path", "", ENOENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::FileInfo info;
        EXPECT_EQ(fs::Stat(row.path.c_str(), info), row.error);
    }
}

TEST_F(FileSystemTest, StatFillsOwnerModeAndFullPrecisionTime)
{
    const std::string path = dir_ / "file";
    WriteFile(path, "abc");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // utimensat takes the access time first and the modification time second. The two differ in
    // seconds and nanoseconds, so taking the wrong one or dropping the fraction would be noticed.
    const timespec times[2] = {{1000000000, 1}, {1234567890, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    fs::FileInfo info;
    ASSERT_EQ(fs::Stat(path.c_str(), info), 0);
    // Mode still carries the file type, as the S_ISREG check shows. The mask leaves the
    // permission, set-id and sticky bits.
    EXPECT_EQ(info.Mode & 07777, 0640u);
    EXPECT_TRUE(S_ISREG(info.Mode));
    EXPECT_EQ(info.Owner, ::geteuid());
    EXPECT_EQ(info.Group, LStat(path).st_gid);
    EXPECT_EQ(info.ModTime.tv_sec, 1234567890);
    EXPECT_EQ(info.ModTime.tv_nsec, 987654321);
}

// What an open file says about itself must agree with what its name says.
TEST_F(FileSystemTest, InfoOfAnOpenFileAgreesWithStat)
{
    const std::string path = dir_ / "file";
    WriteFile(path, "abcdef");
    fs::FileInfo byName;
    ASSERT_EQ(fs::Stat(path.c_str(), byName), 0);
    // Required before the comparison: if both views said "not writable", they would agree without
    // showing that an open handle can report true.
    ASSERT_TRUE(byName.Writable);
    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadWriteExclusive), 0);
    const fs::FileInfo byHandle = InfoOf(file);
    EXPECT_EQ(byHandle.Kind, byName.Kind);
    EXPECT_EQ(byHandle.Size, byName.Size);
    EXPECT_EQ(byHandle.Mode, byName.Mode);
    EXPECT_EQ(byHandle.Owner, byName.Owner);
    EXPECT_EQ(byHandle.Group, byName.Group);
    EXPECT_EQ(byHandle.ModTime.tv_sec, byName.ModTime.tv_sec);
    EXPECT_EQ(byHandle.ModTime.tv_nsec, byName.ModTime.tv_nsec);
    EXPECT_EQ(byHandle.Writable, byName.Writable) << "a file open for writing reported as not writable";
}

// Writable means "this user may write the file": for an ordinary user whatever the mode bits
// say it agrees with whether opening the file for writing succeeds. Root passes that check on
// any file, so for root a file without any write bit is read-only as well.
TEST_F(FileSystemTest, WritableMeansThisUserMayWrite)
{
    OpenUpForOrdinaryUser(dir_);
    struct Row {
        mode_t mode;
        bool ordinaryOwnerMayWrite;
        bool rootMayWrite;
    };
    // In 0077 the group and others have every right and the owner none. The host looks at the
    // owner's bits alone for the owner, so the ordinary owner may not write. For root one write
    // bit of any class is enough, which makes 0077 and 0020 writable and leaves 0444 and 0000
    // read-only.
    const Row rows[] = {
        {0644, true, true}, {0600, true, true}, {0200, true, true}, {0444, false, false},
        {0000, false, false}, {0077, false, true}, {0020, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << row.mode);
        const std::string path = dir_ / "file";
        WriteFile(path, "x");
        // Makes the ordinary user the owner, so that the owner bits decide in the child. A group
        // of -1 leaves the group as it is. When the suite does not run as root, the new owner is
        // the present one and the call needs no privilege.
        ASSERT_EQ(::chown(path.c_str(), OrdinaryUid(), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);

        // As this process: by name and through a handle.
        const bool expected = IsRoot() ? row.rootMayWrite : row.ordinaryOwnerMayWrite;
        fs::FileInfo info;
        ASSERT_EQ(fs::Stat(path.c_str(), info), 0);
        EXPECT_EQ(info.Writable, expected) << "by name";
        // A handle can be had only where the file may be read. An ordinary owner lacks the 0400
        // bit in the modes 0200, 0000, 0077 and 0020, so there only the look-up by name is
        // checked.
        if (IsRoot() || (row.mode & 0400) != 0) {
            File file;
            ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadExclusive), 0);
            EXPECT_EQ(InfoOf(file).Writable, expected) << "through a handle";
        }

        // As an ordinary user who owns the file, against the host's own answer.
        const int result = RunAsOrdinaryUser([&] {
            fs::FileInfo childInfo;
            if (fs::Stat(path.c_str(), childInfo) != 0)
                return 100;
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
            if (childInfo.Writable != (fd >= 0))
                return 101;
            return childInfo.Writable ? 1 : 0;
        });
        if (result == kCannotDropRoot)
            GTEST_SKIP() << "running as root, and root cannot become nobody here";
        EXPECT_EQ(result, row.ordinaryOwnerMayWrite ? 1 : 0) << "101: disagrees with the host";
        // The next row starts with a new file; this one may have a mode or an owner that would
        // refuse being written again.
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
}

// Sets or clears inode flags (chattr); 0 or errno.
int ChangeInodeFlags(const std::string& path, long set, long clear)
{
    // Opened for reading, since a file already marked immutable refuses to be opened for writing,
    // and this function must also be able to take the mark off.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    long flags = 0;
    int e = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        e = errno;
    // The flags read from the file are changed and written back, so its other flags survive. When
    // reading them failed, e is already set, nothing is written, and the first error is the one
    // returned.
    flags = (flags | set) & ~clear;
    if (e == 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
        e = errno;
    ::close(fd);
    return e;
}

// Neither an immutable nor an append-only file can be rewritten or replaced, by root either,
// so neither is ever writable.
TEST_F(FileSystemTest, ImmutableAndAppendOnlyFilesAreNeverWritable)
{
    struct Row {
        const char* name;
        long flag;
    };
    const Row rows[] = {{"immutable", FS_IMMUTABLE_FL}, {"append-only", FS_APPEND_FL}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir_ / "file";
        WriteFile(path, "x");
        // Done before the marking, as a marked file refuses a change of mode. With write bits for
        // everybody, only the flag can be what makes the file unwritable.
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        if (const int e = ChangeInodeFlags(path, row.flag, 0)) {
            ASSERT_EQ(::unlink(path.c_str()), 0);
            GTEST_SKIP() << "cannot mark a file " << row.name << " here (" << std::strerror(e)
                         << "): it needs CAP_LINUX_IMMUTABLE and a file system with inode flags";
        }
        // Takes the mark off on every way out of the row, a failed ASSERT included. On the normal
        // way the row has cleared the flag and removed the file before this runs; the call then
        // fails on the missing name, which is ignored.
        struct Unmark {
            std::string path;
            long flag;
            ~Unmark() { (void)ChangeInodeFlags(path, 0, flag); }
        } unmark{path, row.flag}; // or the scratch directory cannot be removed

        fs::FileInfo info;
        ASSERT_EQ(fs::Stat(path.c_str(), info), 0);
        EXPECT_FALSE(info.Writable) << "by name";
        File file;
        ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadExclusive), 0) << "such a file may still be read";
        EXPECT_FALSE(InfoOf(file).Writable) << "through a handle";
        EXPECT_EQ(file.Close(), 0);
        EXPECT_EQ(ChangeInodeFlags(path, 0, row.flag), 0);
        ASSERT_EQ(fs::Stat(path.c_str(), info), 0);
        EXPECT_TRUE(info.Writable) << "once unmarked";
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
}

// The number of names a file has, by any of them and through a handle.
TEST_F(FileSystemTest, LinksCountsTheNamesOfAFile)
{
    const std::string path = dir_ / "file";
    WriteFile(path, "x");
    MakeLink(path, dir_ / "symlink");
    struct Row {
        const char* name;
        std::function<void()> change;
        uint64_t links;
    };
    // The changes build on one another, so the rows must stay in this order: one name, then
    // "second", then "third", then "second" removed again, which gives the counts 1, 2, 3 and 2.
    // The symbolic link made above adds nothing to the count; a look-up through it reports the
    // count of its target.
    const Row rows[] = {
        {"one name", [] {}, 1},
        {"a hard link", [&] { ASSERT_EQ(::link(path.c_str(), (dir_ / "second").c_str()), 0); }, 2},
        {"another", [&] { ASSERT_EQ(::link(path.c_str(), (dir_ / "third").c_str()), 0); }, 3},
        {"one removed", [&] { ASSERT_EQ(::unlink((dir_ / "second").c_str()), 0); }, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        for (const std::string& name : {path, dir_ / "symlink"}) {
            fs::FileInfo info;
            ASSERT_EQ(fs::Stat(name.c_str(), info), 0);
            EXPECT_EQ(info.Links, row.links) << name;
        }
        File file;
        ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadExclusive), 0);
        EXPECT_EQ(InfoOf(file).Links, row.links) << "through a handle";
    }
}

// Sizes beyond 32 bits, on a sparse file so that no disk space is used.
TEST_F(FileSystemTest, SizesAreSixtyFourBit)
{
    // That is 5368709127 bytes. Cut to 32 bits it would read 1073741831, so a narrow type anywhere
    // on the way shows up as a wrong size, not only as a negative one.
    constexpr uint64_t kBig = (5ull << 30) + 7; // 5 GiB + 7
    const std::string path = dir_ / "big";
    WriteFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kBig)), 0) << std::strerror(errno);

    fs::FileInfo info;
    ASSERT_EQ(fs::Stat(path.c_str(), info), 0);
    EXPECT_EQ(info.Size, kBig);
    const auto found = fs::FindFiles(path, 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Size, kBig);

    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadWriteExclusive), 0);
    EXPECT_EQ(SizeOf(file), kBig);
    EXPECT_EQ(SeekTo(file, 0, SEEK_END), kBig);
    // 4294967297 would become 1 in 32 bits: a shortened offset would put the byte near the start
    // of the file instead of beyond 4 GiB.
    constexpr uint64_t kFar = (4ull << 30) + 1;
    EXPECT_EQ(SeekTo(file, static_cast<int64_t>(kFar), SEEK_SET), kFar);
    EXPECT_EQ(file.Write("Z", 1), 0);
    EXPECT_EQ(PositionOf(file), kFar + 1);
    EXPECT_EQ(SeekTo(file, -1, SEEK_CUR), kFar);
    char c = 0;
    EXPECT_EQ(ReadInto(file, &c, 1), 1u);
    EXPECT_EQ(c, 'Z');
    // Cuts the file just behind the byte written above, at 4294967298 bytes, so that truncation is
    // given a length beyond 32 bits as well.
    EXPECT_EQ(file.Truncate(kFar + 1), 0);
    EXPECT_EQ(SizeOf(file), kFar + 1);
}

// ---------------------------------------------------------------------------------------------
// File: opening

TEST_F(FileSystemTest, DosErrorCodeMapsRefusalsAndNothingElseToAccessDenied)
{
    struct Row {
        int errnum;
        int expected;
    };
    // Some numbers happen to agree: ENOENT is 2 on both sides. ENOSPC is 28 on Linux and must
    // become 39, and EIO is 5, the value of kAccessDenied, so handing an errno through unchanged
    // would report a disk error as a refusal. EWOULDBLOCK counts as a refusal because a
    // non-blocking open gives it for a file under someone else's lease.
    const Row rows[] = {
        {EACCES, fs::kAccessDenied}, {EPERM, fs::kAccessDenied}, {EWOULDBLOCK, fs::kAccessDenied},
        {ENOENT, 2},                {ENOSPC, 39},               {ENXIO, fs::kGeneralFailure},
        {EIO, fs::kGeneralFailure}, // EIO is 5 on this host, and is no refusal
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::strerror(row.errnum));
        EXPECT_EQ(fs::DosErrorCode(row.errnum), row.expected);
    }
    EXPECT_EQ(fs::kAccessDenied, 5);
}

// While one handle holds a file, no other opening gets it, and a truncating one leaves it whole.
TEST_F(FileSystemTest, ExclusiveOpenRefusesASecondOpening)
{
    const std::string path = dir_ / "held.txt";
    WriteFile(path, "keep me");
    File holder;
    ASSERT_EQ(holder.Open(path.c_str(), OpenMode::ReadExclusive), 0);
    ASSERT_TRUE(holder.IsOpen());

    struct Row {
        const char* name;
        OpenMode mode;
    };
    const Row rows[] = {
        {"read", OpenMode::ReadExclusive},
        {"read-write", OpenMode::ReadWriteExclusive},
        {"create-truncate", OpenMode::CreateTruncate},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        File second;
        const int error = second.Open(path.c_str(), row.mode);
        // Compared by DOS code, so any errno that maps to a refusal will do; what counts is what
        // the caller is told.
        EXPECT_EQ(fs::DosErrorCode(error), fs::kAccessDenied) << std::strerror(error);
        EXPECT_FALSE(second.IsOpen());
        // By size: reading it by name would wait for the holder's lease.
        EXPECT_EQ(LStat(path).st_size, 7);
    }

    // The rows above tried it from the holder's own process. Both sides matter, because some
    // locks, such as fcntl record locks, belong to the process and would let a second handle of
    // the same process through.
    const int fromOtherProcess = RunInChild([&] {
        File other;
        return fs::DosErrorCode(other.Open(path.c_str(), OpenMode::ReadExclusive));
    });
    EXPECT_EQ(fromOtherProcess, fs::kAccessDenied) << "lock held by another process";

    // Must come before the file is read by name, which would otherwise wait for the lease of this
    // handle.
    EXPECT_EQ(holder.Close(), 0);
    EXPECT_EQ(ReadFile(path), "keep me");
    File after;
    EXPECT_EQ(after.Open(path.c_str(), OpenMode::ReadExclusive), 0) << "the lock goes with the handle";
}

TEST_F(FileSystemTest, OpenRefusedForPermissionsIsAccessDenied)
{
    OpenUpForOrdinaryUser(dir_);
    const std::string path = dir_ / "secret.txt";
    WriteFile(path, "x");
    // With no bits at all the owner is refused like anybody else, so it does not matter whether
    // the child runs as the file's owner or as nobody.
    ASSERT_EQ(::chmod(path.c_str(), 0000), 0);
    const int result = RunAsOrdinaryUser([&] {
        File file;
        return fs::DosErrorCode(file.Open(path.c_str(), OpenMode::ReadExclusive));
    });
    if (result == kCannotDropRoot)
        GTEST_SKIP() << "running as root, and root cannot become nobody here";
    EXPECT_EQ(result, fs::kAccessDenied);
}

// Anything but a regular file is refused without blocking: a FIFO opened without a writer
// would otherwise wait for ever. Each attempt runs in a child under a deadline.
TEST_F(FileSystemTest, OpenRefusesNonFilesWithoutBlocking)
{
    MakeFifo(dir_ / "fifo");
    MakeSocket(dir_ / "sock");
    ASSERT_EQ(::mkdir((dir_ / "dir").c_str(), 0755), 0);
    struct Row {
        const char* name;
        std::string path;
        OpenMode mode;
    };
    const Row rows[] = {
        {"FIFO, read", dir_ / "fifo", OpenMode::ReadExclusive},
        {"FIFO, read-write", dir_ / "fifo", OpenMode::ReadWriteExclusive},
        {"FIFO, create-truncate", dir_ / "fifo", OpenMode::CreateTruncate},
        {"socket, read", dir_ / "sock", OpenMode::ReadExclusive},
        {"socket, read-write", dir_ / "sock", OpenMode::ReadWriteExclusive},
        {"device, read", "/dev/null", OpenMode::ReadExclusive},
        {"device, create-truncate", "/dev/null", OpenMode::CreateTruncate},
        {"directory, read", dir_ / "dir", OpenMode::ReadExclusive},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int result = RunInChild([&] {
            File file;
            const int error = file.Open(row.path.c_str(), row.mode);
            // The exit status is the errno, and 0 stands for a file that was opened after all. An
            // Open that succeeds on a FIFO therefore fails the ENXIO check below.
            return file.IsOpen() ? 0 : error;
        });
        ASSERT_NE(result, kTimedOut) << "Open blocked";
        // The kernel itself gives ENXIO for opening a socket. A directory or /dev/null, though,
        // opens for reading without complaint, so there the refusal has to come from a look at
        // what kind of thing was opened.
        EXPECT_EQ(result, ENXIO) << std::strerror(result);
    }
    // The create-truncate rows must not have put a regular file in place of the FIFO or the
    // device.
    EXPECT_TRUE(S_ISFIFO(LStat(dir_ / "fifo").st_mode));
    EXPECT_TRUE(S_ISCHR(LStat("/dev/null").st_mode));
}

TEST_F(FileSystemTest, CreateNewRefusesAnyExistingName)
{
    WriteFile(dir_ / "existing", "old");
    WriteFile(dir_ / "target", "target");
    MakeLink(dir_ / "target", dir_ / "link-to-file");
    MakeLink(dir_ / "nowhere", dir_ / "link-to-nothing");
    struct Row {
        const char* name;
        std::string path;
    };
    // A symbolic link counts as a taken name, whether or not its target exists. Following
    // link-to-nothing would instead create "nowhere" and write where the link points, which the
    // last check rules out.
    const Row rows[] = {
        {"existing file", dir_ / "existing"},
        {"planted link to a file", dir_ / "link-to-file"},
        {"planted link to nothing", dir_ / "link-to-nothing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        File file;
        EXPECT_EQ(file.Open(row.path.c_str(), OpenMode::CreateNew), EEXIST);
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadFile(dir_ / "existing"), "old");
    EXPECT_EQ(ReadFile(dir_ / "target"), "target");
    EXPECT_FALSE(FileExists(dir_ / "nowhere")) << "the link's target was created";
}

TEST_F(FileSystemTest, CreateNewMakesAPrivateLockedFile)
{
    const std::string path = dir_ / "new";
    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::CreateNew), 0);
    // Nobody but the owner may open the new file while its content is being written; wider rights
    // come only when attributes are copied onto it.
    EXPECT_EQ(LStat(path).st_mode & 07777, 0600u);
    EXPECT_EQ(SizeOf(file), 0u);
    EXPECT_EQ(file.Write("data", 4), 0);
    File second;
    EXPECT_EQ(fs::DosErrorCode(second.Open(path.c_str(), OpenMode::ReadExclusive)), fs::kAccessDenied);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(path), "data");
}

// An unnamed file shows in its directory only once it is given a name, and a taken name is
// refused without touching the file that has it.
TEST_F(FileSystemTest, UnnamedFileAppearsOnlyWhenLinked)
{
    const std::string dir = dir_.Path();
    WriteFile(dir_ / "taken", "old");
    File file;
    // For this mode the path is the directory that is to hold the file, not the name of a file.
    // Path gives that directory until a name has been linked.
    const int error = file.Open(dir.c_str(), OpenMode::CreateUnnamed);
    if (error == EOPNOTSUPP)
        GTEST_SKIP() << "the scratch file system cannot hold unnamed files";
    ASSERT_EQ(error, 0) << std::strerror(error);
    EXPECT_EQ(file.Path(), dir);
    EXPECT_EQ(file.Write("converted", 9), 0);
    // The file exists and holds 9 bytes by now, yet the directory lists only what was there
    // before.
    EXPECT_EQ(ListDir(dir), "taken");

    // Linking never replaces a file. After the refusal the handle is still unnamed and keeps its
    // content, so the same handle can be linked under a free name below.
    EXPECT_EQ(file.LinkAs((dir_ / "taken").c_str()), EEXIST);
    EXPECT_EQ(ReadFile(dir_ / "taken"), "old");
    EXPECT_EQ(ListDir(dir), "taken");
    EXPECT_EQ(file.Path(), dir);

    const std::string name = dir_ / "named";
    ASSERT_EQ(file.LinkAs(name.c_str()), 0);
    EXPECT_EQ(file.Path(), name);
    EXPECT_EQ(ListDir(dir), "named taken");
    EXPECT_EQ(file.LinkAs((dir_ / "again").c_str()), EINVAL) << "a named file is no unnamed one";
    // Linking gives the file a name but leaves the handle open and its position behind the 9
    // bytes, so this byte is appended and the result reads "converted!".
    EXPECT_EQ(file.Write("!", 1), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(name), "converted!");
    EXPECT_EQ(LStat(name).st_mode & 0777, 0600u);
    EXPECT_EQ(ListDir(dir), "named taken");

    File named;
    ASSERT_EQ(named.Open(name.c_str(), OpenMode::ReadExclusive), 0);
    EXPECT_EQ(named.LinkAs((dir_ / "other").c_str()), EINVAL);
}

// Without /proc the unnamed file is linked through its descriptor. The child hides /proc
// behind an empty file system in a mount namespace of its own.
TEST_F(FileSystemTest, UnnamedFileIsLinkedWithoutProc)
{
    if (!IsRoot())
        GTEST_SKIP() << "a mount namespace and a link through the descriptor need root";
    // Tries the mode once in the parent, so that a file system without unnamed files leads to a
    // skip and not to exit status 4 from the child.
    File probe;
    if (probe.Open(dir_.Path().c_str(), OpenMode::CreateUnnamed) == EOPNOTSUPP)
        GTEST_SKIP() << "the scratch file system cannot hold unnamed files";
    EXPECT_EQ(probe.Close(), 0);
    // The child's exit statuses are 0 for success, 2 for no namespace, 3 when /proc is still
    // visible, 4 for a failed open, 5 for the link or the path after it, 6 for the write and 7 for
    // the close. Only 2 leads to a skip.
    constexpr int kNoNamespace = 2;
    const std::string name = dir_ / "named";
    const int status = RunInChild([&] {
        // The order matters. The new namespace must first be made private, with MS_REC for all
        // mounts below the root, or the empty file system mounted over /proc could spread to the
        // namespace the parent runs in.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            return kNoNamespace;
        // Makes sure that /proc is really hidden; otherwise the link could still go through /proc
        // and the test would show nothing.
        if (::access("/proc/self/fd", F_OK) == 0)
            return 3;
        File file;
        if (file.Open(dir_.Path().c_str(), OpenMode::CreateUnnamed) != 0)
            return 4;
        if (file.Write("converted", 9) != 0)
            return 6;
        if (file.LinkAs(name.c_str()) != 0 || file.Path() != name)
            return 5;
        if (file.Close() != 0)
            return 7;
        return 0;
    });
    if (status == kNoNamespace)
        GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(status, 0);
    // The parent can read the result because the mounts of the child cover only /proc; the scratch
    // directory is the same for both.
    EXPECT_EQ(ReadFile(name), "converted");
}

// Where no unnamed file can be made, the host's errno comes back, for the caller to fall
// back to a named file.
TEST_F(FileSystemTest, UnnamedFileRefusedWithTheHostsReason)
{
    WriteFile(dir_ / "file", "x");
    struct Row {
        const char* name;
        std::string dir;
        int error;
    };
    const Row rows[] = {
        {"missing directory", dir_ / "missing", ENOENT},
        {"not a directory", dir_ / "file", ENOTDIR},
        {"file system without unnamed files", "/proc", EOPNOTSUPP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        File file;
        EXPECT_EQ(file.Open(row.dir.c_str(), OpenMode::CreateUnnamed), row.error);
        EXPECT_FALSE(file.IsOpen());
    }
    // No failed attempt may leave anything behind, neither a temporary file nor the missing
    // directory.
    EXPECT_EQ(ListDir(dir_.Path()), "file");
}

// The open is made without blocking, but the handle's reads and writes block as any file's do,
// whatever the mode.
TEST_F(FileSystemTest, HandleIsBlockingInEveryMode)
{
    moj::test::WriteFile(dir_ / "in.txt", "text");
    struct Row {
        const char* name;
        OpenMode mode;
        std::string path;
    };
    const Row rows[] = {
        {"read", OpenMode::ReadExclusive, dir_ / "in.txt"},
        {"read-write", OpenMode::ReadWriteExclusive, dir_ / "in.txt"},
        {"create-truncate", OpenMode::CreateTruncate, dir_ / "out.txt"},
        {"create-new", OpenMode::CreateNew, dir_ / "new.txt"},
        {"unnamed", OpenMode::CreateUnnamed, dir_.Path()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        File file;
        const int error = file.Open(row.path.c_str(), row.mode);
        if (row.mode == OpenMode::CreateUnnamed && error == EOPNOTSUPP)
            continue; // the scratch file system cannot hold unnamed files
        ASSERT_EQ(error, 0);
        const int flags = ::fcntl(file.Descriptor(), F_GETFL);
        ASSERT_GE(flags, 0);
        EXPECT_EQ(flags & O_NONBLOCK, 0);
        // Even the read mode has a descriptor open for both directions here, where the user may
        // write the file. That such a handle refuses writes, as ReadHandleRefusesEveryChange
        // expects, is therefore the doing of File and not of the kernel.
        EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
    }
}

// A process killed while it writes its output leaves a named temporary file behind, and an
// unnamed one not at all.
TEST_F(FileSystemTest, KilledWriterLeavesNoUnnamedFileBehind)
{
    struct Row {
        const char* name;
        OpenMode mode;
        const char* left;
    };
    const Row rows[] = {{"named", OpenMode::CreateNew, "temp"}, {"unnamed", OpenMode::CreateUnnamed, ""}};
    File probe;
    if (probe.Open(dir_.Path().c_str(), OpenMode::CreateUnnamed) == EOPNOTSUPP)
        GTEST_SKIP() << "the scratch file system cannot hold unnamed files";
    EXPECT_EQ(probe.Close(), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The named mode takes the path of the file to make, the unnamed mode the directory that
        // holds it.
        const std::string target = row.mode == OpenMode::CreateNew ? dir_ / "temp" : dir_.Path();
        // Tells the parent when to strike. The child sends one byte once its data is written, so
        // the kill comes while the file is open and filled, and not before it exists.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        // The child leaves through _exit or the signal, never by returning. A return would run the
        // fixture's cleanup in the child as well, and that could remove the scratch directory
        // under the parent.
        if (child == 0) {
            // Any failure ends the child at once, which the parent reads as no file made.
            File file;
            if (file.Open(target.c_str(), row.mode) != 0)
                ::_exit(1);
            const std::string block(1 << 20, 'x');
            if (file.Write(block.data(), block.size()) != 0)
                ::_exit(1);
            (void)!::write(ready[1], "r", 1);
            ::pause();
            ::_exit(1);
        }
        ::close(ready[1]);
        char c = 0;
        // Waits for the child's byte. The parent has closed its own writing end, so a child that
        // ends early gives end of file, read returns 0, and the parent does not wait for ever.
        const bool wrote = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        // The wait comes before the listing: only when the child is gone are its descriptors
        // closed, and with the last of them an unnamed file disappears.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(wrote) << "the child could not create its file";
        // Shows that the signal ended the child, rather than one of its own exits.
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(ListDir(dir_.Path()), row.left);
        ::unlink((dir_ / "temp").c_str());
    }
}

// The whole content, read through the handle (reading by name would wait for its lease).
std::string ContentThrough(File& file)
{
    // The buffer is sized from the handle and then cut to what was really read. The seeks before
    // and after leave the position at 0, so a write by the caller lands at the start: "AB" over
    // "0123456789" gives "AB23456789".
    std::string content(SizeOf(file), '\0');
    EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
    content.resize(ReadInto(file, content.data(), content.size()));
    EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
    return content;
}

// What each mode does to an existing file, and whether it may write.
TEST_F(FileSystemTest, OpenModesOnAnExistingFile)
{
    struct Row {
        const char* name;
        OpenMode mode;
        // Holds the expected content right after the opening, not a number.
        const char* sizeAfterOpen;
        bool writes;
        const char* contentAfterWrite;
    };
    const Row rows[] = {
        {"read", OpenMode::ReadExclusive, "0123456789", false, "0123456789"},
        {"read-write keeps the content", OpenMode::ReadWriteExclusive, "0123456789", true, "AB23456789"},
        {"create-truncate empties it", OpenMode::CreateTruncate, "", true, "AB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir_ / "f";
        WriteFile(path, "0123456789");
        File file;
        ASSERT_EQ(file.Open(path.c_str(), row.mode), 0);
        EXPECT_EQ(ContentThrough(file), row.sizeAfterOpen);
        if (row.writes) {
            EXPECT_EQ(file.Write("AB", 2), 0);
        } else {
            EXPECT_EQ(file.Write("AB", 2), EBADF) << "a file opened for reading accepted a write";
        }
        EXPECT_EQ(file.Close(), 0);
        EXPECT_EQ(ReadFile(path), row.contentAfterWrite);
    }
}

// A handle opened for reading changes nothing, even where this user could write the file.
TEST_F(FileSystemTest, ReadHandleRefusesEveryChange)
{
    const std::string path = dir_ / "f";
    WriteFile(path, "0123456789");
    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadExclusive), 0);
    struct Row {
        const char* name;
        std::function<int()> change;
    };
    const Row rows[] = {
        {"write", [&] { return file.Write("AB", 2); }},
        {"truncate", [&] { return file.Truncate(3); }},
        {"reserve", [&] { return file.Reserve(1 << 20); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.change(), EBADF) << "accepted";
    }
    EXPECT_EQ(ContentThrough(file), "0123456789");
    // st_blocks counts units of 512 bytes whatever the block size of the file system. Ten bytes
    // need far less than 1 MiB, so a larger figure would mean that the refused Reserve took
    // effect.
    EXPECT_LT(LStat(path).st_blocks * 512, 1 << 20) << "space was set aside";
}

TEST_F(FileSystemTest, OpenModesOnAMissingFile)
{
    struct Row {
        const char* name;
        OpenMode mode;
        int error;
    };
    const Row rows[] = {
        {"read", OpenMode::ReadExclusive, ENOENT},
        {"read-write", OpenMode::ReadWriteExclusive, ENOENT},
        {"create-truncate", OpenMode::CreateTruncate, 0},
        {"create-new", OpenMode::CreateNew, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir_ / "missing";
        File file;
        EXPECT_EQ(file.Open(path.c_str(), row.mode), row.error);
        EXPECT_EQ(file.IsOpen(), row.error == 0);
        EXPECT_EQ(FileExists(path), row.error == 0);
        // Closes the handle, so that each row starts without an open file and, after the unlink,
        // without the name.
        file = File();
        ::unlink(path.c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// File: block I/O

TEST_F(FileSystemTest, ReadWriteSeekPositionSizeTruncate)
{
    const std::string path = dir_ / "io";
    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::CreateTruncate), 0);
    EXPECT_EQ(file.Write("0123456789", 10), 0);
    EXPECT_EQ(PositionOf(file), 10u);
    EXPECT_EQ(SizeOf(file), 10u);

    EXPECT_EQ(SeekTo(file, 2, SEEK_SET), 2u);
    char buffer[32] = {};
    EXPECT_EQ(ReadInto(file, buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "234");
    EXPECT_EQ(PositionOf(file), 5u);

    // The position is 5 and the file has 10 bytes, so 5 of the 32 asked for are left. The next
    // read gives 0 bytes and no error, which is how the end of the file looks to a caller.
    EXPECT_EQ(ReadInto(file, buffer, sizeof buffer), 5u) << "short only at the end";
    EXPECT_EQ(std::string(buffer, 5), "56789");
    EXPECT_EQ(ReadInto(file, buffer, sizeof buffer), 0u);

    // Three back from the end of 10 bytes is 7. Writing four bytes there replaces "789" and adds
    // one, so the size becomes 11.
    EXPECT_EQ(SeekTo(file, -3, SEEK_END), 7u);
    EXPECT_EQ(file.Write("XYZW", 4), 0);
    EXPECT_EQ(SizeOf(file), 11u);

    EXPECT_EQ(file.Truncate(4), 0);
    EXPECT_EQ(SizeOf(file), 4u);
    // The position now lies 7 bytes behind the end. A write at this point would leave a gap of
    // zeros, so a caller that truncates has to seek before going on.
    EXPECT_EQ(PositionOf(file), 11u) << "truncating does not move the position";
    EXPECT_EQ(SeekTo(file, 0, SEEK_SET), 0u);
    EXPECT_EQ(ReadInto(file, buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file.Sync(), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(path), "0123");
}

// Starting the write-back is a hint: it changes nothing in the file, takes any range, and
// fails only where a write would (a handle opened for reading) or the disk reports an error.
TEST_F(FileSystemTest, StartWriteBackIsAHintThatFailsOnlyLikeAWrite)
{
    const std::string path = dir_ / "f";
    const std::string text(3 * 4096 + 5, 'w');
    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::CreateTruncate), 0);
    EXPECT_EQ(file.Write(text.data(), text.size()), 0);
    EXPECT_EQ(file.StartWriteBack(0, 2 * 4096), 0);
    // The range starts inside the file at 8192, while the file ends at 3 * 4096 + 5 = 12293. The
    // part beyond the end must not turn the hint into an error.
    EXPECT_EQ(file.StartWriteBack(2 * 4096, 1 << 20), 0) << "past the end";
    EXPECT_EQ(PositionOf(file), text.size());
    {
        fs::ScopedFaults faults{{.op = fs::Op::WriteBack, .error = EIO, .pathContains = "/f"}};
        const int e = file.StartWriteBack(0, 4096);
        EXPECT_EQ(e, EIO);
        EXPECT_EQ(EInOutError(e, file.Path()).Message(), path + ": " + std::strerror(EIO));
    }
    EXPECT_EQ(file.Close(), 0);
    EXPECT_TRUE(ReadFile(path) == text);

    File reader;
    ASSERT_EQ(reader.Open(path.c_str(), OpenMode::ReadExclusive), 0);
    // The very call that succeeded on the writing handle is refused on a reading one, with the
    // EBADF that a write would give.
    EXPECT_EQ(reader.StartWriteBack(0, 4096), EBADF);
}

TEST_F(FileSystemTest, ReadSpansManyBlocks)
{
    const std::string path = dir_ / "large";
    // 3145745 bytes, no multiple of any usual block size, so the last block is a partial one.
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // i * 7 alone would repeat every 256 bytes, and a block read twice or put in the wrong place
    // would go unnoticed. The term i / 251 shifts the pattern along the file.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    WriteFile(path, content);
    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadExclusive), 0);
    // 100 bytes more than the file holds: a single Read must go on until the end of the file and
    // report the true length, not the size of the buffer.
    std::string back(content.size() + 100, '\0');
    EXPECT_EQ(ReadInto(file, back.data(), back.size()), content.size());
    back.resize(content.size());
    // EXPECT_EQ would print both strings on a failure, more than 3 MiB each.
    EXPECT_TRUE(back == content);
}

// A failed call returns the host's errno; the error raised for it names the handle's path and
// the host's description of the error.
TEST_F(FileSystemTest, FailuresReturnErrnoAndNameThePath)
{
    const std::string path = dir_ / "f";
    WriteFile(path, "abc");
    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadWriteExclusive), 0);
    // A value no call here could give, as the handle stands at 0; it shows whether the failed seek
    // wrote to its result.
    uint64_t position = 99;
    const int e = file.Seek(-1, SEEK_SET, position);
    EXPECT_EQ(e, EINVAL) << "a seek before the start succeeded";
    EXPECT_EQ(position, 99u) << "a failed call fills nothing";
    EXPECT_EQ(EInOutError(e, file.Path()).Message(), path + ": " + std::strerror(EINVAL));
    EXPECT_EQ(PositionOf(file), 0u);
}

TEST_F(FileSystemTest, CloseErrorIsReportedAndTheHandleIsGone)
{
    const std::string path = dir_ / "f";
    WriteFile(path, "abc");
    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadWriteExclusive), 0);
    {
        fs::ScopedFaults faults{{.op = fs::Op::Close, .error = EIO, .pathContains = ""}};
        EXPECT_EQ(file.Close(), EIO) << "the failed close was not reported";
        // The path stays readable after Close, so a caller can still name the file whose closing
        // failed.
        EXPECT_EQ(file.Path(), path) << "what the error names";
    }
    // An error from Close must not keep the handle open. A second attempt might otherwise close a
    // descriptor number that has been given to another file by then.
    EXPECT_FALSE(file.IsOpen());
    File again;
    EXPECT_EQ(again.Open(path.c_str(), OpenMode::ReadExclusive), 0) << "the descriptor and its lock are released";
    EXPECT_EQ(file.Close(), 0) << "closing a closed file is harmless";
}

TEST_F(FileSystemTest, SetModTimeKeepsNanosecondsAndTheAccessTime)
{
    const std::string path = dir_ / "f";
    WriteFile(path, "abc");
    const timespec before[2] = {{1000000000, 111}, {1100000000, 222}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), before, 0), 0);

    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadExclusive), 0);
    // The handle is open for reading only. Unlike Write, Truncate and Reserve, setting the time is
    // expected to work through it.
    EXPECT_EQ(file.SetModTime({1234567890, 123456789}), 0);
    EXPECT_EQ(file.Close(), 0);

    fs::FileInfo info;
    ASSERT_EQ(fs::Stat(path.c_str(), info), 0);
    EXPECT_EQ(info.ModTime.tv_sec, 1234567890);
    EXPECT_EQ(info.ModTime.tv_nsec, 123456789);
    // Looks at the inode without reading the content, because a read could itself move the access
    // time that has to survive.
    const struct stat st = LStat(path);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_atim.tv_nsec, 111);
}

TEST_F(FileSystemTest, ReserveSetsSpaceAsideWithoutGrowingTheFile)
{
    const std::string path = dir_ / "f";
    WriteFile(path, "0123456789");
    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadWriteExclusive), 0);
    constexpr uint64_t kReserved = 1 << 20;
    EXPECT_EQ(file.Reserve(kReserved), 0);
    EXPECT_EQ(SizeOf(file), 10u);
    // Counted in units of 512 bytes, the space taken reaches 1 MiB while the size is still 10:
    // space and size are told apart here.
    EXPECT_GE(static_cast<uint64_t>(LStat(path).st_blocks) * 512, kReserved) << "no space was set aside";

    // More than any file may hold: the failure comes now, before anything is rewritten.
    const int e = file.Reserve(1ull << 62);
    // The request was for 2 to the power of 62 bytes. Which of the two errors comes depends on
    // whether the file system meets its limit on file size or its lack of space first.
    EXPECT_TRUE(e == EFBIG || e == ENOSPC) << "an impossible reservation: " << std::strerror(e);
    EXPECT_EQ(SizeOf(file), 10u);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(path), "0123456789");
}

// Nothing to set aside is no error (a rewrite to an empty file reserves nothing).
TEST_F(FileSystemTest, ReserveOfNothingSucceeds)
{
    const std::string path = dir_ / "f";
    WriteFile(path, "abc");
    File file;
    ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadWriteExclusive), 0);
    // The host's fallocate refuses a length of 0 with EINVAL, and that error must not come through
    // to the caller.
    const int e = file.Reserve(0);
    EXPECT_EQ(e, 0) << "Reserve(0) failed: " << std::strerror(e);
    EXPECT_EQ(SizeOf(file), 3u);
}

// The handle keeps its own copy of the path: a failure long after Open still names the file,
// whatever has become of the caller's string since.
TEST_F(FileSystemTest, HandleNamesItsFileAfterTheCallersPathChanged)
{
    const std::string expected = dir_ / "named";
    WriteFile(expected, "x");
    File file;
    {
        std::string path = expected;
        ASSERT_EQ(file.Open(path.c_str(), OpenMode::ReadWriteExclusive), 0);
        path.assign(path.size(), '#'); // the same buffer, other bytes
    }
    // The rule is matched against the path the handle holds. If the handle still pointed into the
    // caller's overwritten buffer, "named" would not be found and Sync would succeed.
    fs::ScopedFaults faults{{.op = fs::Op::Sync, .error = EIO, .pathContains = "named"}};
    const int e = file.Sync();
    EXPECT_EQ(e, EIO);
    EXPECT_EQ(EInOutError(e, file.Path()).Message(), expected + ": " + std::strerror(EIO));
    EXPECT_EQ(file.Path(), expected);
}

TEST_F(FileSystemTest, MovedHandleKeepsTheFileAndReplacedHandleReleasesIt)
{
    const std::string first = dir_ / "first";
    const std::string second = dir_ / "second";
    WriteFile(first, "");
    WriteFile(second, "");
    File a;
    ASSERT_EQ(a.Open(first.c_str(), OpenMode::ReadWriteExclusive), 0);
    File b(std::move(a));
    // Looking at the moved-from handle is intended: it must count as closed, or two handles would
    // both close one descriptor.
    EXPECT_FALSE(a.IsOpen());
    ASSERT_TRUE(b.IsOpen());
    EXPECT_STREQ(b.Path(), first.c_str());
    EXPECT_EQ(b.Write("b", 1), 0);

    File c;
    ASSERT_EQ(c.Open(second.c_str(), OpenMode::ReadWriteExclusive), 0);
    // c holds "second" at this point. The assignment has to release that file before it takes over
    // "first", which the probe checks by opening "second" exclusively.
    c = std::move(b);
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(c.Write("c", 1), 0);
    File probe;
    EXPECT_EQ(probe.Open(second.c_str(), OpenMode::ReadExclusive), 0) << "the replaced file is still held";
    probe = File();
    // The file passed from a to b to c without being released in between, so it is still locked
    // for anybody else.
    EXPECT_EQ(fs::DosErrorCode(probe.Open(first.c_str(), OpenMode::ReadExclusive)), fs::kAccessDenied);
    c = File();
    // The position moved along with the handle: b wrote at 0 and c went on at 1.
    EXPECT_EQ(ReadFile(first), "bc");
}

// ---------------------------------------------------------------------------------------------
// Names: rename, delete, existence, current directory, path parts

TEST_F(FileSystemTest, RenameReplacesTheTargetInOneStep)
{
    WriteFile(dir_ / "new", "new");
    WriteFile(dir_ / "old", "old");
    // The inode number tells a true rename from a copy. Afterwards "old" must be the very file
    // that was "new", not the former file with new content.
    const ino_t newInode = LStat(dir_ / "new").st_ino;
    EXPECT_EQ(fs::Rename((dir_ / "new").c_str(), (dir_ / "old").c_str()), 0);
    EXPECT_EQ(ReadFile(dir_ / "old"), "new");
    EXPECT_EQ(LStat(dir_ / "old").st_ino, newInode);
    EXPECT_FALSE(FileExists(dir_ / "new"));
    EXPECT_EQ(fs::Rename((dir_ / "new").c_str(), (dir_ / "other").c_str()), ENOENT);
    // Fails because the target's directory is missing; the source must then still be there with
    // its content, as the last check shows.
    EXPECT_EQ(fs::Rename((dir_ / "old").c_str(), (dir_ / "nodir/x").c_str()), ENOENT);
    EXPECT_EQ(ReadFile(dir_ / "old"), "new");
}

TEST_F(FileSystemTest, DeleteRemovesNamesNotWhatLinksPointTo)
{
    WriteFile(dir_ / "file", "x");
    WriteFile(dir_ / "target", "t");
    MakeLink(dir_ / "target", dir_ / "link");
    ASSERT_EQ(::mkdir((dir_ / "dir").c_str(), 0755), 0);
    EXPECT_EQ(fs::Delete((dir_ / "file").c_str()), 0);
    EXPECT_FALSE(FileExists(dir_ / "file"));
    EXPECT_EQ(fs::Delete((dir_ / "link").c_str()), 0);
    EXPECT_FALSE(FileExists(dir_ / "link"));
    EXPECT_EQ(ReadFile(dir_ / "target"), "t");
    EXPECT_EQ(fs::Delete((dir_ / "file").c_str()), ENOENT);
    // Linux gives EISDIR when unlink meets a directory, where POSIX names EPERM. Delete is for
    // names of files and does not remove even an empty directory.
    EXPECT_EQ(fs::Delete((dir_ / "dir").c_str()), EISDIR);
}

TEST_F(FileSystemTest, ExistsSeesEveryKindOfNameWithoutFollowingLinks)
{
    WriteFile(dir_ / "file", "x");
    ASSERT_EQ(::mkdir((dir_ / "dir").c_str(), 0755), 0);
    MakeFifo(dir_ / "fifo");
    MakeLink(dir_ / "missing", dir_ / "dangling");
    struct Row {
        std::string path;
        bool exists;
    };
    // The dangling link exists, because the look-up stops at the link itself. "file/x" uses a
    // plain file as a directory; that error counts as "does not exist".
    const Row rows[] = {
        {dir_ / "file", true},    {dir_ / "dir", true},      {dir_ / "fifo", true},
        {dir_ / "dangling", true}, {dir_ / "missing", false}, {dir_ / "file/x", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(fs::Exists(row.path.c_str()), row.exists) << row.path;
}


TEST_F(FileSystemTest, CurrentDirFollowsSetCurrentDir)
{
    CurrentDirGuard guard;
    char real[PATH_MAX];
    // The host reports the current directory with all links resolved. Without realpath the
    // comparison would fail wherever the scratch directory is reached through a symbolic link.
    ASSERT_NE(::realpath(dir_.Path().c_str(), real), nullptr);
    const std::string home = real;
    WriteFile(dir_ / "file", "x");
    ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);

    ASSERT_EQ(fs::SetCurrentDir(dir_.Path().c_str()), 0);
    EXPECT_EQ(fs::CurrentDir(), home);
    EXPECT_EQ(fs::SetCurrentDir("sub"), 0);
    EXPECT_EQ(fs::CurrentDir(), home + "/sub");
    EXPECT_EQ(fs::SetCurrentDir(".."), 0);
    EXPECT_EQ(fs::CurrentDir(), home);

    EXPECT_EQ(fs::SetCurrentDir((dir_ / "missing").c_str()), ENOENT);
    EXPECT_EQ(fs::SetCurrentDir((dir_ / "file").c_str()), ENOTDIR);
    EXPECT_EQ(fs::CurrentDir(), home) << "a refused change keeps the directory";
}

// Where the directory part names no directory, "." and ".." are folded by the spelling.
TEST(PathPartsTest, FullPathFoldsTheSpellingWhereNoDirectoryExists)
{
    struct Row {
        const char* path;
        const char* full; // "@" stands for the current directory
    };
    // A path that ends in a slash or in ".." names no file, so the result keeps its final slash:
    // "/a/b/.." becomes "/a/". Above the root there is nothing to go up to, so "/../../x" becomes
    // "/x".
    const Row rows[] = {
        {"/a/b/c.txt", "/a/b/c.txt"},
        {"/a//b///c", "/a/b/c"},
        {"/a/./b/../c", "/a/c"},
        {"/a/b/..", "/a/"},
        {"/..", "/"},
        {"/../../x", "/x"},
        {"/", "/"},
        {"/a/dir/", "/a/dir/"},          // no file named: the last component stays empty
        {"/A/File.TXT.", "/A/File.TXT."}, // case and trailing dots are the file system's
        {"x.txt", "@/x.txt"},
        {"./sub/../y", "@/y"},
        {"*.txt", "@/*.txt"},
    };
    // An empty directory, so that "sub" does not exist in it and "./sub/../y" has to be folded by
    // its spelling.
    TempDir cwd;
    const std::string saved = fs::CurrentDir();
    ASSERT_EQ(fs::SetCurrentDir(cwd.Path().c_str()), 0);
    const std::string here = fs::CurrentDir();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::string expected = row.full;
        // "@/x.txt" becomes the current directory followed by "/x.txt". The host's own spelling is
        // used, as it may differ from the path the scratch directory was made under.
        if (expected[0] == '@')
            expected = here + expected.substr(1);
        EXPECT_EQ(fs::FullPath(row.path), expected);
    }
    // Comes before the end of the scope, where cwd is removed; the process must not stand in a
    // directory that is gone.
    EXPECT_EQ(fs::SetCurrentDir(saved.c_str()), 0);
}

// ".." after a symbolic link leads where the kernel goes, to the parent of the link's target;
// the name itself is kept as spelled. Where a path names an existing file, the full path must
// name that same file.
TEST(PathPartsTest, FullPathResolvesTheDirectoryPartAsTheKernelDoes)
{
    TempDir dir;
    char real[PATH_MAX];
    ASSERT_NE(::realpath(dir.Path().c_str(), real), nullptr);
    const std::string root = std::string(real) + "/";
    ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "a/b").c_str(), 0755), 0);
    WriteFile(dir / "a/x", "a/x");
    WriteFile(dir / "x", "x");
    WriteFile(dir / "a/b/y", "a/b/y");
    // The link leads one level deeper than where it lies, so "lnk/.." is "a" for the kernel and
    // the scratch directory by spelling. Both places hold a file x, so a wrong folding would
    // quietly name the other one.
    MakeLink("a/b", dir / "lnk");
    MakeLink("y", dir / "a/b/to-y");
    struct Row {
        const char* path;
        const char* full; // "@" stands for the scratch directory's real path
    };
    // In "@/lnk/missing/../x" the directory part does not exist, so the kernel cannot resolve it
    // and the whole part is folded by spelling. That drops "missing" with its ".." but leaves lnk
    // unresolved, and gives "@/lnk/x".
    const Row rows[] = {
        {"@/lnk/../x", "@/a/x"},
        {"@/lnk/../notes.txt", "@/a/notes.txt"}, // no such file: the same rule
        {"@/lnk/./y", "@/a/b/y"},
        {"@/lnk//y", "@/a/b/y"},
        {"@/lnk/", "@/a/b/"},
        {"@/lnk/..", "@/a/"},
        {"@/lnk/../..", "@/"},
        {"@/lnk", "@/lnk"},                   // the last component is not resolved
        {"@/a/b/to-y", "@/a/b/to-y"},
        {"@/LNK/../x", "@/x"},                // case counts: no such directory, so by spelling
        {"@/lnk/missing/../x", "@/lnk/x"},   // a directory part that does not exist
        {"@/none/../x", "@/x"},
        {"@/a/../lnk/../x", "@/a/x"},
        {"@/a/X.TXT.", "@/a/X.TXT."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // The 2 skips the "@/" of the row, since root already ends in a slash.
        const std::string path = root + (row.path + 2);
        const std::string expected = root + (row.full + 2);
        const std::string full = fs::FullPath(path);
        EXPECT_EQ(full, expected);
        struct stat byPath{}, byFull{};
        // Only paths the kernel can resolve are compared, as the others have no file to compare
        // with. The inode number is enough here, because all the names lie in one scratch
        // directory.
        if (::stat(path.c_str(), &byPath) == 0) {
            ASSERT_EQ(::stat(full.c_str(), &byFull), 0) << full;
            EXPECT_EQ(byFull.st_ino, byPath.st_ino) << "names another file than the kernel's";
        }
    }

    // Relative paths, from the directory and from the linked directory: the current directory
    // is the one the kernel uses, the link's target.
    CurrentDirGuard guard;
    struct RelativeRow {
        const char* cwd;
        const char* path;
        const char* full;
    };
    // From "lnk" the current directory is a/b, so "../x" gives a/x. "missing/../../x" cannot be
    // resolved and is folded from there: one step up takes back "missing", the next leaves b, and
    // a/x is left.
    const RelativeRow relative[] = {
        {"", "lnk/../x", "@/a/x"},
        {"", "./lnk/y", "@/a/b/y"},
        {"lnk", "../x", "@/a/x"},
        {"lnk", "y", "@/a/b/y"},
        {"lnk", "./", "@/a/b/"},
        {"lnk", "../../x", "@/x"},
        {"lnk", "missing/../../x", "@/a/x"}, // by spelling from the current directory
    };
    for (const RelativeRow& row : relative) {
        SCOPED_TRACE(testing::Message() << row.cwd << " : " << row.path);
        // The directory is given from the scratch directory's path and not relative to the row
        // before, so the rows do not depend on their order.
        ASSERT_EQ(fs::SetCurrentDir((dir / row.cwd).c_str()), 0);
        EXPECT_EQ(fs::FullPath(row.path), root + (row.full + 2));
    }
}

// DirectoryOf gives a view into its argument, so a temporary string does not compile.
template <class S>
concept TakesDirectoryOf = requires(S&& path) { fs::DirectoryOf(std::forward<S>(path)); };
// Tested by the compiler. std::string stands for a temporary, whose bytes are gone at the end of
// the full expression while the view could live on; the next line makes sure that named strings
// and C strings are still accepted.
static_assert(!TakesDirectoryOf<std::string>);
static_assert(TakesDirectoryOf<const std::string&> && TakesDirectoryOf<const char*>);

TEST(PathPartsTest, DirectoryOfAndLastComponent)
{
    struct Row {
        const char* path;
        const char* directory;
        const char* last;
    };
    // The cut is behind the last slash, which stays with the directory: "/a/b/c.txt" gives "/a/b/"
    // and "c.txt". A path without a slash has an empty directory part, and one that ends in a
    // slash an empty last component. Joined again, the two parts give the path byte for byte.
    const Row rows[] = {
        {"/a/b/c.txt", "/a/b/", "c.txt"},
        {"c.txt", "", "c.txt"},
        {"", "", ""},
        {"/", "/", ""},
        {"/c", "/", "c"},
        {"dir/", "dir/", ""},
        {"./x", "./", "x"},
        {"a//b", "a//", "b"},
        {"/a.d/b", "/a.d/", "b"},
        {"a\\b\\c.txt", "", "a\\b\\c.txt"},       // a backslash is part of a name here
        {"C:x.txt", "", "C:x.txt"},               // and so is a colon
        {"/d/\xE8\xA1\xA8.txt", "/d/", "\xE8\xA1\xA8.txt"}, // 表.txt
        {"/d/name.", "/d/", "name."},             // trailing dots are kept
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(fs::DirectoryOf(row.path), row.directory);
        EXPECT_EQ(fs::LastComponent(row.path), row.last);
        EXPECT_EQ(std::string(fs::DirectoryOf(row.path)) + fs::LastComponent(row.path), row.path) << "nothing is lost";
    }
}

// ---------------------------------------------------------------------------------------------
// CopyFileAttributes

// The attributes of `from` copied onto a newly created `to`, as the rename method does with
// its temporary file.
void CopyAttributes(const std::string& from, const std::string& to)
{
    File in;
    ASSERT_EQ(in.Open(from.c_str(), OpenMode::ReadExclusive), 0);
    File out;
    // The target must not exist yet, since CreateNew refuses a taken name. Tests that call this
    // helper in a loop have to remove it between rounds.
    ASSERT_EQ(out.Open(to.c_str(), OpenMode::CreateNew), 0);
    fs::FileInfo info;
    ASSERT_EQ(fs::Stat(from.c_str(), info), 0);
    const File* refused = nullptr;
    const int e = fs::CopyFileAttributes(in, info, out, refused);
    ASSERT_EQ(e, 0) << std::strerror(e) << " from " << (refused != nullptr ? refused->Path() : "nowhere");
}

// A command's standard output, or nothing when it failed.
std::optional<std::string> Output(const std::string& command)
{
    // The command runs in a shell with its error messages dropped. A missing tool ends with a
    // failure status just like a refused request, so callers can treat both as "not available
    // here" and skip.
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    // The status is known only here, after the output has been read to its end. Closing earlier
    // could end a command that is still writing, and it would then look like a failed one.
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return text;
}

// Sets TMPDIR for the scratch directories made while it lives.
class TmpDirOverride {
public:
    explicit TmpDirOverride(const char* base)
    {
        // Copied into a string at once, because the setenv below may make the pointer from getenv
        // invalid. An empty optional means that the variable was not set at all.
        if (const char* old = std::getenv("TMPDIR"))
            saved_ = old;
        ::setenv("TMPDIR", base, 1);
    }
    ~TmpDirOverride()
    {
        // A variable that was not set before is removed again, not left behind as an empty one.
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TmpDirOverride(const TmpDirOverride&) = delete;
    TmpDirOverride& operator=(const TmpDirOverride&) = delete;

private:
    std::optional<std::string> saved_;
};

using Xattrs = std::vector<std::pair<std::string, std::string>>;

// A scratch directory on a file system where a file can hold the given user extended
// attributes: older tmpfs refuses user attributes, and ext4 without its large-attribute
// feature holds no more than one block's worth on a file, so several places are tried.
std::unique_ptr<TempDir> DirWithUserXattrs(const Xattrs& needed = {{"user.moj.probe", "1"}})
{
    const char* current = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both mean /tmp here.
    const std::string first = current != nullptr && *current != '\0' ? current : "/tmp";
    for (const std::string& base : {first, std::string("/dev/shm"), std::string("/var/tmp"), std::string("/work")}) {
        std::unique_ptr<TempDir> dir;
        try {
            // Needed only while TempDir chooses its place. It ends with this block, also when the
            // constructor throws, so TMPDIR is restored before the next base is tried.
            TmpDirOverride override(base.c_str());
            dir = std::make_unique<TempDir>();
        } catch (const std::exception&) {
            continue;
        }
        const std::string probe = *dir / "probe";
        WriteFile(probe, "");
        // All attributes go onto one file, because the limit of the file system is on what a
        // single file can hold together. The first refusal ends the trial, and this base's
        // directory is removed when its pointer goes out of scope.
        const bool fits = std::all_of(needed.begin(), needed.end(), [&](const auto& a) {
            return ::setxattr(probe.c_str(), a.first.c_str(), a.second.data(), a.second.size(), 0) == 0;
        });
        ::unlink(probe.c_str());
        if (fits)
            return dir;
    }
    return nullptr;
}

// The user attributes of a file, in name order.
Xattrs UserXattrsOf(const std::string& path)
{
    Xattrs found;
    // The first call, with a size of 0, only asks for the length, and the second fetches the
    // names. A failure gives -1, which max turns into 0, so a file whose attributes cannot be
    // listed looks like one without any.
    std::string names(static_cast<size_t>(std::max<ssize_t>(::listxattr(path.c_str(), nullptr, 0), 0)), '\0');
    names.resize(static_cast<size_t>(std::max<ssize_t>(::listxattr(path.c_str(), names.data(), names.size()), 0)));
    // The names lie one behind another, each ended by a zero byte, so a step is the length of the
    // name plus one.
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const std::string name = names.c_str() + at;
        // Finding the prefix at position 0 means that the name starts with it. This leaves out
        // what the system adds itself, such as the access control list or security labels, which
        // would upset a comparison with the attributes the test has set.
        if (name.rfind("user.", 0) != 0)
            continue;
        std::string value(static_cast<size_t>(std::max<ssize_t>(::getxattr(path.c_str(), name.c_str(), nullptr, 0), 0)), '\0');
        value.resize(static_cast<size_t>(std::max<ssize_t>(::getxattr(path.c_str(), name.c_str(), value.data(), value.size()), 0)));
        found.emplace_back(name, value);
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(FileSystemTest, CopyFileAttributesCopiesPermissionBits)
{
    // The set-id rows fail when the bits are set before the owner is, which clears them.
    const mode_t modes[] = {0640, 0755, 0444, 0604, 0700, 02755, 04750};
    for (mode_t mode : modes) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << mode);
        const std::string from = dir_ / "from";
        const std::string to = dir_ / "to";
        WriteFile(from, "x");
        ASSERT_EQ(::chmod(from.c_str(), mode), 0);
        CopyAttributes(from, to);
        EXPECT_EQ(LStat(to).st_mode & 07777, mode);
        ASSERT_EQ(::unlink(from.c_str()), 0);
        ASSERT_EQ(::unlink(to.c_str()), 0);
    }
}

TEST_F(FileSystemTest, CopyFileAttributesCopiesTheOwner)
{
    if (!IsRoot())
        GTEST_SKIP() << "only root can give a file another owner";
    const std::string from = dir_ / "from";
    const std::string to = dir_ / "to";
    WriteFile(from, "x");
    // An owner and a group other than root's, so a copy that merely kept the creator of the new
    // file would fail the checks.
    ASSERT_EQ(::chown(from.c_str(), kNobody, kNogroup), 0);
    ASSERT_EQ(::chmod(from.c_str(), 0664), 0);
    CopyAttributes(from, to);
    const struct stat st = LStat(to);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNogroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST_F(FileSystemTest, CopyFileAttributesCopiesUserExtendedAttributes)
{
    const std::unique_ptr<TempDir> dir = DirWithUserXattrs();
    if (!dir)
        GTEST_SKIP() << "no scratch file system here keeps user extended attributes";
    const std::string from = *dir / "from";
    const std::string to = *dir / "to";
    WriteFile(from, "x");
    // Four bytes, a, zero, b and 0xFF, with the length given since the zero would end the literal
    // early. A copy that took values for C strings would bring over only "a".
    const std::string binary("a\0b\xFF", 4);
    ASSERT_EQ(::setxattr(from.c_str(), "user.moj.text", "charset=sjis", 12, 0), 0);
    ASSERT_EQ(::setxattr(from.c_str(), "user.moj.binary", binary.data(), binary.size(), 0), 0);
    CopyAttributes(from, to);
    struct Row {
        const char* name;
        std::string value;
    };
    const Row rows[] = {{"user.moj.text", "charset=sjis"}, {"user.moj.binary", binary}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char value[64];
        const ssize_t size = ::getxattr(to.c_str(), row.name, value, sizeof value);
        ASSERT_GE(size, 0) << std::strerror(errno);
        // Compared as hex, so that a failure message can show the zero and the 0xFF.
        EXPECT_EQ(ToHex(std::string(value, static_cast<size_t>(size))), ToHex(row.value));
    }
}

TEST_F(FileSystemTest, CopyFileAttributesCopiesTheAccessControlList)
{
    const std::unique_ptr<TempDir> dir = DirWithUserXattrs();
    const std::string base = dir ? dir->Path() : dir_.Path();
    const std::string from = base + "from";
    const std::string to = base + "to";
    WriteFile(from, "x");
    ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
    if (!Output("setfacl -m u:65534:rw-,g:65534:r-- '" + from + "'"))
        GTEST_SKIP() << "the file system refuses access control lists";
    // The header holds the file's name, which differs between source and copy, and -n prints
    // numbers where user names would depend on the host. Without both the two outputs could not be
    // compared as text.
    const auto fromAcl = Output("getfacl --omit-header -n '" + from + "'");
    ASSERT_TRUE(fromAcl);
    // Makes sure the source really has an entry for a named user. Two files with plain permission
    // bits only would give equal lists as well and show nothing.
    ASSERT_NE(fromAcl->find("user:65534:rw-"), std::string::npos) << *fromAcl;

    CopyAttributes(from, to);
    const auto toAcl = Output("getfacl --omit-header -n '" + to + "'");
    ASSERT_TRUE(toAcl);
    EXPECT_EQ(*toAcl, *fromAcl);
}


// More than any fixed buffer: the names alone pass 4096 bytes, and one value is large. Every
// attribute reaches the copy, and so does the access control list listed among them.
TEST_F(FileSystemTest, CopyFileAttributesCopiesEveryAttributeWhateverTheirSize)
{
    Xattrs attributes;
    size_t nameBytes = 0;
    // Goes by the bytes of the names and not by a number of attributes, so the list passes 4096
    // bytes whatever the length of a single name.
    for (int i = 0; nameBytes <= 5000; ++i) {
        attributes.emplace_back("user.moj.an-attribute-with-a-rather-long-name-" + std::to_string(i), "value " + std::to_string(i));
        // One more for the zero byte that ends each name in the host's list, so the sum is the
        // length listxattr reports for these attributes.
        nameBytes += attributes.back().first.size() + 1;
    }
    // 30000 bytes stay under the 64 KiB that Linux allows for a single attribute value, but go
    // beyond a page.
    std::string large(30000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 + i / 256);
    attributes.emplace_back("user.moj.large", large);
    // UserXattrsOf sorts its result, so the expected list needs the same order for the comparison
    // by index. By text, the name ending in 10 comes before the one ending in 2.
    std::sort(attributes.begin(), attributes.end());

    const std::unique_ptr<TempDir> dir = DirWithUserXattrs(attributes);
    if (!dir)
        GTEST_SKIP() << "no scratch file system here holds " << nameBytes + large.size()
                     << " bytes of user extended attributes on one file (ext4 holds about one block's worth "
                        "without its ea_inode feature; tmpfs holds them since Linux 6.6)";
    const std::string from = *dir / "from";
    const std::string to = *dir / "to";
    WriteFile(from, "x");
    for (const auto& [name, value] : attributes)
        ASSERT_EQ(::setxattr(from.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
    // Checks the setup itself: with a shorter list the test would pass without ever reaching the
    // case it is for.
    ASSERT_GT(::listxattr(from.c_str(), nullptr, 0), 4096);
    // The access control list is an extra here. Where it cannot be set, the user attributes are
    // still checked and only the last comparison is left out.
    const bool withAcl = Output("setfacl -m u:65534:rw- '" + from + "'").has_value();

    CopyAttributes(from, to);
    const Xattrs copied = UserXattrsOf(to);
    // ASSERT, because the loop below indexes both lists by the same number.
    ASSERT_EQ(copied.size(), attributes.size());
    for (size_t i = 0; i < copied.size(); ++i) {
        SCOPED_TRACE(attributes[i].first);
        EXPECT_EQ(copied[i].first, attributes[i].first);
        EXPECT_TRUE(copied[i].second == attributes[i].second) << copied[i].second.size() << " bytes";
    }
    if (withAcl) {
        const auto fromAcl = Output("getfacl --omit-header -n '" + from + "'");
        ASSERT_TRUE(fromAcl);
        EXPECT_EQ(Output("getfacl --omit-header -n '" + to + "'"), fromAcl);
    }
}

// A source whose attributes cannot be read is the file named as refusing (here a handle that
// is closed already).
TEST_F(FileSystemTest, CopyFileAttributesNamesTheSourceWhenItCannotBeRead)
{
    const std::string from = dir_ / "from";
    const std::string to = dir_ / "to";
    WriteFile(from, "x");
    File in;
    ASSERT_EQ(in.Open(from.c_str(), OpenMode::ReadExclusive), 0);
    fs::FileInfo info;
    // Taken while the handle is still open, so that the copy gets valid data to set and can fail
    // only on reading the attributes through the closed source.
    ASSERT_EQ(in.Info(info), 0);
    ASSERT_EQ(in.Close(), 0);
    File out;
    ASSERT_EQ(out.Open(to.c_str(), OpenMode::CreateNew), 0);
    const File* refused = nullptr;
    EXPECT_EQ(fs::CopyFileAttributes(in, info, out, refused), EBADF);
    // refused points at the caller's own File, here one that is closed but keeps its path, so the
    // error can still name it. The pointer is of use only as long as that object lives.
    ASSERT_EQ(refused, &in);
    EXPECT_STREQ(refused->Path(), from.c_str());
}

// What cannot be carried over fails the copy, naming the target, so the caller can keep the
// input rather than replace it with a file that lost some of it. An attribute the target has
// with that value already is carried over all the same.
TEST_F(FileSystemTest, CopyFileAttributesFailsWhatTheTargetRefuses)
{
    const std::unique_ptr<TempDir> xattrDir = DirWithUserXattrs();
    if (!xattrDir)
        GTEST_SKIP() << "no scratch file system here keeps user extended attributes";
    const TempDir& dir = *xattrDir;
    const std::string probe = dir / "acl-probe";
    WriteFile(probe, "");
    // Tried once on a file of its own, so that only the row about the access control list is left
    // out where it is not supported, and the others still run.
    const bool aclWorks = Output("setfacl -m u:65534:r-- '" + probe + "'").has_value();
    struct Row {
        const char* name;
        fs::Op op;
        int error;
        bool userXattr;   // the input has one
        bool acl;         // the input has an access control list
        bool targetHasIt; // the target carries the attribute already
        int expected;
    };
    // The list is refused under Op::SetXattr as well, because Linux keeps it as an extended
    // attribute. In the last row the setting is refused too, but the target already holds the same
    // value, so nothing is lost and the copy must return 0.
    const Row rows[] = {
        {"permission bits", fs::Op::SetMode, EPERM, false, false, false, EPERM},
        {"an attribute", fs::Op::SetXattr, EOPNOTSUPP, true, false, false, EOPNOTSUPP},
        {"the access control list", fs::Op::SetXattr, EOPNOTSUPP, false, true, false, EOPNOTSUPP},
        {"an attribute the target has already", fs::Op::SetXattr, EACCES, true, false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.acl && !aclWorks) {
            std::printf("skipped \"%s\": the file system refuses access control lists\n", row.name);
            continue;
        }
        const std::string from = dir / "from";
        const std::string to = dir / "to";
        WriteFile(from, "x");
        if (row.userXattr) {
            ASSERT_EQ(::setxattr(from.c_str(), "user.moj.charset", "sjis", 4, 0), 0);
        }
        if (row.acl) {
            ASSERT_TRUE(Output("setfacl -m u:65534:rw- '" + from + "'"));
        }
        File in;
        ASSERT_EQ(in.Open(from.c_str(), OpenMode::ReadExclusive), 0);
        File out;
        ASSERT_EQ(out.Open(to.c_str(), OpenMode::CreateNew), 0);
        if (row.targetHasIt) {
            // Set through a plain system call and before the rule is armed, so the fault cannot
            // refuse it. Name and value are the same as on the source.
            ASSERT_EQ(::fsetxattr(out.Descriptor(), "user.moj.charset", "sjis", 4, 0), 0);
        }
        fs::FileInfo info;
        ASSERT_EQ(fs::Stat(from.c_str(), info), 0);
        // Lives outside the block, so that the result is checked, and both files are closed, after
        // the rule is gone.
        int error = 0;
        {
            // Aimed at the target by its name. The source is called "from", so a refusal here can
            // only concern out, and refused must say so.
            fs::ScopedFaults faults{{.op = row.op, .error = row.error, .pathContains = "/to"}};
            const File* refused = nullptr;
            error = fs::CopyFileAttributes(in, info, out, refused);
            if (error != 0) {
                ASSERT_EQ(refused, &out);
                EXPECT_EQ(EInOutError(error, refused->Path()).Message(), to + ": " + std::strerror(row.error));
            }
        }
        EXPECT_EQ(error, row.expected) << std::strerror(error);
        EXPECT_EQ(in.Close(), 0);
        EXPECT_EQ(out.Close(), 0);
        ASSERT_EQ(::unlink(from.c_str()), 0);
        ASSERT_EQ(::unlink(to.c_str()), 0);
    }
}

} // namespace
