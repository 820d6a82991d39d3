#pragma once

// Another process that takes hold of a file its own way while a test goes on.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace moj::test {

// The body runs in a child with none of this process's descriptors (an inherited one would
// keep this process's locks and lease alive after its handle closed); its result is reported
// back, then the child waits until the object is destroyed.
class OtherProcess {
public:
    explicit OtherProcess(const std::function<int64_t()>& body);
    ~OtherProcess();
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // The body's result, or nothing when it has not come within the wait.
    std::optional<int64_t> Result(std::chrono::milliseconds wait);

private:
    pid_t pid_ = -1;
    int report_ = -1;
    int release_ = -1;
};

} // namespace moj::test
