// The file list control as a widget: what it paints and when, the focus redraw schedule, the
// row height from the font, and RedrawItem.

#include "list_form.h"

#include "controls/mojlistbox.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Painted = std::vector<std::pair<int, int>>; // index, drawing flags

// The shared list form, with every row the list paints recorded.
struct ListForm : moj::test::ListForm {
    // Repaints once and then forgets what was recorded, so that `painted` holds only what a test
    // itself causes and not the first drawing of the form.
    explicit ListForm(int count, int rows = 5) : moj::test::ListForm(count, rows)
    {
        QObject::connect(list, &TMOJListBox::itemPainted,
                         [this](int index, int flags) { painted.push_back({index, flags}); });
        list->Repaint();
        painted.clear();
    }

    // Converted to a format without transparency, so that a pixel can be compared directly with
    // the rgb() value of an opaque colour.
    QImage Grab() const { return list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The drawing of the timer's own ticks is driven by the test, not by the clock.
    void HoldTimer()
    {
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_NE(list->focusTimer(), nullptr);
        list->focusTimer()->stop();
    }
    // Ticks from `first` to `last`; the ticks on which a row was painted.
    std::vector<int> Ticks(int first, int last)
    {
        // Counts a tick once however many rows it paints. The numbers are only labels for the
        // caller: a second call goes on with the list's own schedule, whatever number it starts
        // from.
        std::vector<int> drawn;
        for (int tick = first; tick <= last; ++tick) {
            const size_t before = painted.size();
            list->FocusTick();
            if (painted.size() > before)
                drawn.push_back(tick);
        }
        return drawn;
    }

    // Rows in the order they were painted. In the flags 1 is a selected row and 2 the focus
    // rectangle, so 3 is a selected caret row. Tests clear it just before the action they look at.
    Painted painted;
};

QColor Role(const TMOJListBox& list, QPalette::ColorRole role)
{
    // The active group is named outright, so the expected colour does not depend on the state the
    // widget is in when asked.
    return list.palette().color(QPalette::Active, role);
}

TEST(MOJListBoxTest, PaintsOnlyTheRowsWhoseLookChanges)
{
    using Action = std::function<void(ListForm&)>;
    // `setup` brings the list to a starting state whose painting is discarded; `painted` is what
    // `action` alone must cause, in this exact order.
    struct Row {
        const char* name;
        Action setup;
        Action action;
        Painted painted;
    };
    // A row is painted when its selection or its rectangle changes. In the Control-click case 3 to
    // 6 are selected with the caret on 6: entry 6 loses only the rectangle (1), entry 4 loses the
    // selection but gains the rectangle (2), and 3 and 5 are left alone. Scrolling shifts every
    // row, so the last case lists all eight visible ones.
    const Row rows[] = {
        {"a plain click moves the selection", [](ListForm& f) { f.Click(0); }, [](ListForm& f) { f.Click(3); },
         {{0, 0}, {3, 3}}},
        {"clicking the selected caret again", [](ListForm& f) { f.Click(2); }, [](ListForm& f) { f.Click(2); },
         {}},
        {"shift-click extends", [](ListForm& f) { f.Click(3); }, [](ListForm& f) { f.Click(6, Qt::ShiftModifier); },
         {{3, 1}, {4, 1}, {5, 1}, {6, 3}}},
        {"control-click on a selected row",
         [](ListForm& f) {
             f.Click(3);
             f.Click(6, Qt::ShiftModifier);
         },
         [](ListForm& f) { f.Click(4, Qt::ControlModifier); }, {{6, 1}, {4, 2}}},
        {"down inside the view", [](ListForm& f) { f.Click(1); }, [](ListForm& f) { f.Key(Qt::Key_Down); },
         {{1, 0}, {2, 3}}},
        {"down past the last row scrolls and repaints every row", [](ListForm& f) { f.Click(7); },
         [](ListForm& f) { f.Key(Qt::Key_Down); },
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 3}}},
    };
    for (const Row& r : rows) {
        ListForm f(20, 8);
        r.setup(f);
        f.painted.clear();
        r.action(f);
        EXPECT_EQ(f.painted, r.painted) << r.name;
    }
}

