/*
 * Builds the message of EInOutError, such as "a.txt: No such file or directory", without the
 * prefix for an empty path.
 */
#include "platform/exceptions.h"

#include <cstring>

namespace {
std::string DescribeError(int errnum, const std::string& path)
{
    std::string text = std::strerror(errnum);
    return path.empty() ? text : path + ": " + text;
}
}

EInOutError::EInOutError(int errnum, const std::string& path)
    : Exception(DescribeError(errnum, path)), errnum_(errnum)
{
}
