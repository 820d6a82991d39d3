// Speed buttons driven with QTest: the picture of each state, groups, where a release still
// counts as a click, MouseLocked and PaintLocked.

#include "controls/speed_buttons.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The glyphs' own colours, one per state of the strip.
const QColor kUp(0, 0, 255);
const QColor kDisabled(90, 90, 90);
const QColor kPressed(0, 200, 0);
const QColor kDown(255, 0, 0);

// count glyphs of 16 x 16: an olive (transparent) border two pixels wide around a square of
// the state's colour.
QPixmap Strip(int count)
{
    // The order is that of the glyphs in the strip: up, disabled, pressed, down. Glyph i takes
    // colours[i], so count must be from 1 to 4, and a strip of one holds just the up picture.
    const QColor colours[] = {kUp, kDisabled, kPressed, kDown};
    QPixmap strip(16 * count, 16);
    strip.fill(QColor::fromRgb(TSpeedButtonEx::TransparentColor));
    QPainter painter(&strip);
    // For i = 2 the square begins at x = 34 and fills columns 34 to 45, which leaves 32, 33, 46
    // and 47 olive.
    for (int i = 0; i < count; ++i)
        painter.fillRect(16 * i + 2, 2, 12, 12, colours[i]);
    return strip;
}

enum class Kind { Ex, MOJ, OF };

// The button gets a parent and is also owned by the returned pointer. That works as long as the
// button is deleted before the parent, because a QObject takes itself off its parent's list of
// children when it is destroyed.
std::unique_ptr<TSpeedButtonEx> Make(Kind kind, QWidget* parent)
{
    switch (kind) {
    case Kind::Ex:
        return std::make_unique<TSpeedButtonEx>(parent);
    case Kind::MOJ:
        return std::make_unique<TMOJSpeedButton>(parent);
    case Kind::OF:
        return std::make_unique<TOFSpeedButton>(parent);
    }
    return nullptr;
}

const QPoint kCentre(12, 12);
// A 16 pixel glyph in a 25 pixel button starts at (25 - 16) / 2 = 4, so its border covers 4 and 5.
// Shifted by one pixel the border covers 5 and 6. Coordinate 5 lies in it both times.
const QPoint kGlyphBorder(5, 5); // olive in the strip, whether the glyph is shifted or not

// grab() renders the widget at the time of the call, so a test can read the picture of a new state
// without waiting for the event loop to repaint.
QColor PixelAt(QWidget& widget, QPoint at)
{
    return widget.grab().toImage().pixelColor(at);
}

class SpeedButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar_.resize(300, 35);
        bar_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar_));
    }

    // The reference stays good while further buttons are added, since the vector moves only the
    // pointers and not the buttons. It ends with buttons_.clear().
    TSpeedButtonEx& Add(Kind kind, int group, bool allowAllUp, int glyphs = 4)
    {
        buttons_.push_back(Make(kind, &bar_));
        TSpeedButtonEx& button = *buttons_.back();
        // The new button is already counted, hence the - 1: the first is at x = 8, the second at
        // 32. With a width of 25 and a step of 24, neighbours share one column.
        button.setGeometry(8 + 24 * static_cast<int>(buttons_.size() - 1), 5, 25, 25);
        // The group comes before SetAllowAllUp, which applies to the whole group: a button added
        // with another value changes it for the ones already there.
        button.SetGroupIndex(group);
        button.SetAllowAllUp(allowAllUp);
        button.SetNumGlyphs(glyphs);
        button.SetGlyph(Strip(glyphs));
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        button.show();
        return button;
    }

    // The second press of a double click arrives as a double-click event instead of a press. A
    // button has to treat that event as a press for the sequence to count as two clicks.
    static void DoubleClick(QWidget* button)
    {
        QTest::mousePress(button, Qt::LeftButton, {}, kCentre);
        QTest::mouseRelease(button, Qt::LeftButton, {}, kCentre);
        QTest::mouseDClick(button, Qt::LeftButton, {}, kCentre);
        QTest::mouseRelease(button, Qt::LeftButton, {}, kCentre);
    }

    QWidget bar_;
    // Declared after bar_ and so destroyed before it. In the opposite order bar_ would delete its
    // children first and these pointers would delete them again.
    std::vector<std::unique_ptr<TSpeedButtonEx>> buttons_;
};

