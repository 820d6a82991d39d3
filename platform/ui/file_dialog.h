#pragma once

// Every file dialog of the program goes through ShowFileDialog, so that tests can script the
// choice and the main window can put a real dialog behind it. Until one is installed a dialog
// is cancelled: without a display nobody can choose.

#include <functional>
#include <string>
#include <vector>

namespace moj::ui {

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind Kind = FileDialogKind::Open;
    std::string Title;
    std::string Filter;     // "description|pattern|description|pattern..."
    std::string DefaultExt; // added to a typed name without an extension
    std::string FileName;   // the name the dialog starts with
    bool MultiSelect = false;       // Open: several files may be chosen
    bool OverwritePrompt = false;   // Save: asks before an existing file is chosen
    bool NoReadOnlyReturn = false;  // Save: an existing file this user may not write is refused
    int HelpContext = 0;
    // Asked with HelpContext by the dialog's help button and F1; without it the dialog has no
    // help button.
    std::function<void(int context)> OnHelp;
};

struct FileDialogResult {
    bool Accepted = false;
    std::vector<std::string> Files; // full paths, in the order chosen; one for Save
};

using FileDialogHandler = FileDialogResult (*)(const FileDialogRequest& request);

// Shows one modal dialog that starts in the process's current directory.
FileDialogResult ShowFileDialog(const FileDialogRequest& request);

// Installs the handler behind ShowFileDialog (null: every dialog is cancelled); returns the
// previous one.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

} // namespace moj::ui
