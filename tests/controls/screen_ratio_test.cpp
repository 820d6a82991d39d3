// The list, its pictures and the tool-bar glyphs on screens of 2 and 1.5 device pixels per
// logical pixel. The ratio is fixed when the application starts, so each case runs this binary
// once more with QT_SCALE_FACTOR set and only that case selected.

#include "controls/entry_rendering.h"
#include "controls/mojlistbox.h"
#include "controls/pictures.h"
#include "controls/speed_buttons.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct RatioCase {
    const char* name;
    const char* scaleFactor; // QT_SCALE_FACTOR
    qreal ratio;
};

const RatioCase kRatios[] = {
    {"Double", "2", 2.0},
    {"OneAndAHalf", "1.5", 1.5},
};

class ScreenRatioTest : public ::testing::TestWithParam<RatioCase> {
protected:
    // True when this process has the case's ratio and the test body is to run here; otherwise
    // the case has been run in a child process with that ratio, and its result recorded.
    bool RunsHere()
    {
        if (qFuzzyCompare(qApp->devicePixelRatio(), GetParam().ratio))
            return true;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString filter =
            QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam().scaleFactor));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {filter});
        // A generous deadline: the machine may be busy with the rest of the suite.
        const bool finished = child.waitForFinished(120000);
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (!finished)
            child.kill();
        EXPECT_TRUE(finished) << "the child did not finish";
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The child must really have run the case, not an empty selection.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return false;
    }
};

std::unique_ptr<TMOJFile> Entry(const char* name, TFileImage icon)
{
    auto entry = std::make_unique<TMOJFile>();
    entry->FileName = name;
    entry->Path = std::string("/tmp/") + name;
    entry->State = fsConverted;
    entry->Conversion = 0x21;
    entry->Icon = icon;
    return entry;
}

// A shown list of three rows drawn through the row renderer, the second selected with the caret.
struct ShownList {
    ShownList()
    {
        entries.push_back(Entry("日本語.txt", EUCFileImage));
        entries.push_back(Entry("english.txt", AsciiFileImage));
        entries.push_back(Entry("議事録.txt", JISFileImage));
        list = new TMOJListBox(&form);
        list->OnSmartDrawItem = [](TMOJListBox* sender, int index, QPainter& dest, const QRect&, uint8_t) {
            DrawEntryRow(dest, *sender->Items().Object(index), ltInputList, sender->ItemHeight(), sender->TextTopBase());
        };
        for (const auto& entry : entries)
            list->Items().Add(entry->FileName, entry.get());
        list->setGeometry(0, 0, 300, 3 * list->ItemHeight() + 2);
        form.resize(310, 3 * list->ItemHeight() + 10);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        list->setFocus();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(100, list->ItemHeight() + 2));
        list->Repaint();
    }
    ~ShownList() { delete list; }
    QImage Grab() const { return list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget form;
    TMOJListBox* list = nullptr;
    std::vector<std::unique_ptr<TMOJFile>> entries;
};

// Whether an area of a screen image holds detail finer than a logical pixel: aligned 2 x 2
// blocks of pixels that are not all one colour. An image enlarged from logical pixels has none.
int MixedBlocks(const QImage& image, const QRect& area)
{
    int mixed = 0;
    for (int y = area.top(); y + 1 <= area.bottom(); y += 2)
        for (int x = area.left(); x + 1 <= area.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p)
                ++mixed;
        }
    return mixed;
}

TEST_P(ScreenRatioTest, BackBufferHasTheScreenResolution)
{
    if (!RunsHere())
        return;
    ShownList shown;
    const qreal ratio = GetParam().ratio;
    ASSERT_DOUBLE_EQ(shown.list->devicePixelRatioF(), ratio);
    const QImage& buffer = shown.list->backBuffer();
    EXPECT_DOUBLE_EQ(buffer.devicePixelRatio(), ratio);
    const QSize viewport = shown.list->viewport()->size();
    EXPECT_EQ(buffer.size(), QSize(int(std::ceil(viewport.width() * ratio)), int(std::ceil(viewport.height() * ratio))));
    // Rows keep their logical height and place.
    EXPECT_EQ(shown.list->ItemHeight(), 18);
    EXPECT_EQ(buffer.deviceIndependentSize().toSize(), viewport);
}

TEST_P(ScreenRatioTest, RowTextHasDeviceResolutionDetail)
{
    if (!RunsHere())
        return;
    ShownList shown;
    const qreal ratio = GetParam().ratio;
    const QImage screen = shown.Grab();
    ASSERT_EQ(screen.size(), (shown.list->viewport()->size() * ratio));
    const int h = shown.list->ItemHeight();
    // The text of the first row, from the text column on, in screen pixels.
    const QRect text(int(22 * ratio), 0, int(200 * ratio), int(h * ratio));
    if (ratio == 2.0) {
        EXPECT_GT(MixedBlocks(screen, text), 40);
        return;
    }
    // At 1.5 the row drawn at one pixel per logical pixel and enlarged, sharp or smooth, is not
    // what the screen shows.
    QImage row(shown.list->viewport()->width(), h, QImage::Format_RGB32);
    row.fill(shown.list->palette().color(QPalette::Base));
    {
        QPainter p(&row);
        p.setFont(shown.list->font());
        p.setPen(shown.list->palette().color(QPalette::Text));
        p.setBrush(shown.list->palette().color(QPalette::Base));
        DrawEntryRow(p, *shown.entries[0], ltInputList, h, shown.list->TextTopBase());
    }
    for (const Qt::TransformationMode mode : {Qt::FastTransformation, Qt::SmoothTransformation}) {
        const QImage enlarged = row.scaled(row.size() * ratio, Qt::IgnoreAspectRatio, mode);
        int differing = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x) {
                const QColor a = screen.pixelColor(x, y);
                const QColor b = enlarged.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 96)
                    ++differing;
            }
        EXPECT_GT(differing, 40) << "mode " << mode;
    }
}

