// Dragging the selected entries out of a list: which press becomes a drag, what the drag
// carries, and how every end of the gesture leaves the selection and fires the events.

#include "list_form.h"

#include "controls/drop_block.h"
#include "controls/drop_forms.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPointer>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moj::test;

namespace {

constexpr Qt::KeyboardModifiers kNone{};
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// A list whose drags are recorded instead of run; the events it fires are written down.
struct DragForm : ListForm {
    explicit DragForm(int count) : ListForm(count, count)
    {
        saved = TMOJListBox::DragRunner;
        TMOJListBox::DragRunner = [this](QDrag& drag) {
            Drag d;
            d.urls = drag.mimeData()->urls();
            const QByteArray block = drag.mimeData()->data(QString::fromLatin1(DropBlockMimeType));
            d.blockNames = NamesOfBlock(
                ParseDropBlock(std::span(reinterpret_cast<const std::uint8_t*>(block.constData()),
                                         static_cast<std::size_t>(block.size())))
                    .get());
            d.uriList = drag.mimeData()->data(QStringLiteral("text/uri-list")).toStdString();
            d.multi = list->MultiDrag();
            d.drag = &drag;
            drags.push_back(d);
            events.push_back("drag");
        };
        list->OnCapture = [this](TMOJListBox*) { events.push_back("capture"); };
        list->OnFileDrag = [this](TMOJListBox*) { events.push_back("file drag"); };
        list->OnEndCapture = [this](TMOJListBox*) { events.push_back("end capture"); };
        list->OnDragError = [this](TMOJListBox*, const std::string& message) { errors.push_back(message); };
    }
    ~DragForm()
    {
        TMOJListBox::DragRunner = saved;
        list->OnCapture = nullptr;
        list->OnFileDrag = nullptr;
        list->OnEndCapture = nullptr;
        list->OnDragError = nullptr;
        list->OnQueryDragDrop = nullptr;
    }

    void Press(int index, Qt::KeyboardModifiers mods = kNone)
    {
        QTest::mousePress(list->viewport(), Qt::LeftButton, mods, RowPoint(index));
    }
    // Moves with the button held, by dx pixels from the press point of item index.
    void MoveBy(int index, int dx, int dy)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(RowPoint(index) + QPoint(dx, dy)),
                         list->viewport()->mapToGlobal(QPointF(RowPoint(index) + QPoint(dx, dy))), Qt::NoButton,
                         Qt::LeftButton, kNone);
        QCoreApplication::sendEvent(list->viewport(), &move);
    }
    void Release(int index, Qt::KeyboardModifiers mods = kNone)
    {
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, mods, RowPoint(index));
    }

    struct Drag {
        QList<QUrl> urls;
        std::vector<std::string> blockNames;
        std::string uriList;
        bool multi = false;
        QPointer<QDrag> drag;
    };
    TMOJListBox::TDragRunner saved;
    std::vector<Drag> drags;
    std::vector<std::string> events;
    std::vector<std::string> errors;
};

using Events = std::vector<std::string>;

