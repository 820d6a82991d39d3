#include "engine/text_helpers.h"

#include "engine/errors.h"
#include "platform/fs/file_system.h"
#include "platform/sys/system.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace {

template <char From, char To>
std::string FoldCase(std::string_view text)
{
    std::string result(text);
    for (size_t i = 0; i < result.size(); ++i) {
        const auto b = static_cast<uint8_t>(result[i]);
        if (IsLeadByte(b))
            ++i; // the second byte stays as it is, whatever it looks like
        else if (b >= From && b <= From + 25)
            result[i] = static_cast<char>(b - From + To);
    }
    return result;
}

std::minstd_rand& TempNumbers()
{
    static std::minstd_rand generator = [] {
        timeval now{};
        ::gettimeofday(&now, nullptr);
        return std::minstd_rand(static_cast<uint32_t>(now.tv_sec * 1000003u + now.tv_usec) ^ static_cast<uint32_t>(::getpid()));
    }();
    return generator;
}

} // namespace

std::string Spaces(int count)
{
    return std::string(static_cast<size_t>(count < 0 ? 0 : count > 255 ? 255 : count), ' ');
}

std::string LowerCaseDBCS(std::string_view text)
{
    return FoldCase<'A', 'a'>(text);
}

std::string UpperCaseDBCS(std::string_view text)
{
    return FoldCase<'a', 'A'>(text);
}

void ClampOrZero(int16_t& value, int16_t lo, int16_t hi)
{
    if (value < lo || value > hi)
        value = 0;
}

void NormalizeFileName(std::string& name)
{
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    name = LowerCaseDBCS(name);
}

bool GetEnvVar(std::string_view name, std::string& value)
{
    const std::string key = UpperCaseDBCS(std::string(name) + "=");
    for (const char* const* entry = moj::sys::EnvironmentBlock(); entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.size() >= key.size() && UpperCaseDBCS(text.substr(0, key.size())) == key) {
            value.assign(text.substr(key.size()));
            return true;
        }
    }
    value.clear();
    return false;
}

std::string DefaultTempDir()
{
    std::string value;
    for (const char* name : {"TEMP", "TMP", "TMPDIR"})
        if (GetEnvVar(name, value))
            return value;
    return moj::sys::kTempRoot;
}

std::string NormalizeDir(std::string_view dir)
{
    const size_t first = dir.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = dir.find_last_not_of(' ');
    std::string result(dir.substr(first, last - first + 1));
    // "/" is never the second byte of a Shift-JIS or UTF-8 character, so the last byte decides.
    if (result.back() != '/')
        result.push_back('/');
    return result;
}

void FormatTempName(std::string_view prefix, std::string_view dir, int number, std::string& name)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%5.5d", number);
    name.assign(dir);
    name.push_back('~');
    name.append(prefix.substr(0, 2));
    name.append(digits);
    name.append(".TMP");
}

void MakeTempName(std::string_view prefix, std::string_view dir, std::string& name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        FormatTempName(prefix, dir, NextTempNumber(), name);
        if (!moj::fs::Exists(name.c_str()))
            return;
    }
    name.clear();
    throw EMOJError(moj_msg::kCannotCreateTemp);
}

void SeedTempNames(uint32_t seed)
{
    TempNumbers().seed(seed);
}

int NextTempNumber()
{
    // The integer part of a fraction in [0, 1) times 100000.
    return std::uniform_int_distribution<int>(0, 99999)(TempNumbers());
}
