#pragma once

// The wildcards of a find: "*" and "?" in a name's last component.

#include <string_view>

namespace moj::fs {

// True when name matches pattern. "?" stands for one character and "*" for any run of them:
// a character of a name that is valid UTF-8 is one code point, of any other name one byte, so
// neither ever ends inside a character. Every other byte, brackets and backslashes included,
// stands for itself, as names on the original file system did. A leading "." is matched only
// by a "." (a hidden name).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// True when name holds "*" or "?".
bool HasWildcards(std::string_view name);

} // namespace moj::fs
