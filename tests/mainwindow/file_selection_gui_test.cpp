// Files reaching the window through the file dialog and drops, with their refusals and the
// runs they start, and the two output modes with the output-file dialog, through the real
// window under the offscreen platform with scripted dialogs and boxes.

#include "window_fixture.h"

#include "app/help.h"
#include "app/help_window.h"
#include "app/instance_message.h"
#include "config/settings.h"
#include "controls/drop_block.h"
#include "controls/entry_rendering.h"
#include "controls/mojlistbox.h"
#include "controls/speed_buttons.h"
#include "support/dialog_script.h"
#include "support/message_script.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <string>
#include <vector>

using namespace moj::test;
using moj::ui::FileDialogKind;
using moj::ui::MsgKind;

namespace {

using Names = std::vector<std::string>;

// The tests put the number of skipped files in front, so one duplicate gives "1" followed by this
// text. The leading space belongs to the message.
const std::string kNotAdded = " 個のファイルは、すでに選択されていたため追加されませんでした。";
const std::string kInputNotOutput = "このファイルは、すでに入力元として指定されているため、出力先には指定できません。";
// Box texts are compared exactly, so the doubled ampersand has to stay as it is here.
const std::string kDropWhileConverting = "MOJ は変換中です。Drag && Drop などは無視されます。";
const std::string kDropWhileDialog
    = "MOJ にはまだアクティブなダイアログボックスがあります。Drag && Drop などは無視されます。";
const std::string kReconvert = "変換し直しますか ?";

// Adds two ways in for dropped files. DropFromFileManager sends real drag events to the window,
// while HandOver calls the drop-block handler directly, as after a second start. OutputRow reads
// back the output list, so a test can tell a fresh output entry from one that already carries a
// result.
class FileSelectionTest : public WindowTest {
protected:
    // A file manager's drop of these files on the client area.
    void DropFromFileManager(const Names& paths)
    {
        // Both events keep only a pointer to this object. It can live on the stack because
        // sendEvent delivers each event before it returns.
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        data.setUrls(urls);
        TMOJWClass& w = Window();
        // The events go to the window itself, so the point inside the client area has to be given
        // in window coordinates.
        const QPoint pos = w.Client->mapTo(&w, QPoint(100, 60));
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&w, &enter);
        // A drop follows only an accepted drag. A failure here leaves just this helper, so the
        // calling test goes on to its own checks.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&w, &drop);
        QCoreApplication::processEvents();
    }

    // What a second start hands over: the registered message when it announces the drop, then
    // a drop block posted to the window.
    void HandOver(const std::string& path, bool announced)
    {
        // Without the announcement the block arrives as a bare drop and HandOffPending is not set
        // by this helper.
        if (announced) {
            RegisterInstanceMessage();
            ASSERT_NE(InstanceMessage, 0);
            // The registered number serves as the event type, which is why it must not be 0. The
            // event is on the heap because postEvent takes ownership, and processEvents then
            // delivers it before the block is handed over.
            QCoreApplication::postEvent(&Window(), new QEvent(static_cast<QEvent::Type>(InstanceMessage)));
            QCoreApplication::processEvents();
            ASSERT_TRUE(Window().HandOffPending);
        }
        Window().handleDropBlock(AddToDropBlock(NewDropBlock({0, 0}, false), path));
    }

    // Looks at the first entry only. "(none)" stands for an empty list, so a missing entry shows
    // up as a text mismatch instead of a null dereference.
    std::string OutputRow()
    {
        const TMOJFile* entry = Window().OutputItems().Object(0);
        return entry == nullptr ? "(none)" : EntryRowText(*entry, ltOutputList);
    }
};

