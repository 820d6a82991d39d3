#pragma once

// File-system services over POSIX: attribute finds, exclusively opened files with block I/O,
// and the path operations the program needs. Every call goes through the fault seam
// (fault_seam.h), so tests can make a chosen call fail.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace moj::fs {

// The access-denied error code of the original file system. A lock held elsewhere, EACCES
// and EPERM all map to it.
constexpr int kAccessDenied = 5;
constexpr int kGeneralFailure = 31; // what an error without a closer code maps to
// The original file system's code for a host errno.
[[nodiscard]] int DosErrorCode(int errnum);

// Attribute bits of a find. A name whose attributes include hidden, system, directory or
// volume label is found only when the mask asks for that attribute; read-only and archive
// never exclude a name.
enum Attribute : uint8_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08, // on this host: anything that is neither a regular file nor a directory
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

enum class FileKind : uint8_t { Regular, Directory, Other };

struct FileInfo {
    FileKind Kind = FileKind::Other;
    uint64_t Size = 0;
    timespec ModTime{};
    // This user may write the file, and the file is not marked read-only: a file without any
    // write bit reads as read-only for root too, and an immutable or append-only file is never
    // writable.
    bool Writable = false;
    mode_t Mode = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
    uint64_t Links = 0; // names the file has (hard links)
};

// Looks a path up, following symbolic links. Fills info and returns 0, or returns errno.
[[nodiscard]] int Stat(const char* path, FileInfo& info);

struct FoundFile {
    std::string Name; // last component only
    uint8_t Attributes = 0;
    uint64_t Size = 0;
};

// Names in the pattern's directory whose last component matches the pattern's last component
// (* and ? wildcards) and whose attributes pass the mask, in name order.
std::vector<FoundFile> FindFiles(const std::string& pattern, uint8_t mask);
uint8_t AttributesOf(const std::string& name, const FileInfo& info);

enum class OpenMode : uint8_t {
    ReadExclusive,      // an existing file, for reading
    ReadWriteExclusive, // an existing file, for reading and writing, not truncated
    CreateTruncate,     // created, or an existing file truncated; reading and writing
    CreateNew,          // created; fails when the name exists; reading and writing, mode 0600
    CreateUnnamed,      // a file without a name in the directory given as the path, until LinkAs; mode 0600
    ReadShared,         // an existing file, for reading, with no lock and no lease: others may hold it open
};

// A move-only handle on an open, exclusively locked file (ReadShared: an unlocked one). The destructor closes
// quietly; Close reports a failed close. It keeps its own copy of the path, for messages.
//
// Exclusive means: flock, and a whole-file lock on the open file description (a write lock,
// or a read lock on a file this user may only read), so that neither flock nor lockf/fcntl
// users elsewhere get in. ReadExclusive and ReadWriteExclusive also take a write lease where
// this user owns the file or may lease it: the lease is refused while any other process has
// the file open, and while it is held another opener (this process's own included) waits
// until the handle closes, or until the kernel's lease-break time has passed (see
// LeaseBroken). Where no lease is possible (another owner, a file system without leases) the
// locks alone apply.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens path and takes the locks and the lease. Returns 0, or errno (EWOULDBLOCK when a
    // lock is held elsewhere or another process has the file open). Never blocks, and never
    // opens anything but a regular file (ENXIO for the rest). CreateUnnamed returns the
    // kernel's errno where the directory's file system cannot hold unnamed files (EOPNOTSUPP,
    // EISDIR, EINVAL): the caller then creates a named file.
    // Another open of the same file by this process while the handle is open is refused, and
    // begins the break of the handle's lease as any other opener does.
    [[nodiscard]] int Open(const char* path, OpenMode mode);

    // Gives the file opened with CreateUnnamed the name `name`: 0, EEXIST when the name is
    // taken (nothing is replaced), EINVAL for a handle that is not an unnamed file, or errno.
    // From then on Path() is that name.
    [[nodiscard]] int LinkAs(const char* name);

    // True once the kernel has broken the handle's lease or begun to: another process opened
    // the file (or truncated it) since. The opener waits for the lease-break time and is then
    // let in, so a file whose lease broke must not be replaced. False without a lease.
    bool LeaseBroken() const;
    // True once another process has opened the file for writing or truncated it, or tried to,
    // since the lease was taken: what it writes would go to the file as it is now. A reader's
    // open only lowers the lease to a read lease. False without a lease.
    bool LeaseBrokenByWriter() const;

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    const char* Path() const { return path_.c_str(); }

    // Each of these returns 0 or errno, and fills its out-parameter only on success. A
    // ReadExclusive or ReadShared handle refuses writes, truncation and reservation with EBADF,
    // whatever its descriptor allows.
    [[nodiscard]] int Read(void* buffer, size_t count, size_t& done); // fewer than count only at the end
    [[nodiscard]] int Write(const void* buffer, size_t count);        // all of it, or an error (ENOSPC when short)
    [[nodiscard]] int Seek(int64_t offset, int whence, uint64_t& position); // the new position
    [[nodiscard]] int Seek(int64_t offset, int whence);
    [[nodiscard]] int Position(uint64_t& position) { return Seek(0, SEEK_CUR, position); }
    [[nodiscard]] int Size(uint64_t& size);
    [[nodiscard]] int Truncate(uint64_t length);
    // Sets aside disk space for length bytes without changing the size, so that rewriting
    // the file cannot run out of space half-way. A file system that cannot reserve is fine.
    [[nodiscard]] int Reserve(uint64_t length);
    [[nodiscard]] int Sync();
    // Starts writing length bytes from offset back to disk without waiting for them, so that
    // a later Sync waits only for what was written since. Where the file system has no such
    // call this does nothing.
    [[nodiscard]] int StartWriteBack(uint64_t offset, uint64_t length);
    [[nodiscard]] int Info(FileInfo& info);
    [[nodiscard]] int SetModTime(const timespec& modTime);
    // The handle is closed whatever this returns; 0 for a handle that was not open.
    [[nodiscard]] int Close();

