// The main window as the file list, the batch run and the settings file see it: the list
// commands and focus, the locking and redraws of a run, the status line, and the placement.

#include "mainwindow/main_window.h"

#include "controls/mojlistbox.h"
#include "controls/speed_buttons.h"
#include "platform/ui/display_text.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>

// ---- TFileListWindow, TBatchWindow ---------------------------------------------------------------

bool TMOJWClass::ListFocused(const TMOJListBox* list) const
{
    // A null list counts as unfocused, so callers need no check of their own.
    return list != nullptr && list->hasFocus();
}

void TMOJWClass::SetCommandEnabled(TListCommand command, bool enabled)
{
    switch (command) {
    case TListCommand::ConvMItem: ConvMItem->setEnabled(enabled); break;
    case TListCommand::ClearMItem: ClearMItem->setEnabled(enabled); break;
    case TListCommand::ConvButton: ConvButton->setEnabled(enabled); break;
    }
}

bool TMOJWClass::ConvButtonFocused()
{
    return ConvButton->hasFocus();
}

bool TMOJWClass::ConvListBoxFocused()
{
    return ListFocused(ConvListBox);
}

// True while any window of this program is active, a dialog as well as the main window; Qt gives
// null once the focus is in another program.
bool TMOJWClass::ApplicationActive()
{
    return QApplication::activeWindow() != nullptr;
}

void TMOJWClass::FocusConvListBox()
{
    ConvListBox->SetFocus();
}

void TMOJWClass::ClearStatusText()
{
    ListBoxExit(ConvListBox);
}

// Every text passes through DisplayText before it becomes a QString. With paintNow the label is
// drawn before the call returns; setText alone would leave the drawing to the event loop, which a
// busy caller may not reach for a while.
void TMOJWClass::ShowStatus(const std::string& text, bool paintNow)
{
    StatusLine->setText(QString::fromStdString(moj::ui::DisplayText(text)));
    if (paintNow)
        StatusLine->repaint();
}

void TMOJWClass::SetStatusText(const std::string& text)
{
    ShowStatus(text, true);
}

void TMOJWClass::SetPopupMenuAttached(bool attached)
{
    // A minimized window stores false even when asked to attach. The state is looked at only
    // during this call.
    popupAttached_ = attached && !isMinimized();
}

void TMOJWClass::SetSettingCommandsEnabled(bool enabled)
{
    // ClearMItem is also switched by SetCommandEnabled, and the later call wins. ConvMItem is not
    // in this list; it has SetConvMItemEnabled.
    for (QAction* item : {SelectMItem, ClearMItem, OverwriteMItem, OutputToFileMItem, OutputCodeMItem, InputCodeMItem,
                          UnicodeMItem, FileOpeMItem, ViewerMItem, InterfaceMItem, DefaultMItem})
        item->setEnabled(enabled);
}

void TMOJWClass::SetSpeedButtonsLocked(bool locked)
{
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one.
    for (TSpeedButtonEx* button : {SelectButton, static_cast<TSpeedButtonEx*>(OverwriteButton),
                                   static_cast<TSpeedButtonEx*>(OutputToFileButton),
                                   static_cast<TSpeedButtonEx*>(ShiftJISButton), static_cast<TSpeedButtonEx*>(EUCButton),
                                   static_cast<TSpeedButtonEx*>(JISButton), static_cast<TSpeedButtonEx*>(UTF8Button),
                                   CRLFButton, LFButton, CRButton})
        button->SetMouseLocked(locked);
}

void TMOJWClass::SetConvMItemEnabled(bool enabled)
{
    ConvMItem->setEnabled(enabled);
}

// Caption and shortcut change together, so the abort shortcut is never left enabled here under the
// convert caption.
void TMOJWClass::SetConvButtonAborts(bool aborts)
{
    ConvButton->setText(QString::fromUtf8(aborts ? AbortCaption : ConvCaption));
    abortShortcut_->setEnabled(aborts);
}

