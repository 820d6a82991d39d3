#pragma once

// Replaces the message boxes for the life of a scope: records every box and answers from a
// queue of answers (the box's default answer once the queue is empty).

#include "platform/ui/message_box.h"

#include <deque>
#include <string>
#include <vector>

namespace moj::test {

class MessageScript {
public:
    explicit MessageScript(std::deque<ui::MsgAnswer> answers = {});
    ~MessageScript();
    MessageScript(const MessageScript&) = delete;
    MessageScript& operator=(const MessageScript&) = delete;

    const std::vector<ui::MessageRequest>& Boxes() const { return boxes_; }
    // The texts of the boxes shown, in order.
    std::vector<std::string> Texts() const;

private:
    static ui::MsgAnswer Answer(const ui::MessageRequest& request);

    std::deque<ui::MsgAnswer> answers_;
    std::vector<ui::MessageRequest> boxes_;
    ui::MessageHandler previous_;
    MessageScript* outer_;
};

} // namespace moj::test