TEST(MOJListBoxTest, ClickOnARowPartlyInViewScrollsAndRepaintsEveryRow)
{
    ListForm f(20, 5);
    const int h = f.list->ItemHeight();
    // Must come before the new height: while the list keeps whole rows it would cut the half row
    // off again, and there would be nothing partly in view to click.
    f.list->SetIntegralHeight(false);
    f.list->setGeometry(0, 0, 300, 5 * h + h / 2 + 2);
    ASSERT_EQ(f.list->Rows(), 5);
    f.list->Repaint();
    f.painted.clear();
    // Three pixels into the clipped sixth row, which shows entry 5. The list has to scroll by one
    // to bring that entry fully into view.
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, QPoint(40, 5 * h + 3));
    EXPECT_EQ(f.list->ItemIndex(), 5);
    EXPECT_EQ(f.list->TopIndex(), 1);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(std::find(f.painted.begin(), f.painted.end(), std::make_pair(i, i == 5 ? 3 : 0)),
                  f.painted.end())
            << i;
}

TEST(MOJListBoxTest, SelectedRowInHighlightColoursWithTheFocusRectangle)
{
    ListForm f(5, 5);
    struct Look {
        QColor pen, brush;
    };
    std::vector<Look> looks(5);
    // Notes the pen and brush the list has prepared for each row and draws nothing, so the pixels
    // checked further down are the list's own background and rectangle, with no text in the way.
    f.list->OnSmartDrawItem = [&looks](TMOJListBox*, int index, QPainter& dest, const QRect&, uint8_t) {
        looks[index] = {dest.pen().color(), dest.brush().color()};
    };
    f.Click(1);
    f.list->Repaint();

    const QColor highlight = Role(*f.list, QPalette::Highlight);
    const QColor base = Role(*f.list, QPalette::Base);
    EXPECT_EQ(looks[1].pen, Role(*f.list, QPalette::HighlightedText));
    EXPECT_EQ(looks[1].brush, highlight);
    // The row drawn next has the normal colours again.
    EXPECT_EQ(looks[2].pen, Role(*f.list, QPalette::Text));
    EXPECT_EQ(looks[2].brush, base);

    const QImage image = f.Grab();
    const int h = f.list->ItemHeight();
    // Near the right edge but inside the outline, so that the middle of a row shows its plain
    // background there.
    const int right = image.width() - 3;
    EXPECT_EQ(image.pixel(right, h + h / 2), highlight.rgb());
    EXPECT_EQ(image.pixel(right, 2 * h + h / 2), base.rgb());
    EXPECT_EQ(image.pixel(right, h / 2), base.rgb());
    // The dotted focus rectangle inverts every other pixel of the caret row's outline.
    const QRgb dot = highlight.rgb() ^ 0x00FFFFFFu;
    // The dots start at the row's top left corner and fall on even offsets, along the top edge as
    // well as down the left one; odd offsets keep the highlight colour.
    EXPECT_EQ(image.pixel(0, h), dot);
    EXPECT_EQ(image.pixel(1, h), highlight.rgb());
    EXPECT_EQ(image.pixel(2, h), dot);
    EXPECT_EQ(image.pixel(0, h + 2), dot);
    EXPECT_EQ(image.pixel(0, h + 1), highlight.rgb());
    // The first line of the next row, which the rectangle must not touch.
    EXPECT_EQ(image.pixel(0, 2 * h), base.rgb());
}

