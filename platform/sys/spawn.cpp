#include "platform/sys/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace moj::sys {

namespace {

// The paths execvp would try, worked out before the fork: between fork and exec only
// async-signal-safe calls are allowed, and that rules out the search.
std::vector<std::string> Candidates(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return {program};
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> candidates;
    size_t begin = 0;
    for (;;) {
        const size_t end = dirs.find(':', begin);
        const std::string dir = dirs.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // An empty entry is the current directory.
        candidates.push_back(dir.empty() ? "./" + program : dir + "/" + program);
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return candidates;
}

void WriteAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

[[noreturn]] void RunProgram(const std::vector<std::string>& candidates, char* const* argv, int reportFd)
{
    // The program starts with the signal state of a fresh process, not with ours.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
        ::sigaction(signal, &defaults, nullptr);

    // As execvp: a name that is there but refused is the more telling reason, and any other
    // failure ends the search.
    int error = ENOENT;
    bool refused = false;
    for (const std::string& candidate : candidates) {
        ::execv(candidate.c_str(), argv);
        error = errno;
        if (error == EACCES)
            refused = true;
        else if (error != ENOENT && error != ENOTDIR)
            break;
    }
    if (refused && (error == ENOENT || error == ENOTDIR))
        error = EACCES;
    WriteAll(reportFd, &error, sizeof error);
    ::_exit(127);
}

} // namespace

int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments)
{
    if (program.empty())
        return ENOENT;
    const std::vector<std::string> candidates = Candidates(program);
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through the pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0)
            RunProgram(candidates, argv.data(), report[1]);
        if (child < 0) {
            const int error = errno;
            WriteAll(report[1], &error, sizeof error);
        }
        ::_exit(0); // the program, if started, is handed to init
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // ECHILD: a SIGCHLD handler elsewhere reaped it first, which is just as good.

    int error = 0;
    size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n = ::read(report[0], reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(report[0]);
    return got == sizeof error ? error : 0;
}

} // namespace moj::sys
