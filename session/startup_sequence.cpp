/*
 * Fills the shared Settings record at start and then acts on it. ReadStartupSettings must run
 * first, since RunStartupStep takes the file count, output name, directory and run flag from that
 * record. The view supplies the hooks; the list checks and keeps the entries.
 */
#include "session/startup_sequence.h"

#include "config/settings.h"
#include "platform/fs/file_system.h"

#include <optional>

void ReadStartupSettings(TStartupView& view, const std::vector<std::string>& arguments, TConvEngine& engine)
{
    LoadSettings(view.Placement());
    view.SettingsRead();
    ParseCommandLine(arguments, view.CmdLineWindow());
    // Set after parsing, so that on these hosts it replaces what the file or the command line
    // chose.
    if (Settings.OsKind == osWin95 || Settings.OsKind == osWinNT)
        Settings.WayToOverwrite = 1;
    view.SettingsApplied();
    engine.AllocBuffers();
}

void RunStartupStep(TStartupView& view, TMOJFileList& list)
{
    if (Settings.FileArgCount > 0) {
        const bool wasEmpty = list.InputItemCount() == 0;
        std::vector<std::string> unmatched;
        view.AddingFiles(true);
        try {
            unmatched = AddCommandLineFiles([&list](const std::string& path) { list.AddInputKey(path); });
        } catch (...) {
            // Ends the busy state before the exception goes on.
            view.AddingFiles(false);
            throw;
        }
        view.AddingFiles(false);
        for (const std::string& name : unmatched)
            view.FileMatchedNothing(name);
        if (list.InputItemCount() > 0) {
            view.FilesAdded(wasEmpty);
            list.UpdateListCommands(true);
        }
    }

    if (Settings.OutputToFile)
        SetOutputFromCommandLine(view, list, Settings.CmdLineOutputName);

    if (!Settings.LastDir.empty())
        (void)moj::fs::SetCurrentDir(Settings.LastDir.c_str()); // a directory gone since is no error

    // CmdLineError is read last because validating the output name above may set it.
    if (Settings.ConvWhenExecuted && !Settings.CmdLineError && view.CanStartRun())
        view.StartRun();
    else
        view.NoStartupRun();
}

void SetOutputFromCommandLine(TStartupView& view, TMOJFileList& list, const std::string& name)
{
    const std::optional<std::string> key = list.ValidateCmdLineOutput(name);
    if (key)
        view.ShowCmdLineOutput(*key);
}