// StatusText goes in first and the focused list reports its item after it, so the item has the
// last word. With an empty list, or the focus elsewhere, StatusText stays.
void TMOJWClass::RestoreStatusText()
{
    ShowStatus(StatusText);
    if (ListFocused(ConvListBox))
        RefreshStatusFrom(ConvListBox);
    else if (ListFocused(OutputListBox))
        RefreshStatusFrom(OutputListBox);
}

void TMOJWClass::RefreshStatusFrom(TMOJListBox* list)
{
    if (list->Count() > 0)
        ListBoxChange(list, list->ItemIndex());
}

bool TMOJWClass::InputItemFocused(int j)
{
    return ConvListBox->ItemIndex() == j && ListFocused(ConvListBox);
}

bool TMOJWClass::OutputListFocused()
{
    return ListFocused(OutputListBox);
}

void TMOJWClass::RedrawInputItem(int j, bool focused)
{
    ConvListBox->RedrawItem(j, focused);
}

void TMOJWClass::RedrawOutputItem(int j, bool focused)
{
    OutputListBox->RedrawItem(j, focused);
}

void TMOJWClass::RepaintInputList()
{
    ConvListBox->Repaint();
}

// Handlers run inside this call, so a user command can arrive in the middle of the caller's work.
// ListBoxOpen, for one, turns back while run_.Converting is set.
void TMOJWClass::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TMOJWClass::CloseAfterRun()
{
    close();
}

void TMOJWClass::SetScreenCursorBusy(bool busy)
{
    // Qt stacks override cursors, and each one set needs its own restore. For the calls true,
    // true, false this pushes once and pops once; without the test one wait cursor would remain.
    if (busy == screenBusy_)
        return;
    screenBusy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

// ---- TPlacementWindow ----------------------------------------------------------------------------

namespace {

TWindowRect RectOf(const QRect& r)
{
    // Width and height are used instead of the far edges, because QRect::right() is x + width - 1.
    return {r.x(), r.y(), r.width(), r.height()};
}

} // namespace

TWindowRect TMOJWClass::Bounds() const
{
    return RectOf(geometry());
}

bool TMOJWClass::IsMaximized() const
{
    // The window state is a set of flags: a minimized window can be maximized too, so the bit is
    // tested, not the whole value.
    return (windowState() & Qt::WindowMaximized) != 0;
}

TWindowRect TMOJWClass::NormalRect() const
{
    // The rectangle a maximized window returns to. Where Qt has no valid one, the current geometry
    // takes its place.
    const QRect normal = normalGeometry();
    return RectOf(normal.isValid() ? normal : geometry());
}

// Qt has no setter for the normal rectangle alone, so it is set as the current bounds, with the
// same size limit.
void TMOJWClass::SetNormalRect(const TWindowRect& rect)
{
    SetBounds(rect);
}

void TMOJWClass::SetBounds(const TWindowRect& rect)
{
    // No larger than all screens together, as a window system's largest tracking size keeps
    // a window: the window holds a picture of its whole size.
    int width = rect.Width;
    int height = rect.Height;
    // With two 1920x1080 screens side by side the limit is 3840x1080, so 5000x900 becomes
    // 3840x900. Only the size is limited, not the position; without a screen the size passes
    // unchanged.
    if (const QScreen* s = screen()) {
        width = std::min(width, s->virtualGeometry().width());
        height = std::min(height, s->virtualGeometry().height());
    }
    // A window never moved keeps the place the window manager gives it.
    if (rect.Left != x() || rect.Top != y() || testAttribute(Qt::WA_Moved))
        setGeometry(rect.Left, rect.Top, width, height);
    else
        resize(width, height);
}

void TMOJWClass::Maximize()
{
    // Adding the flag keeps the other states the window is in.
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Width of the one screen the window is on, unlike the limit in SetBounds, which spans all
// screens. 0 means that no screen is known.
int TMOJWClass::ScreenWidth() const
{
    const QScreen* s = screen();
    return s != nullptr ? s->geometry().width() : 0;
}

int TMOJWClass::ScreenHeight() const
{
    const QScreen* s = screen();
    return s != nullptr ? s->geometry().height() : 0;
}
