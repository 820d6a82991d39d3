#pragma once

// The real main window under the offscreen platform, in a scratch directory that is also the
// current directory and holds the settings file (XDG_CONFIG_HOME), with files in the three codes.

#include "mainwindow/main_window.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moj::test {

// "日本語のテキスト" CR LF, 50 times, in each code; JIS with the default escapes ESC $ B / ESC ( J.
extern const std::string kSjisText;
extern const std::string kEucText;
extern const std::string kJisText;

// Names a file's bytes for a readable comparison: one of the three texts above, or the bytes.
std::string TextKind(const std::string& bytes);
std::string FileKind(const std::string& path);

enum class Mode { Overwrite, OutputToFile };
// The mode as the window shows it three times (check marks, buttons, output list and arrow),
// and as the settings hold it; a failure when they disagree.
std::optional<Mode> ModeShown(TMOJWClass& w);

// act runs once the next modal dialog is open, given the dialog; it must close it.
void WhileModal(std::function<void(QWidget* modal)> act);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings as start-up leaves them before the window exists, and no settings file: what
    // each row of a table starts from (a closed window has saved its settings).
    void FreshStart(TOsKind os = osWin31);
    // Writes the settings file the window will read.
    void WriteIni(const std::string& text);
    std::string IniText() const;

    // Creates the window with the arguments (FormCreate), not shown yet.
    TMOJWClass& Create(std::vector<std::string> arguments = {});
    // Shows and activates it and runs the start-up step.
    void Start();
    TMOJWClass& Open(std::vector<std::string> arguments = {})
    {
        Create(std::move(arguments));
        Start();
        return Window();
    }
    // Ends the window as closing the program does (FormDestroy).
    void Destroy() { window_.reset(); }
    TMOJWClass& Window() { return *window_; }

    // Runs the idle handler that is installed, if any.
    void RunIdle();
    // probe runs at the first moment the next run lets events through (after its first file).
    static void AtFirstEvents(std::function<void()> probe);

    // Input entries in list order, as rows show them.
    std::vector<std::string> Rows() const;
    // Lists files through the window's file list, as a drop or the file dialog adds them.
    void AddFiles(const std::vector<std::string>& paths);

    TempDir dir_;

private:
    std::unique_ptr<TMOJWClass> window_;
    std::string oldCwd_;
    std::string oldConfig_;
    bool hadConfig_ = false;
};

} // namespace moj::test
