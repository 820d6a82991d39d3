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
    kcUTF8 = 7,
};

// The wanted kanji code.
enum TOutputCode : uint8_t {
    ocShiftJIS = 0,
    ocEUC = 1,
    ocJIS = 2,
    ocUTF8 = 3,
};

// InputKanjiCode: 0 detects the code; 1 to 3 force kcShiftJIS, kcEUC and kcJIS, 4 forces kcUTF8.
constexpr uint8_t kInputUTF8 = 4;

// The code a forced InputKanjiCode stands for, kcAscii for 0 (automatic) and values beyond 4.
constexpr TKanjiCode ForcedKanjiCode(unsigned inputKanjiCode)
{
    if (inputKanjiCode >= kcShiftJIS && inputKanjiCode <= kcJIS)
        return static_cast<TKanjiCode>(inputKanjiCode);
    return inputKanjiCode == kInputUTF8 ? kcUTF8 : kcAscii;
}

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

// kcShiftJIS, kcEUC, kcJIS and kcUTF8: the codes a file can be converted from.
constexpr bool IsConvertibleCode(unsigned found)
{
    return (found >= kcShiftJIS && found <= kcJIS) || found == kcUTF8;
}

// The output code that writes what a kanji code holds (found: one IsConvertibleCode accepts).
constexpr TOutputCode OutputCodeOf(TKanjiCode found)
{
    return found == kcUTF8 ? ocUTF8 : static_cast<TOutputCode>(found - kcShiftJIS);
}

// Each convertible code matches the output code that writes it; nothing else matches.
constexpr bool CodesMatch(TKanjiCode found, unsigned wanted)
{
    return IsConvertibleCode(found) && OutputCodeOf(found) == wanted;
}