TEST_F(FileSelectionTest, ChosenFilesAreListedInOrderAndOnlyNewOnesCount)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFile(dir_ / name, kSjisText);
    TMOJWClass& w = Open({"a.txt"});
    // One answer is scripted although the dialog opens twice; the second opening is the cancelled
    // one. The chosen order is neither alphabetical nor that of the list, so the row check below
    // can tell which order is kept.
    DialogScript dialogs({DialogScript::Chosen({dir_ / "c.txt", dir_ / "a.txt", dir_ / "b.txt"})});
    MessageScript boxes;
    w.SelectMItem->trigger();

    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    const moj::ui::FileDialogRequest& request = dialogs.Dialogs()[0];
    EXPECT_EQ(request.Kind, FileDialogKind::Open);
    EXPECT_EQ(request.Title, "ファイルを選択");
    EXPECT_EQ(request.Filter, "Text Files (*.txt)|*.txt|HTML Files (*.htm)|*.htm|All Files (*.*)|*.*");
    EXPECT_EQ(request.DefaultExt, "txt");
    EXPECT_TRUE(request.MultiSelect);
    EXPECT_EQ(request.HelpContext, 1110);
    EXPECT_EQ(request.FileName, "");
    // Its help button opens the dialog's topic.
    ASSERT_TRUE(request.OnHelp);
    request.OnHelp(request.HelpContext);
    ASSERT_NE(CurrentHelpWindow(), nullptr);
    EXPECT_EQ(CurrentHelpWindow()->CurrentTopic(), "1110");
    CurrentHelpWindow()->close();

    // a.txt keeps its place from the command line and is not listed twice; c.txt and b.txt follow
    // in the order chosen.
    EXPECT_EQ(Rows(), (Names{"a.txt", "c.txt", "b.txt"}));
    // Only a.txt was listed before, so the count is 1 and a single box covers the whole choice.
    EXPECT_EQ(boxes.Texts(), Names{"1" + kNotAdded});
    EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Information);
    EXPECT_TRUE(w.ConvMItem->isEnabled());
    EXPECT_EQ(FileKind(dir_ / "c.txt"), "Shift-JIS text") << "no run without ConvWhenSelected";

    // Cancelled: nothing changes, no box.
    w.SelectMItem->trigger();
    EXPECT_EQ(dialogs.Dialogs().size(), 2u);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// With ConvWhenSelected a choice starts a run even when it added nothing; after a complete
// run that run first asks again.
TEST_F(FileSelectionTest, ChoiceStartsARunWhenAskedEvenWithNothingNew)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    TMOJWClass& w = Open({"/E", "a.txt"});
    Settings.ConvWhenSelected = true;
    DialogScript dialogs({DialogScript::Chosen({dir_ / "a.txt"}), DialogScript::Chosen({dir_ / "a.txt"})});
    // The answers are used in the order the boxes appear: the not-added note of the first choice,
    // the same note of the second, then the question about converting again, which gets Cancel.
    MessageScript boxes({moj::ui::MsgAnswer::Ok, moj::ui::MsgAnswer::Ok, moj::ui::MsgAnswer::Cancel});
    w.SelectPItem->trigger();
    EXPECT_EQ(Rows(), Names{"a.txt         Converted: Shift-JIS to EUC"});
    EXPECT_EQ(boxes.Texts(), Names{"1" + kNotAdded});

    // The first choice came through SelectPItem and this one through SelectMItem; both draw on the
    // same dialog script. By now a.txt is converted, so the question follows the note.
    w.SelectMItem->trigger();
    EXPECT_EQ(boxes.Texts(), (Names{"1" + kNotAdded, "1" + kNotAdded, kReconvert}));
    EXPECT_EQ(Rows(), Names{"a.txt         Converted: Shift-JIS to EUC"}) << "the question was cancelled";
}

