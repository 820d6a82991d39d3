// The main window as a second start reaches it: its state, and the requests that are posted to
// it and run on its event loop, through the real window under the offscreen platform.

#include "window_fixture.h"

#include "app/instance_message.h"
#include "config/settings.h"
#include "config/show_command.h"
#include "support/message_script.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace moj::test;
using moj::ui::MsgKind;

namespace {

using Names = std::vector<std::string>;

class InstanceWindowTest : public WindowTest {};

TEST_F(InstanceWindowTest, HandedOverFilesAreListedInOrderAndNotConverted)
{
    struct Case {
        const char* name;
        bool announced; // the instance message came first
        Names rows;
    };
    const Case cases[] = {
        {"announced by the instance message", true, {"a.txt", "B.TXT"}},
        {"without it: an ordinary drop", false,
         {"a.txt         Converted: Shift-JIS to EUC", "B.TXT         Converted: Shift-JIS to EUC"}},
    };
    RegisterInstanceMessage();
    ASSERT_NE(InstanceMessage, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        WriteFile(dir_ / "a.txt", kSjisText);
        WriteFile(dir_ / "B.TXT", kSjisText);
        TMOJWClass& w = Open({"/E"});
        Settings.ConvWhenDropped = true;
        MessageScript boxes;
        int taken = 0;
        w.PostDrop({dir_ / "a.txt", dir_ / "B.TXT"}, c.announced, [&] { ++taken; });
        EXPECT_TRUE(Rows().empty()) << "posted, not run at once";
        EXPECT_FALSE(w.HandOffPending);
        EXPECT_EQ(taken, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(taken, 1) << "the sender hears once that the window has its names";
        EXPECT_EQ(FileKind(dir_ / "B.TXT"), c.announced ? "Shift-JIS text" : "EUC text");
        EXPECT_FALSE(w.HandOffPending) << "used up by the drop";
        EXPECT_TRUE(boxes.Boxes().empty());
        Destroy();
    }
}

TEST_F(InstanceWindowTest, ShowStateFollowsTheNewStartsShowCommand)
{
    const Qt::WindowStates normal = Qt::WindowNoState;
    const Qt::WindowStates min = Qt::WindowMinimized;
    const Qt::WindowStates max = Qt::WindowMaximized;
    struct Case {
        const char* name;
        Qt::WindowStates before;
        int showCommand;
        Qt::WindowStates after;
    };
    const Case cases[] = {
        {"normal, normal start", normal, swShowNormal, normal},
        {"normal, minimised start", normal, swShowMinimized, min},
        {"normal, minimised without activation", normal, swShowMinNoActive, min},
        {"normal, maximised start", normal, swShowMaximized, max},
        {"maximised, normal start: normal size", max, swShowNormal, normal},
        {"maximised, maximised start", max, swShowMaximized, max},
        {"maximised, minimise: restored later as maximised", max, swMinimize, min | max},
        {"minimised, minimised start", min, swShowMinimized, min},
        {"minimised, normal start: restored", min, swShowNormal, normal},
        {"minimised from maximised, normal start: maximised again", min | max, swShowNormal, max},
        {"minimised, maximised start", min, swShowMaximized, max},
    };
    TMOJWClass& w = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.setWindowState(c.before);
        QCoreApplication::processEvents();
        ASSERT_EQ(w.windowState() & (min | max), c.before);
        w.SetShowState(c.showCommand);
        EXPECT_EQ(w.windowState() & (min | max), c.before) << "posted, not run at once";
        QCoreApplication::processEvents();
        EXPECT_EQ(w.windowState() & (min | max), c.after);
    }
}

TEST_F(InstanceWindowTest, StateShowsARunAModalDialogAndTheWindowState)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    TMOJWClass& w = Open({"a.txt"});
    EXPECT_EQ(w.InstanceState(), (TInstanceState{true, true, true, false, false}));

    TInstanceState duringRun;
    AtFirstEvents([&] { duringRun = w.InstanceState(); });
    w.ConvMItem->trigger();
    EXPECT_EQ(duringRun, (TInstanceState{true, false, true, false, false})) << "drops are refused during a run";
    EXPECT_TRUE(w.InstanceState().AcceptsDrops);

