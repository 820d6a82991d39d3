#include "session/batch_run.h"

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
    TMOJFile* const output = settings_.OutputToFile ? OutputListEntry() : nullptr;
    int handled = 0;
    Converting = true;
    window_.SetBusyCursor(true);
    window_.SetAcceptsDrops(false);
    try {
        TFileListItems& items = window_.InputItems();
        const int count = items.Count();
        for (int j = 0; j < count; ++j) {
            if (Handled(*items.Object(j))) {
                ++handled;
                continue;
            }
            ConvertItem(j, output);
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

void TBatchRun::ConvertItem(int index, TMOJFile* output)
{
    TMOJFile& entry = *window_.InputItems().Object(index);
    const bool focused = window_.InputItemFocused(index);
    // Nothing repaints while the file job runs, so the row and the status line are drawn now.
    const auto showConverting = [&] {
        window_.SetStatusText(kConvertingPrefix + entry.Path);
        window_.RedrawInputItem(index, focused);
    };
    try {
        if (engine_.RunJob(entry, output, TJobKind::Convert, showConverting).OutputChanged)
            window_.RedrawOutputItem(0, window_.OutputListFocused());
    } catch (...) {
        entry.State = fsAborted;
        window_.RedrawInputItem(index, focused);
        throw;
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
std::string TBatchRun::ConvertForViewer(int index)
{
    TMOJFile& entry = *window_.InputItems().Object(index);
    engine_.UseSettings(settings_);
    window_.SetBusyCursor(true);
    struct DefaultCursor {
        TBatchWindow& window;
        ~DefaultCursor() { window.SetBusyCursor(false); }
    } const cursor{window_};
    return std::string(engine_.RunJob(entry, nullptr, TJobKind::ViewerCopy).ViewerCopy);
}
