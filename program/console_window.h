#pragma once

// The main window as a batch without a display sees it: the lists held in memory, a placement
// nobody sees, and nothing drawn. The start-up sequence and the run go through it as through
// the window; it implements only what holds the entries, the screen's hooks do nothing.

#include "config/settings_file.h"
#include "session/batch_run.h"
#include "session/file_list.h"
#include "session/startup_sequence.h"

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

class TConsoleWindow : public TPlacementWindow, public TFileListWindow, public TBatchWindow, public TStartupView {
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

    // TFileListWindow, TBatchWindow: the modes a change of the list sets, the close after a run.
    void SetOverwriteMode() override;
    void SetListCompleted(bool completed) override;
    void CloseAfterRun() override { closed_ = true; }

    // TStartupView: the unmatched names on standard error, the output entry in the list, the
    // run when something is listed.
    TPlacementWindow& Placement() override { return *this; }
    void FileMatchedNothing(const std::string& name) override;
    void ShowCmdLineOutput(const std::string& key) override;
    bool CanStartRun() override { return input_.Count() > 0; }
    void StartRun() override;

    // The list, the run whose ListCompleted the list clears, and the record the mode switch
    // changes.
    void Attach(TMOJFileList* list, TBatchRun* run, TConvSettings* settings)
    {
        list_ = list;
        run_ = run;
        settings_ = settings;
    }
    bool Closed() const { return closed_; }
    // A file argument matched nothing.
    bool Unmatched() const { return unmatched_; }

private:
    TConsoleItems input_;
    TConsoleItems output_;
    TWindowRect rect_{0, 0, 640, 400};
    bool maximized_ = false;
    bool closed_ = false;
    bool unmatched_ = false;
    TMOJFileList* list_ = nullptr;
    TBatchRun* run_ = nullptr;
    TConvSettings* settings_ = nullptr;
};
