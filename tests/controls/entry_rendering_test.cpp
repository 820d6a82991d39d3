/*
 * Draws single list rows and the conversion arrow into off-screen images and checks the pixels
 * that result, so no window is needed. Most row tests build an entry, let DrawRow paint it with
 * the colours and sizes of a RowLook, and then either compare pixels directly or reduce an area to
 * the bounds and colour counts of an Ink. The numbers in the checks follow one layout: a 16 by 16
 * picture whose left edge is at x = 2, and text from x = 22. The last test puts rows, arrow and
 * output row together on one sheet and can save it.
 */
#include "controls/entry_rendering.h"

#include "controls/pictures.h"
#include "support/entries.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using moj::test::Entry;

// One row as the list control prepares it: the one-row image filled with the brush, the font
// and colours of the row's state set on the painter.
struct RowLook {
    QColor background = Qt::white;
    QColor text = Qt::black;
    int height = 18;
    int textTop = 2;
    int width = 520;
    bool bold = false;
};

// The size is set in pixels, not points, so the text measures the same whatever the screen's
// resolution. Tests that compute positions must measure with this same font, or their columns no
// longer match what DrawRow paints.
QFont ListFont(bool bold = false)
{
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(13);
    font.setBold(bold);
    return font;
}

// Does the list control's share of the work before handing over to DrawEntryRow: font, pen and
// brush are set and the whole image is filled. The fill matters because a new QImage has undefined
// contents, and InkOf counts every pixel that differs from the background.
QImage DrawRow(const TMOJFile& entry, uint8_t tag, const RowLook& look = {})
{
    QImage row(look.width, look.height, QImage::Format_RGB32);
    QPainter p(&row);
    p.setFont(ListFont(look.bold));
    p.setPen(look.text);
    p.setBrush(look.background);
    p.fillRect(row.rect(), p.brush());
    DrawEntryRow(p, entry, tag, look.height, look.textTop);
    return row;
}

const QColor kHighlight(0x30, 0x8C, 0xC6);
const QColor kHighlightText(Qt::white);

// Checks the picture pixel by pixel: where the source has kPictureBackground the row colour must
// show, and elsewhere the source pixel must be unchanged. Running it on both the highlight and
// white proves that the replacement follows the brush and is not a fixed colour.
TEST(EntryRenderRowTest, PictureBackgroundTakesTheRowColour)
{
    const QImage& picture = KindPicture(ShiftJISFileImage);
    ASSERT_FALSE(picture.isNull());
    for (const QColor& background : {kHighlight, QColor(Qt::white)}) {
        RowLook look;
        look.background = background;
        look.text = background == kHighlight ? kHighlightText : QColor(Qt::black);
        const QImage row = DrawRow(Entry("A.TXT", fsConverted, srNone, 0x01, ShiftJISFileImage), ltInputList, look);
        // In the default row this is (18 - 16) / 2 = 1, so the picture covers y = 1 to 16 and x =
        // 2 to 17.
        const int top = (look.height - 16) / 2;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb source = picture.pixel(x, y);
                const QRgb expected = source == kPictureBackground ? background.rgb() : source;
                ASSERT_EQ(row.pixel(2 + x, top + y), expected)
                    << "picture pixel " << x << "," << y << " on " << background.name().toStdString();
            }
        }
        // The loop above covers only the picture's square; this one scans the full row, so the key
        // colour can't turn up beside the picture either.
        for (int y = 0; y < row.height(); ++y)
            for (int x = 0; x < row.width(); ++x)
                ASSERT_NE(row.pixel(x, y), kPictureBackground) << "olive left at " << x << "," << y;
    }
}

// With a height of 24 the picture starts at (24 - 16) / 2 = 4 and its last line is 4 + 15 = 19.
// The four probes sit just outside and just inside these two edges, so a shift by a single pixel
// in either direction fails.
TEST(EntryRenderRowTest, PictureCentredInTallRows)
{
    RowLook look;
    look.height = 24;
    const QImage row = DrawRow(Entry("A.TXT", fsWaiting, srNone, 0, UnknownFileImage), ltInputList, look);
    // The page's top edge starts two pixels into the picture.
    EXPECT_EQ(row.pixel(4, 3), QColor(Qt::white).rgb());
    EXPECT_EQ(row.pixel(4, 4), QColor(Qt::black).rgb());
    EXPECT_EQ(row.pixel(4, 19), QColor(Qt::black).rgb());
    EXPECT_EQ(row.pixel(4, 20), QColor(Qt::white).rgb());
}

// The bounds are inclusive pixel positions in the row, and they stay at -1 when the area holds
// nothing but background. Tests therefore check left against 0 first, since the other bounds mean
// nothing without ink.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;
    int inPen = 0;    // pixels of exactly the pen colour
    int offBlend = 0; // pixels that are no mix of the background and the pen colour
};

