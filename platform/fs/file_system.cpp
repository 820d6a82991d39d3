#include "platform/fs/file_system.h"

#include "platform/fs/fault_seam.h"
#include "platform/fs/wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace moj::fs {

namespace {

int Injected(Op op, const char* path)
{
    return FaultSeam::Armed() ? FaultSeam::Check(op, path) : 0;
}

void FillInfo(const struct statx& st, FileInfo& info)
{
    const mode_t mode = st.stx_mode;
    info.Kind = S_ISREG(mode) ? FileKind::Regular : S_ISDIR(mode) ? FileKind::Directory : FileKind::Other;
    info.Size = st.stx_size;
    info.ModTime = {static_cast<time_t>(st.stx_mtime.tv_sec), static_cast<long>(st.stx_mtime.tv_nsec)};
    info.Mode = mode;
    info.Owner = st.stx_uid;
    info.Group = st.stx_gid;
    info.Links = st.stx_nlink;
}

// accessGranted: the host's access check for writing passed.
bool Writable(const struct statx& st, bool accessGranted)
{
    // Without any write bit only a privileged user's check passes; the file is marked
    // read-only, and that is how it must read for root too.
    if ((st.stx_mode & 0222) == 0)
        return false;
    // Neither an immutable nor an append-only file can be rewritten or replaced, not even by
    // root; the access check knows about immutable files only.
    constexpr uint64_t kUnchangeable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((st.stx_attributes & st.stx_attributes_mask & kUnchangeable) != 0)
        return false;
    return accessGranted;
}

// Once the lock is held. An empty file is left alone: on ext4 a truncate makes the close flush
// the whole file written afterwards.
int TruncateIfNotEmpty(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    if (st.st_size != 0 && ::ftruncate(fd, 0) != 0)
        return errno;
    return 0;
}

} // namespace

int DosErrorCode(int errnum)
{
    // Never the host number itself: EIO is 5 on Linux, and must not read as access denied.
    switch (errnum) {
    case EACCES:
    case EPERM:
    case EWOULDBLOCK: return kAccessDenied;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case ENOSPC: return 39;
    default: return kGeneralFailure;
    }
}

int Stat(const char* path, FileInfo& info)
{
    if (int e = Injected(Op::Stat, path))
        return e;
    struct statx st;
    if (::statx(AT_FDCWD, path, 0, STATX_BASIC_STATS, &st) != 0)
        return errno;
    FillInfo(st, info);
    info.Writable = Writable(st, Injected(Op::Access, path) == 0 && ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0);
    return 0;
}

uint8_t AttributesOf(const std::string& name, const FileInfo& info)
{
    uint8_t attributes = 0;
    if (!info.Writable)
        attributes |= faReadOnly;
    if (!name.empty() && name[0] == '.')
        attributes |= faHidden;
    if (info.Kind == FileKind::Directory)
        attributes |= faDirectory;
    else if (info.Kind == FileKind::Other)
        attributes |= faVolumeID;
    else
        attributes |= faArchive;
    return attributes;
}

std::vector<FoundFile> FindFiles(const std::string& pattern, uint8_t mask)
{
    std::vector<FoundFile> found;
    const std::string dir(DirectoryOf(pattern));
    const std::string namePattern = LastComponent(pattern);
    DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
    if (stream == nullptr)
        return found;
    constexpr uint8_t kExcluding = faHidden | faSysFile | faDirectory | faVolumeID;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!WildcardMatch(namePattern, name))
            continue;
        FileInfo info;
        if (Stat((dir + name).c_str(), info) != 0)
            continue;
        const uint8_t attributes = AttributesOf(name, info);
        if ((attributes & kExcluding & ~mask) != 0)
            continue;
        found.push_back({name, attributes, info.Size});
    }
    ::closedir(stream);
    std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.Name < b.Name; });
    return found;
}

File::~File()
{
    if (fd_ >= 0)
        ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      readOnly_(std::exchange(other.readOnly_, false)),
      leased_(std::exchange(other.leased_, false)),
      unnamed_(std::exchange(other.unnamed_, false)),
      path_(std::move(other.path_))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        readOnly_ = std::exchange(other.readOnly_, false);
        leased_ = std::exchange(other.leased_, false);
        unnamed_ = std::exchange(other.unnamed_, false);
        path_ = std::move(other.path_);
    }
    return *this;
}

