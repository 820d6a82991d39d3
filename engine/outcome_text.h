#pragma once

// The words a list row shows for an entry's outcome.

#include "vocabulary/mojfile.h"

#include <cstdint>
#include <string>

// "Shift-JIS to EUC", "EUC", "Ascii", ... for an input entry's Conversion byte.
std::string ConversionLabel(uint8_t conversion);

// "File not found.", "EUC already exists.", ...; empty for srNone and for values beyond the last.
std::string ReasonText(uint8_t reason);

enum TListTag : uint8_t { ltInputList = 0, ltOutputList = 1 };

// What follows the name once the entry has an outcome: "Converted: ..." (with "(3 replaced)"
// when characters were replaced), "Skipped:   ...", "Aborted." for the input list;
// "Output:    ..." for the output list.
std::string OutcomeText(const TMOJFile& entry, uint8_t listTag);
