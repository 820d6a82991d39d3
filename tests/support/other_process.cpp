/*
 * Forks a child that runs the given function and sends its eight-byte result through one pipe. A
 * second pipe, never written to, keeps the child alive until the destructor closes it and reaps
 * the child. Result waits on the first pipe and uses the value up: a later call finds none.
 */
#include "support/other_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace moj::test {

using namespace std::chrono_literals;

OtherProcess::OtherProcess(const std::function<int64_t()>& body)
{
    int report[2], release[2];
    if (::pipe(report) != 0 || ::pipe(release) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        // This also closes the child's copy of release[1]; were it open, the read below would
        // never see end of file.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != report[1] && fd != release[0])
                ::close(fd);
        const int64_t result = body();
        (void)!::write(report[1], &result, sizeof result);
        char c;
        (void)!::read(release[0], &c, 1); // until the parent closes its end
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(release[0]);
    report_ = report[0];
    release_ = release[1];
}

OtherProcess::~OtherProcess()
{
    ::close(report_);
    ::close(release_);
    if (pid_ <= 0)
        return;
    for (int i = 0; i < 400 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(5ms);
    if (::kill(pid_, SIGKILL) == 0)
        ::waitpid(pid_, nullptr, 0);
}

std::optional<int64_t> OtherProcess::Result(std::chrono::milliseconds wait)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    pollfd p{report_, POLLIN, 0};
    int ready;
    do { // a lease-break signal to this process interrupts the wait
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without end, so a passed deadline becomes 0.
        ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    int64_t result = 0;
    // A child that died before writing also makes poll return 1; the read then gets 0 bytes.
    if (ready != 1 || ::read(report_, &result, sizeof result) != sizeof result)
        return std::nullopt;
    return result;
}

} // namespace moj::test
