#pragma once

// The batch run: walks the input list from top to bottom and has the file job convert every
// entry not handled yet, while the window offers one command, stop. Qt-free: the window is
// reached through TBatchWindow, which the main window (and the headless batch) implement.

#include "engine/conv_engine.h"
#include "session/file_list.h"
#include "vocabulary/settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What a run needs of the main window, in the words of its locking, its redraws and its
// message handling between files. Only the lists and the close after an automatic run are
// needed of every holder of the entries; the rest is a screen's, and a batch without a display
// shows nothing while it runs, so by default each does nothing.
class TBatchWindow {
public:
    virtual ~TBatchWindow() = default;

    virtual TFileListItems& InputItems() = 0;  // ConvListBox
    virtual TFileListItems& OutputItems() = 0; // OutputListBox
    // Closes the main window after an automatic run.
    virtual void CloseAfterRun() = 0;

    // Locking and unlocking, each step on its own so that the run keeps their order.
    virtual void SetHintHandlerInstalled(bool /*installed*/) {}
    virtual void SetStatusText(const std::string& /*text*/) {} // painted at once
    virtual void SetPopupMenuAttached(bool /*attached*/) {}    // attaching is skipped while minimised
    virtual void SetSettingCommandsEnabled(bool /*enabled*/) {} // the ten setting commands
    virtual void SetSpeedButtonsLocked(bool /*locked*/) {}      // MouseLocked of the nine buttons
    virtual void SetConvMItemEnabled(bool /*enabled*/) {}
    virtual void SetConvButtonAborts(bool /*aborts*/) {} // "中断(&B)" and the cancel button, or "変換(&C)"
    virtual void SetBusyCursor(bool /*busy*/) {}
    virtual void SetAcceptsDrops(bool /*accepts*/) {}
    // After a run: the status line from StatusText, then from the focused list's current item.
    virtual void RestoreStatusText() {}

    // Item j of the input list is its current item and the list has the focus.
    virtual bool InputItemFocused(int /*j*/) { return false; }
    virtual bool OutputListFocused() { return false; }
    virtual void RedrawInputItem(int /*j*/, bool /*focused*/) {}
    virtual void RedrawOutputItem(int /*j*/, bool /*focused*/) {}
    virtual void RepaintInputList() {}

    // Lets the application handle all waiting events (clicks on the abort button, the close
    // question, repaints, drops).
    virtual void ProcessEvents() {}
};

// How many converted copies a run keeps in flight at most: no more than depth, nor than the
// files in the list, nor than descriptorLimit (the process's RLIMIT_NOFILE, RLIM_INFINITY for
// none) allows once kSpareDescriptors stay free for the rest of the program. Each copy holds
// three descriptors: its copy, its input, and the input again while it is closed after its
// rename. At least 1.
inline constexpr uint64_t kSpareDescriptors = 64;
size_t FlushDepthWithin(int depth, int files, uint64_t descriptorLimit);

class TBatchRun {
public:
    TBatchRun(TBatchWindow& window, TConvEngine& engine, TConvSettings& settings);

    // The run, as ConvButtonClick, ConvMItemClick, the drop and dialog handlers and StartupIdle
    // start it. An exception from the file job marks its entry aborted and goes on to the caller.
    void RunConversion();
    bool CheckOutputCode();
    bool ConfirmReconvert();

    // ConvButton: an abort during a run, else a run.
    void ConvButtonClick();
    void ConvMItemClick();
    // A run as its starters make one: RunActive spans it, also when it ends by an exception.
    void StartRun();

    // A temporary converted copy of input item index for the viewer: its path, or empty when
    // the file was not converted.
    std::string ConvertForViewer(int index);

    bool Converting = false;
    bool RunActive = false;
    bool AbortRequested = false;
    bool ListCompleted = false;
    // Files converted in place whose copies may wait for their flush at once; 1 flushes each
    // before the next file begins. Each holds up to three descriptors; a run keeps fewer in
    // flight when the process may not open that many.
    int FlushDepth = 128;

private:
    TMOJFile* OutputListEntry();
    void LockWindow();
    void UnlockWindow(int handled);
    // One entry not handled yet: the file job around the redraws, then the waiting events.
    void ConvertItem(int index, TMOJFile* output);
    // The loop with copies in flight; see batch_run.cpp.
    class TParkedRun;
    void ConvertParked(int& handled);

    TBatchWindow& window_;
    TConvEngine& engine_;
    TConvSettings& settings_;
};
