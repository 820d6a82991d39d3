// The main window's help commands: the Help menu's contents, keyword search and about box, and
// F1, which opens the topic of the highlighted menu item or menu, else of the focused control,
// else of the window.

#include "mainwindow/main_window.h"

#include "app/about_box.h"
#include "app/app_resources.h"
#include "app/help.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <functional>

namespace {

// The property CreateComponents gives the controls, the menus and the popup's items.
constexpr const char* kHelpContext = "helpContext";

int HelpContextOf(const QObject* object)
{
    return object != nullptr ? object->property(kHelpContext).toInt() : 0;
}

// F1 in an open menu: QMenu keeps the keyboard while it is open, so the window's shortcut
// never sees the key.
class TMenuHelpKey : public QObject {
public:
    TMenuHelpKey(QObject* parent, std::function<void(QMenu*)> onHelp) : QObject(parent), onHelp_(std::move(onHelp)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            onHelp_(static_cast<QMenu*>(watched));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QMenu*)> onHelp_;
};

} // namespace

void TMOJWClass::ConnectHelpCommands()
{
    ConnectCommand(ContentsMItem, &TMOJWClass::ContentsMItemClick);
    ConnectCommand(SearchKeywordMItem, &TMOJWClass::SearchKeywordMItemClick);
    ConnectCommand(AboutMItem, &TMOJWClass::AboutMItemClick);

    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, [this] { Guarded([this] { HelpKeyPressed(nullptr); }); });
    auto* menuHelpKey = new TMenuHelpKey(this, [this](QMenu* menu) { Guarded([this, menu] { HelpKeyPressed(menu); }); });
    for (QMenu* menu : {FileMenu, ViewMenu, OptionMenu, HelpMenu, PopupSpeedMenu})
        menu->installEventFilter(menuHelpKey);
}

int TMOJWClass::FocusedHelpContext(const QMenu* openMenu) const
{
    if (openMenu != nullptr) {
        if (const int item = HelpContextOf(openMenu->activeAction()); item != 0)
            return item;
        if (const int menu = HelpContextOf(openMenu); menu != 0)
            return menu;
    }
    // The menu bar entered with Alt: the menu whose title is highlighted.
    const QWidget* focus = QApplication::focusWidget();
    if (focus == menuBar() && menuBar()->activeAction() != nullptr)
        if (const int menu = HelpContextOf(menuBar()->activeAction()->menu()); menu != 0)
            return menu;
    for (const QWidget* control = focus; control != nullptr; control = control->parentWidget())
        if (const int context = HelpContextOf(control); context != 0)
            return context;
    return HelpContextOf(this);
}

void TMOJWClass::HelpKeyPressed(QMenu* openMenu)
{
    const int context = FocusedHelpContext(openMenu);
    // The help window takes the focus, which would close the menu anyway.
    if (openMenu != nullptr)
        openMenu->close();
    ShowHelpContext(this, context);
}

void TMOJWClass::ContentsMItemClick()
{
    ShowHelpContents(this);
}

void TMOJWClass::SearchKeywordMItemClick()
{
    ShowHelpPartialKey(this, "");
}

void TMOJWClass::AboutMItemClick()
{
    TMOJWAbout about(this); // freed on the way out, whatever happens
    about.AboutImage->setPixmap(ApplicationIcon().pixmap(32, 32));
    // The Help menu stays open during a run: over the box the normal cursor, then the
    // hourglass again.
    struct TCursorDuringBox {
        TMOJWClass& window;
        bool running;
        ~TCursorDuringBox()
        {
            if (running)
                window.SetScreenCursorBusy(true);
        }
    } cursor{*this, run_.Converting};
    if (cursor.running)
        SetScreenCursorBusy(false);
    about.exec();
}
