/*
 * Passes each dialog request to one replaceable handler; with none installed, the default result,
 * not accepted and without files, comes back.
 */
#include "platform/ui/file_dialog.h"

namespace moj::ui {

namespace {
FileDialogHandler g_handler = nullptr;
} // namespace

FileDialogResult ShowFileDialog(const FileDialogRequest& request)
{
    return g_handler ? g_handler(request) : FileDialogResult{};
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler)
{
    const FileDialogHandler previous = g_handler;
    g_handler = handler;
    return previous;
}

} // namespace moj::ui
