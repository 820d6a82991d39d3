#pragma once

// The file dialogs of a program with a display: Qt's own QFileDialog behind ShowFileDialog.

#include "platform/ui/file_dialog.h"

#include <QStringList>

namespace moj::ui {

// "Text Files (*.txt)|*.txt|All Files (*.*)|*.*" as Qt's name filters. "*.*" matches every
// name on this system, also one without a dot, so it becomes "*".
QStringList QtNameFilters(const std::string& filter);

FileDialogResult ShowQtFileDialog(const FileDialogRequest& request);

// Puts ShowQtFileDialog behind ShowFileDialog; needs a QApplication.
void InstallQtFileDialogs();

} // namespace moj::ui
