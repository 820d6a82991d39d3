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

// The drawing of twice the size that lies beside a picture ("kind_euc@2x"); null when there is
// none. For a pixmap it is the one of the picture PicturePixmap loaded it from.
QImage LargePictureImage(const QString& name);
QImage LargePictureImage(const QPixmap& loaded);

// A picture for a screen of `ratio` device pixels per logical pixel, with that device pixel
// ratio and the logical size of `picture`: the picture itself at 1; at a whole ratio the 1x or
// the 2x drawing with each pixel repeated, so that it stays crisp; at any other ratio the 2x
// drawing scaled down smoothly. `large` may be null: the picture is then scaled up instead.
QImage PictureForRatio(const QImage& picture, const QImage& large, qreal ratio);

// The resource name of a kind's picture ("kind_shiftjis", ...); empty for NoImage.
QString KindPictureName(TFileImage kind);

// The 16 x 16 picture of a kind, on the olive background that rows draw in their own colour;
// null for NoImage. Loaded once.
const QImage& KindPicture(TFileImage kind);
// Its drawing of 32 x 32; null for NoImage.
const QImage& LargeKindPicture(TFileImage kind);

// The olive of the pictures' background.
inline constexpr QRgb kPictureBackground = 0xFF808000;

// The cursors of a drag out of a list, numbered as the screen's cursor table numbers them.
enum TDragCursor : int { crFileDrag = 1, crMultiFileDrag = 2, crCantDrop = 3 };

// A 32 x 32 black and white cursor with its hot spot at the top-left corner; on a screen of a
// higher device pixel ratio its picture has that ratio.
QCursor DragCursor(TDragCursor which, qreal ratio = 1);
