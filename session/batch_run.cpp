#include "session/batch_run.h"

#include "engine/flush_queue.h"
#include "platform/sys/signal_hold.h"
#include "platform/ui/message_box.h"

#include <sys/resource.h>

#include <algorithm>
#include <exception>
#include <vector>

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

size_t FlushDepthWithin(int depth, int files, uint64_t descriptorLimit)
{
    auto most = static_cast<uint64_t>(std::max(std::min(depth, files), 1));
    if (descriptorLimit != RLIM_INFINITY)
        most = std::min(most, descriptorLimit > kSpareDescriptors ? (descriptorLimit - kSpareDescriptors) / 3 : 1);
    return static_cast<size_t>(std::max<uint64_t>(most, 1));
}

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
        // A single file has nothing to overlap its flush with.
        if (FlushDepth > 1 && window_.InputItems().Count() > 1 && output == nullptr && engine_.Job.WayToOverwrite == 0 && !engine_.Job.OutputToFile)
            ConvertParked(handled);
        else {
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

// Rows in flight: converted, their copies parked until flushed. Each row's outcome is shown in
// list order, once its file is final; the user is heard between two shown rows, as without.
class TBatchRun::TParkedRun {
public:
    // fsyncs issued together share a journal commit; enough of them in flight that the oldest
    // file has always returned from its own by the time the run comes back to it.
    static constexpr size_t kFlushers = 32;

    static size_t DepthFor(int depth, int files)
    {
        rlimit limit{};
        const uint64_t most = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
        return FlushDepthWithin(depth, files, most);
    }

    TParkedRun(TBatchRun& run, size_t depth, int& handled)
        : run_(run), queue_(depth, std::min(depth, kFlushers)), rows_(depth),
          handled_(handled)
    {
        run_.engine_.ParkInto(&queue_);
    }
    ~TParkedRun()
    {
        UndoAll(); // only after a failure in the window itself; the input files stay as they were
        run_.engine_.ParkInto(nullptr);
    }

    void Run()
    {
        TFileListItems& items = run_.window_.InputItems();
        const int count = items.Count();
        for (int j = 0; j < count && !stopped_; ++j) {
            if (Handled(*items.Object(j))) {
                ++handled_;
                continue;
            }
            // A signal to end the program, held since the run began, ends it after the files in
            // flight are final.
            if (signals_.Pending() != 0)
                break;
            if (count_ == rows_.size())
                ShowFront();
            // Also one heard while waiting for the oldest file: no file is begun after it.
            if (stopped_ || signals_.Pending() != 0)
                break;
            Convert(j);
            while (count_ > 0 && FrontReady())
                ShowFront();
        }
        while (count_ > 0)
            ShowFront();
    }

private:
    struct Row {
        int index;
        bool parked;
    };

    void Convert(int j)
    {
        TBatchWindow& window = run_.window_;
        TMOJFile& entry = *window.InputItems().Object(j);
        const bool focused = window.InputItemFocused(j);
        const auto showConverting = [&] {
            window.SetStatusText(kConvertingPrefix + entry.Path);
            window.RedrawInputItem(j, focused);
        };
        bool parked = false;
        try {
            parked = run_.engine_.RunJob(entry, nullptr, TJobKind::Convert, showConverting).Parked;
        } catch (...) {
            // The files before this one are finished first; one of them failing has the word.
            const std::exception_ptr failure = std::current_exception();
            entry.State = fsWaiting;
            while (count_ > 0)
                ShowFront();
            entry.State = fsAborted;
            window.RedrawInputItem(j, focused);
            std::rethrow_exception(failure);
        }
        rows_[(front_ + count_) % rows_.size()] = {j, parked};
        ++count_;
    }

    bool FrontReady() { return !rows_[front_].parked || queue_.FrontSynced(); }

    Row PopRow()
    {
        const Row row = rows_[front_];
        front_ = (front_ + 1) % rows_.size();
        --count_;
        return row;
    }

    void ShowFront()
    {
        TBatchWindow& window = run_.window_;
        const Row row = PopRow();
        TMOJFile& entry = *window.InputItems().Object(row.index);
        if (row.parked) {
            TParkedJob& job = queue_.WaitFront();
            try {
                run_.engine_.FinishParked(job);
            } catch (...) {
                queue_.PopFront();
                entry.State = fsAborted;
                window.RedrawInputItem(row.index, window.InputItemFocused(row.index));
                UndoAll();
                throw;
            }
            queue_.PopFront();
        }
        window.ProcessEvents();
        if (entry.State == fsConverting)
            entry.State = fsConverted;
        window.RedrawInputItem(row.index, window.InputItemFocused(row.index));
        ++handled_;
        if (run_.AbortRequested) {
            stopped_ = true;
            UndoAll();
        }
    }

    // The rows after a stop stay as they were before the run: their inputs were never touched.
    void UndoAll()
    {
        TBatchWindow& window = run_.window_;
        while (count_ > 0) {
            const Row row = PopRow();
            if (row.parked) {
                run_.engine_.UndoParked(queue_.WaitFront());
                queue_.PopFront();
            }
            TMOJFile& entry = *window.InputItems().Object(row.index);
            entry.State = fsWaiting;
            entry.Reason = srNone;
            window.RedrawInputItem(row.index, window.InputItemFocused(row.index));
        }
    }

    TBatchRun& run_;
    moj::sys::ScopedSignalHold signals_; // outlives the queue: ends the program after it
    TFlushQueue queue_;
    std::vector<Row> rows_;
    size_t front_ = 0;
    size_t count_ = 0;
    int& handled_;
    bool stopped_ = false;
};

void TBatchRun::ConvertParked(int& handled)
{
    TParkedRun parked(*this, TParkedRun::DepthFor(FlushDepth, window_.InputItems().Count()), handled);
    parked.Run();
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
