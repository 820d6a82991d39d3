#pragma once

// How one row of a file list is drawn for an entry (its kind picture, its name and, after a
// run, the outcome where the row text puts it), and the arrow that points from the input list
// down to the output list.

#include "vocabulary/mojfile.h"
#include "engine/row_text.h" // the row text and its columns, the list tags

#include <cstdint>

class QPainter;
class QPalette;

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
