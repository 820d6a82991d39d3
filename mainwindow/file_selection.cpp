// The main window's ways in for files, the file dialog and drops, and its two output modes:
// overwrite, and one output file chosen in a dialog or given on the command line.

#include "mainwindow/main_window.h"

#include "app/help.h"
#include "config/settings.h"
#include "controls/mojlistbox.h"
#include "controls/speed_buttons.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"

#include <QAction>
#include <QApplication>

using moj::ui::FileDialogKind;
using moj::ui::FileDialogRequest;
using moj::ui::FileDialogResult;
using moj::ui::MsgButtons;
using moj::ui::MsgKind;
using moj::ui::ShowMessage;

namespace {

constexpr const char* kDropWhileDialog
    = "MOJ にはまだアクティブなダイアログボックスがあります。Drag && Drop などは無視されます。";
constexpr const char* kDropWhileConverting = "MOJ は変換中です。Drag && Drop などは無視されます。";

// Moves a mode check mark; the items' own toggling is undone by the connection made with them.
void SetModeChecked(QAction* item, bool checked)
{
    item->setProperty("modeChecked", checked);
    item->setChecked(checked);
}

// The down button of a group that may not be all up is raised by letting it be all up for a moment.
void RaiseModeButton(TSpeedButtonEx* button)
{
    if (!button->Down())
        return;
    button->SetAllowAllUp(true);
    button->SetDown(false);
    button->SetAllowAllUp(false);
}

bool IsSpeedButton(QObject* sender)
{
    return qobject_cast<TSpeedButtonEx*>(sender) != nullptr;
}

// The release counts as a click where the button itself counts it: the row just below included.
bool ReleasedOnButton(const QWidget* button, QPoint pos)
{
    return pos.x() >= 0 && pos.x() < button->width() && pos.y() >= 0 && pos.y() <= button->height();
}

FileDialogRequest RequestOf(const TFileDialogSettings& dialog, FileDialogKind kind)
{
    FileDialogRequest request;
    request.Kind = kind;
    request.Title = dialog.Title;
    request.Filter = dialog.Filter;
    request.DefaultExt = dialog.DefaultExt;
    request.FileName = dialog.FileName;
    request.HelpContext = dialog.HelpContext;
    request.OnHelp = ShowDialogHelp;
    if (kind == FileDialogKind::Open) {
        request.MultiSelect = true;
    } else {
        request.OverwritePrompt = true;
        request.NoReadOnlyReturn = true;
    }
    return request;
}

} // namespace

// ---- Choosing and dropping input files -----------------------------------------------------------

void TMOJWClass::SelectMItemClick()
{
    AppHint({});
    SelectInputFiles();
}

void TMOJWClass::SelectButtonMouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        SelectPressed = true;
}

void TMOJWClass::SelectButtonMouseUp(Qt::MouseButton button, QPoint pos)
{
    const bool click = SelectPressed && button == Qt::LeftButton && ReleasedOnButton(SelectButton, pos);
    SelectPressed = false;
    if (click) {
        AppHint({});
        SelectInputFiles();
    }
}

void TMOJWClass::SelectInputFiles()
{
    SelectDialog.FileName.clear();
    const FileDialogResult chosen = moj::ui::ShowFileDialog(RequestOf(SelectDialog, FileDialogKind::Open));
    if (!chosen.Accepted || chosen.Files.empty())
        return;
    const TAddedFiles added = AddFileBatch(chosen.Files);
    if (added.NotAdded() > 0)
        fileList_.ReportNotAdded(added.NotAdded());
    // Even when every file was listed already: the waiting entries are what the user asked for.
    if (Settings.ConvWhenSelected && ConvMItem->isEnabled())
        run_.StartRun();
}

TAddedFiles TMOJWClass::AddFileBatch(const std::vector<std::string>& names)
{
    const bool wasEmpty = inputItems_.Count() == 0;
    const TAddedFiles added = fileList_.AddInputBatch(names);
    if (added.Added > 0 && wasEmpty && ListFocused(ConvListBox))
        ListBoxChange(ConvListBox, ConvListBox->ItemIndex());
    return added;
}

void TMOJWClass::FormDropFiles()
{
    const bool handOff = HandOffPending;
    HandOffPending = false;

    if (!isEnabled() || QApplication::activeModalWidget() != nullptr) {
        activateWindow();
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, kDropWhileDialog);
        ActivateTaskWindow();
        return;
    }
    const std::vector<std::string> names = DroppedFiles();
    if (names.empty())
        return;
    if (run_.Converting) {
        SetScreenCursorBusy(false);
        if (isMinimized())
            showNormal();
        activateWindow();
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, kDropWhileConverting);
        SetScreenCursorBusy(true);
        return;
    }

    const TAddedFiles added = AddFileBatch(names);
    if (added.Added > 0 && isMinimized())
        showNormal();
    activateWindow();
    if (added.NotAdded() > 0)
        fileList_.ReportNotAdded(added.NotAdded());
    // Files a second start handed over wait for the user.
    if (!handOff && Settings.ConvWhenDropped && ConvMItem->isEnabled())
        run_.StartRun();
}

