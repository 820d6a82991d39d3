// The Qt file dialog behind ShowFileDialog: its filters as Qt reads them, and the save
// dialog's refusals, driven through the real dialog under the offscreen platform.

#include "platform/ui/qt_file_dialog.h"
#include "support/message_script.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

using namespace moj::test;
using moj::ui::FileDialogKind;
using moj::ui::FileDialogRequest;

namespace {

TEST(QtFileDialogTest, FiltersKeepTheirWordsAndMatchEveryNameForStarDotStar)
{
    struct Case {
        const char* filter;
        QStringList expected;
    };
    // A description that already shows its pattern in brackets gets no second copy. "Documents"
    // shows none, so its patterns are added with the semicolon turned into a blank, which gives
    // "Documents (*.txt *.doc)". "*.*" becomes "*", since as a plain wildcard it would miss names
    // without a dot. A description with no pattern after it gives no filter.
    const Case cases[] = {
        {"Text Files (*.txt)|*.txt|HTML Files (*.htm)|*.htm|All Files (*.*)|*.*",
         {"Text Files (*.txt)", "HTML Files (*.htm)", "All Files (*)"}},
        {"Applications (*.exe)|*.exe", {"Applications (*.exe)"}},
        {"Documents|*.txt;*.doc", {"Documents (*.txt *.doc)"}},
        {"", {}},
        {"Dangling description", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(moj::ui::QtNameFilters(c.filter), c.expected);
    }
}

using moj::ui::FileDialog;

// Each step runs in turn while the dialog is up.
void WhileOpen(std::vector<std::function<void(FileDialog&)>> steps)
{
    // Shared, because the timer callbacks run after this function has returned and use up one
    // common list.
    auto remaining = std::make_shared<std::vector<std::function<void(FileDialog&)>>>(std::move(steps));
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [remaining, poll] {
        // Null while no dialog is up yet or another modal widget is on top; the poll then tries
        // again in 10 ms as long as steps remain. A step that closes the dialog must therefore be
        // the last one, or the rest would wait for the next dialog.
        auto* dialog = dynamic_cast<FileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || remaining->empty()) {
            if (!remaining->empty())
                QTimer::singleShot(10, *poll);
            return;
        }
        // Copied out, since the erase moves the following step into the front slot before this one
        // runs.
        const auto step = remaining->front();
        remaining->erase(remaining->begin());
        step(*dialog);
        // The next step starts from the event loop again, not from within this one. After the last
        // step the active modal widget is looked up afresh, because the step may have closed the
        // dialog.
        if (!remaining->empty()) {
            QTimer::singleShot(0, *poll);
        } else if (auto* open = dynamic_cast<FileDialog*>(QApplication::activeModalWidget())) {
            // A dialog still open after the last step fails the test instead of hanging it.
            ADD_FAILURE() << "the dialog stayed open";
            open->reject();
        }
    };
    // Only arms the timer. The caller must go on to ShowQtFileDialog, whose event loop fires it;
    // locals that the steps hold by reference stay alive because that call returns only when the
    // dialog is closed.
    QTimer::singleShot(0, *poll);
}

// Types the path into the dialog's name box, as a user does, and presses its default button.
void Choose(FileDialog& dialog, const std::string& path)
{
    // Replaces the whole text, so a name left from a refused try does not mix with the new one.
    dialog.NameEdit->setText(QString::fromStdString(path));
    QTest::keyClick(dialog.NameEdit, Qt::Key_Return);
}

TEST(QtFileDialogTest, SaveRefusesAReadOnlyFileAndAMissingFolderAndTakesTheNextName)
{
    TempDir dir;
    WriteFile(dir / "locked.txt", "x");
    ASSERT_EQ(::chmod((dir / "locked.txt").c_str(), 0444), 0);
    WriteFile(dir / "free.txt", "x");
    MessageScript boxes;
    FileDialogRequest request;
    request.Kind = FileDialogKind::Save;
    request.Title = "別ファイルに出力";
    request.Filter = "Text Files (*.txt)|*.txt";
    // Added to a name typed without an extension: "free" becomes free.txt, and "missing/new"
    // becomes missing/new.txt, which is the name the box then shows.
    request.DefaultExt = "txt";
    request.NoReadOnlyReturn = true;
    // free.txt exists already, so with the prompt on, taking it would raise a question that the
    // list of expected boxes does not have.
    request.OverwritePrompt = false;
    std::vector<bool> stillOpen;
    WhileOpen({
        [&](FileDialog& d) {
            // Picked from the list first, as a user may do before typing another name.
            d.SetDirectory(dir.Path());
            d.SelectNames({"locked.txt"});
            QTest::keyClick(d.NameEdit, Qt::Key_Return);
            stillOpen.push_back(d.isVisible());
        },
        [&](FileDialog& d) { Choose(d, dir / "missing/new"); stillOpen.push_back(d.isVisible()); },
        [&](FileDialog& d) { Choose(d, "free"); },
    });
    const moj::ui::FileDialogResult result = moj::ui::ShowQtFileDialog(request);
    EXPECT_TRUE(result.Accepted);
    EXPECT_EQ(result.Files, std::vector<std::string>{dir / "free.txt"}) << "typed relative to the folder shown";
    EXPECT_EQ(stillOpen, (std::vector<bool>{true, true}));
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{dir / "locked.txt" + "\rこのファイルは読み取り専用です。別のファイル名を指定してください。",
                                        dir / "missing/new.txt" + "\rこのフォルダは存在しません。"}));
}