// The button opens the dialog on a left release that the button counts as a click.
TEST_F(FileSelectionTest, SelectButtonOpensTheDialogOnAReleaseOverIt)
{
    struct Case {
        const char* name;
        Qt::MouseButton button;
        // A function instead of a fixed point, because the edges depend on the size the button has
        // in the opened window.
        QPoint (*release)(QSize button);
        bool opens;
    };
    // The two edges differ. Rows run from 0 to height - 1, yet a release at y = height still
    // counts, while one at x = width, just as far outside, does not. A release at y = -1 does not
    // count either.
    const Case cases[] = {
        {"inside", Qt::LeftButton, [](QSize) { return QPoint(5, 5); }, true},
        {"one row below", Qt::LeftButton, [](QSize b) { return QPoint(5, b.height()); }, true},
        {"one column right", Qt::LeftButton, [](QSize b) { return QPoint(b.width(), 5); }, false},
        {"above", Qt::LeftButton, [](QSize) { return QPoint(5, -1); }, false},
        {"right button", Qt::RightButton, [](QSize) { return QPoint(5, 5); }, false},
    };
    TMOJWClass& w = Open();
    TSpeedButtonEx* button = w.SelectButton;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script for each case starts the count of dialogs at 0 again.
        DialogScript dialogs;
        const QPoint release = c.release(button->size());
        // The press lands inside in each case; only the release point and the mouse button vary.
        QTest::mousePress(button, c.button, {}, QPoint(5, 5));
        QTest::mouseRelease(button, c.button, {}, release);
        EXPECT_EQ(dialogs.Dialogs().size(), c.opens ? 1u : 0u);
        // The pressed mark has to be gone after refused releases too, or a later release could be
        // taken for the end of this press.
        EXPECT_FALSE(w.SelectPressed);
    }
    // Locked during a run: no press reaches the handler.
    button->SetMouseLocked(true);
    DialogScript dialogs;
    // The same click opened the dialog in the "inside" case, so only the lock can account for the
    // difference.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

TEST_F(FileSelectionTest, DroppedFilesAreListedAndConvertedWhenAsked)
{
    struct Case {
        const char* name;
        bool convWhenDropped;
        bool handedOver;
        bool minimised;
        bool converted;
    };
    // ConvWhenDropped decides for drops on the window, but a file handed over by a second start is
    // listed without a run even with the setting on. A drop on the minimised window converts and
    // also restores it.
    const Case cases[] = {
        {"plain drop", false, false, false, false},
        {"ConvWhenDropped", true, false, false, true},
        {"handed over by a second start", true, true, false, false},
        {"onto the minimised window", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own start: a converted a.txt or a listed entry from the case before
        // would change the outcome. Destroy at the end of the loop body closes the window again.
        FreshStart();
        WriteFile(dir_ / "a.txt", kSjisText);
        TMOJWClass& w = Open({"/E"});
        Settings.ConvWhenDropped = c.convWhenDropped;
        if (c.minimised) {
            w.showMinimized();
            QCoreApplication::processEvents();
            ASSERT_TRUE(w.isMinimized());
        }
        MessageScript boxes;
        if (c.handedOver)
            HandOver(dir_ / "a.txt", true);
        else
            DropFromFileManager({dir_ / "a.txt"});
        EXPECT_EQ(Rows(), Names{c.converted ? "a.txt         Converted: Shift-JIS to EUC" : "a.txt"});
        EXPECT_EQ(FileKind(dir_ / "a.txt"), c.converted ? "EUC text" : "Shift-JIS text");
        EXPECT_FALSE(w.isMinimized());
        // In the handed-over case HandOver has just asserted that the mark was set, so this shows
        // that the drop block uses it up. Otherwise the next ordinary drop would count as handed
        // over.
        EXPECT_FALSE(w.HandOffPending);
        EXPECT_TRUE(boxes.Boxes().empty());
        Destroy();
    }
}

TEST_F(FileSelectionTest, DropDuringARunIsRefusedAndTheRunGoesOn)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFile(dir_ / name, kSjisText);
    WriteFile(dir_ / "late.txt", kSjisText);
    TMOJWClass& w = Open({"/E", "a.txt", "b.txt", "c.txt"});
    MessageScript boxes;
    // Starts false, so the test also fails if the callback never runs.
    bool busyAfter = false;
    // Has to be registered before the trigger, since the callback must run in the middle of the
    // run that the trigger starts.
    AtFirstEvents([&] {
        HandOver(dir_ / "late.txt", false);
        busyAfter = w.ScreenCursorBusy();
    });
    w.ConvMItem->trigger();
    EXPECT_EQ(boxes.Texts(), Names{kDropWhileConverting});
    EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Warning);
    EXPECT_TRUE(busyAfter) << "the hourglass comes back for the rest of the run";
    // All three inputs are converted and late.txt is absent: the refused file is neither listed
    // nor kept for later.
    EXPECT_EQ(Rows(), (Names{"a.txt         Converted: Shift-JIS to EUC", "b.txt         Converted: Shift-JIS to EUC",
                             "c.txt         Converted: Shift-JIS to EUC"}));
}

