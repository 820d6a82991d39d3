#pragma once

// Which bytes begin or continue a character, in the codes every layer reads.

#include <cstdint>

// lo <= b <= hi, with one comparison.
constexpr bool InRange(unsigned b, unsigned lo, unsigned hi)
{
    return b - lo <= hi - lo;
}

// 81 to 9F or E0 to FC: the first byte of a Shift-JIS double-byte character.
constexpr bool IsLeadByte(unsigned b)
{
    return InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC);
}

// 40 to FC but 7F: a byte that can follow a Shift-JIS lead byte.
constexpr bool IsSjisTrail(unsigned t)
{
    return InRange(t, 0x40, 0xFC) && t != 0x7F;
}

// A0 to DF: a half-width katakana in Shift-JIS, or the byte after SS2 in EUC.
constexpr bool IsKana(unsigned b)
{
    return InRange(b, 0xA0, 0xDF);
}

// Control bytes with a meaning in the codes.
constexpr uint8_t ESC = 0x1B; // begins a JIS escape sequence
constexpr uint8_t SO = 0x0E;  // JIS: half-width katakana follow (7-bit)
constexpr uint8_t SI = 0x0F;  // JIS: back to one-byte characters
constexpr uint8_t SS2 = 0x8E; // EUC: a half-width katakana follows
constexpr uint8_t SS3 = 0x8F; // EUC: a JIS X 0212 pair follows
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
