#include "program/console_window.h"

void TConsoleWindow::SetOverwriteMode()
{
    if (settings_ != nullptr)
        settings_->OutputToFile = false;
}

void TConsoleWindow::SetListCompleted(bool completed)
{
    if (run_ != nullptr)
        run_->ListCompleted = completed;
}
