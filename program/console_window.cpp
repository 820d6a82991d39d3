/*
 * Passes window calls on to the attached list, run and settings. Attach must come before
 * ShowCmdLineOutput and StartRun, which use the pointers directly; the two mode setters do nothing
 * for a null pointer.
 */
#include "program/console_window.h"

#include <cstdio>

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

void TConsoleWindow::FileMatchedNothing(const std::string& name)
{
    std::fprintf(stderr, "%s: 該当するファイルがありません。\n", name.c_str());
    unmatched_ = true;
}

void TConsoleWindow::ShowCmdLineOutput(const std::string& key)
{
    list_->ReplaceOutputEntry(key);
    settings_->OutputToFile = true;
}

void TConsoleWindow::StartRun()
{
    run_->StartRun();
}
