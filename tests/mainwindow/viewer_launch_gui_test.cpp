// Opening entries in the viewer, directly and as converted copies, through the real window with
// a viewer script that writes down the arguments it was started with.

#include "window_fixture.h"

#include "config/settings.h"
#include "controls/mojlistbox.h"
#include "support/message_script.h"

#include <QAction>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace moj::test;
using moj::ui::MsgKind;

namespace {

using Names = std::vector<std::string>;

const std::string kNotConverted = " は、変換されませんでした。";
const std::string kCopiesLeft = " 個のテンポラリファイルが、すでに存在しないか現在使用中などの理由により、削除できませんでした。";

// Chooses an item of the View menu as the user does: opening the menu sets its items' states.
void ViewMenu(TMOJWClass& w, QAction* item)
{
    w.ViewMenuClick();
    item->trigger();
}

class ViewerTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        viewer_ = dir_ / "viewer.sh";
        log_ = dir_ / "viewer.log";
        // One line an argument, then a line "--" for each start.
        WriteFile(viewer_, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log_
                               + "'\necho -- >> '" + log_ + "'\n");
        ASSERT_EQ(::chmod(viewer_.c_str(), 0755), 0);
        ::mkdir((dir_ / "tmp").c_str(), 0700);
    }

    // Opens the window on the files with the viewer script and the copies going to tmp/.
    TMOJWClass& OpenWithViewer(std::vector<std::string> arguments, const std::string& options = "")
    {
        TMOJWClass& w = Open(std::move(arguments));
        Settings.ViewerPath = viewer_;
        Settings.ViewerCmdLineOption = options;
        Settings.TempDir = dir_ / "tmp/";
        return w;
    }

    // The argument lists of the starts so far, once the viewer has written them.
    std::vector<Names> Starts(size_t expected)
    {
        std::vector<Names> starts;
        (void)QTest::qWaitFor(
            [&] {
                starts.clear();
                Names current;
                const std::string text = FileExists(log_) ? ReadFile(log_) : "";
                size_t begin = 0;
                for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
                    const std::string line = text.substr(begin, end - begin);
                    if (line == "--") {
                        starts.push_back(current);
                        current.clear();
                    } else {
                        current.push_back(line);
                    }
                }
                return starts.size() >= expected;
            },
            5000);
        return starts;
    }

    std::string viewer_;
    std::string log_;
};

TEST_F(ViewerTest, DoubleClickOpensTheFileItselfAsOneArgument)
{
    const std::string odd = dir_ / "a b;echo $(id).txt";
    WriteFile(odd, kSjisText);
    TMOJWClass& w = OpenWithViewer({odd}, "-n \"two words\"");
    MessageScript boxes;
    QTest::mouseDClick(w.ConvListBox->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(Starts(1), (std::vector<Names>{{"-n", "two words", odd}}));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(w.TempFiles.empty());
    EXPECT_EQ(FileKind(odd), "Shift-JIS text");
}

// A name that is no UTF-8 (Shift-JIS 日 is 93 FA) reaches the viewer in its own bytes, and so
// does an option that holds one.
TEST_F(ViewerTest, NamesInAnyCodeReachTheViewerByteForByte)
{
    const std::string sjis = dir_ / "\x93\xFA.txt";
    WriteFile(sjis, kSjisText);
    TMOJWClass& w = OpenWithViewer({sjis}, "--title=\"\x96\xBC \x91\x4F\" -x");
    MessageScript boxes;
    w.ListBoxOpen(w.ConvListBox, 0, false);
    EXPECT_EQ(Starts(1), (std::vector<Names>{{"--title=\x96\xBC \x91\x4F", "-x", sjis}}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Shift with the double-click: a copy in the output code, the file and its row left alone;
// every view makes a copy of its own, and the copies go when the program ends.
TEST_F(ViewerTest, ConvertedViewMakesACopyEachTimeAndTheEndDeletesThem)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    TMOJWClass& w = OpenWithViewer({"/E", "a.txt"});
    MessageScript boxes;
    QTest::mouseDClick(w.ConvListBox->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 5));
    ViewMenu(w, w.ConvViewMItem);
    const std::vector<Names> starts = Starts(2);
    ASSERT_EQ(w.TempFiles.size(), 2u);
    EXPECT_EQ(starts, (std::vector<Names>{{w.TempFiles[0]}, {w.TempFiles[1]}}));
    EXPECT_NE(w.TempFiles[0], w.TempFiles[1]);
    for (const std::string& copy : w.TempFiles) {
        EXPECT_EQ(copy.rfind(dir_ / "tmp/", 0), 0u) << copy;
        EXPECT_EQ(FileKind(copy), "EUC text");
    }
    EXPECT_EQ(FileKind(dir_ / "a.txt"), "Shift-JIS text");
    EXPECT_EQ(Rows(), Names{"a.txt"}) << "still waiting";
    EXPECT_EQ(w.InputItems().Object(0)->State, fsWaiting);
    EXPECT_EQ(w.InputItems().Object(0)->Icon, ShiftJISFileImage) << "the picture shows what was found";
    EXPECT_TRUE(boxes.Boxes().empty());

    const Names copies = w.TempFiles;
    Destroy();
    for (const std::string& copy : copies)
        EXPECT_FALSE(FileExists(copy)) << copy;
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ViewerTest, CopiesThatCannotBeDeletedAreCountedAtTheEnd)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    TMOJWClass& w = OpenWithViewer({"/E", "a.txt"});
    ViewMenu(w, w.ConvViewMItem);
    ViewMenu(w, w.ConvViewMItem);
    ASSERT_EQ(w.TempFiles.size(), 2u);
    ASSERT_EQ(::unlink(w.TempFiles[0].c_str()), 0);
    MessageScript boxes;
    Destroy();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, "1" + kCopiesLeft);
    EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Information);
    EXPECT_EQ(boxes.Boxes()[0].Caption, "MOJ");
}

