/*
 * Drives the real main window inside a scratch directory and reads back what it shows. SetUp
 * points the current directory, XDG_CONFIG_HOME and the program path there and resets the global
 * Settings. A test may then write an INI file, and has to call Create before Start, Rows or
 * AddFiles, which dereference the window. TearDown ends the window and then restores the directory
 * and the environment.
 */
#include "window_fixture.h"

#include "config/settings.h"
#include "config/settings_file.h"
#include "controls/entry_rendering.h"
#include "controls/mojlistbox.h"
#include "controls/speed_buttons.h"
#include "platform/fs/file_system.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <unistd.h>

namespace moj::test {

const std::string kSjisText = Repeat(Hex("93 FA 96 7B 8C EA 82 CC 83 65 83 4C 83 58 83 67 0D 0A"), 50);
const std::string kEucText = Repeat(Hex("C6 FC CB DC B8 EC A4 CE A5 C6 A5 AD A5 B9 A5 C8 0D 0A"), 50);
const std::string kJisText
    = Repeat(Hex("1B 24 42 46 7C 4B 5C 38 6C 24 4E 25 46 25 2D 25 39 25 48 1B 28 4A 0D 0A"), 50);

std::string TextKind(const std::string& bytes)
{
    if (bytes == kSjisText)
        return "Shift-JIS text";
    if (bytes == kEucText)
        return "EUC text";
    if (bytes == kJisText)
        return "JIS text";
    // 32 bytes keep a failure message short, so two unknown texts that differ only later look
    // alike here.
    return ToHex(bytes.substr(0, 32));
}

std::string FileKind(const std::string& path)
{
    return TextKind(ReadFile(path));
}

std::optional<Mode> ModeShown(TMOJWClass& w)
{
    // Each mode also requires the other's signs to be off, so a mixed state matches neither and is
    // reported below. isHidden() reads a child's own flag, so the window need not be on screen.
    const bool overwrite = w.OverwriteMItem->isChecked() && !w.OutputToFileMItem->isChecked() && w.OverwriteButton->Down()
        && !w.OutputToFileButton->Down() && w.OutputListBox->isHidden() && w.ConvArrow->isHidden()
        && !Settings.OutputToFile;
    const bool toFile = !w.OverwriteMItem->isChecked() && w.OutputToFileMItem->isChecked() && !w.OverwriteButton->Down()
        && w.OutputToFileButton->Down() && !w.OutputListBox->isHidden() && !w.ConvArrow->isHidden()
        && Settings.OutputToFile;
    if (overwrite)
        return Mode::Overwrite;
    if (toFile)
        return Mode::OutputToFile;
    ADD_FAILURE() << "the signs of the mode disagree";
    return std::nullopt;
}

void WindowTest::FreshStart(TOsKind os)
{
    ::unlink((dir_ / "config/moj/moj.INI").c_str());
    Settings = TConvSettings{};
    Settings.OsKind = os;
    Settings.GUIStyle = 1;
}

void WindowTest::SetUp()
{
    QApplication::setQuitOnLastWindowClosed(false);
    oldCwd_ = moj::fs::CurrentDir();
    ASSERT_EQ(moj::fs::SetCurrentDir(dir_.Path().c_str()), 0);
    // Copied into a string at once, because the setenv below may invalidate the pointer; the flag
    // tells an unset variable from an empty one.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) {
        hadConfig_ = true;
        oldConfig_ = config;
    }
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    SetProgramPath(dir_ / "moj");
    FreshStart();
}

void WindowTest::TearDown()
{
    // Goes first: a closing window saves its settings, which must still land in the scratch
    // directory.
    window_.reset();
    (void)moj::fs::SetCurrentDir(oldCwd_.c_str());
    if (hadConfig_)
        ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    SetProgramPath({});
}

void WindowTest::WriteIni(const std::string& text)
{
    ::mkdir((dir_ / "config").c_str(), 0700);
    ::mkdir((dir_ / "config/moj").c_str(), 0700);
    WriteFile(dir_ / "config/moj/moj.INI", text);
}

std::string WindowTest::IniText() const
{
    return ReadFile(dir_ / "config/moj/moj.INI");
}

TMOJWClass& WindowTest::Create(std::vector<std::string> arguments)
{
    // The new window is built before the old one is deleted; call Destroy first when the two must
    // not overlap.
    window_ = std::make_unique<TMOJWClass>(std::move(arguments));
    return *window_;
}

void WindowTest::Start()
{
    window_->show();
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    RunIdle();
}

void WindowTest::RunIdle()
{
    // The bound stops a handler that never uninstalls itself from hanging the test; reaching it
    // reports nothing.
    for (int i = 0; i < 100 && window_->IdleHandler() != nullptr; ++i)
        QCoreApplication::processEvents();
}

void WindowTest::AtFirstEvents(std::function<void()> probe)
{
    QTimer::singleShot(0, qApp, std::move(probe));
}

void WhileModal(std::function<void(QWidget*)> act)
{
    // Queue this before the action that opens the dialog: the dialog's own event loop fires the
    // timer while that action is still blocked.
    QTimer::singleShot(0, qApp, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            ADD_FAILURE() << "no modal dialog is open";
            return;
        }
        act(modal);
    });
}

std::vector<std::string> WindowTest::Rows() const
{
    std::vector<std::string> rows;
    TListBoxItems& items = window_->InputItems();
    for (int i = 0; i < items.Count(); ++i)
        rows.push_back(EntryRowText(*items.Object(i), ltInputList));
    return rows;
}

void WindowTest::AddFiles(const std::vector<std::string>& paths)
{
    window_->FileList().AddInputBatch(paths);
}

} // namespace moj::test
