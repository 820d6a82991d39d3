#pragma once

// Reads the character table between the legacy codes and Unicode (engine/unicode_table.h).
// The converters go through these and never index the arrays themselves. A result of 0 is
// "no character": U+0000 and NUL are one-byte codes, which never come here.

#include "engine/unicode_table.h"

#include <cstdint>

// The form of the few codes that CP932 and EUC-JP decode to different characters.
enum TMappingForm : uint8_t {
    mfCp932 = 0, // 〜 U+FF5E, ‖ U+2225, － U+FF0D, ￠ ￡ ￢ (as Windows reads them)
    mfJis = 1,   // 〜 U+301C, ‖ U+2016, − U+2212, ¢ £ ¬ (as EUC-JP and ISO-2022-JP read them)
};

// Job.UnicodeMapping (0 by code, 1 CP932, 2 JIS; beyond 2 reads as 0) for an input in
// Shift-JIS (sjisInput) or in EUC or JIS.
constexpr TMappingForm MappingFormOf(uint8_t mapping, bool sjisInput)
{
    if (mapping == 1)
        return mfCp932;
    if (mapping == 2)
        return mfJis;
    return sjisInput ? mfCp932 : mfJis;
}

// The decode table of a form, for DecodeRowCell.
constexpr const uint16_t* DecodeTableOf(TMappingForm form)
{
    return kLegacyToUnicode[form];
}

// The character at row and cell (both from 0) of the Shift-JIS numbering, rows 0 to 119;
// rows 0 to 93 are also the JIS and EUC rows.
[[gnu::always_inline]] inline uint16_t DecodeRowCell(const uint16_t* table, unsigned row, unsigned cell)
{
    return table[row * 94 + cell];
}

// The converters into UTF-8 look a character up once: its UTF-8 bytes in memory order in the
// low three bytes of a word, their number in the top byte, 0 for no character. The index is
// that of the decode tables; the two lookups below give it, or a value with a bit of
// kNoPairBits set (and so kLegacyCodes or more) when the bytes are no pair of the code.
constexpr unsigned kLegacyCodes = kLegacyRows * 94;
struct TUtf8Codes {
    uint32_t Form[2][kLegacyCodes];
    uint16_t SjisLead[256]; // lead: index of its first code; else kNoLead
    uint16_t SjisTrail[256]; // trail: its place among the 188; else kNoTrail
    uint16_t EucFirst[256]; // A1-FE: (row - 1) * 94; else kNoLead
    uint16_t EucSecond[256]; // A1-FE: cell - 1; else kNoTrail
};
// What a byte that cannot begin or end a pair adds to an index: any sum with one of them has
// a bit of kNoPairBits set, and every index of a pair has none (kLegacyCodes < 0x4000).
constexpr uint16_t kNoLead = 0x8000;
constexpr uint16_t kNoTrail = 0x4000;
constexpr unsigned kNoPairBits = 0xC000;
static_assert(kLegacyCodes <= kNoTrail);

constexpr uint32_t Utf8Word(unsigned u)
{
    if (u == 0)
        return 0;
    if (u < 0x800)
        return (0xC0 | u >> 6) | (0x80 | (u & 0x3F)) << 8 | 2u << 24;
    return (0xE0 | u >> 12) | (0x80 | (u >> 6 & 0x3F)) << 8 | (0x80 | (u & 0x3F)) << 16 | 3u << 24;
}

constexpr TUtf8Codes MakeUtf8Codes()
{
    TUtf8Codes codes{};
    for (unsigned form = 0; form < 2; ++form)
        for (unsigned i = 0; i < kLegacyCodes; ++i)
            codes.Form[form][i] = Utf8Word(kLegacyToUnicode[form][i]);
    for (unsigned b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        codes.SjisLead[b] = lead ? static_cast<uint16_t>((b - (b < 0xA0 ? 0x81 : 0xC1)) * 188) : kNoLead;
        const bool trail = b >= 0x40 && b <= 0xFC && b != 0x7F;
        codes.SjisTrail[b] = trail ? static_cast<uint16_t>(b - (b < 0x7F ? 0x40 : 0x41)) : kNoTrail;
        const bool high = b >= 0xA1 && b <= 0xFE;
        codes.EucFirst[b] = high ? static_cast<uint16_t>((b - 0xA1) * 94) : kNoLead;
        codes.EucSecond[b] = high ? static_cast<uint16_t>(b - 0xA1) : kNoTrail;
    }
    return codes;
}

inline constexpr TUtf8Codes kUtf8Codes = MakeUtf8Codes();

constexpr const uint32_t* Utf8TableOf(TMappingForm form)
{
    return kUtf8Codes.Form[form];
}

[[gnu::always_inline]] inline unsigned SjisPairIndex(unsigned lead, unsigned trail)
{
    return unsigned{kUtf8Codes.SjisLead[lead]} + kUtf8Codes.SjisTrail[trail];
}

// EUC A1-FE A1-FE: rows 1 to 94 only.
[[gnu::always_inline]] inline unsigned EucPairIndex(unsigned first, unsigned second)
{
    return unsigned{kUtf8Codes.EucFirst[first]} + kUtf8Codes.EucSecond[second];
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
