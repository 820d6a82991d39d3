#include "config/settings_file.h"

#include "config/settings.h"
#include "engine/text_helpers.h"
#include "platform/fs/file_system.h"
#include "platform/ini/ini_file.h"
#include "platform/ui/message_box.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kMainWindow = "MainWindow";
constexpr const char* kOptions = "Options";
constexpr const char* kDefaultViewer = "xdg-open";
constexpr const char* kCannotWriteSuffix = " に書き込めません";
constexpr int kLowestCoordinate = -32768;
constexpr int kHighestCoordinate = 32767;

std::string g_programPath;

// "." and "/" are never the second byte of a double-byte character, so a plain scan of the
// last component finds the extension.
std::string WithIniExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".INI";
}

// Empty when neither variable names an absolute directory.
std::string ConfigDir()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return moj::fs::FullPath(std::string(config) + "/moj/");
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return moj::fs::FullPath(std::string(home) + "/.config/moj/");
    return {};
}

// A numeric option: outside 0..highest it becomes 0, not the default.
int ReadOption(const moj::ini::IniFile& ini, const char* key, int highest, int def = 0)
{
    const int value = ini.ReadInteger(kOptions, key, def);
    return value >= 0 && value <= highest ? value : 0;
}

// A string the file cannot hold on one line (a directory name may contain a line break) is not
// written: the file keeps the value it had, rather than losing it or letting the string spill
// into lines of its own.
void WriteText(moj::ini::IniFile& ini, const char* section, const char* key, const std::string& value)
{
    (void)ini.WriteString(section, key, value);
}

// The keys are the program's own, so a number always fits one line.
void WriteNumber(moj::ini::IniFile& ini, const char* section, const char* key, int value)
{
    (void)ini.WriteInteger(section, key, value);
}

bool ReportCannotWrite(const std::string& path)
{
    moj::ui::ShowMessage(moj::ui::MsgKind::Error, moj::ui::MsgButtons::Ok, path + kCannotWriteSuffix);
    return false;
}

} // namespace

void SetProgramPath(std::string path)
{
    g_programPath = std::move(path);
}

std::string ProgramPath()
{
    if (!g_programPath.empty())
        return g_programPath;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("moj") : self.string();
}

std::string IniFileName()
{
    const std::string program = moj::fs::FullPath(ProgramPath());
    const std::string name = WithIniExtension(moj::fs::LastComponent(program));
    const std::string beside = std::string(moj::fs::DirectoryOf(program)) + name;
    if (moj::fs::Exists(beside.c_str()))
        return beside;
    const std::string dir = ConfigDir();
    return dir.empty() ? beside : dir + name;
}

void LoadSettings(TPlacementWindow& window)
{
    const bool wasMaximized = window.IsMaximized();
    const TWindowRect designed = window.Bounds();

    moj::ini::IniFile ini(IniFileName());
    (void)ini.Load(); // an unreadable file reads as an empty one

    TWindowRect normal;
    normal.Left = ini.ReadInteger(kMainWindow, "PosX", designed.Left);
    normal.Top = ini.ReadInteger(kMainWindow, "PosY", designed.Top);
    normal.Width = ini.ReadInteger(kMainWindow, "Width", designed.Width);
    normal.Height = ini.ReadInteger(kMainWindow, "Height", designed.Height);
    int state = ini.ReadInteger(kMainWindow, "State", wasMaximized ? 1 : 0);
    Settings.LastDir = ini.ReadString(kMainWindow, "LastDir", "");

    const int inputKanjiCode = ReadOption(ini, "InputKanjiCode", kInputUTF8);
    const int outputKanjiCode = ReadOption(ini, "OutputKanjiCode", ocUTF8);
    const int escapeSequence = ReadOption(ini, "EscapeSequence", 3);
    const int outputNewlineCode = ReadOption(ini, "OutputNewlineCode", 3);
    const int sevenBitMode = ReadOption(ini, "7BitMode", 1);
    const int removeCtrlZ = ReadOption(ini, "RemoveCtrlZ", 1);
    const int preserveTimestamp = ReadOption(ini, "PreserveTimestamp", 1);
    const int wayToOverwrite = ReadOption(ini, "WayToOverwrite", 1);
    std::string viewerPath = ini.ReadString(kOptions, "ViewerPath", kDefaultViewer);
    Settings.ViewerCmdLineOption = ini.ReadString(kOptions, "ViewerCmdLineOption", "");
    const int convWhenExecuted = ReadOption(ini, "ConvWhenExecuted", 1);
    const int convWhenSelected = ReadOption(ini, "ConvWhenSelected", 1);
    const int convWhenDropped = ReadOption(ini, "ConvWhenDropped", 1);
    const int quitWhenConverted = ReadOption(ini, "QuitWhenConverted", 1);
    const int unicodeMapping = ReadOption(ini, "UnicodeMapping", 2);
    const int unconvertibleChars = ReadOption(ini, "UnconvertibleChars", 1);
    const int writeUtf8Bom = ReadOption(ini, "WriteUtf8Bom", 1);
    const int forceNewlineConv = ReadOption(ini, "ForceNewlineConv", 1);
    const std::string tempDir = ini.ReadString(kOptions, "TempDir", DefaultTempDir());
    const int guiStyle = ReadOption(ini, "GUIStyle", 2, Settings.GUIStyle);

    // Placement: the stored normal rectangle, then pulled back so that at least one column
    // and one row of the window lie on the screen. Window coordinates are 16-bit numbers, so
    // a value beyond them was never a placement and counts as out of range; that also keeps
    // every edge below computable.
    for (int* value : {&normal.Left, &normal.Top, &normal.Width, &normal.Height})
        if (*value < kLowestCoordinate || *value > kHighestCoordinate)
            *value = 0;
    if (normal.Width < 0)
        normal.Width = 0;
    if (normal.Height < 0)
        normal.Height = 0;
    window.SetNormalRect(normal);
    TWindowRect placed = window.Bounds();
    const int screenWidth = window.ScreenWidth();
    const int screenHeight = window.ScreenHeight();
    if (placed.Left >= screenWidth)
        placed.Left = screenWidth - 1;
    if (placed.Left <= -placed.Width)
        placed.Left = 1 - placed.Width;
    if (placed.Top >= screenHeight)
        placed.Top = screenHeight - 1;
    if (placed.Top <= -placed.Height)
        placed.Top = 1 - placed.Height;
    window.SetBounds(placed);
    if (state < 0 || state > 1)
        state = 0;
    if (!wasMaximized && state == 1)
        window.Maximize();

    Settings.InputKanjiCode = static_cast<uint8_t>(inputKanjiCode);
    Settings.OutputKanjiCode = static_cast<uint8_t>(outputKanjiCode);
    Settings.EscapeSequence = static_cast<uint8_t>(escapeSequence);
    Settings.OutputNewlineCode = static_cast<uint8_t>(outputNewlineCode);
    Settings.SevenBitMode = sevenBitMode == 1;
    Settings.RemoveCtrlZ = removeCtrlZ == 1;
    Settings.PreserveTimestamp = preserveTimestamp == 1;
    Settings.WayToOverwrite = static_cast<uint8_t>(wayToOverwrite);
    // Kept as the file system spells it: on this host case is part of a program's name.
    Settings.ViewerPath = std::move(viewerPath);
    Settings.ConvWhenExecuted = convWhenExecuted == 1;
    Settings.ConvWhenSelected = convWhenSelected == 1;
    Settings.ConvWhenDropped = convWhenDropped == 1;
    Settings.QuitWhenConverted = quitWhenConverted == 1;
    Settings.UnicodeMapping = static_cast<uint8_t>(unicodeMapping);
    Settings.UnconvertibleChars = static_cast<uint8_t>(unconvertibleChars);
    Settings.WriteUtf8Bom = writeUtf8Bom == 1;
    Settings.ForceNewlineConv = forceNewlineConv == 1;
    Settings.TempDir = NormalizeDir(tempDir);
    if (guiStyle > 0)
        Settings.GUIStyle = static_cast<uint8_t>(guiStyle);
}

