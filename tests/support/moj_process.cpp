/*
 * Starts a program with its output and errors sent to files, and returns its status and both texts
 * once it has ended. The constructor spawns it, Wait polls for its end and Kill forces it; both
 * pass the reaped status to Collect, which reads and deletes the files. A pid_ above zero marks a
 * child still to be reaped, and later calls get a default Finished.
 */
#include "support/moj_process.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace moj::test {

MojProcess::MojProcess(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::string& dir, std::vector<std::string> environment)
{
    // Several may run at once in one directory.
    static int started = 0;
    const std::string stem = dir + "/.moj" + std::to_string(++started);
    outPath_ = stem + ".stdout";
    errPath_ = stem + ".stderr";
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {executable};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in order: both files are opened before the directory changes, so a relative
    // dir is not applied twice to their paths.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

MojProcess::~MojProcess()
{
    if (pid_ > 0)
        Kill(SIGKILL);
}

Finished MojProcess::Collect(int status)
{
    pid_ = -1;
    Finished result;
    // Death by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, reads as 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outPath_);
    result.err = ReadFile(errPath_);
    ::unlink(outPath_.c_str());
    ::unlink(errPath_.c_str());
    return result;
}

std::optional<Finished> MojProcess::Wait(std::chrono::milliseconds wait)
{
    if (pid_ <= 0)
        return Finished{};
    const auto end = std::chrono::steady_clock::now() + wait;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            return Collect(status);
        if (done < 0) {
            // Forgotten here so that the destructor does not signal a process id that can no
            // longer be waited for.
            pid_ = -1;
            return Finished{};
        }
        // Tested after waitpid, so a wait of zero still polls once. On nullopt the child runs on,
        // and Wait may be called again.
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Finished MojProcess::Kill(int signal)
{
    if (pid_ <= 0)
        return {};
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return Collect(status);
}

} // namespace moj::test
