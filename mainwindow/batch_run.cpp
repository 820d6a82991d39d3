#include "mainwindow/batch_run.h"

#include "platform/ui/message_box.h"

using moj::ui::MsgAnswer;
using moj::ui::MsgButtons;
using moj::ui::MsgKind;

namespace {

const char* const kOtherOutputCode =
    "同じファイルに、前回出力した漢字コードと違う漢字コードを出力しようとしています。変換をキャンセルします。";
const char* const kReconvert = "変換し直しますか ?";
const char* const kConvertingPrefix = " Converting ";

bool Handled(const TMOJFile& entry)
{
    return entry.State == fsConverted || entry.State == fsSkipped;
}

} // namespace

TBatchRun::TBatchRun(TBatchWindow& window, TConvEngine& engine, TConvSettings& settings)
    : window_(window), engine_(engine), settings_(settings)
{
}

TMOJFile* TBatchRun::OutputListEntry()
{
    TFileListItems& items = window_.OutputItems();
    return items.Count() > 0 ? items.Object(0) : nullptr;
}

// One output file collects the text of many runs; it must stay in one kanji code.
bool TBatchRun::CheckOutputCode()
{
    if (!settings_.OutputToFile)
        return true;
    const TMOJFile* output = OutputListEntry();
    if (output == nullptr || output->State != fsConverted || output->Conversion == kNoOutputCode ||
        output->Conversion == settings_.OutputKanjiCode)
        return true;
    moj::ui::ShowMessage(MsgKind::Warning, MsgButtons::Ok, kOtherOutputCode);
    return false;
}

bool TBatchRun::ConfirmReconvert()
{
    if (!ListCompleted)
        return true;
    if (moj::ui::ShowMessage(MsgKind::Confirmation, MsgButtons::OkCancel, kReconvert) != MsgAnswer::Ok)
        return false;
    ListCompleted = false;
    // Reason and Icon stay: the rows keep showing what was found until the file is looked at again.
    TFileListItems& items = window_.InputItems();
    for (int i = 0; i < items.Count(); ++i) {
        TMOJFile& entry = *items.Object(i);
        entry.State = fsWaiting;
        entry.Conversion = 0;
    }
    window_.RepaintInputList();
    return true;
}

// While files are converted the window offers one command, stop.
void TBatchRun::LockWindow()
{
    window_.SetHintHandlerInstalled(false);
    window_.SetStatusText({});
    window_.SetPopupMenuAttached(false);
    window_.SetSettingCommandsEnabled(false);
    window_.SetSpeedButtonsLocked(true);
    window_.SetConvMItemEnabled(false);
    window_.SetConvButtonAborts(true);
}

// The order matters: the status line is set before hints may write into it again, and the
// focused list's current item has the last word. RestoreStatusText does both; no event is
// handled before the hint handler is back, so it may come first.
void TBatchRun::UnlockWindow(int handled)
{
    window_.SetAcceptsDrops(true);
    window_.SetBusyCursor(false);
    Converting = false;
    window_.SetConvButtonAborts(false);
    ListCompleted = window_.InputItems().Count() <= handled;
    window_.SetConvMItemEnabled(true);
    window_.SetSpeedButtonsLocked(false);
    window_.SetSettingCommandsEnabled(true);
    window_.SetPopupMenuAttached(true);
    window_.RestoreStatusText();
    window_.SetHintHandlerInstalled(true);
}

void TBatchRun::RunConversion()
{
    if (!CheckOutputCode() || !ConfirmReconvert())
        return;
    engine_.UseSettings(settings_);

    LockWindow();
    AbortRequested = false;
    engine_.OutputEntry = settings_.OutputToFile ? OutputListEntry() : nullptr;
    int handled = 0;
    Converting = true;
    window_.SetBusyCursor(true);
    window_.SetAcceptsDrops(false);
    try {
        TFileListItems& items = window_.InputItems();
        const int count = items.Count();
        for (int j = 0; j < count; ++j) {
            TMOJFile& entry = *items.Object(j);
            engine_.CurrentEntry = &entry;
            if (Handled(entry)) {
                ++handled;
                continue;
            }
            ConvertItem(j);
            ++handled;
            if (AbortRequested)
                break;
        }
    } catch (...) {
        UnlockWindow(handled);
        throw;
    }
    UnlockWindow(handled);

    if (settings_.QuitWhenConverted && !AbortRequested)
        window_.CloseAfterRun();
}