TEST(MOJListBoxTest, ConvertingEntriesAreBoldAndTheNextRowIsNot)
{
    ListForm f(5, 5);
    // An ordinary row follows the first converting one, so a bold font left over in the painter
    // would show in row 2.
    const TFileState states[] = {fsWaiting, fsConverting, fsWaiting, fsConverted, fsConverting};
    for (int i = 0; i < 5; ++i)
        f.entries[i]->State = states[i];
    std::vector<bool> bold(5);
    f.list->OnSmartDrawItem = [&bold](TMOJListBox*, int index, QPainter& dest, const QRect&, uint8_t) {
        bold[index] = dest.font().bold();
    };
    f.list->Repaint();
    EXPECT_EQ(bold, (std::vector<bool>{false, true, false, false, true}));
    // Bold is set for the drawing only. A bold font on the control itself would change its metrics
    // and with them the row height.
    EXPECT_FALSE(f.list->font().bold());
}

TEST(MOJListBoxTest, EmptyListAndRowsBelowTheLastEntryStayBlank)
{
    // Takes a line of pixels, not a row of the list, and scans from there to the bottom; one pixel
    // of another colour is enough to fail.
    auto blankFrom = [](const QImage& image, int firstRow, QRgb colour) {
        for (int y = firstRow; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != colour)
                    return false;
        return true;
    };
    ListForm empty(0, 5);
    const QRgb base = Role(*empty.list, QPalette::Base).rgb();
    EXPECT_TRUE(blankFrom(empty.Grab(), 0, base));
    EXPECT_TRUE(empty.painted.empty());

    ListForm two(2, 5);
    const QImage image = two.Grab();
    const int h = two.list->ItemHeight();
    // Shows that the scan does notice drawn names; without this the blank checks could pass on a
    // list that never painted.
    EXPECT_FALSE(blankFrom(image.copy(0, 0, image.width(), 2 * h), 0, base)); // the names
    EXPECT_TRUE(blankFrom(image, 2 * h, base));

    // Cleared, the list is the plain list again.
    two.list->Items().Clear();
    EXPECT_TRUE(blankFrom(two.Grab(), 0, base));
}

TEST(MOJListBoxTest, RedrawItem)
{
    ListForm f(20, 5);
    // The second argument asks for the focus rectangle: true paints the row with flag 2, false
    // with 0. A row already in view is painted alone, without scrolling.
    f.list->RedrawItem(2, true);
    EXPECT_EQ(f.painted, (Painted{{2, 2}}));
    EXPECT_EQ(f.list->TopIndex(), 0);

    // Below the visible rows: it becomes the top row, and the rows are repainted there.
    f.painted.clear();
    f.list->RedrawItem(12, false);
    EXPECT_EQ(f.list->TopIndex(), 12);
    EXPECT_EQ(f.painted, (Painted{{12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}}));

    // Near the end the last page stays full.
    f.list->RedrawItem(19, false);
    EXPECT_EQ(f.list->TopIndex(), 15);

    f.painted.clear();
    // One below the first and one past the last entry: both are ignored, with no painting and no
    // scrolling.
    f.list->RedrawItem(-1, true);
    f.list->RedrawItem(20, true);
    EXPECT_TRUE(f.painted.empty());
    EXPECT_EQ(f.list->TopIndex(), 15);
}

TEST(MOJListBoxTest, FocusRedrawScheduleAfterAnOwnerDrawRequest)
{
    ListForm f(10, 5);
    f.Click(3);
    f.HoldTimer();
    f.painted.clear();
    // After the click the caret row is redrawn at tick 2 and then after gaps of 10, 20 and 40
    // ticks, which gives 2, 12, 32 and 72. After the fourth redraw no more come, and by tick 100
    // the timer is gone.
    EXPECT_EQ(f.Ticks(1, 100), (std::vector<int>{2, 12, 32, 72}));
    EXPECT_EQ(f.painted, (Painted(4, {3, 3})));
    EXPECT_EQ(f.list->focusTimer(), nullptr);
}