// The ends may come in either order, because the pen can be darker or lighter than the background.
// The margin of 2 absorbs rounding when glyph edges are blended: between 0x30 (48) and 255, values
// from 46 upwards pass.
bool Between(int v, int a, int b)
{
    return std::min(a, b) - 2 <= v && v <= std::max(a, b) + 2;
}

// Treats each pixel that isn't exactly the background as ink. Smoothed glyph edges thus widen the
// bounds but don't count in inPen, which takes only the pure pen colour.
Ink InkOf(const QImage& row, QRect area, QColor background, QColor pen)
{
    Ink ink;
    // Callers pass QRect(18, 0, width, height), which runs 18 pixels past the right edge. Clipping
    // keeps pixel() within the image, and an area left empty simply skips the loops.
    area &= row.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb px = row.pixel(x, y);
            if (px == background.rgb())
                continue;
            ink.inPen += px == pen.rgb();
            // The three channels are tested one by one, and a single channel out of range is
            // enough to count the pixel.
            ink.offBlend += !(Between(qRed(px), background.red(), pen.red())
                              && Between(qGreen(px), background.green(), pen.green())
                              && Between(qBlue(px), background.blue(), pen.blue()));
            // The minimum needs a test for the start value, as -1 would win against every real
            // position. The maximum below works from -1 without one.
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = ink.top < 0 ? y : std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

TEST(EntryRenderRowTest, TextInRowColoursFromTheTextColumn)
{
    RowLook look;
    look.background = kHighlight;
    look.text = kHighlightText;
    const QImage row = DrawRow(Entry("A.TXT", fsAborted, srNone, 0, UnknownFileImage), ltInputList, look);
    // Starting at x = 18 leaves out the picture, whose last column is 17, so its colours can't be
    // taken for text.
    const Ink text = InkOf(row, QRect(18, 0, row.width(), row.height()), kHighlight, kHighlightText);
    ASSERT_GE(text.left, 0) << "no text drawn";
    // The text column is 22; up to two more pixels are allowed for the blank space a glyph may
    // have on its left side.
    EXPECT_GE(text.left, 22);
    EXPECT_LE(text.left, 24) << "text starts at the text column";
    EXPECT_GT(text.inPen, 5) << "text is not in the highlight text colour";
    EXPECT_EQ(text.offBlend, 0) << "text is not in the highlight text colour";
    // The top of the text box is the row's text top; nothing above it, nothing cut at the bottom.
    EXPECT_GE(text.top, look.textTop);
    // The text box covers textTop up to, but not including, textTop plus the font height, hence
    // the strict comparison.
    EXPECT_LT(text.bottom, look.textTop + QFontMetrics(ListFont()).height());
    EXPECT_LT(text.bottom, look.height);
}

TEST(EntryRenderRowTest, OutcomesStartInOneColumnWhateverTheName)
{
    const qreal column = QFontMetricsF(ListFont()).horizontalAdvance(QLatin1Char(' '));
    // Names of at most twelve columns end before column 13, so from there on the rows must be
    // the same pixels: the same outcome in the same place.
    const int from = qRound(22 + 13 * column);
    const QImage reference = DrawRow(Entry("A.TXT", fsSkipped, srBinary), ltInputList).copy(from, 0, 300, 18);
    // Guards the comparisons below: if no outcome were drawn, the blank areas would all be equal
    // and the test would prove nothing.
    ASSERT_GT(InkOf(reference, reference.rect(), Qt::white, Qt::black).inPen, 0) << "no outcome drawn";
    for (const char* name : {"ABCDEFGH.TXT", "日本語.txt", "ｶﾀｶﾅ.txt", "αβγ.txt", "Ω.txt", "x"}) {
        const QImage row = DrawRow(Entry(name, fsSkipped, srBinary), ltInputList);
        EXPECT_EQ(row.copy(from, 0, 300, 18), reference) << name;
    }
    // A longer name pushes its outcome out, two blanks after it.
    const QImage longRow = DrawRow(Entry("a_rather_long_name.txt", fsSkipped, srBinary), ltInputList);
    // The name has 22 characters, ten more than the twelve that fit, so the same pixels are
    // expected ten columns further right: 13 + 10 = 23.
    EXPECT_EQ(longRow.copy(qRound(22 + 23 * column), 0, 300, 18), reference);
}

TEST(EntryRenderRowTest, RowWithoutPictureKeepsTheTextColumn)
{
    const QImage none = DrawRow(Entry("A.TXT", fsAborted, srNone, 0, NoImage), ltInputList);
    const QImage page = DrawRow(Entry("A.TXT", fsAborted, srNone, 0, UnknownFileImage), ltInputList);
    // The comparison begins at 20, beyond the picture's last column, so both rows must agree in
    // everything but the picture itself.
    EXPECT_EQ(none.copy(20, 0, 400, 18), page.copy(20, 0, 400, 18));
    EXPECT_EQ(InkOf(none, QRect(0, 0, 20, 18), Qt::white, Qt::black).left, -1);
}

// The arrow's expected pixels: 'd' shadow, 'l' light, '.' face; right of it the box is left alone.
struct ArrowCase {
    // The size of the box handed to DrawConvArrow, which can be wider than the picture: the second
    // case has a box of 30 and an arrow of 20.
    int width, height;
    std::vector<const char*> picture;
};

TEST(EntryRenderArrowTest, TriangleLitOnItsSidesShadedOnTop)
{
    // In these cases the arrow is twice as wide as the box is high: height 10 gives 20 columns,
    // even in a box of 30, and height 6 gives 12. It stands at the box's left edge.
    const ArrowCase cases[] = {
        {20, 10, {"dddddddddddddddddddl",
                  ".l...............ll.",
                  "..l.............ll..",
                  "...l...........ll...",
                  "....l.........ll....",
                  ".....l.......ll.....",
                  "......l.....ll......",
                  ".......l...ll.......",
                  "........l.ll........",
                  ".........ll........."}},
        {30, 10, {"dddddddddddddddddddl",
                  ".l...............ll.",
                  "..l.............ll..",
                  "...l...........ll...",
                  "....l.........ll....",
                  ".....l.......ll.....",
                  "......l.....ll......",
                  ".......l...ll.......",
                  "........l.ll........",
                  ".........ll........."}},
        {20, 6, {"dddddddddddl",
                 ".l.......ll.",
                 "..l.....ll..",
                 "...l...ll...",
                 "....l.ll....",
                 ".....ll....."}},
    };
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    palette.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    // This colour is none of the three palette colours set above, so a pixel that still has it was
    // not painted.
    const QRgb untouched = qRgb(0xFF, 0x00, 0xFF);
    for (const ArrowCase& c : cases) {
        QImage box(c.width, c.height, QImage::Format_RGB32);
        box.fill(untouched);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter p(&box);
            DrawConvArrow(p, c.width, c.height, palette);
        }
        // All strings of a picture have the same length, so the first one gives the arrow's width.
        const int arrowWidth = static_cast<int>(std::string(c.picture[0]).size());
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                QRgb expected = untouched;
                if (x < arrowWidth && y < static_cast<int>(c.picture.size())) {
                    const char k = c.picture[y][x];
                    expected = (k == 'd' ? palette.color(QPalette::Dark)
                                : k == 'l' ? palette.color(QPalette::Light)
                                           : palette.color(QPalette::Window)).rgb();
                }
                ASSERT_EQ(box.pixel(x, y), expected)
                    << c.width << "x" << c.height << " box, pixel " << x << "," << y;
            }
        }
    }
}

