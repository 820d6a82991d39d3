/*
 * Upper-cases Shift-JIS text without harming double-byte characters, and on top of that finds
 * environment variables and the temporary directory; directory names are trimmed and closed with a
 * slash separately.
 */
#include "engine/text_helpers.h"

#include "platform/sys/system.h"

#include <cstdint>

std::string UpperCaseDBCS(std::string_view text)
{
    std::string result(text);
    for (size_t i = 0; i < result.size(); ++i) {
        const auto b = static_cast<uint8_t>(result[i]);
        // In the pair 83 61 the 61 would otherwise turn into 41 and make another character. A lead
        // byte at the very end just ends the loop.
        if (IsLeadByte(b))
            ++i; // the second byte stays as it is, whatever it looks like
        else if (b >= 'a' && b <= 'z')
            result[i] = static_cast<char>(b - 'a' + 'A');
    }
    return result;
}

bool GetEnvVar(std::string_view name, std::string& value)
{
    // With "=" in the key, TEMP does not match an entry for TEMPDIR.
    const std::string key = UpperCaseDBCS(std::string(name) + "=");
    for (const char* const* entry = moj::sys::EnvironmentBlock(); entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.size() >= key.size() && UpperCaseDBCS(text.substr(0, key.size())) == key) {
            // The value is cut from the original entry, so its case is kept; the first match wins.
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
    // Blank input stays empty instead of becoming the root "/".
    if (first == std::string_view::npos)
        return {};
    const size_t last = dir.find_last_not_of(' ');
    std::string result(dir.substr(first, last - first + 1));
    // "/" is never the second byte of a Shift-JIS or UTF-8 character, so the last byte decides.
    if (result.back() != '/')
        result.push_back('/');
    return result;
}