TEST(MOJListBoxTest, FocusTimerSleepsUntilTheNextRedrawIsDue)
{
    ListForm f(10, 5);
    // Set before the click, because the sleep the click starts is measured in pauses: the first
    // redraw is due after two of them, 2000 here.
    f.list->SetUpdateFocusPause(1000); // no tick can come while the test looks
    f.Click(3);
    QTimer* timer = f.list->focusTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot()) << "a timer that ticks every pause keeps an idle list awake";
    EXPECT_EQ(timer->interval(), 2 * 1000);

    // Its firing makes up the ticks it slept through: the caret row is drawn once, and the
    // timer sleeps again until the next redraw, 10 pauses on.
    f.painted.clear();
    // Delivers the timer's own event by hand, so it fires now and not after its real interval.
    QTimerEvent due(timer->timerId());
    QCoreApplication::sendEvent(timer, &due);
    EXPECT_EQ(f.painted, (Painted{{3, 3}}));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10 * 1000);

    // With nothing left to draw the timer stays, asleep, until the focus goes.
    f.list->SetUpdateFocusRedrawLimit(0);
    f.Click(4);
    ASSERT_NE(f.list->focusTimer(), nullptr);
    EXPECT_FALSE(f.list->focusTimer()->isActive());
}

TEST(MOJListBoxTest, FocusRedrawScheduleRestartsOnANewRequest)
{
    ListForm f(10, 5);
    f.Click(3);
    f.HoldTimer();
    EXPECT_EQ(f.Ticks(1, 20), (std::vector<int>{2, 12}));
    f.Click(4);
    f.painted.clear();
    // The click after tick 20 starts the count again, so the redraws come at 20 + 2, 20 + 12, 20 +
    // 32 and 20 + 72. The old schedule's next tick, 32, coincides with one of them, but its 72
    // must not appear.
    EXPECT_EQ(f.Ticks(21, 120), (std::vector<int>{22, 32, 52, 92}));
    EXPECT_EQ(f.painted, (Painted(4, {4, 3})));
}

TEST(MOJListBoxTest, LosingTheFocusStopsTheScheduleAndTakesTheRectangleAway)
{
    ListForm f(10, 5);
    f.Click(3);
    f.HoldTimer();
    EXPECT_EQ(f.Ticks(1, 5), std::vector<int>{2});
    f.painted.clear();
    // The caret row is painted once more with flag 1: still selected, but without the rectangle.
    // The timer is removed, not just stopped.
    f.other->setFocus();
    EXPECT_FALSE(f.list->HasFocus());
    EXPECT_EQ(f.list->focusTimer(), nullptr);
    EXPECT_EQ(f.painted, (Painted{{3, 1}}));
}

TEST(MOJListBoxTest, NoFocusRedrawsWithLimitZeroButTheTimerStays)
{
    ListForm f(10, 5);
    f.list->SetUpdateFocusRedrawLimit(0);
    f.Click(3);
    f.HoldTimer();
    // HoldTimer has shown that the timer exists; 200 ticks reach well past the last tick of the
    // normal schedule and must paint nothing.
    EXPECT_TRUE(f.Ticks(1, 200).empty());
    EXPECT_NE(f.list->focusTimer(), nullptr);
    f.other->setFocus();
    EXPECT_EQ(f.list->focusTimer(), nullptr);
}

TEST(MOJListBoxTest, AddModeRedrawsAtOnceWithoutRectangleThenAfterABlink)
{
    ListForm f(10, 5);
    f.Click(3);
    f.Key(Qt::Key_F8, Qt::ShiftModifier);
    f.painted.clear();
    // In add mode the caret goes to 4 alone and 3 stays selected, which is why the last row
    // painted has flag 1 and no rectangle.
    f.Key(Qt::Key_Down);
    ASSERT_EQ(f.list->ItemIndex(), 4);
    // Both rows the caret left and reached are drawn at once, neither with the rectangle.
    ASSERT_FALSE(f.painted.empty());
    for (const auto& [index, flags] : f.painted) {
        EXPECT_TRUE(index == 3 || index == 4) << index;
        EXPECT_EQ(flags & dfFocusRect, 0) << index;
    }
    EXPECT_EQ(f.painted.back(), std::make_pair(3, 1));
    f.HoldTimer();
    f.painted.clear();
    // Half the cursor's flash time, counted in pauses, plus the usual two ticks. A flash time of
    // 1000 and a pause of 50, for example, would give 500 / 50 + 2 = 12. The rectangle must appear
    // on exactly that tick and no earlier.
    const int first = QGuiApplication::styleHints()->cursorFlashTime() / 2 / f.list->UpdateFocusPause() + 2;
    const std::vector<int> ticks = f.Ticks(1, first);
    EXPECT_EQ(ticks, std::vector<int>{first});
    EXPECT_EQ(f.painted, (Painted{{4, 2}}));
}

