// The tool bar's glyph strips as the buttons get them: their sizes, what each state's picture
// shows, and that a glyph's background lets the button face through.

#include "controls/pictures.h"
#include "controls/speed_buttons.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The values are column numbers in a strip: Glyph multiplies them by the cell width, so they must
// keep the order in which the pictures lie side by side.
enum StripState { Up = 0, Disabled = 1, Pressed = 2, Down = 3 };

struct Strip {
    const char* name;
    int cell; // width and height of one glyph
};

// The buttons with a picture for each of up, disabled, pressed and down.
const Strip kStrips[] = {
    {"glyph_shiftjis", 16},     {"glyph_euc", 16},  {"glyph_jis", 16}, {"glyph_utf8", 16}, {"glyph_overwrite", 20},
    {"glyph_outputtofile", 20}, {"glyph_crlf", 20}, {"glyph_lf", 20},  {"glyph_cr", 20},
};

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(0xFF, 0, 0);
const QRgb kYellow = qRgb(0xFF, 0xFF, 0);

// Brings the picture to one pixel format, so that images can be compared whole and pixels against
// qRgb values, which carry alpha 255.
QImage Load(const char* name)
{
    return PicturePixmap(QString::fromLatin1(name)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage Glyph(const Strip& strip, StripState state)
{
    // For Down in a strip of 20-pixel cells the cut starts at x = 3 * 20 = 60 and takes 20 by 20
    // pixels.
    return Load(strip.name).copy(state * strip.cell, 0, strip.cell, strip.cell);
}

// A partly transparent pixel counts as not drawn, the same as a fully transparent one.
bool Opaque(QRgb pixel)
{
    return qAlpha(pixel) == 255;
}

int Count(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += Opaque(image.pixel(x, y)) && image.pixel(x, y) == colour;
    return count;
}

TEST(ToolbarGlyphTest, EachLoadsWithItsSize)
{
    // This glyph is a single picture without states, so it is not in kStrips and is checked by
    // itself.
    EXPECT_EQ(PicturePixmap(QStringLiteral("glyph_select")).size(), QSize(16, 16));
    for (const Strip& strip : kStrips)
        EXPECT_EQ(PicturePixmap(QString::fromLatin1(strip.name)).size(), QSize(4 * strip.cell, strip.cell))
            << strip.name;
}

TEST(ToolbarGlyphTest, UpAndPressedAreTheSamePicture)
{
    for (const Strip& strip : kStrips) {
        const QImage up = Glyph(strip, Up);
        // Two null images compare equal, so without this check a picture that failed to load would
        // pass the comparison below.
        ASSERT_FALSE(up.isNull()) << strip.name;
        EXPECT_EQ(up, Glyph(strip, Pressed)) << strip.name;
    }
}

TEST(ToolbarGlyphTest, DisabledIsTheSameDrawingWithoutBlack)
{
    for (const Strip& strip : kStrips) {
        const QImage up = Glyph(strip, Up);
        const QImage disabled = Glyph(strip, Disabled);
        ASSERT_FALSE(disabled.isNull()) << strip.name;
        // Black in the up picture is what gives the zero count for the disabled one its meaning.
        EXPECT_GT(Count(up, kBlack), 0) << strip.name;
        EXPECT_EQ(Count(disabled, kBlack), 0) << strip.name;
        // Greyed, not blanked or redrawn: opaque exactly where the up picture is.
        int opaque = 0;
        for (int y = 0; y < strip.cell; ++y)
            for (int x = 0; x < strip.cell; ++x) {
                const bool drawn = Opaque(disabled.pixel(x, y));
                opaque += drawn;
                ASSERT_EQ(drawn, Opaque(up.pixel(x, y))) << strip.name << " " << x << "," << y;
            }
        // Two wholly transparent pictures would agree at every pixel, so at least one drawn pixel
        // is required.
        EXPECT_GT(opaque, 0) << strip.name;
    }
}

TEST(ToolbarGlyphTest, DownTurnsBlackInkRedAndChangesNothingElse)
{
    for (const Strip& strip : kStrips) {
        const QImage up = Glyph(strip, Up);
        const QImage down = Glyph(strip, Down);
        ASSERT_EQ(up.size(), down.size()) << strip.name;
        int reddened = 0;
        for (int y = 0; y < strip.cell; ++y)
            for (int x = 0; x < strip.cell; ++x) {
                // Equal pixels are passed over, black ones included: the test demands that each
                // change is from black to red, not that every black pixel changes.
                if (down.pixel(x, y) == up.pixel(x, y))
                    continue;
                ASSERT_EQ(up.pixel(x, y), kBlack) << strip.name << " " << x << "," << y;
                ASSERT_EQ(down.pixel(x, y), kRed) << strip.name << " " << x << "," << y;
                ++reddened;
            }
        // Fails when up and down are identical, which the loop alone would accept.
        EXPECT_GT(reddened, 0) << strip.name;
    }
}

TEST(ToolbarGlyphTest, EveryButtonHasItsOwnPicture)
{
    // One picture stands for each button: the whole of glyph_select and the up cell of each strip.
    // Comparing each with those after it covers every pair once.
    std::vector<std::pair<std::string, QImage>> seen{{"glyph_select", Load("glyph_select")}};
    for (const Strip& strip : kStrips)
        seen.emplace_back(strip.name, Glyph(strip, Up));
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_NE(seen[i].second, seen[j].second) << seen[i].first << " and " << seen[j].first;
}

TEST(ToolbarGlyphTest, SelectIsAYellowBoxWithARedTick)
{
    const QImage select = Load("glyph_select");
    // Only the presence of both colours is checked, not the shapes they form.
    EXPECT_GT(Count(select, kYellow), 0);
    EXPECT_GT(Count(select, kRed), 0);
}

// Where a glyph draws nothing (transparent, or the colour the button keys out) the button shows
// the face it shows without a glyph; where it draws, its own pixel.
void ExpectDrawnOnTheFace(const char* name, int glyphs, int cell)
{
    QWidget bar;
    bar.resize(100, 40);
    TSpeedButtonEx bare(&bar);
    TSpeedButtonEx button(&bar);
    button.SetNumGlyphs(glyphs);
    button.SetGlyph(PicturePixmap(QString::fromLatin1(name)));
    // Taken once the glyph is set and then given to both buttons, so that a point in one grab
    // matches the same point in the other.
    const QSize size = button.sizeHint();
    bare.setGeometry(QRect(QPoint(0, 0), size));
    button.setGeometry(QRect(QPoint(50, 0), size));
    bar.show();
    const QImage face = bare.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage shown = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The first cell is the up picture, the one expected here because the button is neither
    // disabled nor pressed.
    const QImage glyph = Load(name).copy(0, 0, cell, cell);
    ASSERT_EQ(face.size(), shown.size()) << name;
    // The glyph is expected in the middle of the button, with an odd spare pixel going to the
    // right or bottom: a width of 23 and a cell of 16 give (23 - 16) / 2 = 3.
    const QPoint at((size.width() - cell) / 2, (size.height() - cell) / 2);
    int seeThrough = 0;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            const QPoint p = at + QPoint(x, y);
            const QRgb pixel = glyph.pixel(x, y);
            // An opaque pixel in the key colour belongs to the background too, so it is compared
            // with the bare face.
            if (Opaque(pixel) && pixel != TSpeedButtonEx::TransparentColor) {
                ASSERT_EQ(shown.pixel(p), pixel) << name << " " << x << "," << y;
            } else {
                ASSERT_EQ(shown.pixel(p), face.pixel(p)) << name << " " << x << "," << y;
                ++seeThrough;
            }
        }
    // A glyph that covered its whole cell would never exercise the background comparison, so some
    // see-through pixels must exist.
    EXPECT_GT(seeThrough, 0) << name;
}

TEST(ToolbarGlyphTest, BackgroundShowsTheButtonFace)
{
    ExpectDrawnOnTheFace("glyph_select", 1, 16);
    for (const Strip& strip : kStrips)
        ExpectDrawnOnTheFace(strip.name, 4, strip.cell);
}

} // namespace