TEST(QtFileDialogTest, OpenReturnsTheChosenFilesAndCancelReturnsNothing)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "a");
    WriteFile(dir / "b.txt", "b");
    WriteFile(dir / "c.dat", "c");
    ::mkdir((dir / "sub").c_str(), 0700);
    FileDialogRequest request;
    request.MultiSelect = true;
    request.Filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
    std::vector<std::vector<std::string>> listed;
    WhileOpen({[&](FileDialog& d) {
        d.SetDirectory(dir.Path());
        listed.push_back(d.ListedNames());
        // Index 1 is the second filter pair, All Files; choosing it fills the list anew, so the
        // names are taken once before and once after.
        d.FilterBox->setCurrentIndex(1);
        listed.push_back(d.ListedNames());
        d.SelectNames({"a.txt", "b.txt"});
        EXPECT_EQ(d.NameEdit->text(), QStringLiteral("\"a.txt\" \"b.txt\""));
        d.AcceptButton->click();
    }});
    moj::ui::FileDialogResult result = moj::ui::ShowQtFileDialog(request);
    EXPECT_TRUE(result.Accepted);
    EXPECT_EQ(result.Files, (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));
    // Folders come first, with a slash at the end, and are shown under both filters; c.dat appears
    // only under the second.
    EXPECT_EQ(listed, (std::vector<std::vector<std::string>>{{"sub/", "a.txt", "b.txt"}, {"sub/", "a.txt", "b.txt", "c.dat"}}));

    // A name that is not there is refused; the dialog stays open for the next.
    MessageScript boxes;
    // The second step cancels the dialog that the refusal left open, so the result is empty.
    WhileOpen({[&](FileDialog& d) { Choose(d, dir / "gone.txt"); }, [](FileDialog& d) { d.reject(); }});
    result = moj::ui::ShowQtFileDialog(request);
    EXPECT_FALSE(result.Accepted);
    EXPECT_TRUE(result.Files.empty());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{dir / "gone.txt" + "\rファイルが見つかりません。ファイル名を確認してください。"});
}