// The program's open dialog comes forward: the modal one, else the first window that can take input.
void TMOJWClass::ActivateTaskWindow()
{
    QWidget* target = QApplication::activeModalWidget();
    if (target == nullptr) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->isEnabled()) {
                target = window;
                break;
            }
        }
    }
    if (target != nullptr) {
        target->raise();
        target->activateWindow();
    }
}

// ---- Output modes --------------------------------------------------------------------------------

void TMOJWClass::OverwriteMItemClick()
{
    SetOverwriteMode(OverwriteMItem);
}

void TMOJWClass::OverwriteButtonClick(TSpeedButtonEx* sender)
{
    SetOverwriteMode(sender);
}

void TMOJWClass::OutputToFileMItemClick()
{
    SelectOutputFile(OutputToFileMItem);
}

void TMOJWClass::OutputToFileButtonMouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        OutputToFilePressed = true;
}

void TMOJWClass::OutputToFileButtonMouseUp(Qt::MouseButton button, QPoint pos)
{
    const bool click
        = OutputToFilePressed && button == Qt::LeftButton && ReleasedOnButton(OutputToFileButton, pos);
    OutputToFilePressed = false;
    if (click)
        SelectOutputFile(OutputToFileButton);
}

void TMOJWClass::SetOverwriteMode(QObject* sender)
{
    SetModeChecked(OutputToFileMItem, false);
    SetModeChecked(OverwriteMItem, true);
    Settings.OutputToFile = false;
    RaiseModeButton(OutputToFileButton);
    if (!IsSpeedButton(sender) && !OverwriteButton->Down())
        OverwriteButton->SetDown(true);
    if (ListFocused(OutputListBox))
        ConvListBox->SetFocus();
    ConvArrow->hide();
    OutputListBox->hide();
    LayoutLists();
    fileList_.FreeOutputEntries();
    outputItems_.Clear();
}

void TMOJWClass::SelectOutputFile(QObject* sender)
{
    std::optional<std::string> name;
    const FileDialogResult chosen = moj::ui::ShowFileDialog(RequestOf(OutputToFileDialog, FileDialogKind::Save));
    if (chosen.Accepted && !chosen.Files.empty()) {
        OutputToFileDialog.FileName = chosen.Files.front();
        name = fileList_.ValidateDialogOutput(chosen.Files.front());
    }
    if (!name) {
        if (outputItems_.Count() == 0) {
            // A click on the button puts it down once this handler has returned: raised again
            // at the first idle moment, unseen meanwhile.
            QCoreApplication::processEvents();
            SetIdleHandler(&TMOJWClass::RestoreOverwriteLook);
            OutputToFileButton->SetPaintLocked(true);
        }
        return;
    }
    EnterOutputMode(sender, *name);
}

void TMOJWClass::EnterOutputMode(QObject* sender, const std::string& key)
{
    SetModeChecked(OverwriteMItem, false);
    SetModeChecked(OutputToFileMItem, true);
    Settings.OutputToFile = true;
    RaiseModeButton(OverwriteButton);
    if (!IsSpeedButton(sender) && !OutputToFileButton->Down())
        OutputToFileButton->SetDown(true);
    fileList_.ReplaceOutputEntry(key);
    LayoutLists();
    OutputListBox->show();
    ConvArrow->show();
    if (ListFocused(OutputListBox))
        ListBoxChange(OutputListBox, 0);
}

void TMOJWClass::RestoreOverwriteLook()
{
    SetIdleHandler(nullptr);
    OutputToFileButton->SetPaintLocked(false);
    SetOverwriteMode(nullptr);
    OutputToFileButton->repaint();
}

// The command line asked for one output file: the controls of the mode now, the target itself
// from StartupIdle. The check marks and the overwrite button follow at once, so that the three
// signs of the mode never disagree.
void TMOJWClass::ShowOutputControls()
{
    SetModeChecked(OverwriteMItem, false);
    SetModeChecked(OutputToFileMItem, true);
    RaiseModeButton(OverwriteButton);
    if (!OutputToFileButton->Down())
        OutputToFileButton->SetDown(true);
    LayoutLists();
    OutputListBox->show();
    ConvArrow->show();
}

void TMOJWClass::ShowCmdLineOutput(const std::string& key)
{
    EnterOutputMode(nullptr, key);
    OutputListBox->Repaint();
}