TEST_F(SpeedButtons, PictureOfEachState)
{
    // A non-zero group is needed here, because a button in group 0 would not stay down after the
    // release and the down picture would never appear.
    TSpeedButtonEx& four = Add(Kind::Ex, 4, true, 4);
    EXPECT_EQ(PixelAt(four, kCentre), kUp);
    EXPECT_NE(PixelAt(four, kGlyphBorder), QColor::fromRgb(TSpeedButtonEx::TransparentColor));

    QTest::mousePress(&four, Qt::LeftButton, {}, kCentre);
    EXPECT_EQ(PixelAt(four, kCentre), kPressed);
    EXPECT_NE(PixelAt(four, kGlyphBorder), QColor::fromRgb(TSpeedButtonEx::TransparentColor));
    QTest::mouseMove(&four, QPoint(40, 12)); // off the button while held
    EXPECT_EQ(PixelAt(four, kCentre), kUp);
    QTest::mouseMove(&four, kCentre);
    EXPECT_EQ(PixelAt(four, kCentre), kPressed);
    QTest::mouseRelease(&four, Qt::LeftButton, {}, kCentre);
    ASSERT_TRUE(four.Down());
    EXPECT_EQ(PixelAt(four, kCentre), kDown);

    // The button is still down at this point, so this also shows that the disabled picture takes
    // precedence over the down one.
    four.setEnabled(false);
    EXPECT_EQ(PixelAt(four, kCentre), kDisabled);

    // One picture serves every state; disabled it is greyed.
    TSpeedButtonEx& one = Add(Kind::Ex, 0, false, 1);
    QTest::mousePress(&one, Qt::LeftButton, {}, kCentre);
    EXPECT_EQ(PixelAt(one, kCentre), kUp);
    QTest::mouseRelease(&one, Qt::LeftButton, {}, kCentre);
    one.setEnabled(false);
    const QColor greyed = PixelAt(one, kCentre);
    EXPECT_NE(greyed, kUp);
    // Equal red, green and blue mean a pure grey, whatever its brightness; the pure blue of kUp
    // cannot pass.
    EXPECT_EQ(greyed.red(), greyed.green());
    EXPECT_EQ(greyed.green(), greyed.blue());
}

// The glyphs are black on a light face by design: a dark palette keeps the face light, up and
// down, so that a black glyph stays readable.
TEST_F(SpeedButtons, FaceStaysLightUnderADarkPalette)
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(42, 46, 50));
    dark.setColor(QPalette::Button, QColor(49, 54, 59));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    bar_.setPalette(dark);
    TSpeedButtonEx& button = Add(Kind::MOJ, 1, false, 4);
    // Up has to come first: the button is alone in a group that may not be all up, so once down it
    // could not be raised by SetDown(false).
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "down" : "up");
        button.SetDown(down);
        const QColor face = PixelAt(button, kGlyphBorder);
        // Lightness runs from 0 to 255. The palette's own button colour has (59 + 49) / 2 = 54, so
        // a face that followed the palette would fall far below the limit.
        EXPECT_GE(face.lightness(), 160) << face.name().toStdString();
    }
}