TEST_P(ScreenRatioTest, FocusRectangleDotsAreScreenPixels)
{
    if (!RunsHere())
        return;
    ShownList shown;
    const qreal ratio = GetParam().ratio;
    const QImage screen = shown.Grab();
    const QRgb highlight = shown.list->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QRgb dot = highlight ^ 0x00FFFFFFu;
    const int top = int(shown.list->ItemHeight() * ratio); // the caret row
    // One screen pixel thick and dotted screen pixel by screen pixel along the top edge, on the
    // row's own grid (its top-left pixel is a dot).
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(screen.pixel(x, top), x % 2 == 0 ? dot : highlight) << x;
    EXPECT_EQ(screen.pixel(int(100 * ratio), top + 1), highlight);
}

TEST_P(ScreenRatioTest, KindPictureFromTheLargeDrawing)
{
    if (!RunsHere())
        return;
    ShownList shown;
    const qreal ratio = GetParam().ratio;
    const QImage screen = shown.Grab();
    const QRgb base = shown.list->palette().color(QPalette::Active, QPalette::Base).rgb();
    const QImage& large = LargeKindPicture(EUCFileImage);
    ASSERT_EQ(large.size(), QSize(32, 32));
    QImage expected = PictureForRatio(KindPicture(EUCFileImage), large, ratio).convertToFormat(QImage::Format_RGB32);
    const QRgb olive = KindPicture(EUCFileImage).pixel(0, 0) | 0xFF000000u;
    // The picture's background is the row's only where it was exactly the olive; a smooth
    // scaling blends the rest, so those pixels are left out.
    const QPoint at(int(2 * ratio), int(1 * ratio)); // (18 - 16) / 2 = 1
    ASSERT_EQ(expected.size(), QSize(int(16 * ratio), int(16 * ratio)));
    if (ratio == 2.0) {
        // Pixel for pixel the 2x drawing, its background in the row's colour.
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb want = expected.pixel(x, y);
                ASSERT_EQ(screen.pixel(at + QPoint(x, y)), want == olive ? base : want) << x << "," << y;
            }
    } else {
        // Scaled smoothly: colours between the picture's own, which repeating pixels never makes.
        QSet<QRgb> own{base};
        const QImage& small = KindPicture(EUCFileImage);
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                own.insert(small.pixel(x, y) | 0xFF000000u);
        int between = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                between += own.contains(screen.pixel(at + QPoint(x, y))) ? 0 : 1;
        EXPECT_GT(between, 10);
    }
    // The 2x drawing is not the 1x one with its pixels doubled: it has its own detail.
    EXPECT_NE(large, KindPicture(EUCFileImage).scaled(32, 32));
}

TEST_P(ScreenRatioTest, ToolbarGlyphDrawnAtTheScreenResolution)
{
    if (!RunsHere())
        return;
    const qreal ratio = GetParam().ratio;
    QWidget bar;
    bar.resize(60, 40);
    TMOJSpeedButton button(&bar);
    button.SetNumGlyphs(4);
    button.SetGlyph(PicturePixmap(QStringLiteral("glyph_euc")));
    button.setGeometry(0, 0, 25, 25);
    bar.show();
    const QImage shown = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(int(std::ceil(25 * ratio)), int(std::ceil(25 * ratio))));
    const QImage large = LargePictureImage(QStringLiteral("glyph_euc"));
    ASSERT_EQ(large.size(), QSize(128, 32));
    // The up picture from the 2x strip, placed where the 1x one goes ((25 - 16) / 2 = 4).
    const QImage up = PictureForRatio(PictureImage(QStringLiteral("glyph_euc")).copy(0, 0, 16, 16),
                                      large.copy(0, 0, 32, 32), ratio);
    const QPoint at(int(4 * ratio), int(4 * ratio));
    int ink = 0;
    for (int y = 0; y < up.height(); ++y)
        for (int x = 0; x < up.width(); ++x) {
            const QRgb pixel = up.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                EXPECT_EQ(shown.pixel(at + QPoint(x, y)), pixel | 0xFF000000u) << x << "," << y;
                ++ink;
            }
        }
    EXPECT_GT(ink, 50);
}

INSTANTIATE_TEST_SUITE_P(Ratios, ScreenRatioTest, ::testing::ValuesIn(kRatios),
                         [](const ::testing::TestParamInfo<RatioCase>& info) { return std::string(info.param.name); });

} // namespace
