/*
 * Hands each message request to the installed handler, or to standard error while none is set. The
 * handler pointer and the error count are plain globals without a lock, so calls from several
 * threads need ordering by the caller.
 */
#include "platform/ui/message_box.h"

#include <cstdio>

namespace moj::ui {

namespace {
MessageHandler g_handler = nullptr;
int g_errorBoxes = 0;
} // namespace

MsgAnswer DefaultAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel: return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
    }
    return MsgAnswer::Ok;
}

MsgAnswer WriteToStandardError(const MessageRequest& request)
{
    std::string text = request.Text;
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    if (request.Caption.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", request.Caption.c_str(), text.c_str());
    return DefaultAnswer(request.Buttons);
}

MsgAnswer ShowMessage(MsgKind kind, MsgButtons buttons, const std::string& text, const std::string& caption)
{
    // Counted before the handler is chosen, so an error counts alike with a real dialog and
    // headless.
    if (kind == MsgKind::Error)
        ++g_errorBoxes;
    const MessageRequest request{kind, buttons, text, caption};
    return g_handler ? g_handler(request) : WriteToStandardError(request);
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    // The old pointer is read before it is overwritten, so a caller can put it back later.
    const MessageHandler previous = g_handler;
    g_handler = handler;
    return previous;
}

int ErrorBoxCount()
{
    return g_errorBoxes;
}

} // namespace moj::ui
