#pragma once

// The moj program started as the shell starts it, in a directory of the test's, with only the
// environment the test gives it; its standard output and error go to files in that directory.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace moj::test {

struct Finished {
    int status = -1; // exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

class MojProcess {
public:
    MojProcess(const std::string& executable, const std::vector<std::string>& arguments, const std::string& dir,
               std::vector<std::string> environment);
    // A process still running is killed.
    ~MojProcess();
    MojProcess(const MojProcess&) = delete;
    MojProcess& operator=(const MojProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Its end, or nothing when it is still running after the wait (it then goes on).
    std::optional<Finished> Wait(std::chrono::milliseconds wait = std::chrono::seconds(60));
    // Sends the signal and waits for the end.
    Finished Kill(int signal);

private:
    Finished Collect(int status);

    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

} // namespace moj::test
