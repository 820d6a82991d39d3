#pragma once

// The message boxes of a program with a display: QMessageBox behind ShowMessage.

#include "platform/ui/message_box.h"

namespace moj::ui {

// One modal box over the active window, titled with the application's name unless the request
// names a caption.
MsgAnswer ShowQtMessageBox(const MessageRequest& request);

// Puts ShowQtMessageBox behind ShowMessage; needs a QApplication.
void InstallQtMessageBoxes();

} // namespace moj::ui