TEST_F(SpeedButtons, Groups)
{
    enum class Press { Click, DoubleClick };
    struct Step {
        Press press;
        int button;
    };
    struct Case {
        const char* name;
        Kind kind;
        int group;
        bool allowAllUp;
        int count;
        int initiallyDown; // -1: none
        std::vector<Step> steps;
        std::vector<bool> down;
        std::vector<int> clicks;
    };
    // The last two lists hold one entry per button. In "all-up group: a second click raises", the
    // first click puts button 0 down and the second raises it, and both are reported, hence false
    // and 2. In the one-down group, the MOJ kind reports no click on a button that is already
    // down, while the Ex kind does.
    const Case cases[] = {
        {"one-down group: click on the down button", Kind::MOJ, 3, false, 3, 0, {{Press::Click, 0}}, {true, false, false}, {0, 0, 0}},
        {"one-down group: double click on the down button", Kind::MOJ, 3, false, 3, 0, {{Press::DoubleClick, 0}}, {true, false, false}, {0, 0, 0}},
        {"one-down group: click on another", Kind::MOJ, 3, false, 3, 0, {{Press::Click, 1}}, {false, true, false}, {0, 1, 0}},
        {"one-down group without the guard clicks again", Kind::Ex, 3, false, 3, 0, {{Press::Click, 0}}, {true, false, false}, {1, 0, 0}},
        {"all-up group: a second click raises", Kind::Ex, 4, true, 3, -1, {{Press::Click, 0}, {Press::Click, 0}}, {false, false, false}, {2, 0, 0}},
        {"all-up group: a double click is two clicks", Kind::Ex, 4, true, 3, -1, {{Press::DoubleClick, 1}}, {false, false, false}, {0, 2, 0}},
        {"all-up group: the last one pressed is down", Kind::Ex, 4, true, 3, -1, {{Press::Click, 0}, {Press::Click, 1}, {Press::Click, 2}}, {false, false, true}, {1, 1, 1}},
        {"alone in its group it stays down", Kind::MOJ, 1, false, 1, -1, {{Press::Click, 0}, {Press::Click, 0}}, {true}, {1}},
        {"output-file button alone in its group", Kind::OF, 2, false, 1, -1, {{Press::Click, 0}, {Press::DoubleClick, 0}}, {true}, {1}},
        {"group 0 never stays down", Kind::Ex, 0, false, 1, -1, {{Press::Click, 0}, {Press::Click, 0}}, {false}, {2}},
    };
    for (const Case& c : cases) {
        // Several cases use the same group index under the same parent, so buttons left from the
        // previous case would join the group and be raised or lowered with it.
        buttons_.clear();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (int i = 0; i < c.count; ++i) {
            TSpeedButtonEx& button = Add(c.kind, c.group, c.allowAllUp);
            spies.push_back(std::make_unique<QSignalSpy>(&button, &QAbstractButton::clicked));
        }
        // The spies are already listening, so an expected count of 0 for this button also shows
        // that SetDown() reports no click.
        if (c.initiallyDown >= 0)
            buttons_[c.initiallyDown]->SetDown(true);
        for (const Step& step : c.steps) {
            if (step.press == Press::Click)
                QTest::mouseClick(buttons_[step.button].get(), Qt::LeftButton, {}, kCentre);
            else
                DoubleClick(buttons_[step.button].get());
        }
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(buttons_[i]->Down(), c.down[i]) << c.name << ", button " << i;
            EXPECT_EQ(spies[i]->count(), c.clicks[i]) << c.name << ", button " << i;
        }
    }
}

TEST_F(SpeedButtons, DownInCode)
{
    TSpeedButtonEx& shiftJis = Add(Kind::MOJ, 3, false);
    TSpeedButtonEx& euc = Add(Kind::MOJ, 3, false);
    TSpeedButtonEx& plain = Add(Kind::Ex, 0, false);

    shiftJis.SetDown(true);
    euc.SetDown(true);
    EXPECT_FALSE(shiftJis.Down());
    EXPECT_TRUE(euc.Down());

    euc.SetDown(false); // the group may not be all up
    EXPECT_TRUE(euc.Down());
    euc.SetAllowAllUp(true);
    EXPECT_TRUE(shiftJis.AllowAllUp()); // set for the group
    euc.SetDown(false);
    // Forbidding all-up again presses nothing: the group stays all up until a button is set down.
    euc.SetAllowAllUp(false);
    EXPECT_FALSE(euc.Down());
    EXPECT_FALSE(shiftJis.AllowAllUp());

    plain.SetDown(true);
    EXPECT_FALSE(plain.Down());

    // The same index under another parent is another group.
    QWidget otherBar;
    // Declared after otherBar, so it is destroyed first and otherBar does not try to delete an
    // object on the stack.
    TMOJSpeedButton stranger(&otherBar);
    stranger.SetGroupIndex(3);
    stranger.SetDown(true);
    // If groups went by index alone, this would raise the stranger.
    shiftJis.SetDown(true);
    EXPECT_TRUE(stranger.Down());
    EXPECT_TRUE(shiftJis.Down());
}

// The button goes down only after mouseUp has returned, and a release one row below the
// button still counts as a click.
TEST_F(SpeedButtons, ReleasePoint)
{
    struct Case {
        const char* name;
        QPoint release;
        bool click;
    };
    // The button covers 0 to 24 both ways. Accepted releases reach x = 24 but y = 25, so the extra
    // row exists only at the bottom.
    const Case cases[] = {
        {"inside", {12, 12}, true},
        {"last column", {24, 12}, true},
        {"the row just below", {12, 25}, true},
        {"the column just right", {25, 12}, false},
        {"two rows below", {12, 26}, false},
        {"left of it", {-1, 12}, false},
        {"above it", {12, -1}, false},
    };
    for (const Case& c : cases) {
        buttons_.clear();
        TSpeedButtonEx& button = Add(Kind::OF, 2, false);
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        // Records the state at each mouseUp. Comparing with a list of one false checks two things
        // at once: the signal came exactly once, also for a release outside, and the button was
        // still up then.
        std::vector<bool> downAtMouseUp;
        QObject::connect(&button, &TSpeedButtonEx::mouseUp, [&](Qt::MouseButton which, Qt::KeyboardModifiers, QPoint pos) {
            EXPECT_EQ(which, Qt::LeftButton);
            EXPECT_EQ(pos, c.release);
            downAtMouseUp.push_back(button.Down());
        });
        QTest::mousePress(&button, Qt::LeftButton, {}, kCentre);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(downAtMouseUp, std::vector<bool>{false}) << c.name;
        EXPECT_EQ(clicks.count(), c.click ? 1 : 0) << c.name;
        // Alone in a group, the button goes down with an accepted click and stays up otherwise, so
        // its state must match the click.
        EXPECT_EQ(button.Down(), c.click) << c.name;
    }
}

