// The main window's setting commands: the code and newline buttons with the settings they
// show, the popup presets, the reset to defaults, the View menu's enabling, and the status line
// (the focused file's path, or the hint the mouse points at).

#include "mainwindow/main_window.h"

#include "config/settings.h"
#include "controls/mojlistbox.h"
#include "controls/speed_buttons.h"
#include "platform/ui/message_box.h"

#include <QAction>
#include <QLabel>

using moj::ui::MsgAnswer;
using moj::ui::MsgButtons;
using moj::ui::MsgKind;

namespace {

constexpr const char* kResetQuestion = "すべての設定をデフォルト値に戻しますか ?";
constexpr const char* kDefaultViewer = "xdg-open";

// Puts a group button down unless it is; its group raises the others.
void PutDown(TSpeedButtonEx* button)
{
    if (!button->Down())
        button->SetDown(true);
}

} // namespace

// ---- Setting toggles: one setting and its buttons kept in step ---------------------------------

void TMOJWClass::SetOutputShiftJIS()
{
    PutDown(ShiftJISButton);
    Settings.OutputKanjiCode = ocShiftJIS;
}

void TMOJWClass::SetOutputEUC()
{
    PutDown(EUCButton);
    Settings.OutputKanjiCode = ocEUC;
}

void TMOJWClass::SetOutputJIS()
{
    PutDown(JISButton);
    Settings.OutputKanjiCode = ocJIS;
}

void TMOJWClass::SetOutputUTF8()
{
    PutDown(UTF8Button);
    Settings.OutputKanjiCode = ocUTF8;
}

void TMOJWClass::SetNewlineNone()
{
    for (TSpeedButtonEx* button : {CRLFButton, LFButton, CRButton})
        if (button->Down())
            button->SetDown(false);
    Settings.OutputNewlineCode = nlNone;
}

void TMOJWClass::SetNewlineCRLF()
{
    PutDown(CRLFButton);
    Settings.OutputNewlineCode = nlCRLF;
}

void TMOJWClass::SetNewlineLF()
{
    PutDown(LFButton);
    Settings.OutputNewlineCode = nlLF;
}

void TMOJWClass::SetNewlineCR()
{
    PutDown(CRButton);
    Settings.OutputNewlineCode = nlCR;
}

// ---- Buttons and presets ---------------------------------------------------------------------

void TMOJWClass::ShiftJISButtonClick()
{
    SetOutputShiftJIS();
}

void TMOJWClass::EUCButtonClick()
{
    SetOutputEUC();
}

void TMOJWClass::JISButtonClick()
{
    SetOutputJIS();
}

void TMOJWClass::UTF8ButtonClick()
{
    SetOutputUTF8();
}

// A newline button may be clicked up again: then no newline conversion.
void TMOJWClass::CRLFButtonClick(TSpeedButtonEx* sender)
{
    if (sender->Down())
        SetNewlineCRLF();
    else
        SetNewlineNone();
}

void TMOJWClass::LFButtonClick(TSpeedButtonEx* sender)
{
    if (sender->Down())
        SetNewlineLF();
    else
        SetNewlineNone();
}

void TMOJWClass::CRButtonClick(TSpeedButtonEx* sender)
{
    if (sender->Down())
        SetNewlineCR();
    else
        SetNewlineNone();
}

void TMOJWClass::ShiftJISNewlinePItemClick()
{
    SetOutputShiftJIS();
    SetNewlineCRLF();
}

void TMOJWClass::EUCNewlinePItemClick()
{
    SetOutputEUC();
    SetNewlineLF();
}

void TMOJWClass::JISNewlineClick()
{
    SetOutputJIS();
    SetNewlineLF();
}

void TMOJWClass::UTF8NewlinePItemClick()
{
    SetOutputUTF8();
    SetNewlineLF();
}

void TMOJWClass::ShiftJISNonePItemClick()
{
    SetOutputShiftJIS();
    SetNewlineNone();
}

void TMOJWClass::EUCNonePItemClick()
{
    SetOutputEUC();
    SetNewlineNone();
}

void TMOJWClass::JISNonePItemClick()
{
    SetOutputJIS();
    SetNewlineNone();
}

void TMOJWClass::UTF8NonePItemClick()
{
    SetOutputUTF8();
    SetNewlineNone();
}

// ---- View menu -------------------------------------------------------------------------------

void TMOJWClass::ViewMenuClick()
{
    bool view = false;
    bool convView = false;
    if (!run_.Converting) {
        if (ListFocused(ConvListBox)) {
            view = convView = ConvListBox->Count() > 0;
        } else if (ListFocused(OutputListBox)) {
            view = OutputListBox->Count() > 0;
        }
    }
    ViewMItem->setEnabled(view);
    ConvViewMItem->setEnabled(convView);
}

// ---- Reset to defaults -------------------------------------------------------------------------

// Temporary directory, tool-bar style, forced newline conversion, last directory and placement
// are the user's surroundings rather than conversion choices: they stay.
void TMOJWClass::DefaultMItemClick()
{
    if (moj::ui::ShowMessage(MsgKind::Confirmation, MsgButtons::OkCancel, kResetQuestion) != MsgAnswer::Ok)
        return;
    SetOutputShiftJIS();
    Settings.EscapeSequence = esBJ;
    SelectEscapeSequence();
    SetNewlineNone();
    Settings.InputKanjiCode = 0;
    Settings.SevenBitMode = false;
    Settings.RemoveCtrlZ = false;
    Settings.PreserveTimestamp = false;
    Settings.WayToOverwrite = 0;
    if (Settings.OsKind == osWin95 || Settings.OsKind == osWinNT)
        Settings.WayToOverwrite = 1;
    Settings.ViewerPath = kDefaultViewer;
    Settings.ViewerCmdLineOption.clear();
    Settings.ConvWhenExecuted = false;
    Settings.ConvWhenSelected = false;
    Settings.ConvWhenDropped = false;
    Settings.QuitWhenConverted = false;
    Settings.UnicodeMapping = 0;
    Settings.UnconvertibleChars = 0;
    Settings.WriteUtf8Bom = false;
    SetOverwriteMode(nullptr);
    fileList_.ClearInputList();
}

// ---- Status line -----------------------------------------------------------------------------

void TMOJWClass::ListBoxChange(TMOJListBox* sender, int index)
{
    const TMOJFile* entry = sender->Items().Object(index);
    StatusText = " " + (entry != nullptr ? entry->Path : std::string());
    if (!HintShowing)
        ShowStatus(StatusText);
}

void TMOJWClass::ListBoxEnter(TMOJListBox* sender)
{
    if (sender->Count() > 0)
        ListBoxChange(sender, sender->ItemIndex());
}

void TMOJWClass::ListBoxExit(TMOJListBox*)
{
    if (!HintShowing)
        ShowStatus({});
    StatusText.clear();
}

// The hint is already the long part; an empty one gives the line back to the focused file.
void TMOJWClass::AppHint(const QString& hint)
{
    if (!hint.isEmpty()) {
        StatusLine->setText(hint);
        HintShowing = true;
    } else {
        ShowStatus(StatusText);
        HintShowing = false;
    }
}