// Names that are no UTF-8 (Shift-JIS 日 93 FA, EUC 日 C6 FC) are listed, shown with their bytes
// as escapes, and returned as they are; a folder of such a name can be entered.
TEST(QtFileDialogTest, NamesInAnyCodeAreListedAndReturnedAsTheirBytes)
{
    TempDir dir;
    // The hex escapes end at the dot, which is no hex digit; a letter from A to F there would be
    // taken into the escape.
    const std::string sjis = "\x93\xFA.txt";
    const std::string euc = "\xC6\xFC.txt";
    const std::string utf8 = "\xE6\x97\xA5.txt";
    for (const std::string& name : {sjis, euc, utf8})
        WriteFile(dir / name, "x");
    ::mkdir((dir / "\x96\xBC").c_str(), 0700);
    WriteFile(dir / "\x96\xBC/\x91\x4F.txt", "x");
    FileDialogRequest request;
    request.MultiSelect = true;
    request.Filter = "Text Files (*.txt)|*.txt";
    QStringList shown;
    QString nameBox;
    WhileOpen({[&](FileDialog& d) {
                   d.SetDirectory(dir.Path());
                   for (int i = 0; i < d.FileList->count(); ++i)
                       shown << d.FileList->item(i)->text();
                   d.SelectNames({sjis, euc});
                   nameBox = d.NameEdit->text();
                   d.AcceptButton->click();
               }});
    moj::ui::FileDialogResult result = moj::ui::ShowQtFileDialog(request);
    EXPECT_TRUE(result.Accepted);
    // The name box holds the escaped text, yet the result must have the bytes as they are on disk,
    // or the files could not be opened.
    EXPECT_EQ(result.Files, (std::vector<std::string>{dir / sjis, dir / euc}));
    std::vector<std::string> texts;
    for (const QString& text : shown)
        texts.push_back(text.toStdString());
    // The folder leads, then the files with first bytes 93, C6 and E6; the UTF-8 name is shown
    // without escapes.
    EXPECT_EQ(texts, (std::vector<std::string>{"\\x96\\xBC/", "\\x93\\xFA.txt", "\\xC6\\xFC.txt", utf8}));
    EXPECT_EQ(nameBox.toStdString(), "\"\\x93\\xFA.txt\" \"\\xC6\\xFC.txt\"");

    // Into the folder with a double-click, then the file there.
    request.MultiSelect = false;
    std::string entered;
    WhileOpen({[&](FileDialog& d) {
        d.SetDirectory(dir.Path());
        QListWidgetItem* folder = d.FileList->item(0);
        const QRect at = d.FileList->visualItemRect(folder);
        // A double-click reaches a Qt widget as press, release, double-click, release. The events
        // go to the viewport, which receives the mouse input of an item view and whose coordinates
        // visualItemRect uses.
        QTest::mousePress(d.FileList->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseRelease(d.FileList->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(d.FileList->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseRelease(d.FileList->viewport(), Qt::LeftButton, {}, at.center());
        entered = d.Directory();
        d.SelectNames({"\x91\x4F.txt"});
        QTest::keyClick(d.NameEdit, Qt::Key_Return);
    }});
    result = moj::ui::ShowQtFileDialog(request);
    EXPECT_EQ(entered, dir / "\x96\xBC/");
    EXPECT_EQ(result.Files, std::vector<std::string>{dir / "\x96\xBC/\x91\x4F.txt"});
}

} // namespace

namespace {

// The help button and F1 ask for the dialog's topic; a dialog without a help handler has no
// help button.
TEST(QtFileDialogHelpTest, HelpButtonAndF1AskForTheDialogsTopic)
{
    std::vector<int> asked;
    FileDialogRequest request;
    request.HelpContext = 1110;
    request.OnHelp = [&](int context) { asked.push_back(context); };
    bool hadButton = false;
    WhileOpen({[&](FileDialog& d) {
        hadButton = d.HelpButton != nullptr && d.HelpButton->text() == QStringLiteral("ヘルプ(&H)");
        if (d.HelpButton != nullptr)
            d.HelpButton->click();
        // Without an active window the application has no focus widget to take the key, hence the
        // wait; the dialog itself stands in if nothing has the focus.
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &d, Qt::Key_F1);
        d.reject();
    }});
    (void)moj::ui::ShowQtFileDialog(request);
    EXPECT_TRUE(hadButton);
    EXPECT_EQ(asked, (std::vector<int>{1110, 1110}));

    // HelpContext stays at 1110, so the missing handler alone must take the button away.
    request.OnHelp = nullptr;
    // Starts as true, so that a step that did not run fails the test.
    hadButton = true;
    WhileOpen({[&](FileDialog& d) {
        // The member could be null while a button is still in the window, so the children are
        // searched by text as well.
        hadButton = d.HelpButton != nullptr;
        for (QPushButton* button : d.findChildren<QPushButton*>())
            hadButton = hadButton || button->text() == QStringLiteral("ヘルプ(&H)");
        d.reject();
    }});
    (void)moj::ui::ShowQtFileDialog(request);
    EXPECT_FALSE(hadButton);
}

} // namespace
