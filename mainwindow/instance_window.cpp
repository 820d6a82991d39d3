// The main window as a second start reaches it through the instance server. Every request is
// posted to the window, so that it runs on the event loop after the handler that read it (a
// drop may open a modal box) and in the order the requests came: the instance message before
// the drop it announces. Drops are served one at a time: those that come while a box of an
// earlier one is open wait for it and are then taken together, so a flood of them cannot pile
// up boxes.

#include "mainwindow/main_window.h"

#include "app/instance_message.h"
#include "config/show_command.h"
#include "controls/drop_block.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>

#include <memory>
#include <utility>

namespace {

// The show state a start with this show command asks for.
void ApplyShowState(QWidget& window, int showCommand)
{
    if (IsMinimizeCommand(showCommand)) {
        if (!window.isMinimized())
            window.showMinimized();
    } else if (showCommand == swShowMaximized) {
        if (window.isMinimized() || !window.isMaximized())
            window.showMaximized();
    } else if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized); // back to its size before
    } else if (window.isMaximized()) {
        window.showNormal();
    }
}

// The new start's token goes to the platform with the activation that follows. Qt's Wayland
// plugin reads it from the environment when the window asks to be activated; Qt offers no
// public way to hand an X11 start-up id to a window after start, so there the window is only
// activated.
void HandActivationToken(const std::string& token)
{
    if (!token.empty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
}

// Nothing is left for a program the window starts later (a token is used once).
void ForgetActivationToken()
{
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

void Answer(std::vector<std::function<void()>>& taken)
{
    for (std::function<void()>& answer : taken)
        if (answer)
            std::exchange(answer, nullptr)();
}

} // namespace

TInstanceState TMOJWClass::InstanceState() const
{
    TInstanceState state;
    state.MainWindow = CreateDone && !destroyed_;
    state.AcceptsDrops = acceptDrops();
    // A modal dialog leaves the window enabled in Qt; the drop handling counts both alike.
    state.Enabled = isEnabled() && QApplication::activeModalWidget() == nullptr;
    state.Minimized = isMinimized();
    state.Maximized = isMaximized() && !isMinimized();
    return state;
}

void TMOJWClass::SetShowState(int showCommand)
{
    QMetaObject::invokeMethod(
        this, [this, showCommand] { Guarded([this, showCommand] { ApplyShowState(*this, showCommand); }); },
        Qt::QueuedConnection);
}

void TMOJWClass::Activate(const std::string& activationToken)
{
    QMetaObject::invokeMethod(
        this,
        [this, activationToken] {
            Guarded([this, &activationToken] {
                HandActivationToken(activationToken);
                ActivateTaskWindow();
                ForgetActivationToken();
            });
        },
        Qt::QueuedConnection);
}

void TMOJWClass::RepaintNow()
{
    QMetaObject::invokeMethod(this, [this] { repaint(); }, Qt::QueuedConnection);
}

void TMOJWClass::PostDrop(std::vector<std::string> names, bool handOff, std::function<void()> taken)
{
    handOffDrops_.push_back({std::move(names), handOff, std::move(taken)});
    QMetaObject::invokeMethod(this, [this] { ServeHandOffDrops(); }, Qt::QueuedConnection);
}

void TMOJWClass::ServeHandOffDrops()
{
    if (servingHandOffs_) {
        // Inside a box of an earlier drop: these are the window's now, taken when it closes.
        for (THandOffDrop& drop : handOffDrops_)
            if (drop.Taken)
                std::exchange(drop.Taken, nullptr)();
        return;
    }
    servingHandOffs_ = true;
    while (!handOffDrops_.empty() && !destroyed_) {
        // The drops that waited, as one: alike in their mark, and as many as one block holds.
        const bool handOff = handOffDrops_.front().HandOff;
        std::vector<std::string> names;
        auto taken = std::make_shared<std::vector<std::function<void()>>>();
        std::size_t bytes = 8 + 1;
        while (!handOffDrops_.empty() && handOffDrops_.front().HandOff == handOff) {
            THandOffDrop& next = handOffDrops_.front();
            std::size_t more = 0;
            for (const std::string& name : next.Names)
                more += name.size() + 1;
            if (!names.empty() && bytes + more > kMaxDropBlockSize)
                break;
            bytes += more;
            names.insert(names.end(), std::make_move_iterator(next.Names.begin()),
                         std::make_move_iterator(next.Names.end()));
            taken->push_back(std::move(next.Taken));
            handOffDrops_.pop_front();
        }
        // A box the drop opens answers the senders from its event loop; else its end does.
        QMetaObject::invokeMethod(this, [taken] { Answer(*taken); }, Qt::QueuedConnection);
        Guarded([this, handOff, &names] {
            std::unique_ptr<TDropBlock> block = NewDropBlock({0, 0}, true);
            for (const std::string& name : names)
                block = AddToDropBlock(std::move(block), name);
            if (!block)
                throw EDragDropError(moj_msg::kDragDropFailed);
            // The mark is this drop's alone: set by its own message right before it.
            HandOffPending = false;
            if (handOff && InstanceMessage != 0) {
                QEvent message(static_cast<QEvent::Type>(InstanceMessage));
                QCoreApplication::sendEvent(this, &message);
            }
            handleDropBlock(std::move(block));
        });
        Answer(*taken);
    }
    servingHandOffs_ = false;
}
