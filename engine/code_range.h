#pragma once

// Sorted tables of closed code point ranges, as the width of a row's text is counted by.

#include <algorithm>
#include <iterator>

struct TCodeRange {
    char32_t First;
    char32_t Last;
};

// True when c lies in one of the ranges, which are sorted and do not overlap.
template <std::size_t N>
constexpr bool InRanges(const TCodeRange (&ranges)[N], char32_t c)
{
    const auto* it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                      [](char32_t v, const TCodeRange& r) { return v < r.First; });
    return it != std::begin(ranges) && c <= std::prev(it)->Last;
}
