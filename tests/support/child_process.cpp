/*
 * Runs a test body in a forked child and folds its end into one int, negative where no exit code
 * of the body came back; the ordinary-user variant wraps the body so that privileges are dropped
 * in the child alone.
 */
#include "support/child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace moj::test {

int RunInChild(const std::function<int()>& body, std::chrono::seconds deadline)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    if (pid < 0)
        return -2;
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

int RunAsOrdinaryUser(const std::function<int()>& body)
{
    return RunInChild([&] {
        // The user id goes last: once setuid has given up root, the process could change neither
        // its groups nor its group id.
        if (IsRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0))
            return kCannotDropRoot;
        return body();
    });
}

} // namespace moj::test