// A press on an unselected entry selects it at once; only a move past DragDistance drags it.
TEST(DragOutTest, MovingPastTheDragDistanceDragsThePressedEntry)
{
    DragForm f(6);
    f.Press(2);
    EXPECT_EQ(f.Selection(), std::vector<int>{2}) << "selected at the press";
    EXPECT_TRUE(f.list->Captured());
    f.MoveBy(2, 12, 0);
    f.MoveBy(2, 0, -12);
    EXPECT_TRUE(f.drags.empty()) << "12 pixels is not enough";
    f.MoveBy(2, 0, 13);
    ASSERT_EQ(f.drags.size(), 1u);
    EXPECT_EQ(f.drags[0].urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/f102.txt")});
    EXPECT_EQ(f.drags[0].blockNames, std::vector<std::string>{"/tmp/f102.txt"});
    EXPECT_FALSE(f.drags[0].multi);
    EXPECT_FALSE(f.list->Captured());
    EXPECT_FALSE(f.list->Dragging());
    EXPECT_EQ(f.events, (Events{"capture", "file drag", "drag", "end capture"}));
    f.Release(2);
    EXPECT_EQ(f.Selection(), std::vector<int>{2});
}

TEST(DragOutTest, DragCarriesEverySelectedEntryInListOrder)
{
    DragForm f(8);
    f.Click(5);
    f.Click(1, kCtrl);
    f.Click(3, kCtrl);
    f.Press(5);
    f.MoveBy(5, 20, 0);
    ASSERT_EQ(f.drags.size(), 1u);
    EXPECT_EQ(f.drags[0].blockNames, (std::vector<std::string>{"/tmp/f101.txt", "/tmp/f103.txt", "/tmp/f105.txt"}));
    EXPECT_EQ(f.drags[0].urls.size(), 3);
    EXPECT_EQ(f.drags[0].urls[0].toLocalFile(), QStringLiteral("/tmp/f101.txt"));
    EXPECT_TRUE(f.drags[0].multi);
    EXPECT_EQ(f.Selection(), (std::vector<int>{1, 3, 5})) << "a drag leaves the selection";
}

// The URIs name the paths' own bytes (a Shift-JIS 日 is 93 FA, no UTF-8), and so does the
// block; a drop of the drag on a drop form gives back the same bytes.
TEST(DragOutTest, DragCarriesTheNamesOwnBytes)
{
    const std::vector<std::string> paths{"/tmp/\x93\xFA a.txt", "/tmp/\xE6\x97\xA5%#?~_-.txt", "/tmp/\xC6\xFC+&"};
    DragForm f(3);
    for (size_t i = 0; i < paths.size(); ++i)
        f.entries[i]->Path = paths[i];
    f.Click(0);
    f.Click(2, Qt::ShiftModifier);
    f.Press(1);
    f.MoveBy(1, 20, 0);
    ASSERT_EQ(f.drags.size(), 1u);
    EXPECT_EQ(f.drags[0].uriList, "file:///tmp/%93%FA%20a.txt\r\n"
                                  "file:///tmp/%E6%97%A5%25%23%3F~_-.txt\r\n"
                                  "file:///tmp/%C6%FC%2B%26\r\n");
    EXPECT_EQ(f.drags[0].blockNames, paths);

    // What a file manager hands back: the URI list alone.
    ASSERT_FALSE(f.drags[0].drag.isNull());
    QMimeData uris;
    uris.setData(QStringLiteral("text/uri-list"), f.drags[0].drag->mimeData()->data(QStringLiteral("text/uri-list")));
    TDropForm target;
    target.resize(200, 200);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &uris, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &uris, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(target.DroppedFiles(), paths);
}

// A target in another program asks for the names after the drop, when the drag has returned:
// the drag and its names must still be there then.
TEST(DragOutTest, TheDragOutlivesTheGestureWithItsNames)
{
    DragForm f(2);
    f.Press(1);
    f.MoveBy(1, 20, 0);
    ASSERT_EQ(f.drags.size(), 1u);
    EXPECT_FALSE(f.list->Dragging());
    ASSERT_FALSE(f.drags[0].drag.isNull()) << "the drag went with the gesture";
    EXPECT_EQ(f.drags[0].drag->parent(), f.list) << "the list's child, so that it goes with the list at the latest";
    EXPECT_EQ(f.drags[0].drag->mimeData()->data(QStringLiteral("text/uri-list")).toStdString(),
              "file:///tmp/f101.txt\r\n");
}

// A press on one of several selected entries keeps them until the release; a release or Esc
// without a drag then does the click the press put off.
TEST(DragOutTest, ClickOnASelectedEntryWaitsForTheRelease)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        bool escape;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"plain release", kNone, false, {3}},
        {"release with Control", kCtrl, false, {1, 5}},
        {"Esc", kNone, true, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragForm f(8);
        f.Click(1);
        f.Click(3, kCtrl);
        f.Click(5, kCtrl);
        f.events.clear(); // every click on an entry is a short capture
        f.Press(3, c.mods);
        EXPECT_EQ(f.Selection(), (std::vector<int>{1, 3, 5})) << "kept while pressed";
        if (c.escape) {
            QTest::keyClick(f.list, Qt::Key_Escape);
            EXPECT_FALSE(f.list->Captured());
        }
        f.Release(3, c.mods);
        EXPECT_EQ(f.Selection(), c.after);
        EXPECT_TRUE(f.drags.empty());
        EXPECT_EQ(f.events, (Events{"capture", "end capture"}));
    }
}

TEST(DragOutTest, NoDragWhereTheWindowForbidsIt)
{
    DragForm f(6);
    f.list->OnQueryDragDrop = [](TMOJListBox*, bool& allow) { allow = false; };
    f.Click(1);
    f.Click(3, kCtrl);
    f.Press(3);
    EXPECT_EQ(f.Selection(), std::vector<int>{3}) << "the press on a selected entry clicks at once";
    f.Release(3);
    f.Press(1);
    EXPECT_EQ(f.Selection(), std::vector<int>{1});
    f.MoveBy(1, 40, 0);
    f.Release(1);
    EXPECT_FALSE(f.list->Captured());
    EXPECT_TRUE(f.drags.empty());
    EXPECT_TRUE(f.events.empty());
}

// Names that do not fit in one drop block: nothing is dragged, the gesture still ends, and the
// list reports the block's message.
TEST(DragOutTest, NamesBeyondTheBlockSizeEndTheGestureWithTheMessage)
{
    DragForm f(8);
    for (int i = 0; i < 8; ++i)
        f.entries[i]->Path = "/tmp/" + std::string(9000, 'a' + static_cast<char>(i));
    f.Click(0);
    f.Click(7, Qt::ShiftModifier);
    f.events.clear();
    f.Press(4);
    f.MoveBy(4, 30, 0);
    EXPECT_TRUE(f.drags.empty());
    EXPECT_EQ(f.errors, std::vector<std::string>{moj_msg::kDropBlockTooLarge});
    EXPECT_EQ(f.events, (Events{"capture", "file drag", "end capture"}));
    EXPECT_FALSE(f.list->Captured());
    EXPECT_FALSE(f.list->Dragging());
}

} // namespace