bool SaveSettings(const TPlacementWindow& window)
{
    if (Settings.BatchMode)
        return true;
    const int state = window.IsMaximized() ? 1 : 0;
    const TWindowRect normal = window.NormalRect();
    Settings.LastDir = moj::fs::CurrentDir();

    const std::string path = IniFileName();
    if (moj::ini::MakeDirectories(std::string(moj::fs::DirectoryOf(path))) != 0)
        return ReportCannotWrite(path);
    moj::ini::IniFile ini(path);
    // A file that exists but cannot be read is not replaced: its lines would be lost.
    if (const int e = ini.Load(); e != 0 && e != ENOENT)
        return ReportCannotWrite(path);

    if (window.HasPlacement()) {
        WriteNumber(ini, kMainWindow, "PosX", normal.Left);
        WriteNumber(ini, kMainWindow, "PosY", normal.Top);
        WriteNumber(ini, kMainWindow, "Width", normal.Width);
        WriteNumber(ini, kMainWindow, "Height", normal.Height);
        WriteNumber(ini, kMainWindow, "State", state);
    }
    WriteText(ini, kMainWindow, "LastDir", Settings.LastDir);
    WriteNumber(ini, kOptions, "InputKanjiCode", Settings.InputKanjiCode);
    WriteNumber(ini, kOptions, "OutputKanjiCode", Settings.OutputKanjiCode);
    WriteNumber(ini, kOptions, "EscapeSequence", Settings.EscapeSequence);
    WriteNumber(ini, kOptions, "OutputNewlineCode", Settings.OutputNewlineCode);
    WriteNumber(ini, kOptions, "7BitMode", Settings.SevenBitMode);
    WriteNumber(ini, kOptions, "RemoveCtrlZ", Settings.RemoveCtrlZ);
    WriteNumber(ini, kOptions, "PreserveTimestamp", Settings.PreserveTimestamp);
    WriteNumber(ini, kOptions, "WayToOverwrite", Settings.WayToOverwrite);
    WriteText(ini, kOptions, "ViewerPath", Settings.ViewerPath);
    WriteText(ini, kOptions, "ViewerCmdLineOption", Settings.ViewerCmdLineOption);
    WriteNumber(ini, kOptions, "ConvWhenExecuted", Settings.ConvWhenExecuted);
    WriteNumber(ini, kOptions, "ConvWhenSelected", Settings.ConvWhenSelected);
    WriteNumber(ini, kOptions, "ConvWhenDropped", Settings.ConvWhenDropped);
    WriteNumber(ini, kOptions, "QuitWhenConverted", Settings.QuitWhenConverted);
    WriteNumber(ini, kOptions, "UnicodeMapping", Settings.UnicodeMapping);
    WriteNumber(ini, kOptions, "UnconvertibleChars", Settings.UnconvertibleChars);
    WriteNumber(ini, kOptions, "WriteUtf8Bom", Settings.WriteUtf8Bom);

    if (ini.Save() != 0)
        return ReportCannotWrite(path);
    return true;
}

bool ReadConvWhenExecuted()
{
    moj::ini::IniFile ini(IniFileName());
    (void)ini.Load();
    return ReadOption(ini, "ConvWhenExecuted", 1) == 1;
}
