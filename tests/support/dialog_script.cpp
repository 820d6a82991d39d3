/*
 * Answers file dialogs through one static handler that finds its script in g_current; nested
 * scripts must end innermost first, so that each puts back the one it replaced.
 */
#include "support/dialog_script.h"

namespace moj::test {

namespace {
DialogScript* g_current = nullptr;
} // namespace

DialogScript::DialogScript(std::deque<ui::FileDialogResult> choices)
    : choices_(std::move(choices)), previous_(ui::SetFileDialogHandler(&DialogScript::Answer)), outer_(g_current)
{
    g_current = this;
}

DialogScript::~DialogScript()
{
    g_current = outer_;
    ui::SetFileDialogHandler(previous_);
}

ui::FileDialogResult DialogScript::Answer(const ui::FileDialogRequest& request)
{
    DialogScript& script = *g_current;
    // Recorded before the queue is looked at, so cancelled dialogs are listed too.
    script.dialogs_.push_back(request);
    if (script.choices_.empty())
        return Cancelled();
    ui::FileDialogResult choice = std::move(script.choices_.front());
    script.choices_.pop_front();
    return choice;
}

} // namespace moj::test
