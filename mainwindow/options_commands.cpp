// The main window's options commands: the Options menu's six dialog entries and ShowOptions,
// which creates the dialog once, places it, and applies it when the user presses OK.

#include "mainwindow/main_window.h"

#include "app/options_dialog.h"
#include "config/settings.h"

#include <QAction>
#include <QRadioButton>
#include <QTabBar>

void TMOJWClass::TOptionsDialogDeleter::operator()(TMOJWOptions* dialog) const
{
    delete dialog;
}

void TMOJWClass::ConnectOptionCommands()
{
    ConnectCommand(OutputCodeMItem, &TMOJWClass::OutputCodeMItemClick);
    ConnectCommand(InputCodeMItem, &TMOJWClass::InputCodeMItemClick);
    ConnectCommand(UnicodeMItem, &TMOJWClass::UnicodeMItemClick);
    ConnectCommand(FileOpeMItem, &TMOJWClass::FileOpeMItemClick);
    ConnectCommand(ViewerMItem, &TMOJWClass::ViewerMItemClick);
    ConnectCommand(InterfaceMItem, &TMOJWClass::InterfaceMItemClick);
}

void TMOJWClass::OutputCodeMItemClick()
{
    ShowOptions(pgOutputCode);
}

void TMOJWClass::InputCodeMItemClick()
{
    ShowOptions(pgInputCode);
}

void TMOJWClass::UnicodeMItemClick()
{
    ShowOptions(pgUnicode);
}

void TMOJWClass::FileOpeMItemClick()
{
    ShowOptions(pgFile);
}

void TMOJWClass::ViewerMItemClick()
{
    ShowOptions(pgViewer);
}

void TMOJWClass::InterfaceMItemClick()
{
    ShowOptions(pgUserInterface);
}

void TMOJWClass::ShowOptions(int page)
{
    if (OptionsDialog == nullptr) {
        OptionsDialog.reset(new TMOJWOptions(this));
        TMOJWOptions& dialog = *OptionsDialog;
        // Placed by its frame, which a window has only once it exists.
        (void)dialog.winId();
        if (IsMaximized()) {
            dialog.move((frameGeometry().width() - dialog.frameGeometry().width()) / 2,
                        (frameGeometry().height() - dialog.frameGeometry().height()) / 2);
        } else {
            // Designed at the window's own place: it opens at the window's top-left corner.
            dialog.move(pos());
        }
        if (Settings.OsKind == osWin95 || Settings.OsKind == osWinNT)
            dialog.RenTempRadioButton->setEnabled(false);
    }
    TMOJWOptions& dialog = *OptionsDialog;
    dialog.LoadOptionsToDialog();
    dialog.OptTabSet->setCurrentIndex(page);
    if (dialog.exec() != QDialog::Accepted)
        return; // the next LoadOptionsToDialog overwrites whatever was changed
    dialog.ApplyOptionsFromDialog();
    SelectEscapeSequence();
    switch (Settings.OutputKanjiCode) {
    case ocShiftJIS: SetOutputShiftJIS(); break;
    case ocEUC: SetOutputEUC(); break;
    case ocJIS: SetOutputJIS(); break;
    case ocUTF8: SetOutputUTF8(); break;
    default: break;
    }
    switch (Settings.OutputNewlineCode) {
    case nlNone: SetNewlineNone(); break;
    case nlCRLF: SetNewlineCRLF(); break;
    case nlLF: SetNewlineLF(); break;
    case nlCR: SetNewlineCR(); break;
    default: break;
    }
}