private:
    void Reset();
    int fd_ = -1;
    bool readOnly_ = false; // opened ReadExclusive
    bool leased_ = false;
    bool unnamed_ = false;  // CreateUnnamed, not linked yet
    std::string path_;
};

// Each returns 0 or errno.
[[nodiscard]] int Delete(const char* path);
[[nodiscard]] int Rename(const char* from, const char* to);
bool Exists(const char* path); // any kind of name, links not followed
// dir and each missing parent, made owner-only. 0 or errno.
[[nodiscard]] int MakeDirectories(const std::string& dir);
// The directory's entries are on disk: a name made or removed in it survives a power loss.
[[nodiscard]] int SyncDirectory(const std::string& dir);

// Copies the owner or at least the group (as far as this user's rights allow), the permission
// bits and every extended attribute (access control lists among them) of `from` onto the open
// file `to`. Returns 0, or errno with `refused` set to the file that refused: `to` when the
// bits or an attribute cannot be set there (an attribute `to` already holds with the same
// value counts as set), `from` when its attributes cannot be read.
[[nodiscard]] int CopyFileAttributes(const File& from, const FileInfo& fromInfo, File& to, const File*& refused);

// length characters of 0-9 and A-Z from the kernel's random source: a part of a name that
// nobody can plant in advance. Fills name and returns 0, or returns errno.
[[nodiscard]] int RandomName(size_t length, std::string& name);

std::string CurrentDir();
[[nodiscard]] int SetCurrentDir(const char* path);

// The directory part of path, up to and including its last "/" ("" when it has none): a view
// into path, so a temporary string is refused.
std::string_view DirectoryOf(std::string_view path);
template <class T>
    requires std::is_same_v<T, std::string>
std::string_view DirectoryOf(T&& temporary) = delete;
// Everything after the last "/".
std::string LastComponent(const std::string& path);

// The full path of path, relative to the current directory, as the kernel resolves it: the
// directory part goes through realpath, so ".." after a symbolic link leads to the parent of
// the link's target; the last component is kept as spelled (not resolved, case kept). Where
// the directory part does not exist, "." and ".." are resolved and repeated "/" folded by the
// spelling alone. A trailing "/" stays, so a path naming no file keeps an empty last
// component. "/.." is "/".
std::string FullPath(const std::string& path);

// Which file a path leads to, links followed: two names of one file (a hard or a symbolic
// link) have the same identity.
struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// Nothing when the path leads to no file.
std::optional<FileIdentity> IdentityOf(const char* path);

} // namespace moj::fs