    w.showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.InstanceState(), (TInstanceState{true, true, true, false, true}));
    w.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.InstanceState(), (TInstanceState{true, true, true, true, false})) << "an icon is not maximised";
    w.showNormal();
    QCoreApplication::processEvents();

    QDialog dialog(&w);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(w.InstanceState().Enabled) << "Qt leaves the window enabled under a modal dialog";
    w.activateWindow();
    w.Activate("");
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog)) << "the dialog comes forward";
}

// Distinct names whose drop block is exactly 64 KB, plus extra bytes on the last name.
Names NamesFillingADropBlock(const std::string& dir, size_t extra)
{
    Names names;
    size_t left = 65536 - 8 - 1; // the header and the list's end
    while (left > 0) {
        const std::string number = std::to_string(100000 + names.size());
        const size_t whole = left - 1 - dir.size() - number.size(); // what the last name would need
        // 250 bytes while that leaves room for one more name, else 200.
        const size_t after = left - (dir.size() + number.size() + 251);
        const size_t component
            = whole <= 250 ? whole : (after == 0 || after >= dir.size() + number.size() + 2 ? 250 : 200);
        names.push_back(dir + number + std::string(component, 'n'));
        left -= names.back().size() + 1;
    }
    names.back() += std::string(extra, 'x');
    return names;
}

TEST_F(InstanceWindowTest, HandedOverNamesMakeOneDropBlockUpToItsLimit)
{
    RegisterInstanceMessage();
    for (const size_t extra : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(extra == 0 ? "at the limit" : "one byte beyond");
        FreshStart();
        TMOJWClass& w = Open();
        const Names names = NamesFillingADropBlock(dir_.Path(), extra);
        MessageScript boxes;
        bool taken = false;
        w.PostDrop(names, true, [&] { taken = true; });
        QCoreApplication::processEvents();
        EXPECT_TRUE(taken) << "refused with a box is an answer too";
        size_t bytes = 8 + 1;
        for (const std::string& name : names)
            bytes += name.size() + 1;
        ASSERT_EQ(bytes, 65536 + extra);
        if (extra == 0) {
            EXPECT_EQ(static_cast<size_t>(w.InputItems().Count()), names.size());
            EXPECT_TRUE(boxes.Boxes().empty());
        } else {
            EXPECT_EQ(w.InputItems().Count(), 0);
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Error);
        }
        Destroy();
    }
}

// A box that stays open while the window handles its events, as a modal box does; during the
// first one, more hand-offs come.
struct NestedBoxes {
    static inline int depth = 0;
    static inline int deepest = 0;
    static inline std::vector<std::string> texts;
    static inline std::function<void()> duringFirst;

    static moj::ui::MsgAnswer Show(const moj::ui::MessageRequest& request)
    {
        texts.push_back(request.Text);
        deepest = std::max(deepest, ++depth);
        if (duringFirst)
            std::exchange(duringFirst, nullptr)();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        --depth;
        return moj::ui::DefaultAnswer(request.Buttons);
    }
};

TEST_F(InstanceWindowTest, HandOffsThatComeWhileABoxIsOpenWaitForItAndShareOneBox)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    WriteFile(dir_ / "b.txt", kSjisText);
    TMOJWClass& w = Open({"a.txt"});
    ASSERT_EQ(Rows().size(), 1u);
    constexpr int kLater = 300;
    int taken = 0;
    NestedBoxes::depth = NestedBoxes::deepest = 0;
    NestedBoxes::texts.clear();
    NestedBoxes::duringFirst = [&] {
        for (int i = 0; i < kLater; ++i)
            w.PostDrop({dir_ / "a.txt", dir_ / "b.txt"}, true, [&] { ++taken; });
    };
    const moj::ui::MessageHandler previous = moj::ui::SetMessageHandler(&NestedBoxes::Show);
    w.PostDrop({dir_ / "a.txt"}, true, [&] { ++taken; }); // listed already: a box
    QCoreApplication::processEvents();
    moj::ui::SetMessageHandler(previous);
    EXPECT_EQ(NestedBoxes::deepest, 1) << "no box opened inside another";
    EXPECT_EQ(NestedBoxes::texts.size(), 2u) << "the drops that waited share one box";
    EXPECT_EQ(taken, 1 + kLater) << "every sender heard that its names were taken";
    EXPECT_EQ(Rows(), (Names{"a.txt", "b.txt"}));
}

} // namespace
