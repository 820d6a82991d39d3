#pragma once

// Reads the character table between the legacy codes and Unicode (engine/unicode_table.h).
// The converters go through these and never index the arrays themselves. A result of 0 is
// "no character": U+0000 and NUL are one-byte codes, which never come here.

#include "engine/unicode_table.h"

#include <cstdint>

// The form of the few codes that CP932 and EUC-JP decode to different characters.
enum TUnicodeForm : uint8_t {
    ufCp932 = 0, // 〜 U+FF5E, ‖ U+2225, － U+FF0D, ￠ ￡ ￢ (as Windows reads them)
    ufJis = 1,   // 〜 U+301C, ‖ U+2016, − U+2212, ¢ £ ¬ (as EUC-JP and ISO-2022-JP read them)
};

// Job.UnicodeMapping (0 by code, 1 CP932, 2 JIS; beyond 2 reads as 0) for an input in
// Shift-JIS (sjisInput) or in EUC or JIS.
constexpr TUnicodeForm UnicodeFormOf(uint8_t mapping, bool sjisInput)
{
    if (mapping == 1)
        return ufCp932;
    if (mapping == 2)
        return ufJis;
    return sjisInput ? ufCp932 : ufJis;
}

// The decode table of a form, for DecodeRowCell.
constexpr const uint16_t* DecodeTableOf(TUnicodeForm form)
{
    return kLegacyToUnicode[form];
}

// The character at row and cell (both from 0) of the Shift-JIS numbering, rows 0 to 119;
// rows 0 to 93 are also the JIS and EUC rows.
[[gnu::always_inline]] inline uint16_t DecodeRowCell(const uint16_t* table, unsigned row, unsigned cell)
{
    return table[row * 94 + cell];
}

// A Shift-JIS pair (lead 81-9F or E0-FC); 0 for a bad trail or an empty code.
[[gnu::always_inline]] inline uint16_t DecodeSjisPair(const uint16_t* table, unsigned lead, unsigned trail)
{
    const unsigned t = trail - 0x40;
    if (t > 0xFC - 0x40 || t == 0x7F - 0x40)
        return 0;
    const unsigned li = lead - (lead < 0xA0 ? 0x81 : 0xC1);
    return table[li * 188 + t - (t > 0x7F - 0x40)];
}

// A JIS pair of 7-bit bytes (EUC: both bytes with 0x80 taken off); 0 when either byte is out
// of 21-7E or the code is empty.
[[gnu::always_inline]] inline uint16_t DecodeJisPair(const uint16_t* table, unsigned b1, unsigned b2)
{
    const unsigned r = b1 - 0x21;
    const unsigned c = b2 - 0x21;
    if (r >= 94 || c >= 94)
        return 0;
    return table[r * 94 + c];
}

// A JIS X 0212 pair of 7-bit bytes (EUC 8F xx xx, 0x80 taken off both); 0 when there is none.
inline uint16_t DecodeJisX0212(unsigned b1, unsigned b2)
{
    const unsigned r = b1 - 0x21;
    const unsigned c = b2 - 0x21;
    if (r >= 94 || c >= 94)
        return 0;
    return kJisX0212ToUnicode[r * 94 + c];
}

// A half-width katakana A1-DF (Shift-JIS A1-DF, EUC 8E A1-DF, JIS 21-5F under SO or ESC ( I
// with 0x80 added): U+FF61 to U+FF9F.
constexpr uint16_t DecodeKana(unsigned b)
{
    return static_cast<uint16_t>(0xFF61 - 0xA1 + b);
}

// The private-use characters CP932 gives the user-defined area (F040 to F9FC).
constexpr bool IsUserDefinedUnicode(uint32_t u)
{
    return u - 0xE000 < 0x758;
}

// Unicode to Shift-JIS: 0 none, below 0x100 a one-byte code (half-width katakana), else the
// pair lead << 8 | trail, IBM extensions as FA40-FC4B. Either form of the few codes above.
// Below U+0080 there is no entry: those are the bytes themselves.
inline uint16_t EncodeSjis(uint32_t u)
{
    if (u > 0xFFFF)
        return 0;
    return kUnicodeToSjis[kUnicodePage[u >> 8] * 256 + (u & 0xFF)];
}

// Unicode to JIS, for EUC and JIS output: 0 none (the user-defined area among them), 0xA1-0xDF
// a half-width katakana, 0x2121-0x7E7E a JIS X 0208 pair (NEC row 13 and the NEC-selected IBM
// extensions, rows 89-92, among them), kJisX0212Bit plus a pair a JIS X 0212 character (EUC
// 8F). Below U+0080 there is no entry.
constexpr uint16_t kJisX0212Bit = 0x8000;
inline uint16_t EncodeJis(uint32_t u)
{
    if (u > 0xFFFF)
        return 0;
    return kUnicodeToJis[kUnicodePage[u >> 8] * 256 + (u & 0xFF)];
}

// Writes u (below U+10000, not a surrogate) as UTF-8 at out; returns the bytes written, 1 to 3.
[[gnu::always_inline]] inline unsigned PutUtf8(uint8_t* out, unsigned u)
{
    if (u < 0x80) {
        out[0] = static_cast<uint8_t>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | u >> 6);
        out[1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<uint8_t>(0xE0 | u >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (u >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
    return 3;
}
