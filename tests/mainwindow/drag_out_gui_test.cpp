// Dragging files out of the window's lists: the status line during the gesture, and no drag
// while a run goes on.

#include "window_fixture.h"

#include "controls/drop_block.h"
#include "controls/mojlistbox.h"
#include "controls/speed_buttons.h"
#include "support/message_script.h"

#include <QAction>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

using namespace moj::test;

namespace {

// DragRunner is a static member shared by all list boxes, so a replacement outlives the test that
// sets it. The tests install lambdas that hold references to their own locals; the saved runner
// must be put back before another test can drag.
class DragOutWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        saved_ = TMOJListBox::DragRunner;
    }
    void TearDown() override
    {
        TMOJListBox::DragRunner = saved_;
        WindowTest::TearDown();
    }

    // Presses on item index of the input list and moves 20 pixels with the button held.
    void DragFrom(int index)
    {
        TMOJListBox* list = Window().ConvListBox;
        // The middle of the item's height: with items 16 pixels high, index 2 gives y = 40.
        const QPoint at(40, index * list->ItemHeight() + list->ItemHeight() / 2);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        // A move event has no button of its own, hence NoButton; the held left button goes in the
        // next argument. sendEvent delivers it before returning, so the release comes after the
        // move has been handled.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(20, 0)), list->viewport()->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &move);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at + QPoint(20, 0));
    }

    TMOJListBox::TDragRunner saved_;
};

TEST_F(DragOutWindowTest, StatusLineTellsOfTheDragAndHintsWaitUntilItEnds)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    WriteFile(dir_ / "b.txt", kSjisText);
    TMOJWClass& w = Open({"a.txt", "b.txt"});
    const QString a = QString::fromStdString(" " + (dir_ / "a.txt"));
    ASSERT_EQ(w.StatusLine->text(), a);
    // Optional, so that a runner that was never called fails the comparisons instead of passing
    // for an empty text.
    std::optional<QString> during;
    std::optional<QString> overButton;
    std::vector<std::string> carried;
    // Runs in place of the real drag, so the checks inside it see the window in mid-gesture.
    TMOJListBox::DragRunner = [&](QDrag& drag) {
        during = w.StatusLine->text();
        QTest::mouseMove(w.EUCButton);
        overButton = w.StatusLine->text();
        // Kept in a local because the span below only points into its bytes.
        const QByteArray block = drag.mimeData()->data(QString::fromLatin1(DropBlockMimeType));
        carried = NamesOfBlock(ParseDropBlock(std::span(reinterpret_cast<const std::uint8_t*>(block.constData()),
                                                        static_cast<std::size_t>(block.size())))
                                   .get());
    };
    DragFrom(0);
    EXPECT_EQ(during, QStringLiteral(" 他のアプリケーションに Drag && Drop できます。"));
    EXPECT_EQ(overButton, during) << "no hint during the gesture";
    // Only the pressed item is carried, with its full path, though the list holds two files.
    EXPECT_EQ(carried, std::vector<std::string>{dir_ / "a.txt"});
    EXPECT_EQ(w.StatusLine->text(), a);
    QTest::mouseMove(w.JISButton);
    EXPECT_EQ(w.StatusLine->text(), QStringLiteral(" 漢字コードを JIS に設定します。")) << "hints again";
}

TEST_F(DragOutWindowTest, NoDragDuringARun)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFile(dir_ / name, kSjisText);
    TMOJWClass& w = Open({"/E", "a.txt", "b.txt", "c.txt"});
    int drags = 0;
    TMOJListBox::DragRunner = [&](QDrag&) { ++drags; };
    // Handed over before the trigger, so that the gesture is already waiting when the run begins.
    AtFirstEvents([&] { DragFrom(2); });
    w.ConvMItem->trigger();
    EXPECT_EQ(drags, 0);
    EXPECT_FALSE(w.ConvListBox->Captured());
    // The same gesture after the run must start one drag. This shows that the zero above came from
    // the run and not from a press that missed the item.
    DragFrom(2);
    EXPECT_EQ(drags, 1);
}

} // namespace
