/*
 * Keeps small note files on disk that outlive a killed process, with flock telling a live job's
 * note from an abandoned one. Writing creates a locked file under a dotted name, fills it and
 * renames it to its final name; the descriptor stays open, because closing it drops the lock. The
 * scan tries a shared lock on each matching entry, skips those it cannot lock, and parses or
 * deletes the rest. Both sides depend on the same layout: the header, then two paths, each ended
 * by a NUL.
 */
#include "platform/fs/rewrite_record.h"

#include "platform/fs/fault_seam.h"
#include "platform/fs/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

namespace moj::fs {

namespace {

constexpr std::string_view kHeader = "MOJ rewrite 1\n";
constexpr std::string_view kPrefix = "rewrite-";
constexpr std::string_view kPartialPrefix = ".rewrite-";

// pwrite takes explicit offsets and leaves the descriptor's position alone, so rewriting a held
// note starts at byte 0 without a seek. A write that makes no progress becomes ENOSPC, which keeps
// the loop from spinning.
int WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

RewriteRecord::~RewriteRecord()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left with -1, so its destructor cannot close the descriptor and drop the lock now
// held here.
RewriteRecord::RewriteRecord(RewriteRecord&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

RewriteRecord& RewriteRecord::operator=(RewriteRecord&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

int RewriteRecord::Write(const std::string& dir, const std::string& input, const std::string& copy, bool durable)
{
    // File names are appended to dir directly, so it has to end in a slash.
    if (dir.empty() || dir.back() != '/')
        return ENOENT;
    if (int e = FaultSeam::Armed() ? FaultSeam::Check(Op::Open, (dir + std::string(kPrefix)).c_str()) : 0)
        return e;
    std::string partial;
    // For a note already held, partial stays empty, which later skips both the rename and the
    // cleanup that deletes the file.
    if (fd_ < 0) {
        if (const int e = MakeDirectories(dir))
            return e;
        // Written under a hidden name and locked there, so that no start ever reads half a note
        // or an unlocked one of a job still running.
        for (int attempt = 0; fd_ < 0; ++attempt) {
            std::string name;
            if (const int e = RandomName(12, name))
                return e;
            partial = dir + std::string(kPartialPrefix) + name;
            fd_ = ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            // A name collision draws a new random name, up to 16 tries; any other error ends the
            // loop at once.
            if (fd_ < 0 && (errno != EEXIST || attempt == 15))
                return errno;
        }
        if (::flock(fd_, LOCK_EX) != 0) {
            const int e = errno;
            ::unlink(partial.c_str());
            ::close(std::exchange(fd_, -1));
            return e;
        }
    }
    std::string bytes(kHeader);
    bytes += input;
    bytes += '\0';
    bytes += copy;
    bytes += '\0';
    int e = ::ftruncate(fd_, 0) == 0 ? 0 : errno;
    if (e == 0)
        e = WriteAll(fd_, bytes);
    if (e == 0 && durable && ::fsync(fd_) != 0)
        e = errno;
    if (e == 0 && !partial.empty()) {
        // Keeps the random part: with dir "/s/", the substring starts at 3 + 9 = 12, past
        // ".rewrite-".
        const std::string named = dir + std::string(kPrefix) + partial.substr(dir.size() + kPartialPrefix.size());
        e = ::rename(partial.c_str(), named.c_str()) == 0 ? 0 : errno;
        if (e == 0)
            path_ = named;
    }
    // The fsync above covers the contents; the new name needs the directory synced too.
    if (e == 0 && durable)
        e = SyncDirectory(dir);
    // A non-empty path_ means the rename succeeded and the directory sync failed, so the file is
    // removed under its final name.
    if (e != 0 && !partial.empty()) {
        ::unlink(path_.empty() ? partial.c_str() : path_.c_str());
        ::close(std::exchange(fd_, -1));
        path_.clear();
    }
    return e;
}

void RewriteRecord::Remove()
{
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str()); // before the lock goes: no start sees it unlocked
    ::close(std::exchange(fd_, -1));
    path_.clear();
}

std::vector<InterruptedRewrite> FindInterruptedRewrites(const std::string& dir)
{
    std::vector<InterruptedRewrite> found;
    DIR* stream = dir.empty() ? nullptr : ::opendir(dir.c_str());
    if (stream == nullptr)
        return found;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        const bool partial = name.starts_with(kPartialPrefix);
        if (!partial && !name.starts_with(kPrefix))
            continue;
        const std::string path = dir + std::string(name);
        // O_NONBLOCK keeps a FIFO with a matching name from hanging the scan, and O_NOFOLLOW makes
        // a symbolic link fail to open.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // Shared, so two scans can read the same note at once, yet it still conflicts with a
        // writer's exclusive lock.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd); // a job that is still running holds it
            continue;
        }
        if (partial) {
            ::unlink(path.c_str()); // left by a job ended before it named any copy
            ::close(fd);
            continue;
        }
        const std::string bytes = ReadAll(fd);
        // With input "/a" and copy "/b", the 14-byte header puts the NULs at 16 and 19. A file
        // shorter than the header yields npos.
        const size_t inputEnd = bytes.find('\0', kHeader.size());
        const size_t copyEnd = inputEnd == std::string::npos ? inputEnd : bytes.find('\0', inputEnd + 1);
        if (!bytes.starts_with(kHeader) || copyEnd == std::string::npos) {
            ::close(fd);
            continue; // not one of ours: left alone
        }
        InterruptedRewrite rewrite{bytes.substr(kHeader.size(), inputEnd - kHeader.size()),
                                   bytes.substr(inputEnd + 1, copyEnd - inputEnd - 1), path};
        if (Exists(rewrite.Copy.c_str()))
            found.push_back(std::move(rewrite));
        else
            ::unlink(path.c_str()); // the copy is gone: finished, or dealt with by the user
        ::close(fd);
    }
    ::closedir(stream);
    // readdir gives no fixed order; the directory prefix is shared, so comparing paths compares
    // names.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.Record < b.Record; });
    return found;
}

} // namespace moj::fs