TEST(MOJListBoxTest, ItemHeightFromTheFontNeverBelow18)
{
    struct Row {
        int pixels;
        int itemHeight;
    };
    // Where the minimum does not decide, the row is two pixels higher than the font size: 20 gives
    // 22 and 28 gives 30. Sizes 6, 10 and 14 would come out below 18 and are raised to it.
    const Row rows[] = {{6, 18}, {10, 18}, {14, 18}, {16, 18}, {20, 22}, {28, 30}};
    for (const Row& r : rows) {
        ListForm f(3, 5);
        int fontChanges = 0;
        f.list->OnFontChanged = [&fontChanges](TMOJListBox*) { ++fontChanges; };
        std::vector<int> changes;
        f.list->OnChange = [&changes](TMOJListBox*, int index) { changes.push_back(index); };
        f.Click(1);
        // A named font, because the expected row heights hold only for its metrics.
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(r.pixels);
        f.list->setFont(font);
        EXPECT_EQ(f.list->ItemHeight(), r.itemHeight) << r.pixels;
        EXPECT_EQ(fontChanges, 1) << r.pixels;
        // The control keeps about the height it was made with, five rows of 18 and the frame, so
        // taller rows mean fewer of them: 92 / 22 = 4 and 92 / 30 = 3. The count is of rows that
        // fit, not of the three entries.
        EXPECT_EQ(f.list->Rows(), (5 * 18 + 2) / r.itemHeight) << r.pixels;
        // The focused list reports its caret again.
        EXPECT_EQ(changes, (std::vector<int>{1, 1})) << r.pixels;
        // The text cell is centred in the row, give or take a pixel.
        const int text = QFontMetrics(font).height();
        const int above = f.list->TextTopBase();
        const int below = f.list->ItemHeight() - text - above;
        EXPECT_LE(std::abs(above - below), 2) << r.pixels << ": " << above << " above, " << below << " below";
    }
}

TEST(MOJListBoxTest, IntegralHeightKeepsOnlyWholeRows)
{
    // Heights are given as a number of rows plus pixels, so the cases hold for whatever row height
    // the font gives. The frame takes two pixels, so {4, 2} is exactly four rows and {4, 1} one
    // pixel short.
    struct Row {
        const char* name;
        bool integral;
        int rowsAndPixels[2]; // the height asked for: whole rows and pixels more
        int height[2];        // the height the list takes, the same way
        int rows;
    };
    // With whole rows kept, 4 rows + 1 pixel drops to 3 rows + 2. With the setting off the same
    // height stays and counts as 4 rows, although the frame clips the last one by a pixel. An
    // asked height of one row is left alone, since no whole row fits inside the frame.
    const Row rows[] = {
        {"part of a row over the frame", true, {3, 11}, {3, 2}, 3},
        {"one pixel short of the frame", true, {4, 1}, {3, 2}, 3},
        {"whole rows already", true, {4, 2}, {4, 2}, 4},
        {"no more than one row stays as asked", true, {1, 0}, {1, 0}, 1},
        {"off: part of a row", false, {3, 11}, {3, 11}, 3},
        {"off: the clipped row counts", false, {4, 1}, {4, 1}, 4},
    };
    for (const Row& r : rows) {
        ListForm f(20, 5);
        EXPECT_TRUE(f.list->IntegralHeight());
        f.list->SetIntegralHeight(r.integral);
        const int h = f.list->ItemHeight();
        f.list->setGeometry(0, 0, 300, r.rowsAndPixels[0] * h + r.rowsAndPixels[1]);
        EXPECT_EQ(f.list->height(), r.height[0] * h + r.height[1]) << r.name;
        EXPECT_EQ(f.list->Rows(), r.rows) << r.name;
        // Holds in every case, snapped or not: the frame is one pixel at the top and one at the
        // bottom.
        EXPECT_EQ(f.list->viewport()->height(), f.list->height() - 2) << r.name;
    }
}

