/*
 * Creates and removes scratch directories, and moves whole files and hex text in and out of
 * strings. A TempDir owns its directory, and its destructor removes the tree with whatever the
 * test left there. One static TempDir serves the whole process as its state directory. Failing to
 * create a directory or open a file throws, while removal and listing pass over errors.
 */
#include "support/temp_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace moj::test {

namespace {
void RemoveTree(const std::string& path)
{
    struct stat st;
    // lstat does not follow a symbolic link, so the link itself is unlinked and its target stays
    // untouched.
    if (::lstat(path.c_str(), &st) != 0)
        return;
    // The mode is reset first because a test may have taken away the permissions needed to list
    // and empty the directory.
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        if (DIR* dir = ::opendir(path.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    RemoveTree(path + "/" + name);
            }
            ::closedir(dir);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}
} // namespace

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so pattern holds the
    // real name afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/moj-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
}

TempDir::~TempDir()
{
    // Drops the slash the constructor added, since RemoveTree puts its own before each name.
    RemoveTree(path_.substr(0, path_.size() - 1));
}

namespace {
// Notes of rewrites in progress go to the user's state directory: a test process gets one of
// its own, so that no test reads or leaves anything in the real one.
struct PrivateStateHome {
    // Held as a member so that the directory lasts until static destruction.
    TempDir dir;
    PrivateStateHome() { ::setenv("XDG_STATE_HOME", dir.Path().c_str(), 1); }
} const privateStateHome;
} // namespace

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    // An empty file sets failbit on out here, but str() still returns the empty string.
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // True for a directory too, and for a symbolic link whose target is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives the same empty string as an empty one.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

std::string Hex(std::string_view pairs)
{
    std::string bytes;
    // The first digit of a pair while it waits for the second, else -1. For "82", high becomes 8,
    // then 8 * 16 + 2 gives byte 130. An odd last digit is dropped.
    int high = -1;
    for (char c : pairs) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

std::string ToHex(std::string_view bytes)
{
    std::string text;
    char buffer[4];
    // Unsigned, because a negative char would be widened with its sign and not print as two
    // digits.
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", c);
        if (!text.empty())
            text.push_back(' ');
        text += buffer;
    }
    return text;
}

std::string Repeat(std::string_view s, size_t times)
{
    std::string out;
    out.reserve(s.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += s;
    return out;
}

} // namespace moj::test
