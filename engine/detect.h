#pragma once

// Tests over a file's first block: binary, newline kind and kanji code, and the decision
// they make together. Pure functions: the file job records the decision in the entry.

#include "vocabulary/codes.h"
#include "vocabulary/mojfile.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// How many bytes the binary test and the kana look-ahead examine at most.
constexpr size_t kBinaryTestLimit = 1024;
constexpr size_t kKanaLookAheadLimit = 1024;

// The engine's block size: a first block this long may end inside a character.
constexpr size_t kFirstBlockSize = 32768;

// Unicode text, which none of the kanji codes may be read from: rewritten as one, it would be
// lost. UTF-8 is read as kcUTF8; UTF-16 is left alone.
enum class TUnicodeForm : uint8_t { None, Utf8, Utf16 };

// Utf16 for a block that begins with a UTF-16 byte-order mark (FF FE or FE FF); Utf8 for one
// that begins with the UTF-8 mark, or is well-formed UTF-8 (no overlong form, no surrogate,
// nothing above U+10FFFF) and holds a multi-byte character. A character cut by the end of a
// block of kFirstBlockSize bytes counts as well-formed. Utf8 also for a block of at least 16
// well-formed multi-byte characters with at most one ill-formed byte for each 64 of them.
TUnicodeForm DetectUnicode(const uint8_t* bytes, size_t count);

// True when more than one byte in 32 of the first 1024 is a non-text control byte.
bool IsBinary(const uint8_t* bytes, size_t count);

// The kind of the first newline: nlCRLF, nlLF, nlCR, or nlNone when there is none or a CR
// ends the block.
TNewlineCode DetectNewline(const uint8_t* bytes, size_t count);

// kcShiftJIS, kcEUC, kcJIS, kcAscii or kcUnknown; the first decisive pattern wins.
TKanjiCode DetectKanjiCode(const uint8_t* bytes, size_t count);

// Settles a pair of bytes A1 to DF (two half-width katakana or one EUC character) from the
// bytes after it; prefers EUC.
TKanjiCode ResolveKanaPair(const uint8_t* bytes, size_t count);

// The settings the decision reads.
struct TDetectSettings {
    uint8_t InputKanjiCode = 0; // 0 automatic, 1 to 3 the forced kcShiftJIS, kcEUC or kcJIS, 4 kcUTF8
    TOutputCode OutputKanjiCode = ocShiftJIS;
    TNewlineCode OutputNewlineCode = nlNone;
    bool ForceNewlineConv = false;
    bool OutputToFile = false;
};

// What to do with a file, decided from its first block.
struct TClassification {
    TKanjiCode DetectedCode = kcAscii;
    TNewlineCode NewlineMode = nlNone;
    TSkipReason Reason = srNone;   // srNone: convert the file; else skip it for this reason
    std::optional<TFileImage> Icon; // a skipped entry's picture; none keeps the entry's own

    bool Converts() const { return Reason == srNone; }
};

// Combines the binary test, the newline kind, the kanji code and the wanted output. UTF-8 that
// is EUC alike (every character beyond ASCII two bytes C2-DF A1-BF, no mark) is skipped as
// srUtf8 unless UTF-8 is wanted.
TClassification ClassifyFile(const uint8_t* block, size_t count, const TDetectSettings& settings);
