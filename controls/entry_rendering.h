#pragma once

// What one row of a file list shows for an entry (its kind picture, its name and, after a run,
// the outcome), and the arrow that points from the input list down to the output list.

#include "vocabulary/mojfile.h"
#include "engine/outcome_text.h" // the list tags

#include <QString>

#include <cstdint>
#include <string>

class QPainter;
class QPalette;

// Columns the text takes in a fixed-pitch Japanese font: wide and full-width characters count
// two, combining marks none, everything else one.
int DisplayColumns(const QString& text);

// Outcomes start in this column when the name is shorter.
inline constexpr int kOutcomeColumn = 14;
// Blanks always left between a name and its outcome.
inline constexpr int kMinOutcomeGap = 2;

// The row's text: the name alone while the entry is waiting or converting; once it has an
// outcome, the name padded to kOutcomeColumn (with at least kMinOutcomeGap blanks) and the
// outcome text for the list (ltInputList, ltOutputList; any other tag shows no outcome).
QString EntryRowText(const TMOJFile& entry, uint8_t listTag);

// Draws an entry's row on dest, whose origin is the row's top-left corner and whose background
// the list control has already filled. The picture's background pixels take dest's brush colour
// (the highlight on a selected row); the text is written in dest's font and pen colour with its
// top at textTopBase. itemHeight is the row's height, which centres the picture.
void DrawEntryRow(QPainter& dest, const TMOJFile& entry, uint8_t listTag, int itemHeight,
                  int textTopBase);

// Paints the conversion arrow into a box of width x height at dest's origin: a downward triangle
// 2S wide and S high at the left of the box (S = height when it fits twice across, else half
// the width), on the palette's Window colour, lit with Light on its slanted sides and shaded
// with Dark along its top edge. The rest of the box is left as it is.
void DrawConvArrow(QPainter& dest, int width, int height, const QPalette& palette);
