// The main window as a second start reaches it through the instance server. Every request is
// posted to the window, so that it runs on the event loop after the handler that read it (a
// drop may open a modal box) and in the order the requests came: the instance message before
// the drop it announces.

#include "mainwindow/main_window.h"

#include "app/instance_message.h"
#include "app/show_command.h"
#include "controls/drop_block.h"

#include <QApplication>
#include <QEvent>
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

void TMOJWClass::Activate()
{
    QMetaObject::invokeMethod(this, [this] { Guarded([this] { ActivateTaskWindow(); }); }, Qt::QueuedConnection);
}

void TMOJWClass::RepaintNow()
{
    QMetaObject::invokeMethod(this, [this] { repaint(); }, Qt::QueuedConnection);
}

void TMOJWClass::PostInstanceMessage()
{
    // Without a registered number the drop that follows is an ordinary one.
    if (InstanceMessage != 0)
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(InstanceMessage)));
}

void TMOJWClass::PostDrop(std::vector<std::string> names)
{
    QMetaObject::invokeMethod(
        this,
        [this, names = std::move(names)] {
            Guarded([this, &names] {
                std::unique_ptr<TDropBlock> block = NewDropBlock({0, 0}, true);
                for (const std::string& name : names)
                    block = AddToDropBlock(std::move(block), name);
                if (!block)
                    throw EDragDropError(moj_msg::kDragDropFailed);
                handleDropBlock(std::move(block));
            });
        },
        Qt::QueuedConnection);
}
