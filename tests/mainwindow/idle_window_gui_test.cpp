// A window with nothing to do does no periodic work: once files are listed and what the list
// scheduled has been drawn, no timer fires in the program.

#include "window_fixture.h"

#include "controls/mojlistbox.h"
#include "support/message_script.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

using namespace moj::test;

namespace {

// Counts the timer events delivered anywhere in the application while it lives.
class TimerEvents : public QObject {
public:
    TimerEvents() { qApp->installEventFilter(this); }
    ~TimerEvents() override { qApp->removeEventFilter(this); }
    TimerEvents(const TimerEvents&) = delete;
    TimerEvents& operator=(const TimerEvents&) = delete;

    int Count = 0;
    std::vector<std::string> Receivers; // the first few, to tell whose they were

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            ++Count;
            if (Receivers.size() < 8)
                Receivers.push_back(std::string(watched->metaObject()->className()) + " child of "
                                    + (watched->parent() ? watched->parent()->metaObject()->className() : "none"));
        }
        return false;
    }
};

// Lets events run until done() holds or 20 s have passed; whether it held.
template <class Done>
bool SettleUntil(Done done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(5);
    return done();
}

TEST_F(WindowTest, AListThatGetsTheFocusBackWakesOnlyToRedrawIt)
{
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back(dir_ / (std::to_string(i) + ".txt"));
    MessageScript boxes;
    TMOJWClass& w = Open();
    AddFiles(names);
    ASSERT_EQ(w.InputItems().Count(), 5000);
    ASSERT_EQ(w.IdleHandler(), nullptr);
    ASSERT_TRUE(w.ConvListBox->HasFocus());
    // The schedule counts in pauses; a short one keeps the test short.
    w.ConvListBox->SetUpdateFocusPause(10);
    int focusRedraws = 0;
    QObject::connect(w.ConvListBox, &TMOJListBox::itemPainted, [&focusRedraws](int, int flags) {
        focusRedraws += (flags & dfFocusRect) ? 1 : 0;
    });

    // Another window takes the activation and gives it back, as a user switching windows or a
    // window manager activating the window after the listing does.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(w.ConvListBox->HasFocus());
    TimerEvents timers;
    focusRedraws = 0;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(w.ConvListBox->HasFocus());

    // The four redraws of the caret row come 2, 12, 32 and 72 pauses later, one timer event
    // each, instead of one event every pause.
    ASSERT_TRUE(SettleUntil([&w] { return w.ConvListBox->focusTimer() == nullptr; }))
        << "the focus redraws never ended";
    EXPECT_GE(focusRedraws, 4);
    EXPECT_EQ(timers.Count, 4) << ::testing::PrintToString(timers.Receivers);

    // Settled: nothing wakes any more.
    timers.Count = 0;
    timers.Receivers.clear();
    QTest::qWait(300);
    EXPECT_EQ(timers.Count, 0) << ::testing::PrintToString(timers.Receivers);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
}

} // namespace
