/*
 * Checks the pictures of the file kinds and the drag cursors pixel by pixel. Each of the two tests
 * walks a fixed list, examines one image by itself, then compares it with the images kept from
 * earlier rounds, so each pair is compared once and two look-alikes fail. The kept images are
 * local to a test, so the tests share no state and can run in either order.
 */
#include "controls/pictures.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Compares the whole value, alpha included. qRgb() gives alpha 255, so a half-transparent red
// pixel does not count as red.
bool Contains(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

TEST(PictureTest, EveryKindHasItsOwnPictureOnOlive)
{
    struct Row {
        TFileImage kind;
        QRgb mark; // the colour that tells this picture from the others
    };
    const QRgb red = qRgb(0xFF, 0, 0), blue = qRgb(0, 0, 0xFF), white = qRgb(0xFF, 0xFF, 0xFF);
    const Row rows[] = {
        {ShiftJISFileImage, red},  {EUCFileImage, red},       {JISFileImage, red},
        {AsciiFileImage, red},     {BinaryFileImage, blue},   {CantIdentFileImage, blue},
        {UnknownFileImage, white}, {DirImage, qRgb(0xFF, 0xFF, 0)}, {IsntFileImage, qRgb(0xC0, 0xC0, 0xC0)},
    };
    std::vector<QImage> seen;
    for (const Row& r : rows) {
        const QImage& picture = KindPicture(r.kind);
        const std::string name = KindPictureName(r.kind).toStdString();
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_EQ(picture.size(), QSize(16, 16)) << name;
        // The row replaces the colour of the corner pixel; it must be the olive, and a real
        // colour: a transparent pixel would show whatever lay below instead of the row.
        EXPECT_EQ(picture.pixel(0, 0), kPictureBackground) << name;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(qAlpha(picture.pixel(x, y)), 255) << name << " " << x << "," << y;
        EXPECT_TRUE(Contains(picture, r.mark)) << name;
        for (const QImage& other : seen)
            EXPECT_NE(picture, other) << name << " looks like another kind";
        seen.push_back(picture);
    }
    // The red letters and blue marks are what tell the pages apart; the blank page has neither.
    EXPECT_FALSE(Contains(KindPicture(UnknownFileImage), red));
    EXPECT_FALSE(Contains(KindPicture(UnknownFileImage), blue));
    // NoImage is a permitted argument: it yields a null picture and an empty name, not a
    // substitute picture.
    EXPECT_TRUE(KindPicture(NoImage).isNull());
    EXPECT_TRUE(KindPictureName(NoImage).isEmpty());
}

TEST(PictureTest, DragCursorsAreMonochromeWithTheHotSpotAtTheTip)
{
    std::vector<QImage> seen;
    for (const TDragCursor which : {crFileDrag, crMultiFileDrag, crCantDrop}) {
        const QCursor cursor = DragCursor(which);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << which;
        EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0)) << which;
        const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(32, 32)) << which;
        std::set<QRgb> colours;
        // Fully transparent pixels are all entered as 0, whatever colour bits they carry, so
        // transparency takes one entry in the set. A partly transparent pixel keeps its own value
        // and would be a fourth entry, which fails the exact comparison below; so does a cursor
        // lacking black, white or transparency.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                colours.insert(qAlpha(image.pixel(x, y)) == 0 ? 0u : image.pixel(x, y));
        EXPECT_EQ(colours, (std::set<QRgb>{0u, qRgb(0, 0, 0), qRgb(0xFF, 0xFF, 0xFF)})) << which;
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0)) << "the arrow's tip is the hot spot";
        for (const QImage& other : seen)
            EXPECT_NE(image, other) << which;
        seen.push_back(image);
    }
}

} // namespace
