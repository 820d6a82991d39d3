#pragma once

#include <stdexcept>
#include <string>

// Root of the program's own exceptions; every command and event entry point hands one that
// escapes to the application's exception handler, which shows Message.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A file-system call failed. Errno is the host's error number; the message names the path
// and the host's description of the error.
class EInOutError : public Exception {
public:
    EInOutError(int errnum, const std::string& path);
    int Errno() const { return errnum_; }

private:
    int errnum_;
};