TEST_F(FileSelectionTest, DropWhileADialogIsOpenBringsTheDialogForward)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    TMOJWClass& w = Open();
    QDialog dialog(&w);
    dialog.setWindowModality(Qt::ApplicationModal);
    // show rather than exec, so that the test keeps control while the modal dialog is open.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    MessageScript boxes;
    HandOver(dir_ / "a.txt", true);
    EXPECT_EQ(boxes.Texts(), Names{kDropWhileDialog});
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(w.HandOffPending) << "the hand-off mark is used up by the refused drop";
    // Activation arrives through the event loop, so this waits for it instead of testing once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

TEST_F(FileSelectionTest, OutputFileFromTheMenuThenOverwriteAgainWithTheButton)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    TMOJWClass& w = Open({"/E", "a.txt"});
    // Only the first opening has an answer. For the second one further down, just the name offered
    // in the request matters.
    DialogScript dialogs({DialogScript::Chosen({dir_ / "out.txt"})});
    w.OutputToFileMItem->trigger();
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    const moj::ui::FileDialogRequest& request = dialogs.Dialogs()[0];
    EXPECT_EQ(request.Kind, FileDialogKind::Save);
    EXPECT_EQ(request.Title, "別ファイルに出力");
    EXPECT_EQ(request.Filter, w.SelectDialog.Filter);
    EXPECT_EQ(request.DefaultExt, "txt");
    EXPECT_TRUE(request.OverwritePrompt);
    EXPECT_TRUE(request.NoReadOnlyReturn);
    EXPECT_EQ(request.HelpContext, 1120);
    EXPECT_EQ(ModeShown(w), Mode::OutputToFile);
    EXPECT_EQ(Settings.OutputFileName, dir_ / "out.txt");
    EXPECT_EQ(OutputRow(), "out.txt");

    w.ConvMItem->trigger();
    // The result goes to out.txt while a.txt keeps its old encoding, which is what sets this mode
    // apart from overwriting.
    EXPECT_EQ(ReadFile(dir_ / "out.txt"), kEucText);
    EXPECT_EQ(FileKind(dir_ / "a.txt"), "Shift-JIS text");

    QTest::mouseClick(w.OverwriteButton, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(ModeShown(w), Mode::Overwrite);
    // Going back to overwrite mode drops the output entry from both the list box and the file
    // list, although the name itself is remembered for the next dialog.
    EXPECT_EQ(w.OutputItems().Count(), 0);
    EXPECT_EQ(w.FileList().OutputEntry(), nullptr);

    // The dialog offers the last name again.
    w.OutputToFileMItem->trigger();
    ASSERT_EQ(dialogs.Dialogs().size(), 2u);
    EXPECT_EQ(dialogs.Dialogs()[1].FileName, dir_ / "out.txt");
}

