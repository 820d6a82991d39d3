#pragma once

// The text of one row of a file list: the shown name and, after a run, the outcome in its
// column. The list control draws it; a batch without a display prints it.

#include "vocabulary/mojfile.h"
#include "engine/outcome_text.h" // the list tags

#include <cstdint>
#include <string>
#include <string_view>

// Columns UTF-8 text takes in a fixed-pitch Japanese font: wide and full-width characters
// count two, combining marks none, everything else one. text is valid UTF-8.
int DisplayColumns(std::string_view text);

// Outcomes start in this column when the name is shorter.
inline constexpr int kOutcomeColumn = 14;
// Blanks always left between a name and its outcome.
inline constexpr int kMinOutcomeGap = 2;

// The name as a row shows it: decoded, bytes that are no UTF-8 as escapes.
std::string ShownName(const TMOJFile& entry);

// The outcome as a row shows it, for the list (ltInputList, ltOutputList; any other tag shows
// none).
std::string RowOutcome(const TMOJFile& entry, uint8_t listTag);

// The row's text, in UTF-8: the name alone while the entry is waiting or converting; once it
// has an outcome, the name padded to kOutcomeColumn (with at least kMinOutcomeGap blanks) and
// the outcome.
std::string EntryRowText(const TMOJFile& entry, uint8_t listTag);
