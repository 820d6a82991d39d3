#pragma once

// Tests over a file's first block: binary, newline kind and kanji code. Pure functions.

#include "engine/codes.h"

#include <cstddef>
#include <cstdint>

// How many bytes the binary test and the kana look-ahead examine at most.
constexpr size_t kBinaryTestLimit = 1024;
constexpr size_t kKanaLookAheadLimit = 1024;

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
