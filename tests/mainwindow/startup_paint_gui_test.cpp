// The start-up step waits for the window's first paint, so that a run it starts does not keep
// the window blank until the first file is done.

#include "window_fixture.h"

#include "support/message_script.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <optional>
#include <string>
#include <vector>

using namespace moj::test;

namespace {

// What the input list held when the watched window had its first paint.
class FirstPaint : public QObject {
public:
    FirstPaint(TMOJWClass& window) : window_(window) { window.installEventFilter(this); }

    std::optional<int> ItemsThen;
    std::optional<int> WaitingThen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Paint && !ItemsThen) {
            TFileListItems& items = window_.InputItems();
            ItemsThen = items.Count();
            int waiting = 0;
            for (int i = 0; i < items.Count(); ++i)
                waiting += items.Object(i)->State == fsWaiting ? 1 : 0;
            WaitingThen = waiting;
        }
        return false;
    }

private:
    TMOJWClass& window_;
};

TEST_F(WindowTest, StartupStepRunsAfterTheFirstPaint)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    WriteFile(dir_ / "b.txt", kSjisText);
    MessageScript boxes;
    TMOJWClass& w = Create({"/UE", "/E", "a.txt", "b.txt"});
    FirstPaint paint(w);
    EXPECT_EQ(w.IdleHandler(), &TMOJWClass::StartupIdle);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(w.IdleHandler(), &TMOJWClass::StartupIdle) << "a hidden window waits for its paint";
    Start();
    ASSERT_TRUE(paint.ItemsThen.has_value()) << "the window was never painted";
    EXPECT_EQ(*paint.ItemsThen, 0) << "the command line's files came in before the window painted";
    EXPECT_EQ(*paint.WaitingThen, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt         Converted: Shift-JIS to EUC",
                                                "b.txt         Converted: Shift-JIS to EUC"}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
}

} // namespace
