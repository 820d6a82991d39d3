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
    bool Writable = false; // this user may write the file
    mode_t Mode = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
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
};

// A move-only handle on an open, exclusively locked file. The destructor closes without
// throwing; Close reports a failed close. It keeps its own copy of the path, for messages.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens path and takes an exclusive lock on it. Returns 0, or errno (EWOULDBLOCK when
    // the lock is held elsewhere). Never blocks, and never opens anything but a regular file
    // (ENXIO for the rest).
    [[nodiscard]] int Open(const char* path, OpenMode mode);

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    const char* Path() const { return path_.c_str(); }

    // Each of these raises EInOutError on failure.
    size_t Read(void* buffer, size_t count);           // fewer than count only at the end
    void Write(const void* buffer, size_t count);      // all of it, or an error (ENOSPC when short)
    uint64_t Seek(int64_t offset, int whence);         // returns the new position
    uint64_t Position() { return Seek(0, SEEK_CUR); }
    uint64_t Size();
    void Truncate(uint64_t length);
    // Sets aside disk space for length bytes without changing the size, so that rewriting
    // the file cannot run out of space half-way. A file system that cannot reserve is fine.
    void Reserve(uint64_t length);
    void Sync();
    FileInfo Info();
    void SetModTime(const timespec& modTime);
    void Close();

private:
    [[noreturn]] void Fail(int errnum) const;
    int fd_ = -1;
    std::string path_;
};

// Each returns 0 or errno.
[[nodiscard]] int Delete(const char* path);
[[nodiscard]] int Rename(const char* from, const char* to);
bool Exists(const char* path); // any kind of name, links not followed

// Copies the owner or at least the group, the permission bits and the extended attributes
// (access control lists among them) of `from` onto the open file `to`, as far as the file
// system and this user's rights allow. Never fails.
void CopyFileAttributes(const File& from, const FileInfo& fromInfo, File& to);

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

// The full path of path, relative to the current directory: "." and ".." resolved and repeated
// "/" folded, by the spelling alone (links are not followed, case is kept). A trailing "/"
// stays, so a path naming no file keeps an empty last component. "/.." is "/".
std::string FullPath(const std::string& path);

} // namespace moj::fs