void File::Reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    readOnly_ = leased_ = unnamed_ = false;
}

namespace {

// The lease-break signal, SIGIO unless changed, would end the process. A handler that does
// nothing, rather than SIG_IGN: an ignored signal stays ignored in every program this process
// starts (the viewer), a handler does not survive exec. SA_RESTART resumes the reads and
// writes it interrupts. Installed whenever the signal is found at its default, so that a
// handler of the program's own stays in place.
void NoticeLeaseBreak(int) {}

void HandleLeaseBreakSignal()
{
    struct sigaction current{};
    if (::sigaction(SIGIO, nullptr, &current) != 0 || current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0)
        return;
    struct sigaction handler{};
    handler.sa_handler = NoticeLeaseBreak;
    handler.sa_flags = SA_RESTART;
    ::sigemptyset(&handler.sa_mask);
    ::sigaction(SIGIO, &handler, nullptr);
}

// The host refuses to open the file for writing, where it may still be read.
bool RefusesWriting(int errnum)
{
    return errnum == EACCES || errnum == EPERM || errnum == EROFS || errnum == ETXTBSY || errnum == EISDIR;
}

// A lock held by this open file description, so that lockf and fcntl users are kept out as
// well as flock users. A read lock where the descriptor cannot write: other readers may hold
// read locks beside it.
int LockRecords(int fd, bool forWriting, const char* path)
{
    int e = Injected(Op::Lock, path);
    struct flock lock{};
    lock.l_type = forWriting ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET; // start 0, length 0: the whole file however it grows
    if (e == 0 && ::fcntl(fd, F_OFD_SETLK, &lock) != 0)
        e = errno;
    if (e == EAGAIN || e == EACCES)
        return EWOULDBLOCK; // held elsewhere; POSIX lets either report it
    if (e == EINVAL || e == EOPNOTSUPP || e == ENOSYS)
        return 0; // a file system without record locks: flock stands alone
    return e;
}

int TakeLocks(int fd, bool forWriting, const char* path)
{
    int e = Injected(Op::Lock, path);
    if (e == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        e = errno;
    return e != 0 ? e : LockRecords(fd, forWriting, path);
}

// A write lease: the kernel grants it only while no other process has the file open, and
// makes a later opener wait for the lease to be given up.
int TakeLease(int fd, const char* path, bool& leased)
{
    HandleLeaseBreakSignal(); // before the lease exists: a break may follow at once
    int e = Injected(Op::Lease, path);
    if (e == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0)
        e = errno;
    if (e == 0) {
        leased = true;
        return 0;
    }
    if (e == EAGAIN || e == EBUSY)
        return EWOULDBLOCK; // open elsewhere
    // Another owner without the right to lease, or a file system without leases: the locks
    // alone apply.
    if (e == EACCES || e == EPERM || e == EINVAL || e == EOPNOTSUPP || e == ENOSYS)
        return 0;
    return e;
}

} // namespace

int File::Open(const char* path, OpenMode mode)
{
    Reset();
    path_ = path;
    if (int e = Injected(Op::Open, path))
        return e;

    // O_NONBLOCK keeps a FIFO swapped in under our feet from blocking the open, and makes an
    // open that would break another process's lease fail instead of waiting for it.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = -1;
    bool forWriting = true;
    switch (mode) {
    case OpenMode::ReadExclusive:
        // A write lock needs a descriptor open for writing; the handle refuses writes itself.
        if (Injected(Op::Access, path) == 0) {
            fd = ::open(path, flags | O_RDWR);
            if (fd < 0 && !RefusesWriting(errno))
                return errno;
        }
        if (fd < 0) {
            fd = ::open(path, flags | O_RDONLY);
            forWriting = false;
        }
        break;
    case OpenMode::ReadWriteExclusive: fd = ::open(path, flags | O_RDWR); break;
    case OpenMode::CreateTruncate: fd = ::open(path, flags | O_RDWR | O_CREAT, 0666); break; // truncated once locked
    case OpenMode::CreateNew: fd = ::open(path, flags | O_RDWR | O_CREAT | O_EXCL, 0600); break;
    case OpenMode::CreateUnnamed: fd = ::open(path, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); break;
    case OpenMode::ReadShared:
        fd = ::open(path, flags | O_RDONLY);
        forWriting = false;
        break;
    }
    if (fd < 0)
        return errno;

    // O_TMPFILE makes nothing but a regular file, and without O_NONBLOCK.
    const bool unnamed = mode == OpenMode::CreateUnnamed;
    bool leased = false;
    int e = 0;
    struct stat st;
    if (!unnamed && ::fstat(fd, &st) != 0)
        e = errno;
    else if (!unnamed && !S_ISREG(st.st_mode))
        e = ENXIO;
    else if (mode != OpenMode::ReadShared)
        e = TakeLocks(fd, forWriting, path);
    // The files to be read and rewritten in place. An output file is left to the locks: it is
    // read back while it is open.
    if (e == 0 && (mode == OpenMode::ReadExclusive || mode == OpenMode::ReadWriteExclusive))
        e = TakeLease(fd, path, leased);
    if (e == 0 && mode == OpenMode::CreateTruncate)
        e = TruncateIfNotEmpty(fd);
    if (e != 0) {
        ::close(fd); // with the locks and the lease
        return e;
    }
    if (!unnamed)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    readOnly_ = mode == OpenMode::ReadExclusive || mode == OpenMode::ReadShared;
    leased_ = leased;
    unnamed_ = unnamed;
    return 0;
}

int File::LinkAs(const char* name)
{
    if (fd_ < 0 || !unnamed_)
        return EINVAL;
    if (int e = Injected(Op::Link, name))
        return e;
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0) {
        // Without /proc the descriptor itself, where the kernel lets this user link one.
        if (errno != ENOENT || ::linkat(fd_, "", AT_FDCWD, name, AT_EMPTY_PATH) != 0)
            return errno;
    }
    path_ = name;
    unnamed_ = false;
    return 0;
}

