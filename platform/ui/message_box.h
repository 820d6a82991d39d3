#pragma once

// Every modal message box of the program goes through ShowMessage, so that tests can script
// the answers and the main window can put a real dialog behind it. Until one is installed,
// a box is written to standard error and takes its default answer (the headless form).

#include <string>

namespace moj::ui {

enum class MsgKind { Information, Warning, Error, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    MsgKind Kind;
    MsgButtons Buttons;
    std::string Text;    // lines separated by a carriage return (0x0D), as the program words them
    std::string Caption; // empty: the application's title
};

using MessageHandler = MsgAnswer (*)(const MessageRequest& request);

// Shows one box and returns the button pressed.
MsgAnswer ShowMessage(MsgKind kind, MsgButtons buttons, const std::string& text, const std::string& caption = {});

// Installs the handler behind ShowMessage (null: the headless default); returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);

// The answer of a box that is closed without a choice: its first button.
MsgAnswer DefaultAnswer(MsgButtons buttons);

// The headless handler: "caption: text" on standard error, carriage returns as line breaks.
MsgAnswer WriteToStandardError(const MessageRequest& request);

// How many boxes of kind Error have been shown since the start (the headless exit status
// depends on it).
int ErrorBoxCount();

} // namespace moj::ui