// A second choice while an output file is set: what happens to the output entry.
TEST_F(FileSelectionTest, SecondChoiceOfTheOutputFile)
{
    struct Case {
        const char* name;
        bool cancel;
        const char* chosen;
        // File names relative to the test directory, each followed by a carriage return and the
        // reason. The loop puts the directory in front to get the full text of the box.
        std::vector<std::string> boxes;
        std::string outputAfter;
    };
    // The "Output:" part of a row shows whether the old entry survived. It stays after a cancelled
    // or refused choice, but choosing out.txt again leaves a bare "out.txt", the row of a new
    // entry without a result.
    const Case cases[] = {
        {"cancelled: the old target stays", true, "", {}, "out.txt       Output:    EUC"},
        {"an input: refused", false, "a.txt", {"a.txt\r" + kInputNotOutput}, "out.txt       Output:    EUC"},
        {"the same file: a new entry, started anew", false, "out.txt", {}, "out.txt"},
        {"another file", false, "other.txt", {}, "other.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        WriteFile(dir_ / "a.txt", kSjisText);
        TMOJWClass& w = Open({"/E", "/O", "out.txt", "a.txt"});
        // This first run gives the output entry its result; without it an old and a new entry for
        // out.txt would look the same.
        w.ConvMItem->trigger();
        ASSERT_EQ(OutputRow(), "out.txt       Output:    EUC");
        // The chosen name is not read when the case cancels.
        DialogScript dialogs({c.cancel ? DialogScript::Cancelled() : DialogScript::Chosen({dir_ / c.chosen})});
        MessageScript boxes;
        w.OutputToFileMItem->trigger();
        std::vector<std::string> expectedBoxes;
        for (const std::string& text : c.boxes)
            expectedBoxes.push_back(dir_ / text);
        EXPECT_EQ(boxes.Texts(), expectedBoxes);
        // The mode is checked only after the idle work, which may still adjust the look of the
        // buttons.
        RunIdle();
        EXPECT_EQ(ModeShown(w), Mode::OutputToFile);
        EXPECT_EQ(OutputRow(), c.outputAfter);
        Destroy();
    }
}

// The output-file button goes down on its release; a cancelled dialog leaves overwrite mode as
// it was by the first idle moment, and a confirmed one leaves the button down.
TEST_F(FileSelectionTest, OutputFileButtonInOverwriteMode)
{
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        FreshStart();
        TMOJWClass& w = Open();
        DialogScript dialogs({confirm ? DialogScript::Chosen({dir_ / "out.txt"}) : DialogScript::Cancelled()});
        QTest::mouseClick(w.OutputToFileButton, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(dialogs.Dialogs().size(), 1u);
        // After a cancelled dialog the button's painting stays locked until RunIdle, so its short
        // time in the down state is not drawn. A confirmed choice needs no such lock.
        EXPECT_EQ(w.OutputToFileButton->PaintLocked(), !confirm) << "unseen until the look is restored";
        RunIdle();
        EXPECT_FALSE(w.OutputToFileButton->PaintLocked());
        EXPECT_EQ(ModeShown(w), confirm ? Mode::OutputToFile : Mode::Overwrite);
        // While it is down the button takes no press: a new target comes through the menu.
        QTest::mouseClick(w.OutputToFileButton, Qt::LeftButton, {}, QPoint(5, 5));
        // When confirmed, the button is down and ignores the second click, so the count stays at
        // 1. When cancelled, it is up again and opens a second dialog.
        EXPECT_EQ(dialogs.Dialogs().size(), confirm ? 1u : 2u);
        Destroy();
    }
}

TEST_F(FileSelectionTest, InputChosenAsOutputInOverwriteModeChangesNothing)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    TMOJWClass& w = Open({"a.txt"});
    DialogScript dialogs({DialogScript::Chosen({dir_ / "a.txt"})});
    MessageScript boxes;
    w.OutputToFileMItem->trigger();
    RunIdle();
    // The path is joined first, then the carriage return and the reason are appended, the same
    // form as for a refusal in output-file mode.
    EXPECT_EQ(boxes.Texts(), Names{dir_ / "a.txt" + "\r" + kInputNotOutput});
    EXPECT_EQ(ModeShown(w), Mode::Overwrite);
    // The refusal comes before any output entry is made, so nothing has to be undone in the list.
    EXPECT_EQ(w.OutputItems().Count(), 0);
}

} // namespace