bool File::LeaseBroken() const
{
    if (fd_ < 0 || !leased_)
        return false;
    if (Injected(Op::Lease, path_.c_str()) != 0)
        return true; // what cannot be asked cannot be relied on
    return ::fcntl(fd_, F_GETLEASE) != F_WRLCK;
}

bool File::LeaseBrokenByWriter() const
{
    if (fd_ < 0 || !leased_)
        return false;
    if (Injected(Op::Lease, path_.c_str()) != 0)
        return true;
    // A break for a reader lowers the lease to F_RDLCK; one for a writer ends it.
    return ::fcntl(fd_, F_GETLEASE) == F_UNLCK;
}

int File::Read(void* buffer, size_t count, size_t& done)
{
    if (FaultSeam::Armed()) {
        if (int e = FaultSeam::Check(Op::Read, path_.c_str(), &count)) {
            if (e != kEndOfFile)
                return e;
            done = 0;
            return 0;
        }
    }
    auto* out = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd_, out + got, count - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    done = got;
    return 0;
}

int File::Write(const void* buffer, size_t count)
{
    auto* in = static_cast<const char*>(buffer);
    while (count > 0) {
        size_t allowed = count;
        if (FaultSeam::Armed())
            if (int e = FaultSeam::Check(Op::Write, path_.c_str(), &allowed))
                return e;
        if (readOnly_)
            return EBADF; // as the host answers for a descriptor opened for reading
        const ssize_t n = ::write(fd_, in, allowed);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        in += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

int File::Seek(int64_t offset, int whence, uint64_t& position)
{
    if (int e = Injected(Op::Seek, path_.c_str()))
        return e;
    const off_t pos = ::lseek(fd_, offset, whence);
    if (pos < 0)
        return errno;
    position = static_cast<uint64_t>(pos);
    return 0;
}

int File::Seek(int64_t offset, int whence)
{
    uint64_t position = 0;
    return Seek(offset, whence, position);
}

int File::Size(uint64_t& size)
{
    if (int e = Injected(Op::Stat, path_.c_str()))
        return e;
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return errno;
    size = static_cast<uint64_t>(st.st_size);
    return 0;
}

int File::Info(FileInfo& info)
{
    if (int e = Injected(Op::Stat, path_.c_str()))
        return e;
    struct statx st;
    if (::statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &st) != 0)
        return errno;
    FileInfo found;
    FillInfo(st, found);
    // Through the descriptor's link in /proc, so a rename since the opening does not matter.
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    found.Writable = Writable(st, ::faccessat(AT_FDCWD, self, W_OK, AT_EACCESS) == 0);
    info = found;
    return 0;
}

int File::Truncate(uint64_t length)
{
    if (int e = Injected(Op::Truncate, path_.c_str()))
        return e;
    if (readOnly_)
        return EBADF;
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int File::Reserve(uint64_t length)
{
    if (int e = Injected(Op::Reserve, path_.c_str()))
        return e;
    if (readOnly_)
        return EBADF;
    if (length == 0)
        return 0; // fallocate refuses a zero length
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    return 0;
}

int File::Sync()
{
    if (int e = Injected(Op::Sync, path_.c_str()))
        return e;
    return ::fsync(fd_) == 0 ? 0 : errno;
}

int File::StartWriteBack(uint64_t offset, uint64_t length)
{
    if (int e = Injected(Op::WriteBack, path_.c_str()))
        return e;
    if (readOnly_)
        return EBADF;
    if (::sync_file_range(fd_, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE) != 0
        && errno != EINVAL && errno != ENOSYS && errno != ESPIPE)
        return errno;
    return 0;
}

int File::SetModTime(const timespec& modTime)
{
    if (int e = Injected(Op::SetTime, path_.c_str()))
        return e;
    const timespec times[2] = {{0, UTIME_OMIT}, modTime};
    return ::futimens(fd_, times) == 0 ? 0 : errno;
}

int File::Close()
{
    if (fd_ < 0)
        return 0;
    const int fd = std::exchange(fd_, -1);
    readOnly_ = leased_ = unnamed_ = false;
    int e = Injected(Op::Close, path_.c_str());
    if (::close(fd) != 0 && e == 0)
        e = errno;
    return e;
}

int Delete(const char* path)
{
    if (int e = Injected(Op::Delete, path))
        return e;
    return ::unlink(path) == 0 ? 0 : errno;
}

int Rename(const char* from, const char* to)
{
    if (int e = Injected(Op::Rename, to))
        return e;
    return ::rename(from, to) == 0 ? 0 : errno;
}

bool Exists(const char* path)
{
    struct stat st;
    return ::lstat(path, &st) == 0;
}

int MakeDirectories(const std::string& dir)
{
    for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
        if (::mkdir(dir.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    if (!dir.empty() && dir.back() != '/' && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

int SyncDirectory(const std::string& dir)
{
    if (int e = Injected(Op::Sync, dir.c_str()))
        return e;
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return e;
}

namespace {

// A list or value of the flistxattr/fgetxattr kind, read at its real size: asked for its size
// first, read again when it grew in between (ERANGE). Returns 0 or errno.
template <class Get>
int ReadSized(std::vector<char>& out, Get get)
{
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno;
        out.resize(static_cast<size_t>(size));
        if (size == 0)
            return 0;
        const ssize_t got = get(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

// An attribute the kernel gave the new file itself (a security label) may be refused, and is
// there all the same.
bool Holds(int fd, const char* name, const std::vector<char>& value)
{
    std::vector<char> present;
    return ReadSized(present, [&](char* buffer, size_t size) { return ::fgetxattr(fd, name, buffer, size); }) == 0 && present == value;
}

int CopyExtendedAttributes(const File& from, File& to, const File*& refused)
{
    const int in = from.Descriptor();
    std::vector<char> names;
    int e = ReadSized(names, [&](char* buffer, size_t size) { return ::flistxattr(in, buffer, size); });
    if (e == EOPNOTSUPP)
        return 0; // the input's file system keeps none
    if (e != 0) {
        refused = &from;
        return e;
    }
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + names.size(); name += std::strlen(name) + 1) {
        e = ReadSized(value, [&](char* buffer, size_t size) { return ::fgetxattr(in, name, buffer, size); });
        if (e == ENODATA)
            continue; // removed since the listing
        if (e != 0) {
            refused = &from;
            return e;
        }
        e = Injected(Op::SetXattr, to.Path());
        if (e == 0 && ::fsetxattr(to.Descriptor(), name, value.data(), value.size(), 0) != 0)
            e = errno;
        if (e != 0 && !Holds(to.Descriptor(), name, value)) {
            refused = &to;
            return e;
        }
    }
    return 0;
}

} // namespace

int CopyFileAttributes(const File& from, const FileInfo& fromInfo, File& to, const File*& refused)
{
    // The owner can only be kept by a privileged user; otherwise try the group alone.
    if (::fchown(to.Descriptor(), fromInfo.Owner, fromInfo.Group) != 0)
        (void)::fchown(to.Descriptor(), static_cast<uid_t>(-1), fromInfo.Group);
    // After the chown, which may clear set-id bits; before the access control list, which
    // sets the group bits from its mask.
    int e = Injected(Op::SetMode, to.Path());
    if (e == 0 && ::fchmod(to.Descriptor(), fromInfo.Mode & 07777) != 0)
        e = errno;
    if (e != 0) {
        refused = &to;
        return e;
    }
    return CopyExtendedAttributes(from, to, refused);
}

int RandomName(size_t length, std::string& name)
{
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string made(length, '0');
    unsigned char bytes[64];
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::getrandom(bytes, sizeof bytes, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;
        // 252 is the largest multiple of 36 below 256: the digits come out evenly.
        for (ssize_t i = 0; i < got && done < length; ++i)
            if (bytes[i] < 252)
                made[done++] = kDigits[bytes[i] % 36];
    }
    name = std::move(made);
    return 0;
}

std::string CurrentDir()
{
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return {};
    return buffer;
}

int SetCurrentDir(const char* path)
{
    return ::chdir(path) == 0 ? 0 : errno;
}

std::string_view DirectoryOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string LastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// "." and ".." resolved and repeated "/" folded by the spelling alone.
std::string FoldBySpelling(const std::string& whole)
{
    std::vector<std::string_view> parts;
    std::string_view rest(whole);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string full;
    for (const std::string_view part : parts) {
        if (!full.empty() || whole[0] == '/')
            full += '/';
        full += part;
    }
    const bool endsInDir = whole.back() == '/' || LastComponent(whole) == "." || LastComponent(whole) == "..";
    if (full.empty())
        return whole[0] == '/' ? "/" : "./";
    if (endsInDir)
        full += '/';
    return full;
}

} // namespace

std::string FullPath(const std::string& path)
{
    const bool absolute = !path.empty() && path[0] == '/';
    // Without a current directory (it was removed) a relative path stays relative.
    const std::string cwd = absolute ? std::string() : CurrentDir();
    const std::string whole = absolute ? path : cwd.empty() ? "./" + path : cwd + "/" + path;
    if (whole[0] != '/')
        return FoldBySpelling(whole);
    // The kernel resolves ".." after a symbolic link from the link's target, so the directory
    // part is resolved as it does; the last component, the name itself, stays as spelled.
    const size_t lastStart = whole.rfind('/') + 1;
    const std::string_view last = std::string_view(whole).substr(lastStart);
    const bool namesFile = !last.empty() && last != "." && last != "..";
    const std::string dir = namesFile ? whole.substr(0, lastStart) : whole;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(dir.c_str(), nullptr), &std::free);
    if (!real)
        return FoldBySpelling(whole);
    std::string full = real.get();
    if (full.back() != '/')
        full += '/';
    if (namesFile)
        full += last;
    return full;
}

std::optional<FileIdentity> IdentityOf(const char* path)
{
    struct stat st;
    if (Injected(Op::Stat, path) != 0 || ::stat(path, &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

} // namespace moj::fs
