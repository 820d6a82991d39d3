#pragma once

// The pictures compiled in from resources/: the nine kind pictures an entry shows and the three
// cursors of a drag out of a list.

#include "vocabulary/mojfile.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QString>

// A picture of the resources by file name without ".xpm" ("kind_euc"); null when there is none.
QImage PictureImage(const QString& name);
QPixmap PicturePixmap(const QString& name);

// The resource name of a kind's picture ("kind_shiftjis", ...); empty for NoImage.
QString KindPictureName(TFileImage kind);

// The 16 x 16 picture of a kind, on the olive background that rows draw in their own colour;
// null for NoImage. Loaded once.
const QImage& KindPicture(TFileImage kind);

// The olive of the pictures' background.
inline constexpr QRgb kPictureBackground = 0xFF808000;

// The cursors of a drag out of a list, numbered as the screen's cursor table numbers them.
enum TDragCursor : int { crFileDrag = 1, crMultiFileDrag = 2, crCantDrop = 3 };

// A 32 x 32 black and white cursor with its hot spot at the top-left corner.
QCursor DragCursor(TDragCursor which);