void TBatchRun::ConvertItem(int index)
{
    TMOJFile& entry = *engine_.CurrentEntry;
    entry.Icon = UnknownFileImage;
    const bool focused = window_.InputItemFocused(index);
    const auto abortEntry = [&] {
        entry.State = fsAborted;
        window_.RedrawInputItem(index, focused);
    };

    try {
        engine_.CheckFile();
        if (entry.State == fsConverting)
            engine_.OpenInput();
    } catch (...) {
        abortEntry();
        throw;
    }

    if (entry.State == fsConverting) {
        // Nothing repaints while the file job runs, so the row and the status line are drawn now.
        window_.SetStatusText(kConvertingPrefix + entry.Path);
        window_.RedrawInputItem(index, focused);
        try {
            try {
                engine_.ConvertFile();
            } catch (...) {
                engine_.CloseInputIfOpen();
                throw;
            }
            engine_.CloseInputIfOpen();
            if (entry.State == fsConverting) {
                engine_.RecordOutcome();
                if (engine_.OutputEntry != nullptr && engine_.UpdateOutputEntry())
                    window_.RedrawOutputItem(0, window_.OutputListFocused());
            }
        } catch (...) {
            abortEntry();
            throw;
        }
    }

    // The only moment the user is heard: the abort button, the close question, drops.
    window_.ProcessEvents();
    if (entry.State == fsConverting)
        entry.State = fsConverted;
    window_.RedrawInputItem(index, window_.InputItemFocused(index));
}

void TBatchRun::ConvButtonClick()
{
    AbortRequested = true;
    if (RunActive)
        return;
    StartRun();
}

void TBatchRun::ConvMItemClick()
{
    StartRun();
}

void TBatchRun::StartRun()
{
    RunActive = true;
    struct ClearOnExit {
        bool& flag;
        ~ClearOnExit() { flag = false; }
    } const clear{RunActive};
    RunConversion();
}

// The copy goes into the temporary directory and the input stays as it is; the entry's row
// keeps its state, but a waiting entry learns its code's picture.
void TBatchRun::ConvertForViewer(int index)
{
    TMOJFile& entry = *window_.InputItems().Object(index);
    engine_.ViewerMode = true;
    engine_.CurrentEntry = &entry;

    const bool savedOutputToFile = settings_.OutputToFile;
    const uint8_t savedWayToOverwrite = settings_.WayToOverwrite;
    const TFileState savedState = entry.State;
    const TSkipReason savedReason = entry.Reason;
    const uint8_t savedConversion = entry.Conversion;
    const bool wasWaiting = savedState == fsWaiting;
    const auto restore = [&] {
        window_.SetBusyCursor(false);
        settings_.OutputToFile = savedOutputToFile;
        settings_.WayToOverwrite = savedWayToOverwrite;
        entry.State = savedState;
        entry.Reason = savedReason;
        entry.Conversion = savedConversion;
        engine_.ViewerMode = false;
    };

    try {
        settings_.OutputToFile = true;
        settings_.WayToOverwrite = 1;
        engine_.UseSettings(settings_);
        window_.SetBusyCursor(true);

        engine_.CheckFile();
        if (entry.State == fsConverting)
            engine_.OpenInput();
        if (entry.State == fsConverting) {
            try {
                engine_.ConvertFile();
            } catch (...) {
                engine_.CloseInputIfOpen();
                throw;
            }
            engine_.CloseInputIfOpen();
            if (entry.State == fsConverting && wasWaiting)
                engine_.RecordOutcome();
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
