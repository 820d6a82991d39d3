#include "platform/fs/wildcard.h"

#include "platform/utf8.h"

#include <cstdint>
#include <vector>

namespace moj::fs {

namespace {

// Where each character of name begins, and its end: code points of a UTF-8 name, else bytes.
std::vector<size_t> CharacterStarts(std::string_view name)
{
    std::vector<size_t> starts;
    starts.reserve(name.size() + 1);
    for (size_t i = 0; i < name.size();) {
        const int length = Utf8SequenceLength(name.substr(i));
        if (length <= 0) {
            starts.clear();
            for (size_t k = 0; k <= name.size(); ++k)
                starts.push_back(k);
            return starts;
        }
        starts.push_back(i);
        i += static_cast<size_t>(length);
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
