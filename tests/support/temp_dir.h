#pragma once

// A private scratch directory per test, and whole-file helpers.

#include <cstdint>
#include <string>
#include <string_view>

namespace moj::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; } // ends in "/"
    std::string operator/(std::string_view name) const { return path_ + std::string(name); }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);

// Names in dir (without "." and ".."), sorted.
std::string ListDir(const std::string& dir);

// Bytes from a string of hex pairs, blanks ignored: Hex("82 A0 0D 0A").
std::string Hex(std::string_view pairs);
// The bytes as hex pairs separated by blanks, for readable failure messages.
std::string ToHex(std::string_view bytes);

// s, times times over.
std::string Repeat(std::string_view s, size_t times);

} // namespace moj::test
