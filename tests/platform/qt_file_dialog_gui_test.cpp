// The Qt file dialog behind ShowFileDialog: its filters as Qt reads them, and the save
// dialog's refusals, driven through the real dialog under the offscreen platform.

#include "platform/ui/qt_file_dialog.h"
#include "support/message_script.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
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

// Each step runs in turn while the dialog is up.
void WhileOpen(std::vector<std::function<void(QFileDialog&)>> steps)
{
    auto remaining = std::make_shared<std::vector<std::function<void(QFileDialog&)>>>(std::move(steps));
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [remaining, poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || remaining->empty()) {
            if (!remaining->empty())
                QTimer::singleShot(10, *poll);
            return;
        }
        const auto step = remaining->front();
        remaining->erase(remaining->begin());
        step(*dialog);
        if (!remaining->empty()) {
            QTimer::singleShot(10, *poll);
        } else {
            // A dialog still open after the last step fails the test instead of hanging it.
            QTimer::singleShot(2000, [] {
                if (auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    ADD_FAILURE() << "the dialog stayed open";
                    open->reject();
                }
            });
        }
    };
    QTimer::singleShot(0, *poll);
}

// Types the path into the dialog's name box, as a user does, and presses its default button.
void Choose(QFileDialog& dialog, const std::string& path)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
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
    request.DefaultExt = "txt";
    request.NoReadOnlyReturn = true;
    request.OverwritePrompt = false;
    std::vector<bool> stillOpen;
    WhileOpen({
        [&](QFileDialog& d) { Choose(d, dir / "locked.txt"); stillOpen.push_back(d.isVisible()); },
        [&](QFileDialog& d) { Choose(d, dir / "missing/new.txt"); stillOpen.push_back(d.isVisible()); },
        [&](QFileDialog& d) { Choose(d, dir / "free.txt"); },
    });
    const moj::ui::FileDialogResult result = moj::ui::ShowQtFileDialog(request);
    EXPECT_TRUE(result.Accepted);
    EXPECT_EQ(result.Files, std::vector<std::string>{dir / "free.txt"});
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
    FileDialogRequest request;
    request.MultiSelect = true;
    request.Filter = "All Files (*.*)|*.*";
    WhileOpen({[&](QFileDialog& d) {
        d.setDirectory(QString::fromStdString(dir.Path()));
        d.selectFile(QStringLiteral("\"a.txt\" \"b.txt\""));
        QMetaObject::invokeMethod(&d, "accept", Qt::DirectConnection);
    }});
    moj::ui::FileDialogResult result = moj::ui::ShowQtFileDialog(request);
    EXPECT_TRUE(result.Accepted);
    EXPECT_EQ(result.Files, (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));

    WhileOpen({[](QFileDialog& d) { d.reject(); }});
    result = moj::ui::ShowQtFileDialog(request);
    EXPECT_FALSE(result.Accepted);
    EXPECT_TRUE(result.Files.empty());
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
    WhileOpen({[&](QFileDialog& d) {
        for (QPushButton* button : d.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("ヘルプ(&H)")) {
                hadButton = true;
                button->click();
            }
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &d, Qt::Key_F1);
        d.reject();
    }});
    (void)moj::ui::ShowQtFileDialog(request);
    EXPECT_TRUE(hadButton);
    EXPECT_EQ(asked, (std::vector<int>{1110, 1110}));

    request.OnHelp = nullptr;
    hadButton = true;
    WhileOpen({[&](QFileDialog& d) {
        hadButton = false;
        for (QPushButton* button : d.findChildren<QPushButton*>())
            hadButton = hadButton || button->text() == QStringLiteral("ヘルプ(&H)");
        d.reject();
    }});
    (void)moj::ui::ShowQtFileDialog(request);
    EXPECT_FALSE(hadButton);
}

} // namespace
