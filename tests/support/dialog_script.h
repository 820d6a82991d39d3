#pragma once

// Replaces the file dialogs for the life of a scope: records every dialog shown and answers
// from a queue of choices (a cancelled dialog once the queue is empty).

#include "platform/ui/file_dialog.h"

#include <deque>
#include <string>
#include <vector>

namespace moj::test {

class DialogScript {
public:
    explicit DialogScript(std::deque<ui::FileDialogResult> choices = {});
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // A choice of these files, confirmed with OK.
    static ui::FileDialogResult Chosen(std::vector<std::string> files) { return {true, std::move(files)}; }
    static ui::FileDialogResult Cancelled() { return {}; }

    void Push(ui::FileDialogResult choice) { choices_.push_back(std::move(choice)); }
    const std::vector<ui::FileDialogRequest>& Dialogs() const { return dialogs_; }

private:
    static ui::FileDialogResult Answer(const ui::FileDialogRequest& request);

    std::deque<ui::FileDialogResult> choices_;
    std::vector<ui::FileDialogRequest> dialogs_;
    ui::FileDialogHandler previous_;
    DialogScript* outer_;
};

} // namespace moj::test
