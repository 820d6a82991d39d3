#include "platform/fs/file_system.h"

#include "platform/exceptions.h"
#include "platform/fs/fault_seam.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace moj::fs {

namespace {

int Injected(Op op, const char* path)
{
    return FaultSeam::Armed() ? FaultSeam::Check(op, path) : 0;
}

void FillInfo(const struct stat& st, FileInfo& info)
{
    info.Kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Directory : FileKind::Other;
    info.Size = static_cast<uint64_t>(st.st_size);
    info.ModTime = st.st_mtim;
    info.Mode = st.st_mode;
    info.Owner = st.st_uid;
    info.Group = st.st_gid;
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
    struct stat st;
    if (::stat(path, &st) != 0)
        return errno;
    FillInfo(st, info);
    info.Writable = Injected(Op::Access, path) == 0 && ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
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

namespace {

// * and ? only: every other byte, brackets and backslashes included, stands for itself, as
// names on the original file system did. A leading "." is matched only by a "." (hidden).
bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.'))
        return false;
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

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
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

int File::Open(const char* path, OpenMode mode)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    path_ = path;
    if (int e = Injected(Op::Open, path))
        return e;

    // O_NONBLOCK keeps a FIFO swapped in under our feet from blocking the open.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    mode_t creationMode = 0666;
    switch (mode) {
    case OpenMode::ReadExclusive: flags |= O_RDONLY; break;
    case OpenMode::ReadWriteExclusive: flags |= O_RDWR; break;
    case OpenMode::CreateTruncate: flags |= O_RDWR | O_CREAT; break; // truncated once locked
    case OpenMode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        creationMode = 0600;
        break;
    }
    const int fd = ::open(path, flags, creationMode);
    if (fd < 0)
        return errno;

    int e = 0;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        e = errno;
    else if (!S_ISREG(st.st_mode))
        e = ENXIO;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        e = errno;
    else if (mode == OpenMode::CreateTruncate)
        e = TruncateIfNotEmpty(fd);
    if (e != 0) {
        ::close(fd);
        return e;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    return 0;
}

void File::Fail(int errnum) const
{
    throw EInOutError(errnum, path_);
}

size_t File::Read(void* buffer, size_t count)
{
    if (FaultSeam::Armed()) {
        if (int e = FaultSeam::Check(Op::Read, path_.c_str(), &count)) {
            if (e == kEndOfFile)
                return 0;
            Fail(e);
        }
    }
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void File::Write(const void* buffer, size_t count)
{
    auto* in = static_cast<const char*>(buffer);
    while (count > 0) {
        size_t allowed = count;
        if (FaultSeam::Armed())
            if (int e = FaultSeam::Check(Op::Write, path_.c_str(), &allowed))
                Fail(e);
        const ssize_t n = ::write(fd_, in, allowed);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        if (n == 0)
            Fail(ENOSPC);
        in += n;
        count -= static_cast<size_t>(n);
    }
}

uint64_t File::Seek(int64_t offset, int whence)
{
    if (int e = Injected(Op::Seek, path_.c_str()))
        Fail(e);
    const off_t pos = ::lseek(fd_, offset, whence);
    if (pos < 0)
        Fail(errno);
    return static_cast<uint64_t>(pos);
}

uint64_t File::Size()
{
    if (int e = Injected(Op::Stat, path_.c_str()))
        Fail(e);
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        Fail(errno);
    return static_cast<uint64_t>(st.st_size);
}

FileInfo File::Info()
{
    if (int e = Injected(Op::Stat, path_.c_str()))
        Fail(e);
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        Fail(errno);
    FileInfo info;
    FillInfo(st, info);
    // Through the descriptor's link in /proc, so a rename since the opening does not matter.
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    info.Writable = ::faccessat(AT_FDCWD, self, W_OK, AT_EACCESS) == 0;
    return info;
}

void File::Truncate(uint64_t length)
{
    if (int e = Injected(Op::Truncate, path_.c_str()))
        Fail(e);
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        Fail(errno);
}

void File::Reserve(uint64_t length)
{
    if (int e = Injected(Op::Reserve, path_.c_str()))
        Fail(e);
    if (length == 0)
        return; // fallocate refuses a zero length
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        Fail(errno);
}

void File::Sync()
{
    if (int e = Injected(Op::Sync, path_.c_str()))
        Fail(e);
    if (::fsync(fd_) != 0)
        Fail(errno);
}

void File::SetModTime(const timespec& modTime)
{
    if (int e = Injected(Op::SetTime, path_.c_str()))
        Fail(e);
    const timespec times[2] = {{0, UTIME_OMIT}, modTime};
    if (::futimens(fd_, times) != 0)
        Fail(errno);
}

void File::Close()
{
    if (fd_ < 0)
        return;
    const int fd = std::exchange(fd_, -1);
    int e = Injected(Op::Close, path_.c_str());
    if (::close(fd) != 0 && e == 0)
        e = errno;
    if (e != 0)
        Fail(e);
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

namespace {

void CopyExtendedAttributes(int from, int to)
{
    char names[4096];
    const ssize_t length = ::flistxattr(from, names, sizeof names);
    if (length <= 0)
        return;
    char value[65536];
    for (const char* name = names; name < names + length; name += std::strlen(name) + 1) {
        const ssize_t size = ::fgetxattr(from, name, value, sizeof value);
        if (size >= 0)
            ::fsetxattr(to, name, value, static_cast<size_t>(size), 0); // refused ones stay unset
    }
}

} // namespace

void CopyFileAttributes(const File& from, const FileInfo& fromInfo, File& to)
{
    // The owner can only be kept by a privileged user; otherwise try the group alone.
    if (::fchown(to.Descriptor(), fromInfo.Owner, fromInfo.Group) != 0)
        (void)::fchown(to.Descriptor(), static_cast<uid_t>(-1), fromInfo.Group);
    // After the chown, which may clear set-id bits.
    (void)::fchmod(to.Descriptor(), fromInfo.Mode & 07777);
    CopyExtendedAttributes(from.Descriptor(), to.Descriptor());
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

std::string FullPath(const std::string& path)
{
    const bool absolute = !path.empty() && path[0] == '/';
    // Without a current directory (it was removed) a relative path stays relative.
    const std::string cwd = absolute ? std::string() : CurrentDir();
    const std::string whole = absolute ? path : cwd.empty() ? "./" + path : cwd + "/" + path;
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

} // namespace moj::fs
