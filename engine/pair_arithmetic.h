#pragma once

// Pair arithmetic between Shift-JIS and JIS two-byte codes. EUC bytes are JIS bytes with the
// top bit set. Both work modulo 256 and check nothing.

#include <cstdint>

struct BytePair {
    uint8_t First;
    uint8_t Second;
    bool operator==(const BytePair&) const = default;
};

constexpr BytePair SjisPairToJis(uint8_t s1, uint8_t s2)
{
    uint8_t j1 = static_cast<uint8_t>(s1 <= 0x9F ? s1 - 0x70 : s1 - 0xB0);
    j1 = static_cast<uint8_t>(j1 * 2);
    uint8_t j2;
    if (s2 < 0x9F) {
        j2 = static_cast<uint8_t>(s2 < 0x7F ? s2 - 0x1F : s2 - 0x20);
        j1 = static_cast<uint8_t>(j1 - 1);
    } else {
        j2 = static_cast<uint8_t>(s2 - 0x7E);
    }
    return {j1, j2};
}

constexpr BytePair JisPairToSjis(uint8_t j1, uint8_t j2)
{
    uint8_t s1;
    uint8_t s2;
    if (j1 & 1) {
        s1 = static_cast<uint8_t>((j1 >> 1) + 0x71);
        s2 = static_cast<uint8_t>(j2 + 0x1F);
        if (s2 >= 0x7F)
            s2 = static_cast<uint8_t>(s2 + 1);
    } else {
        s1 = static_cast<uint8_t>((j1 >> 1) + 0x70);
        s2 = static_cast<uint8_t>(j2 + 0x7E);
    }
    if (s1 > 0x9F)
        s1 = static_cast<uint8_t>(s1 + 0x40);
    return {s1, s2};
}
