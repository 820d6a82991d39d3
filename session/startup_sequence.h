#pragma once

// The start-up that the window and a batch without a display both go through. First the
// settings: the settings file, the command line, the kind of host, the buffers. Then the
// start-up step: the command line's files, its output file, the last directory and the run
// that the settings may ask for at start-up. What shows the entries takes part through
// TStartupView only.

#include "config/command_line.h"
#include "config/settings_file.h"
#include "engine/conv_engine.h"
#include "session/file_list.h"

#include <string>
#include <vector>

// Whatever shows the entries while the program starts: the main window, or the lists of a
// batch without a display. The hooks that only a screen needs do nothing by default.
class TStartupView {
public:
    virtual ~TStartupView() = default;

    // The window whose placement the settings file restores.
    virtual TPlacementWindow& Placement() = 0;
    // What a command-line error box disables while it is shown; null for none.
    virtual TCmdLineWindow* CmdLineWindow() { return nullptr; }
    // The settings file has been read; the command line comes next.
    virtual void SettingsRead() {}
    // The command line and the kind of host are in the record now.
    virtual void SettingsApplied() {}
    // Around adding the command line's files (busy while they are found).
    virtual void AddingFiles(bool /*busy*/) {}
    // A file argument that matched nothing.
    virtual void FileMatchedNothing(const std::string& /*name*/) {}
    // The command line's files were added to a list that now holds some; wasEmpty: it held
    // none before.
    virtual void FilesAdded(bool /*wasEmpty*/) {}
    // The command line's output file, validated: the output entry now.
    virtual void ShowCmdLineOutput(const std::string& key) = 0;
    // Whether the convert command can run now, and running it.
    virtual bool CanStartRun() = 0;
    virtual void StartRun() = 0;
    // The settings asked for no run at start-up, or the command line failed, or nothing is listed.
    virtual void NoStartupRun() {}
};

// The settings of a start: the settings file, the command line (the program's arguments
// without its name), the kind of host, then the engine's buffers.
void ReadStartupSettings(TStartupView& view, const std::vector<std::string>& arguments, TConvEngine& engine);

// The start-up step: the command line's files into list, its output file, the last directory,
// then the run when the settings ask for one.
void RunStartupStep(TStartupView& view, TMOJFileList& list);

// An output file given with /O: validated as the command line's, then shown as the output entry.
void SetOutputFromCommandLine(TStartupView& view, TMOJFileList& list, const std::string& name);