TEST(MOJListBoxTest, IntegralHeightSnapsWhenTurnedOnWhenShownAndAfterAFontChange)
{
    ListForm f(20, 5);
    const int h = f.list->ItemHeight();
    f.list->SetIntegralHeight(false);
    f.list->setGeometry(0, 0, 300, 3 * h + 11);
    ASSERT_EQ(f.list->height(), 3 * h + 11);
    f.list->SetIntegralHeight(true);
    // Turning the setting on resizes the list at once; it does not wait for the next change of
    // geometry.
    EXPECT_EQ(f.list->height(), 3 * h + 2);
    EXPECT_EQ(f.list->viewport()->height() % h, 0);

    // A taller row: the list gives up the part of a row that is left over.
    f.list->setGeometry(0, 0, 300, 5 * h + 2);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(20);
    f.list->setFont(font);
    const int tall = f.list->ItemHeight();
    ASSERT_GT(tall, h);
    // The division comes first and drops the remainder. For rows going from 18 to 22 pixels: 90 /
    // 22 = 4, and 4 * 22 + 2 = 90, two pixels less than the 92 before.
    EXPECT_EQ(f.list->height(), (5 * h) / tall * tall + 2);
    EXPECT_EQ(f.list->Rows(), (5 * h) / tall);

    // Placed while its window is hidden, the list snaps as it is shown.
    QWidget hidden;
    auto* list = new TMOJListBox(&hidden);
    // One pixel short of four rows and the frame, so three whole rows remain once the window is
    // shown.
    list->setGeometry(0, 0, 300, 4 * h + 1);
    hidden.resize(320, 200);
    hidden.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
    EXPECT_EQ(list->height(), 3 * h + 2);
    EXPECT_EQ(list->viewport()->height(), 3 * h);
    EXPECT_EQ(list->Rows(), 3);
}

TEST(MOJListBoxTest, IntegralHeightDecidesWhichRowsRedrawItemAndTheKeysCountAsInView)
{
    struct Row {
        bool integral;
        int topAfterDown;    // Down from the third row
        int topAfterRedraw;  // RedrawItem of the fourth row, from the top
    };
    // A list asked to be four rows less a pixel high: the fourth row is clipped unless the
    // list keeps whole rows.
    const Row rows[] = {{true, 1, 3}, {false, 0, 0}};
    for (const Row& r : rows) {
        ListForm f(20, 5);
        f.list->SetIntegralHeight(r.integral);
        f.list->setGeometry(0, 0, 300, 4 * f.list->ItemHeight() + 1);
        f.Click(2);
        f.Key(Qt::Key_Down);
        EXPECT_EQ(f.list->ItemIndex(), 3) << r.integral;
        EXPECT_EQ(f.list->TopIndex(), r.topAfterDown) << r.integral;
        // Undoes the scrolling of the Down key, so that RedrawItem starts from the same view in
        // both cases.
        f.list->SetTopIndex(0);
        f.list->RedrawItem(3, false);
        EXPECT_EQ(f.list->TopIndex(), r.topAfterRedraw) << r.integral;
    }
}