// What the requests that start nothing show, and the requests that are ignored outright.
TEST_F(ViewerTest, RequestsThatStartNoViewer)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    WriteFile(dir_ / "gone.txt", kSjisText);
    TMOJWClass& w = OpenWithViewer({"/E", "/O", "out.txt", "a.txt", "gone.txt"});
    ASSERT_EQ(::unlink((dir_ / "gone.txt").c_str()), 0);
    MessageScript boxes;

    w.ListBoxOpen(w.ConvListBox, 1, true);
    EXPECT_EQ(boxes.Texts(), Names{dir_ / "gone.txt" + kNotConverted});
    EXPECT_EQ(boxes.Boxes().back().Kind, MsgKind::Information);

    w.ListBoxOpen(w.OutputListBox, 0, true); // the output file has no converted view
    EXPECT_EQ(boxes.Boxes().size(), 1u);

    // The failure names the system's reason on a line of its own.
    WriteFile(dir_ / "plain.txt", "not a program\n");
    ASSERT_EQ(::chmod((dir_ / "plain.txt").c_str(), 0644), 0);
    const struct {
        std::string Viewer;
        int Error;
    } failures[] = {{dir_ / "no-such-viewer", ENOENT}, {dir_ / "plain.txt", EACCES}};
    for (const auto& failure : failures) {
        Settings.ViewerPath = failure.Viewer;
        w.ListBoxOpen(w.ConvListBox, 0, false);
        EXPECT_EQ(boxes.Texts().back(), std::string("ビューアの起動に失敗しました。\r") + std::strerror(failure.Error));
        EXPECT_EQ(boxes.Boxes().back().Kind, MsgKind::Error);
    }

    Settings.ViewerPath.clear();
    w.ListBoxOpen(w.ConvListBox, 0, true);
    EXPECT_EQ(boxes.Texts().back(), "ビューアが指定されていません。");
    EXPECT_EQ(boxes.Boxes().back().Kind, MsgKind::Warning);
    EXPECT_EQ(boxes.Boxes().size(), 4u);
    EXPECT_TRUE(w.TempFiles.empty());
    EXPECT_FALSE(FileExists(log_));
}

// The View menu opens the focused list's current entry; the output entry is its file.
TEST_F(ViewerTest, ViewMenuOpensTheFocusedListsEntry)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    TMOJWClass& w = OpenWithViewer({"/E", "/O", "out.txt", "a.txt"});
    w.ConvMItem->trigger();
    w.OutputListBox->SetFocus();
    ASSERT_TRUE(w.OutputListBox->hasFocus());
    ViewMenu(w, w.ConvViewMItem);
    EXPECT_FALSE(w.ConvViewMItem->isEnabled()) << "no converted view of the output file";
    ViewMenu(w, w.ViewMItem);
    w.ConvListBox->SetFocus();
    ViewMenu(w, w.ViewMItem);
    EXPECT_EQ(Starts(2), (std::vector<Names>{{dir_ / "out.txt"}, {dir_ / "a.txt"}}));
    EXPECT_TRUE(w.TempFiles.empty());
}

TEST_F(ViewerTest, NoViewerStartsDuringARun)
{
    for (const char* name : {"a.txt", "b.txt"})
        WriteFile(dir_ / name, kSjisText);
    TMOJWClass& w = OpenWithViewer({"/E", "a.txt", "b.txt"});
    AtFirstEvents([&] { w.ListBoxOpen(w.ConvListBox, 1, false); });
    w.ConvMItem->trigger();
    w.ListBoxOpen(w.ConvListBox, 0, false);
    EXPECT_EQ(Starts(1), (std::vector<Names>{{dir_ / "a.txt"}})) << "only the one after the run";
}

} // namespace
