#pragma once

// The note a rewrite in place leaves in the user's state directory while the input is being
// rewritten: it names the input and the complete converted copy beside it, so that after a
// kill that could not be held (SIGKILL, a power loss) the next start can tell the user where
// the whole text is. The note goes when the rewrite is complete.

#include <string>
#include <vector>

namespace moj::fs {

// A move-only handle on one note. The note is locked while the handle holds it, so that a
// start running beside this job does not take a rewrite in progress for an interrupted one.
class RewriteRecord {
public:
    RewriteRecord() = default;
    ~RewriteRecord(); // lets the note go without removing it
    RewriteRecord(RewriteRecord&& other) noexcept;
    RewriteRecord& operator=(RewriteRecord&& other) noexcept;
    RewriteRecord(const RewriteRecord&) = delete;
    RewriteRecord& operator=(const RewriteRecord&) = delete;

    // Writes a note naming input and copy into dir (made, owner-only, where missing); a
    // handle that holds a note already has it rewritten. Durable: the note and its name are
    // on disk before this returns. Returns 0 or errno.
    [[nodiscard]] int Write(const std::string& dir, const std::string& input, const std::string& copy, bool durable);
    // The rewrite is complete: the note goes.
    void Remove();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string path_;
};

struct InterruptedRewrite {
    std::string Input;
    std::string Copy;   // the complete converted text of Input
    std::string Record; // the note's own path
};

// The notes in dir that no running job holds and whose copy still exists, in the order of
// their names. A note whose copy is gone has nothing left to tell and is removed.
std::vector<InterruptedRewrite> FindInterruptedRewrites(const std::string& dir);

} // namespace moj::fs