TEST_F(SpeedButtons, MouseLockedIsDeafButShowsHints)
{
    for (const Kind kind : {Kind::Ex, Kind::MOJ, Kind::OF}) {
        buttons_.clear();
        TSpeedButtonEx& button = Add(kind, 4, true);
        button.setToolTip(QStringLiteral("CR LF"));
        button.setStatusTip(QStringLiteral("改行コードを設定します。"));
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        QSignalSpy downs(&button, &TSpeedButtonEx::mouseDown);
        QSignalSpy ups(&button, &TSpeedButtonEx::mouseUp);
        button.SetMouseLocked(true);

        for (const Qt::MouseButton which : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            QTest::mousePress(&button, which, {}, kCentre);
            EXPECT_EQ(PixelAt(button, kCentre), kUp) << "no pressed look";
            QTest::mouseRelease(&button, which, {}, kCentre);
            QTest::mouseDClick(&button, which, {}, kCentre);
            QTest::mouseRelease(&button, which, {}, kCentre);
        }
        // The counts cover all three mouse buttons, with a single and a double click each: the
        // lock silences mouseDown and mouseUp as well as clicked.
        EXPECT_EQ(clicks.count(), 0);
        EXPECT_EQ(downs.count(), 0);
        EXPECT_EQ(ups.count(), 0);
        EXPECT_FALSE(button.Down());

        // Hints still work: the tool tip on a rest, the status tip on entering.
        QHelpEvent help(QEvent::ToolTip, kCentre, button.mapToGlobal(kCentre));
        QCoreApplication::sendEvent(&button, &help);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("CR LF"));
        QToolTip::hideText();
        QString statusTip;
        struct TipCatcher : QObject {
            QString* tip;
            explicit TipCatcher(QString* t) : tip(t) {}
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::StatusTip)
                    *tip = static_cast<QStatusTipEvent*>(event)->tip();
                // False lets the event go on to the button, so the filter only watches.
                return false;
            }
        } catcher(&statusTip);
        // On entering, a widget with a status tip sends itself a status-tip event, which a filter
        // on the button sees first.
        button.installEventFilter(&catcher);
        QEnterEvent enter(kCentre, kCentre, button.mapToGlobal(QPointF(kCentre)));
        QCoreApplication::sendEvent(&button, &enter);
        button.removeEventFilter(&catcher);
        EXPECT_EQ(statusTip, QStringLiteral("改行コードを設定します。"));

        // Unlocked it hears every button again; only the left one clicks.
        button.SetMouseLocked(false);
        QTest::mouseClick(&button, Qt::RightButton, {}, kCentre);
        EXPECT_EQ(downs.count(), 1);
        EXPECT_EQ(ups.count(), 1);
        // The first argument of the first signal tells which mouse button it was.
        EXPECT_EQ(downs.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
        EXPECT_EQ(clicks.count(), 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, kCentre);
        EXPECT_EQ(clicks.count(), 1);
        EXPECT_TRUE(button.Down());
    }
}

TEST_F(SpeedButtons, PaintLockedKeepsTheLastPixels)
{
    // The cast is valid because Make() builds a TOFSpeedButton for Kind::OF.
    auto& button = static_cast<TOFSpeedButton&>(Add(Kind::OF, 2, false));
    const QImage up = button.grab().toImage();
    ASSERT_EQ(up.pixelColor(kCentre), kUp);

    button.SetPaintLocked(true);
    button.SetDown(true); // would show the down picture
    // repaint() paints at once, where update() would only schedule it, so a paint under the lock
    // has really taken place before the comparison.
    button.repaint();
    EXPECT_EQ(button.grab().toImage(), up);
    button.resize(30, 30); // uncovered or resized: still the old pixels, nothing new
    EXPECT_EQ(button.grab().toImage().copy(0, 0, 25, 25), up);

    // The lock held back only the drawing: the down state set meanwhile was kept and shows at the
    // next paint.
    button.SetPaintLocked(false);
    button.resize(25, 25);
    EXPECT_EQ(PixelAt(button, kCentre), kDown);
}

} // namespace
