#pragma once

// The main window as a batch without a display sees it: the same interfaces as the window,
// with the lists held in memory and nothing drawn. The start-up order and the run go through
// it exactly as through the window.

#include "config/command_line.h"
#include "config/settings_file.h"
#include "session/batch_run.h"
#include "session/file_list.h"

#include <string>
#include <utility>
#include <vector>

// One list's items: text and entry, in the order added.
class TConsoleItems : public TFileListItems {
public:
    int Count() const override { return static_cast<int>(items_.size()); }
    TMOJFile* Object(int index) const override { return items_[static_cast<size_t>(index)].second; }
    void Add(const std::string& text, TMOJFile* entry) override { items_.emplace_back(text, entry); }
    void Clear() override { items_.clear(); }
    int TopIndex() const override { return top_; }
    void SetTopIndex(int index) override { top_ = index; }

private:
    std::vector<std::pair<std::string, TMOJFile*>> items_;
    int top_ = 0;
};

class TConsoleWindow : public TPlacementWindow, public TCmdLineWindow, public TFileListWindow, public TBatchWindow {
public:
    TConsoleItems& InputItems() override { return input_; }
    TConsoleItems& OutputItems() override { return output_; }

    // TPlacementWindow: a window of the designed size on a screen of the usual one, which is
    // nobody's placement and is never saved.
    bool HasPlacement() const override { return false; }
    TWindowRect Bounds() const override { return rect_; }
    bool IsMaximized() const override { return maximized_; }
    TWindowRect NormalRect() const override { return rect_; }
    void SetNormalRect(const TWindowRect& rect) override { rect_ = rect; }
    void SetBounds(const TWindowRect& rect) override { rect_ = rect; }
    void Maximize() override { maximized_ = true; }
    int ScreenWidth() const override { return 1024; }
    int ScreenHeight() const override { return 768; }

    // TCmdLineWindow: nothing to disable.
    void DisableWindow() override {}
    void EnableWindow() override {}

    // TFileListWindow: no commands, no focus.
    void SetCommandEnabled(TListCommand, bool) override {}
    bool ConvButtonFocused() override { return false; }
    bool ConvListBoxFocused() override { return false; }
    bool ApplicationActive() override { return false; }
    void FocusConvListBox() override {}
    void ClearStatusText() override {}
    void SetOverwriteMode() override;
    void SetListCompleted(bool completed) override;

    // TBatchWindow: nothing is shown while the run goes on.
    void SetHintHandlerInstalled(bool) override {}
    void SetStatusText(const std::string&) override {}
    void SetPopupMenuAttached(bool) override {}
    void SetSettingCommandsEnabled(bool) override {}
    void SetSpeedButtonsLocked(bool) override {}
    void SetConvMItemEnabled(bool) override {}
    void SetConvButtonAborts(bool) override {}
    void SetBusyCursor(bool) override {}
    void SetAcceptsDrops(bool) override {}
    void RestoreStatusText() override {}
    bool InputItemFocused(int) override { return false; }
    bool OutputListFocused() override { return false; }
    void RedrawInputItem(int, bool) override {}
    void RedrawOutputItem(int, bool) override {}
    void RepaintInputList() override {}
    void ProcessEvents() override {}
    void CloseAfterRun() override { closed_ = true; }

    // The run whose ListCompleted the list clears, and the record the mode switch changes.
    void Attach(TBatchRun* run, TConvSettings* settings)
    {
        run_ = run;
        settings_ = settings;
    }
    bool Closed() const { return closed_; }

private:
    TConsoleItems input_;
    TConsoleItems output_;
    TWindowRect rect_{0, 0, 640, 400};
    bool maximized_ = false;
    bool closed_ = false;
    TBatchRun* run_ = nullptr;
    TConvSettings* settings_ = nullptr;
};
