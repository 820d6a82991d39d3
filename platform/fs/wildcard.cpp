#include "platform/fs/wildcard.h"

#include <cstdint>
#include <vector>

namespace moj::fs {

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (shortest form, no surrogates, at most
// U+10FFFF), or 0.
size_t Utf8Length(std::string_view s, size_t i)
{
    const auto at = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b = at(i);
    if (b < 0x80)
        return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF; // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > s.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (size_t k = i + 2; k < i + length; ++k)
        if (at(k) < 0x80 || at(k) > 0xBF)
            return 0;
    return length;
}

// Where each character of name begins, and its end: code points of a UTF-8 name, else bytes.
std::vector<size_t> CharacterStarts(std::string_view name)
{
    std::vector<size_t> starts;
    starts.reserve(name.size() + 1);
    for (size_t i = 0; i < name.size();) {
        const size_t length = Utf8Length(name, i);
        if (length == 0) {
            starts.clear();
            for (size_t k = 0; k <= name.size(); ++k)
                starts.push_back(k);
            return starts;
        }
        starts.push_back(i);
        i += length;
    }
    starts.push_back(name.size());
    return starts;
}

} // namespace

bool HasWildcards(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.'))
        return false;
    const std::vector<size_t> starts = CharacterStarts(name);
    const size_t count = starts.size() - 1; // characters in name
    // p: byte in pattern; n: character in name. A literal character of the name matches the
    // same bytes in the pattern.
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < count) {
        const std::string_view character = name.substr(starts[n], starts[n + 1] - starts[n]);
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] != '*' && pattern.substr(p, character.size()) == character) {
            p += character.size();
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace moj::fs
