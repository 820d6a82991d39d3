#pragma once

// The encodings, as every layer names them.

#include <cstdint>

// The kanji code an input file was found to hold (or is forced to).
enum TKanjiCode : uint8_t {
    kcShiftJIS = 1,
    kcEUC = 2,
    kcJIS = 3,
    kcAscii = 4,   // no double-byte character and no JIS escape sequence
    kcUnknown = 5, // double-byte characters, but Shift-JIS or EUC stays undecided
    kcBinary = 6,
};

// The wanted kanji code.
enum TOutputCode : uint8_t {
    ocShiftJIS = 0,
    ocEUC = 1,
    ocJIS = 2,
};

// As a setting, nlNone means "do not convert newlines"; as a detected kind, "none found".
enum TNewlineCode : uint8_t {
    nlNone = 0,
    nlCRLF = 1,
    nlLF = 2,
    nlCR = 3,
};

// The escape sequences written around kanji runs in JIS output.
enum TEscapeSequence : uint8_t {
    esBJ = 0,  // ESC $ B / ESC ( J
    esBB = 1,  // ESC $ B / ESC ( B
    esAtJ = 2, // ESC $ @ / ESC ( J
    esKH = 3,  // ESC K / ESC H
};

// kcShiftJIS, kcEUC and kcJIS: the codes a file can be converted from.
constexpr bool IsConvertibleCode(unsigned found)
{
    return found >= kcShiftJIS && found <= kcJIS;
}

// The output code that writes what a kanji code holds (found: kcShiftJIS, kcEUC or kcJIS).
constexpr TOutputCode OutputCodeOf(TKanjiCode found)
{
    return static_cast<TOutputCode>(found - kcShiftJIS);
}

// kcShiftJIS, kcEUC and kcJIS match ocShiftJIS, ocEUC and ocJIS; nothing else matches.
constexpr bool CodesMatch(TKanjiCode found, unsigned wanted)
{
    return IsConvertibleCode(found) && OutputCodeOf(found) == wanted;
}