TEST(MOJListBoxTest, OnlyARealLossOfFocusEndsAddModeAndTheSchedule)
{
    using Action = std::function<void(ListForm&)>;
    // Makes an action that sends only the focus-out event with the given reason. The reason is
    // captured by value, because the action runs long after this call has returned.
    auto sendFocusOut = [](Qt::FocusReason reason) {
        return [reason](ListForm& f) {
            QFocusEvent out(QEvent::FocusOut, reason);
            QCoreApplication::sendEvent(f.list, &out);
        };
    };
    QWidget otherWindow;
    otherWindow.resize(100, 100);
    struct Row {
        const char* name;
        Action takeFocus;
        // Whether the list must treat it as a real loss of focus, and so end add mode and remove
        // the timer.
        bool lost;
    };
    const Row rows[] = {
        {"a popup menu opens",
         [](ListForm& f) {
             auto* menu = new QMenu(&f.form);
             menu->setAttribute(Qt::WA_DeleteOnClose);
             menu->addAction(QStringLiteral("Item"));
             menu->popup(f.form.mapToGlobal(QPoint(20, 20)));
             ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
         },
         false},
        {"the menu bar takes the keys", sendFocusOut(Qt::MenuBarFocusReason), false},
        {"a popup focus-out", sendFocusOut(Qt::PopupFocusReason), false},
        {"another control takes the focus", [](ListForm& f) { f.other->setFocus(); }, true},
        {"another window is activated",
         [&otherWindow](ListForm&) {
             otherWindow.show();
             otherWindow.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&otherWindow));
         },
         true},
    };
    for (const Row& r : rows) {
        // The last case shows and activates this window; it is hidden before each form is made so
        // that the form's own window can be the active one.
        otherWindow.hide();
        ListForm f(10, 5);
        f.Click(3);
        f.Key(Qt::Key_F8, Qt::ShiftModifier);
        // Leaves 3 selected and the caret on the unselected 4, so a real loss must repaint row 4
        // with no flags at all.
        f.Key(Qt::Key_Down);
        ASSERT_TRUE(f.list->AddMode());
        // Stops the timer without removing it. A tick could otherwise paint the caret row and
        // spoil the check that nothing was painted, while the check for the timer's presence still
        // works.
        f.HoldTimer();
        f.painted.clear();
        r.takeFocus(f);
        EXPECT_EQ(f.list->AddMode(), !r.lost) << r.name;
        EXPECT_EQ(f.list->HasFocus(), !r.lost) << r.name;
        EXPECT_EQ(f.list->focusTimer() != nullptr, !r.lost) << r.name;
        // A real loss repaints the caret row without its rectangle; otherwise nothing changes.
        if (r.lost) {
            ASSERT_FALSE(f.painted.empty()) << r.name;
            EXPECT_EQ(f.painted.back(), std::make_pair(4, 0)) << r.name;
        } else {
            EXPECT_TRUE(f.painted.empty()) << r.name;
        }
        // The menu case leaves its popup open on purpose; it is closed only now, after the checks,
        // so that it does not hold the input in the next round.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
}

TEST(MOJListBoxTest, ScrollBarFollowsTheListAndScrollsIt)
{
    ListForm f(20, 5);
    QScrollBar* bar = f.list->verticalScrollBar();
    // The range is the number of possible top entries: 20 entries less the five visible rows.
    EXPECT_EQ(bar->maximum(), 15);
    f.Key(Qt::Key_End);
    EXPECT_EQ(bar->value(), 15);
    f.painted.clear();
    bar->setValue(7);
    EXPECT_EQ(f.list->TopIndex(), 7);
    // Entry 2 is above the view that starts at 7. Moving the caret there scrolls the list, and the
    // bar has to follow although nobody moved it.
    f.list->Items().SetCaretIndex(2);
    EXPECT_EQ(bar->value(), 2);
}

TEST(MOJListBoxTest, RegistersTheThreeDragCursors)
{
    // ScreenCursor is called on the class and not on a list, so a list is constructed first; it
    // needs no window and is never shown.
    TMOJListBox list;
    for (TDragCursor which : {crFileDrag, crMultiFileDrag, crCantDrop}) {
        const QCursor& cursor = TMOJListBox::ScreenCursor(which);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << which;
        EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32)) << which;
        EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0)) << which;
    }
    // Compares the pictures themselves: the checks in the loop would also pass if both names led
    // to the same bitmap.
    EXPECT_NE(TMOJListBox::ScreenCursor(crFileDrag).pixmap().toImage(),
              TMOJListBox::ScreenCursor(crCantDrop).pixmap().toImage());
}

} // namespace