// A list of entries in every state, drawn as the list control draws its rows, with the output
// list and the arrow below it. With MOJ_LOOK_DIR set the picture is kept there for a person.
TEST(EntryRenderLookTest, EveryStateFitsItsRow)
{
    struct Shown {
        TMOJFile entry;
        bool selected;
    };
    const std::vector<Shown> shown = {
        {Entry("README.TXT", fsWaiting, srNotFound, 0, UnknownFileImage), false},
        {Entry("日本語メモ.txt", fsConverting, srNone, 0, UnknownFileImage), false},
        {Entry("SJIS2EUC.TXT", fsConverted, srNone, 0x11, EUCFileImage), false},
        {Entry("SJIS2JIS.TXT", fsConverted, srNone, 0x21, JISFileImage), true},
        {Entry("EUC2SJIS.TXT", fsConverted, srNone, 0x02, ShiftJISFileImage), true},
        {Entry("euc2jis.txt", fsConverted, srNone, 0x22, JISFileImage), false},
        {Entry("jis2sjis.txt", fsConverted, srNone, 0x03, ShiftJISFileImage), false},
        {Entry("jis2euc.txt", fsConverted, srNone, 0x13, EUCFileImage), false},
        {Entry("english.txt", fsConverted, srNone, 0x14, AsciiFileImage), false},
        {Entry("なぞ.dat", fsConverted, srNone, 0x15, CantIdentFileImage), false},
        {Entry("gone.txt", fsSkipped, srNotFound, 0, IsntFileImage), false},
        {Entry("fifo", fsSkipped, srVolumeLabel, 0, IsntFileImage), false},
        {Entry("資料", fsSkipped, srDirectory, 0, DirImage), true},
        {Entry("locked.txt", fsSkipped, srReadOnly, 0, UnknownFileImage), false},
        {Entry("empty.txt", fsSkipped, srEmpty, 0, UnknownFileImage), false},
        {Entry("in_use.txt", fsSkipped, srAccessDenied, 0, UnknownFileImage), false},
        {Entry("program.exe", fsSkipped, srBinary, 0, BinaryFileImage), false},
        {Entry("ｶﾀｶﾅ.txt", fsSkipped, srAlreadyShiftJIS, 0, ShiftJISFileImage), false},
        {Entry("already.euc", fsSkipped, srAlreadyEUC, 0, EUCFileImage), false},
        {Entry("already.jis", fsSkipped, srAlreadyJIS, 0, JISFileImage), false},
        {Entry("plain.txt", fsSkipped, srNoKanji, 0, AsciiFileImage), false},
        {Entry("odd.txt", fsSkipped, srCannotIdentify, 0, CantIdentFileImage), false},
        {Entry("forced.txt", fsSkipped, srNothingToDo, 0, UnknownFileImage), false},
        {Entry("broken.txt", fsAborted, srNone, 0, UnknownFileImage), true},
        {Entry("a_rather_long_file_name.txt", fsConverted, srNone, 0x12, EUCFileImage), false},
    };
    const TMOJFile output = Entry("出力.TXT", fsConverted, srNotFound, ocEUC, EUCFileImage);

    // The application's own colours, as the lists will show them.
    const QPalette palette = QApplication::palette();
    RowLook normal;
    normal.background = palette.color(QPalette::Base);
    normal.text = palette.color(QPalette::Text);
    // Centres the text line in the row; a font 13 pixels high would give (18 - 13) / 2 = 2.
    normal.textTop = (normal.height - QFontMetrics(ListFont()).height()) / 2;
    const int listHeight = normal.height * static_cast<int>(shown.size());
    const int arrowGap = 8 + 10 + 8;
    // The additions follow the sheet from top to bottom: margin, list, frame, gap with the arrow,
    // output row, frame, margin. A new element needs its height here as well, or it is cut off.
    QImage sheet(normal.width + 16, 8 + listHeight + 2 + arrowGap + normal.height + 2 + 8, QImage::Format_RGB32);
    sheet.fill(palette.color(QPalette::Window));
    QPainter sheetPainter(&sheet);
    sheetPainter.setPen(palette.color(QPalette::Dark));
    // QPainter's outline reaches one pixel beyond the given width and height, so starting at 7
    // with sizes raised by 1 puts the frame just outside the rows, which start at 8.
    sheetPainter.drawRect(7, 7, normal.width + 1, listHeight + 1);

    for (size_t i = 0; i < shown.size(); ++i) {
        RowLook look = normal;
        look.bold = shown[i].entry.State == fsConverting;
        if (shown[i].selected) {
            look.background = palette.color(QPalette::Highlight);
            look.text = palette.color(QPalette::HighlightedText);
        }
        const QImage row = DrawRow(shown[i].entry, ltInputList, look);
        const std::string what = EntryRowText(shown[i].entry, ltInputList);
        // Nothing of the text may touch the row's edges: no clipped tops, descenders or ends.
        const Ink ink = InkOf(row, QRect(18, 0, row.width(), row.height()), look.background, look.text);
        ASSERT_GE(ink.left, 0) << what;
        EXPECT_GT(ink.top, 0) << what;
        EXPECT_LT(ink.bottom, look.height - 1) << what;
        // The last ink may be at width - 5, which leaves four blank columns at the right; the long
        // file name at the end of the table puts this to the test.
        EXPECT_LT(ink.right, row.width() - 4) << what;
        sheetPainter.drawImage(8, 8 + static_cast<int>(i) * look.height, row);
    }

    const int arrowTop = 8 + listHeight + 2 + 8;
    sheetPainter.save();
    // DrawConvArrow takes a size but no position and paints from the origin, so the origin is
    // moved. The restore afterwards brings back sheet coordinates for the output row.
    sheetPainter.translate((sheet.width() - 20) / 2, arrowTop);
    DrawConvArrow(sheetPainter, 20, 10, palette);
    sheetPainter.restore();
    const int outputTop = arrowTop + 10 + 8;
    sheetPainter.drawRect(7, outputTop - 1, normal.width + 1, normal.height + 1);
    sheetPainter.drawImage(8, outputTop, DrawRow(output, ltOutputList, normal));
    // Painting has to be finished before the sheet is saved below.
    sheetPainter.end();

    // Without the variable no file is written and the row checks above stand alone. With it, a
    // picture that can't be saved fails the test.
    if (const char* dir = std::getenv("MOJ_LOOK_DIR")) {
        ASSERT_TRUE(sheet.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("look_entries.png"))));
    }
}

} // namespace
