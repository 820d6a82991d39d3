/*
 * Answers message boxes through one static handler that looks up its script in g_current; each
 * script saves the handler and script it replaces, so nested ones must be destroyed innermost
 * first.
 */
#include "support/message_script.h"

namespace moj::test {

namespace {
MessageScript* g_current = nullptr;
} // namespace

MessageScript::MessageScript(std::deque<ui::MsgAnswer> answers)
    : answers_(std::move(answers)), previous_(ui::SetMessageHandler(&MessageScript::Answer)), outer_(g_current)
{
    g_current = this;
}

MessageScript::~MessageScript()
{
    g_current = outer_;
    ui::SetMessageHandler(previous_);
}

std::vector<std::string> MessageScript::Texts() const
{
    std::vector<std::string> texts;
    for (const ui::MessageRequest& box : boxes_)
        texts.push_back(box.Text);
    return texts;
}

ui::MsgAnswer MessageScript::Answer(const ui::MessageRequest& request)
{
    MessageScript& script = *g_current;
    // Recorded first, so a box that gets the default answer shows up in Boxes() and Texts() as
    // well.
    script.boxes_.push_back(request);
    if (script.answers_.empty())
        return ui::DefaultAnswer(request.Buttons);
    const ui::MsgAnswer answer = script.answers_.front();
    script.answers_.pop_front();
    return answer;
}

} // namespace moj::test
