/*
 * Checks how settings and window placement are loaded from an INI file and saved back to it, using
 * real files in a scratch directory. The fixture points the program path and XDG_CONFIG_HOME into
 * that directory, and a fake window stands in for the main one. A typical test writes INI text,
 * lets LoadSettings fill the global Settings and the window, changes some values, calls
 * SaveSettings, and then looks at the file, the window and the message boxes shown. Settings and
 * the program path are process-wide, so the fixture sets them before a test and resets them
 * afterwards; tests that loop over cases do their own resetting in between.
 */
#include "config/settings_file.h"

#include "config/settings.h"
#include "engine/text_helpers.h"
#include "platform/fs/fault_seam.h"
#include "platform/fs/file_system.h"
#include "platform/ini/ini_file.h"
#include "support/child_process.h"
#include "support/message_script.h"
#include "support/other_process.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace moj::test;
namespace fs = moj::fs;

// For failure messages; beside the type, where the assertions look for it.
static std::ostream& operator<<(std::ostream& out, const TWindowRect& r)
{
    return out << "{" << r.Left << ", " << r.Top << ", " << r.Width << ", " << r.Height << "}";
}

namespace {

// A window that keeps its normal rectangle apart from its bounds while maximised, as a
// real one does.
class FakeWindow final : public TPlacementWindow {
public:
    TWindowRect Bounds() const override { return bounds; }
    bool IsMaximized() const override { return maximized; }
    TWindowRect NormalRect() const override { return normal; }
    // Outside the maximised state the two rectangles are the same, so either setter writes both.
    // While maximised, a new normal rectangle must not move the bounds, and new bounds must not
    // spoil the rectangle to be restored.
    void SetNormalRect(const TWindowRect& rect) override
    {
        ExpectRepresentable(rect);
        normal = rect;
        if (!maximized)
            bounds = rect;
    }
    void SetBounds(const TWindowRect& rect) override
    {
        ExpectRepresentable(rect);
        bounds = rect;
        if (!maximized)
            normal = rect;
    }
    // Leaves normal alone, so the rectangle to return to survives, and only the bounds become the
    // whole screen. The call is counted because a test must tell "maximised by the load" from "was
    // maximised already".
    void Maximize() override
    {
        ++maximizeCalls;
        maximized = true;
        bounds = {0, 0, screenWidth, screenHeight};
    }
    int ScreenWidth() const override { return screenWidth; }
    int ScreenHeight() const override { return screenHeight; }

    // A real window computes its right and bottom edges in int.
    static void ExpectRepresentable(const TWindowRect& rect)
    {
        // Widened before the addition, since the sum in int could itself overflow: Left 2147483000
        // with Width 1000 gives 2147484000, past INT_MAX at 2147483647.
        EXPECT_LE(int64_t{rect.Left} + rect.Width, INT_MAX) << rect;
        EXPECT_LE(int64_t{rect.Top} + rect.Height, INT_MAX) << rect;
    }

    // Lies wholly on the 640 by 480 screen (right edge 512, bottom edge 334), so the on-screen
    // correction leaves it as it is. The four numbers differ, which makes swapped fields show up.
    static constexpr TWindowRect kDesigned{12, 34, 500, 300};
    TWindowRect bounds = kDesigned;
    TWindowRect normal = kDesigned;
    bool maximized = false;
    int maximizeCalls = 0;
    // The limits expected in the placement test follow from this size: the last visible column is
    // 639 and the last visible row is 479.
    int screenWidth = 640;
    int screenHeight = 480;
};

// Sets or removes an environment variable for the life of a scope.
class ScopedEnv {
public:
    // A null value removes the variable, while an empty string sets it to empty; the file name
    // test needs both. The old value is copied into a string first, because the pointer from
    // getenv may not outlive the setenv call. The name is kept as a bare pointer and must outlive
    // the object, as a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        // An empty optional means the variable did not exist, which is not the same as existing
        // with an empty value; only then is it removed.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, perhaps after another scope had changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Put into Settings.GUIStyle before a load. The load falls back to whatever style it finds there
// when the file names no usable one, so this is what tests expect for a missing or bad GUIStyle.
constexpr uint8_t kAutomaticStyle = 1;

// The program lies in <scratch>/bin, the user's configuration in <scratch>/config.
class SettingsFileTest : public ::testing::Test {
protected:
    // Makes only the program's directory. The configuration directory is left out on purpose,
    // since one test checks that loading does not create it and that saving does.
    void SetUp() override
    {
        ASSERT_EQ(::mkdir((dir / "bin").c_str(), 0755), 0);
        SetProgramPath(dir / "bin/moj");
        Settings = TConvSettings{};
        Settings.GUIStyle = kAutomaticStyle;
    }
    // Both are globals that outlive the fixture, so a later test would otherwise start with this
    // one's path, or with BatchMode still on.
    void TearDown() override
    {
        SetProgramPath({});
        Settings = TConvSettings{};
    }

    std::string IniPath() const { return dir / "config/moj/moj.INI"; }
    // Called repeatedly by tests that loop over cases, so a directory that is already there must
    // count as success. A failed ASSERT here returns from this helper only; the calling test goes
    // on.
    void WriteIni(std::string_view text) const
    {
        ASSERT_EQ(moj::ini::MakeDirectories(dir / "config/moj/"), 0);
        WriteFile(IniPath(), text);
    }
    // Replaces the file but resets neither Settings nor the window. What they hold beforehand
    // matters, because a missing placement key keeps the window's value and a missing GUIStyle
    // keeps the style already set.
    void Load(std::string_view text)
    {
        WriteIni(text);
        LoadSettings(window);
    }

    // Must be declared before config, whose initialiser reads it. Destruction runs the other way
    // round, so the variable is restored before the directory object goes.
    TempDir dir;
    // The pointer comes from a temporary string that dies after this initialiser. That is enough,
    // because setenv copies the value.
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    FakeWindow window;
    // Records the boxes raised during a test, so that silence can be asserted as well as an error.
    MessageScript boxes;
};

TEST_F(SettingsFileTest, FileNameFollowsTheProgramAndTheConfigurationHome)
{
    // AsItIs hands over the text unchanged, which is how an empty and a relative value get tested.
    // InScratch puts the scratch directory in front, giving an absolute path.
    enum ConfigHome { Unset, InScratch, AsItIs };
    struct Case {
        const char* name;
        const char* program;    // below the scratch directory
        ConfigHome kind;
        const char* configHome; // XDG_CONFIG_HOME, below the scratch directory for InScratch
        const char* besideFile; // created beside the program first, or null
        const char* expected;   // below the scratch directory
    };
    // The program's name without its extension supplies both the directory and the file name, so
    // bin/moj.bin still gives moj/moj.INI. A dot in a directory name, as in bin/x.d/moj, is no
    // extension. An INI file beside the program wins over the configuration home, but only under
    // the program's own name.
    const Case cases[] = {
        {"configuration home", "bin/moj", InScratch, "cfg", nullptr, "cfg/moj/moj.INI"},
        {"trailing slash", "bin/moj", InScratch, "cfg/", nullptr, "cfg/moj/moj.INI"},
        {"extension replaced", "bin/moj.bin", InScratch, "cfg", nullptr, "cfg/moj/moj.INI"},
        {"dot in the directory only", "bin/x.d/moj", InScratch, "cfg", nullptr, "cfg/moj/moj.INI"},
        {"unset: under HOME", "bin/moj", Unset, "", nullptr, "home/.config/moj/moj.INI"},
        {"empty: under HOME", "bin/moj", AsItIs, "", nullptr, "home/.config/moj/moj.INI"},
        {"relative: under HOME", "bin/moj", AsItIs, "cfg", nullptr, "home/.config/moj/moj.INI"},
        {"portable install", "bin/moj", InScratch, "cfg", "bin/moj.INI", "bin/moj.INI"},
        {"beside, but another name", "bin/moj", InScratch, "cfg", "bin/other.INI", "cfg/moj/moj.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so a file put beside the program in one case cannot turn
        // the next into a portable install.
        TempDir scratch;
        const std::string configHome = c.kind == InScratch ? scratch / c.configHome : c.configHome;
        // Laid over the fixture's own setting of the same variable; at the end of the round the
        // destructor brings that one back.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.kind == Unset ? nullptr : configHome.c_str());
        ScopedEnv home("HOME", (scratch / "home").c_str());
        const std::string program = scratch / c.program;
        ASSERT_EQ(moj::ini::MakeDirectories(std::string(fs::DirectoryOf(program))), 0);
        if (c.besideFile != nullptr)
            WriteFile(scratch / c.besideFile, "");
        // Comes after the variables and the neighbouring file are in place, so the result holds
        // whether the name is worked out here or in IniFileName.
        SetProgramPath(scratch / c.program);
        EXPECT_EQ(IniFileName(), scratch / c.expected);
    }
}

TEST_F(SettingsFileTest, MissingFileGivesEveryDefaultAndIsCreatedAtExit)
{
    // Neither the file nor its directory exists at this point. The window must keep its designed
    // place, and no error box may come up.
    LoadSettings(window);
    EXPECT_EQ(window.Bounds(), FakeWindow::kDesigned);
    EXPECT_FALSE(window.IsMaximized());
    const TConvSettings& s = Settings;
    // The casts give the list one element type, whatever the types of the fields.
    for (const int value : {int(s.InputKanjiCode), int(s.OutputKanjiCode), int(s.EscapeSequence),
             int(s.OutputNewlineCode), int(s.WayToOverwrite), int(s.UnicodeMapping), int(s.UnconvertibleChars)})
        EXPECT_EQ(value, 0);
    for (const bool flag : {s.SevenBitMode, s.RemoveCtrlZ, s.PreserveTimestamp, s.ConvWhenExecuted,
             s.ConvWhenSelected, s.ConvWhenDropped, s.QuitWhenConverted, s.ForceNewlineConv, s.WriteUtf8Bom})
        EXPECT_FALSE(flag);
    EXPECT_EQ(s.ViewerPath, "xdg-open");
    EXPECT_EQ(s.ViewerCmdLineOption, "");
    EXPECT_EQ(s.TempDir, NormalizeDir(DefaultTempDir()));
    EXPECT_EQ(s.GUIStyle, kAutomaticStyle);
    EXPECT_EQ(s.LastDir, "");
    // Loading must leave no trace on disk; the directory appears only with the save below.
    EXPECT_FALSE(fs::Exists((dir / "config").c_str()));

    ASSERT_TRUE(SaveSettings(window));
    EXPECT_TRUE(boxes.Boxes().empty());
    // Saving also refreshes LastDir from the current directory. s refers to the global, so it sees
    // the change, and the same text is expected in the file.
    EXPECT_EQ(s.LastDir, fs::CurrentDir());
    // Every key once, in the order of saving; the never-written keys are absent.
    EXPECT_EQ(ReadFile(IniPath()),
        "[MainWindow]\n"
        "PosX=12\n"
        "PosY=34\n"
        "Width=500\n"
        "Height=300\n"
        "State=0\n"
        "LastDir=" + fs::CurrentDir() + "\n"
        "\n"
        "[Options]\n"
        "InputKanjiCode=0\n"
        "OutputKanjiCode=0\n"
        "EscapeSequence=0\n"
        "OutputNewlineCode=0\n"
        "7BitMode=0\n"
        "RemoveCtrlZ=0\n"
        "PreserveTimestamp=0\n"
        "WayToOverwrite=0\n"
        "ViewerPath=xdg-open\n"
        "ViewerCmdLineOption=\n"
        "ConvWhenExecuted=0\n"
        "ConvWhenSelected=0\n"
        "ConvWhenDropped=0\n"
        "QuitWhenConverted=0\n"
        "UnicodeMapping=0\n"
        "UnconvertibleChars=0\n"
        "WriteUtf8Bom=0\n");
    struct stat st{};
    ASSERT_EQ(::stat((dir / "config/moj").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: a directory created by the
    // save is open to its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The fields differ in type, so pointers to members would not fit one table column. These
// functions bring them all to int behind a single pointer type, and a flag then reads as 0 or 1.
int InputKanjiCodeOf(const TConvSettings& s) { return s.InputKanjiCode; }
int OutputKanjiCodeOf(const TConvSettings& s) { return s.OutputKanjiCode; }
int EscapeSequenceOf(const TConvSettings& s) { return s.EscapeSequence; }
int OutputNewlineCodeOf(const TConvSettings& s) { return s.OutputNewlineCode; }
int SevenBitModeOf(const TConvSettings& s) { return s.SevenBitMode; }
int WayToOverwriteOf(const TConvSettings& s) { return s.WayToOverwrite; }
int ConvWhenExecutedOf(const TConvSettings& s) { return s.ConvWhenExecuted; }
int QuitWhenConvertedOf(const TConvSettings& s) { return s.QuitWhenConverted; }
int ForceNewlineConvOf(const TConvSettings& s) { return s.ForceNewlineConv; }
int GUIStyleOf(const TConvSettings& s) { return s.GUIStyle; }
int UnicodeMappingOf(const TConvSettings& s) { return s.UnicodeMapping; }
int UnconvertibleCharsOf(const TConvSettings& s) { return s.UnconvertibleChars; }
int WriteUtf8BomOf(const TConvSettings& s) { return s.WriteUtf8Bom; }

TEST_F(SettingsFileTest, NumericOptionsOutsideTheirRangeLoadAsZero)
{
    struct Case {
        const char* line;
        int (*field)(const TConvSettings&);
        int expected;
        // The style in force before the load. Cases that set it to 2 prove that the fallback is
        // this value and not a fixed 1.
        uint8_t automaticStyle = kAutomaticStyle;
    };
    // Several options are tried at their highest value and just above it: InputKanjiCode accepts 4
    // and turns 5 into 0. The range check must come before any narrowing, since 258 cut to a byte
    // would pass as 2, and 257 as 1. Hexadecimal is taken with 0x or $, and key names ignore case.
    // GUIStyle is the exception to "loads as zero": a bad value there gives the automatic style.
    const Case cases[] = {
        {"InputKanjiCode=3", InputKanjiCodeOf, 3},
        {"InputKanjiCode=4", InputKanjiCodeOf, 4},
        {"InputKanjiCode=5", InputKanjiCodeOf, 0},
        {"InputKanjiCode=7", InputKanjiCodeOf, 0}, // the number of kcUTF8, not of the setting
        {"OutputKanjiCode=0x2", OutputKanjiCodeOf, 2},
        {"OutputKanjiCode=$2", OutputKanjiCodeOf, 2},
        {"OutputKanjiCode=3", OutputKanjiCodeOf, 3},
        {"OutputKanjiCode=4", OutputKanjiCodeOf, 0},
        {"OutputKanjiCode=255", OutputKanjiCodeOf, 0}, // no output code's value
        {"OutputKanjiCode=-1", OutputKanjiCodeOf, 0},
        {"EscapeSequence=-1", EscapeSequenceOf, 0},
        {"EscapeSequence= 0X3 ", EscapeSequenceOf, 3},
        {"OutputNewlineCode=258", OutputNewlineCodeOf, 0}, // not cut to a byte first
        {"7BitMode=1", SevenBitModeOf, 1},
        {"7bitmode=2", SevenBitModeOf, 0},
        {"WayToOverwrite=yes", WayToOverwriteOf, 0},
        {"ConvWhenExecuted=99999999999", ConvWhenExecutedOf, 0},
        {"ConvWhenExecuted=1", ConvWhenExecutedOf, 1},
        {"QuitWhenConverted=", QuitWhenConvertedOf, 0},
        {"ForceNewlineConv=1", ForceNewlineConvOf, 1},
        {"UnicodeMapping=2", UnicodeMappingOf, 2},
        {"unicodemapping=0x1", UnicodeMappingOf, 1},
        {"UnicodeMapping=3", UnicodeMappingOf, 0},
        {"UnicodeMapping=-1", UnicodeMappingOf, 0},
        {"UnicodeMapping=cp932", UnicodeMappingOf, 0},
        {"UnconvertibleChars=1", UnconvertibleCharsOf, 1},
        {"UnconvertibleChars=2", UnconvertibleCharsOf, 0},
        {"UnconvertibleChars=257", UnconvertibleCharsOf, 0}, // not cut to a byte first
        {"WriteUtf8Bom=1", WriteUtf8BomOf, 1},
        {"WriteUtf8Bom=$1", WriteUtf8BomOf, 1},
        {"WriteUtf8Bom=2", WriteUtf8BomOf, 0},
        {"WriteUtf8Bom=", WriteUtf8BomOf, 0},
        {"GUIStyle=0", GUIStyleOf, kAutomaticStyle},
        {"GUIStyle=2", GUIStyleOf, 2},
        {"GUIStyle=3", GUIStyleOf, kAutomaticStyle},
        {"GUIStyle=flat", GUIStyleOf, kAutomaticStyle},
        {"GUIStyle=1", GUIStyleOf, 1, 2},
        {"GUIStyle=3", GUIStyleOf, 2, 2},
        {"NoGUIStyleHere=1", GUIStyleOf, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Settings = TConvSettings{};
        // Must precede the load, which uses it as the fallback.
        Settings.GUIStyle = c.automaticStyle;
        Load(std::string("[Options]\n") + c.line + "\n");
        EXPECT_EQ(c.field(Settings), c.expected);
    }
}

TEST_F(SettingsFileTest, StringsAreKeptAsTyped)
{
    // 610 characters, so a cut at some shorter fixed length would show both after loading and
    // after saving.
    const std::string longPath = "/opt/" + std::string(600, 'v') + "/View";
    Load("[MainWindow]\n"
         "LastDir=/Home/Docs.\n"
         "[Options]\n"
         "ViewerPath=  /Opt/Tools/VIEW.EXE  \n"
         "ViewerCmdLineOption=  -R  +G \n"
         "TempDir=  /var/Tmp  \n");
    EXPECT_EQ(Settings.LastDir, "/Home/Docs.");
    // Case is part of a file's name here: the viewer path is not lower-cased.
    EXPECT_EQ(Settings.ViewerPath, "/Opt/Tools/VIEW.EXE");
    // Blanks around the value go, while the two inside it stay.
    EXPECT_EQ(Settings.ViewerCmdLineOption, "-R  +G");
    // A directory gains its closing slash on loading.
    EXPECT_EQ(Settings.TempDir, "/var/Tmp/");

    Load("[Options]\nViewerPath=" + longPath + "\nViewerCmdLineOption=\nTempDir=\n");
    EXPECT_EQ(Settings.ViewerPath, longPath);
    EXPECT_EQ(Settings.ViewerCmdLineOption, "");
    // A key that is present but empty stays empty. It gets neither a slash nor the default
    // directory, which is used only when the key is missing.
    EXPECT_EQ(Settings.TempDir, "");

    ASSERT_TRUE(SaveSettings(window));
    moj::ini::IniFile saved(IniPath());
    ASSERT_EQ(saved.Load(), 0);
    EXPECT_EQ(saved.ReadString("Options", "ViewerPath", ""), longPath);
}

// A string with a line break cannot be one value line: the file keeps the value it had.
TEST_F(SettingsFileTest, StringWithALineBreakKeepsTheValueTheFileHad)
{
    Load("[Options]\nViewerPath=/usr/bin/less\nViewerCmdLineOption=-N\n");
    // Written out as it stands, this would put Injected=1 on a line of its own, and the next load
    // would read it as a separate key.
    Settings.ViewerPath = "/opt/viewer\nInjected=1";
    // A lone carriage return counts as a line break too.
    Settings.ViewerCmdLineOption = "+G\r";
    ASSERT_TRUE(SaveSettings(window));
    moj::ini::IniFile ini(IniPath());
    ASSERT_EQ(ini.Load(), 0);
    EXPECT_EQ(ini.ReadString("Options", "ViewerPath", "absent"), "/usr/bin/less");
    EXPECT_EQ(ini.ReadString("Options", "ViewerCmdLineOption", "absent"), "-N");
    EXPECT_EQ(ini.ReadString("Options", "Injected", "absent"), "absent");
}

TEST_F(SettingsFileTest, PlacementKeepsPartOfTheWindowOnTheScreen)
{
    struct Case {
        const char* name;
        const char* lines;
        TWindowRect expected;
        bool maximized = false;
        bool startMaximized = false;
    };
    // At least one row and one column must stay visible, so Left is held between 1 - Width and
    // 639, and Top between 1 - Height and 479. With Width 400, a PosX of -1000 becomes -399. In
    // the largest case PosX 32767 becomes 639 and PosY -32768 becomes 1 - 32767 = -32766. Text
    // that is no int leaves the designed value, whereas a number that parses but lies outside
    // -32768 to 32767 becomes 0, as does a negative size.
    const Case cases[] = {
        {"nothing stored: designed place", "", FakeWindow::kDesigned},
        {"stored rectangle", "PosX=100\nPosY=50\nWidth=320\nHeight=200\n", {100, 50, 320, 200}},
        {"right of the screen", "PosX=5000\nWidth=400\n", {639, 34, 400, 300}},
        {"at the screen width", "PosX=640\n", {639, 34, 500, 300}},
        {"left of the screen", "PosX=-1000\nWidth=400\n", {-399, 34, 400, 300}},
        {"one column still on it", "PosX=-399\nWidth=400\n", {-399, 34, 400, 300}},
        {"below the screen", "PosY=480\n", {12, 479, 500, 300}},
        {"above the screen", "PosY=-300\nHeight=300\n", {12, -299, 500, 300}},
        {"negative size", "PosX=100\nWidth=-10\nHeight=-5\n", {100, 34, 0, 0}},
        {"hex position", "PosX=0x10\nPosY=$20\n", {16, 32, 500, 300}},
        {"unusable numbers", "PosX=99999999999\nPosY=x\nWidth=\nHeight=1e3\n", FakeWindow::kDesigned},
        // Beyond any window coordinate: out of range, so 0.
        {"position beyond any screen", "PosX=2147483000\nWidth=1000\n", {0, 34, 1000, 300}},
        {"top beyond any screen", "PosY=-2147483648\nHeight=100\n", {12, 0, 500, 100}},
        {"width beyond any screen", "Width=2147483647\n", {12, 34, 0, 300}},
        {"height beyond any screen", "Height=32768\n", {12, 34, 500, 0}},
        {"largest coordinates", "PosX=32767\nPosY=-32768\nWidth=32767\nHeight=32767\n", {639, -32766, 32767, 32767}},
        {"maximised", "PosX=100\nState=1\n", {100, 34, 500, 300}, true},
        {"state out of range", "State=2\n", FakeWindow::kDesigned},
        {"state negative", "State=-1\n", FakeWindow::kDesigned},
        {"maximised already", "State=1\n", FakeWindow::kDesigned, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys missing from a case keep the window's present values, so the rectangle of the
        // previous case has to go first.
        window = FakeWindow{};
        window.maximized = c.startMaximized;
        Load(std::string("[MainWindow]\n") + c.lines);
        // The normal rectangle is compared because the bounds of a maximised window are just the
        // screen.
        EXPECT_EQ(window.NormalRect(), c.expected);
        EXPECT_EQ(window.IsMaximized(), c.maximized);
        // A window that is already maximised must not be maximised again.
        EXPECT_EQ(window.maximizeCalls, c.maximized && !c.startMaximized ? 1 : 0);
    }
}

TEST_F(SettingsFileTest, SaveWritesTheRestoredRectangleAndTheOptionsForTheNextStart)
{
    Settings.InputKanjiCode = kInputUTF8;
    Settings.OutputKanjiCode = ocUTF8;
    Settings.EscapeSequence = esKH;
    Settings.OutputNewlineCode = nlCR;
    Settings.SevenBitMode = true;
    Settings.RemoveCtrlZ = true;
    Settings.PreserveTimestamp = true;
    Settings.WayToOverwrite = 1;
    Settings.ViewerPath = "/usr/bin/Less";
    Settings.ViewerCmdLineOption = "-N +G";
    Settings.ConvWhenExecuted = true;
    Settings.ConvWhenSelected = true;
    Settings.ConvWhenDropped = true;
    Settings.QuitWhenConverted = true;
    Settings.ForceNewlineConv = true;
    Settings.UnicodeMapping = 2;
    Settings.UnconvertibleChars = 1;
    Settings.WriteUtf8Bom = true;
    Settings.TempDir = "/never/written/";
    Settings.GUIStyle = 2;
    // Made different from the bounds, so that saving the maximised size by mistake would be
    // noticed.
    window.normal = {-5, 7, 800, 600};
    window.bounds = {0, 0, 640, 480};
    window.maximized = true;
    // A copy, as Settings is wiped before the values are read back.
    const TConvSettings saved = Settings;

    ASSERT_TRUE(SaveSettings(window));
    moj::ini::IniFile ini(IniPath());
    ASSERT_EQ(ini.Load(), 0);
    EXPECT_EQ(ini.ReadInteger("MainWindow", "PosX", 0), -5);
    EXPECT_EQ(ini.ReadInteger("MainWindow", "PosY", 0), 7);
    EXPECT_EQ(ini.ReadInteger("MainWindow", "Width", 0), 800);
    EXPECT_EQ(ini.ReadInteger("MainWindow", "Height", 0), 600);
    EXPECT_EQ(ini.ReadInteger("MainWindow", "State", 0), 1);
    // These three are loaded when a user has put them in the file, but a save does not add them.
    // All were given unusual values above, so a write would show.
    for (const char* unwritten : {"ForceNewlineConv", "TempDir", "GUIStyle"})
        EXPECT_EQ(ini.ReadString("Options", unwritten, "absent"), "absent") << unwritten;

    // The next start reads back what was saved.
    Settings = TConvSettings{};
    Settings.GUIStyle = kAutomaticStyle;
    FakeWindow next;
    LoadSettings(next);
    // Wider and taller than the screen, yet unchanged: placement limits the position only, and -5
    // leaves plenty of the window visible.
    EXPECT_EQ(next.NormalRect(), (TWindowRect{-5, 7, 800, 600}));
    EXPECT_TRUE(next.IsMaximized());
    const TConvSettings& s = Settings;
    EXPECT_EQ(s.InputKanjiCode, saved.InputKanjiCode);
    EXPECT_EQ(s.OutputKanjiCode, saved.OutputKanjiCode);
    EXPECT_EQ(s.EscapeSequence, saved.EscapeSequence);
    EXPECT_EQ(s.OutputNewlineCode, saved.OutputNewlineCode);
    EXPECT_TRUE(s.SevenBitMode && s.RemoveCtrlZ && s.PreserveTimestamp);
    EXPECT_EQ(s.WayToOverwrite, 1);
    EXPECT_EQ(s.ViewerPath, saved.ViewerPath);
    EXPECT_EQ(s.ViewerCmdLineOption, saved.ViewerCmdLineOption);
    EXPECT_TRUE(s.ConvWhenExecuted && s.ConvWhenSelected && s.ConvWhenDropped && s.QuitWhenConverted);
    EXPECT_EQ(s.UnicodeMapping, 2);
    EXPECT_EQ(s.UnconvertibleChars, 1);
    EXPECT_TRUE(s.WriteUtf8Bom);
    // The unwritten options come back as defaults and not as the values set before the save.
    EXPECT_FALSE(s.ForceNewlineConv);
    EXPECT_EQ(s.TempDir, NormalizeDir(DefaultTempDir()));
    EXPECT_EQ(s.GUIStyle, kAutomaticStyle);
    EXPECT_EQ(s.LastDir, fs::CurrentDir());
}

TEST_F(SettingsFileTest, ADamagedFileLoadsWhatItCanAndKeepsTheRestAtSave)
{
    // The length is given explicitly because the data starts with a zero byte, where a plain C
    // string would end.
    const std::string binary("\x00\x01\xFF\x80 binary\x82\xA0", 14);
    // Lines that must come through a save unchanged and in this order. The State and
    // OutputKanjiCode entries are the second of two equal keys, which loading ignores but saving
    // must still keep.
    const std::vector<std::string> foreign = {
        "garbage without an equals sign",
        binary,
        "State=0",
        "OutputKanjiCode=2",
        "; a comment",
        "Unknown=kept",
        "[Extra]",
        "InputKanjiCode=3",
    };
    // Mixes junk before the first section, numbers that do not fit an int (Height is one below its
    // minimum), repeated keys, a repeated section and a last line without a line end.
    Load("garbage without an equals sign\n" + binary + "\n"
         "[MainWindow]\n"
         "PosX=99999999999999999999\n"
         "PosY=12abc\n"
         "Height=-2147483649\n"
         "State=1\n"
         "State=0\n"
         "[Options]\n"
         "OutputKanjiCode=1\n"
         "OutputKanjiCode=2\n"
         "; a comment\n"
         "Unknown=kept\n"
         "ViewerPath=/bin/v\xFF\x01\n"
         "[Extra]\n"
         "InputKanjiCode=3\n"
         "[Options]\n"
         "QuitWhenConverted=1");
    EXPECT_EQ(window.NormalRect(), FakeWindow::kDesigned);
    // The first of two equal keys counts, so State=1 beats the State=0 after it; OutputKanjiCode
    // is 1 for the same reason.
    EXPECT_TRUE(window.IsMaximized());
    EXPECT_EQ(Settings.OutputKanjiCode, 1);
    // The 3 stands under [Extra] and must not leak into [Options].
    EXPECT_EQ(Settings.InputKanjiCode, 0);
    EXPECT_EQ(Settings.ViewerPath, "/bin/v\xFF\x01");
    // Found in the second [Options] block, so a repeated section still contributes its keys.
    EXPECT_TRUE(Settings.QuitWhenConverted);

    Settings.OutputKanjiCode = ocEUC;
    ASSERT_TRUE(SaveSettings(window));
    const std::string text = ReadFile(IniPath());
    size_t from = 0;
    for (const std::string& line : foreign) {
        // Each search starts where the last match ended, so a line that has moved ahead of its
        // predecessor counts as lost. A miss leaves the starting point alone, and the remaining
        // lines are still checked.
        const size_t at = text.find(line + "\n", from);
        EXPECT_NE(at, std::string::npos) << "lost or moved: " << ToHex(line);
        if (at != std::string::npos)
            from = at + line.size();
    }
    moj::ini::IniFile ini(IniPath());
    ASSERT_EQ(ini.Load(), 0);
    EXPECT_EQ(ini.ReadInteger("Options", "OutputKanjiCode", -1), ocEUC);
    EXPECT_EQ(ini.ReadInteger("Options", "QuitWhenConverted", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Extra", "InputKanjiCode", -1), 3);
}

TEST_F(SettingsFileTest, RandomBytesNeverBreakLoadingOrSaving)
{
    // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
    std::mt19937 random(99);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string noise;
        // Draws from the characters INI syntax is made of, so that sections, keys and numbers turn
        // up by chance. The 21 is the length of the literal without its closing zero.
        for (int i = 0; i < 2000; ++i)
            noise.push_back(static_cast<char>("[]=;\r\n 0x$-9AzOptions"[random() % 21]));
        // Scatters arbitrary bytes, zero and high ones included, over the syntax-like noise.
        for (int i = 0; i < 40; ++i)
            noise[random() % noise.size()] = static_cast<char>(random());
        Settings = TConvSettings{};
        Settings.GUIStyle = kAutomaticStyle;
        window = FakeWindow{};
        Load(noise);
        // Only ranges can be checked, since the noise may happen to form a real key.
        EXPECT_LE(Settings.InputKanjiCode, kInputUTF8);
        EXPECT_LE(Settings.OutputKanjiCode, ocUTF8);
        EXPECT_LE(Settings.EscapeSequence, 3);
        EXPECT_LE(Settings.OutputNewlineCode, 3);
        EXPECT_LE(Settings.WayToOverwrite, 1);
        EXPECT_LE(Settings.UnicodeMapping, 2);
        EXPECT_LE(Settings.UnconvertibleChars, 1);
        EXPECT_TRUE(Settings.GUIStyle == 1 || Settings.GUIStyle == 2);
        EXPECT_GE(window.NormalRect().Width, 0);
        ASSERT_TRUE(SaveSettings(window));
        moj::ini::IniFile ini(IniPath());
        ASSERT_EQ(ini.Load(), 0);
        // Whatever path the load settled on, default or not, must read back the same after the
        // save.
        EXPECT_EQ(ini.ReadString("Options", "ViewerPath", "absent"), Settings.ViewerPath);
    }
}

TEST_F(SettingsFileTest, BatchModeLeavesTheFileAlone)
{
    const std::string original = "[Options]\nOutputKanjiCode=2\n";
    WriteIni(original);
    Settings.BatchMode = true;
    // Differs from the 2 in the file, so a write would change the text.
    Settings.OutputKanjiCode = ocEUC;
    Settings.LastDir = "/where/it/was";
    {
        // Any opening at all would fail and show a box.
        fs::ScopedFaults faults{{fs::Op::Open, EIO, ""}, {fs::Op::Stat, EIO, ""}, {fs::Op::Rename, EIO, ""}};
        // Skipping the save in batch mode counts as success.
        EXPECT_TRUE(SaveSettings(window));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(ReadFile(IniPath()), original);
    EXPECT_EQ(ListDir(dir / "config/moj"), "moj.INI");
    // An ordinary save would have put the current directory here.
    EXPECT_EQ(Settings.LastDir, "/where/it/was");

    // Nor is a missing one created, or its directory.
    ::unlink(IniPath().c_str());
    ::rmdir((dir / "config/moj").c_str());
    ::rmdir((dir / "config").c_str());
    // Repeated without the faults, because a save that did go ahead would now succeed and recreate
    // the directory.
    EXPECT_TRUE(SaveSettings(window));
    EXPECT_FALSE(fs::Exists((dir / "config").c_str()));
}

TEST_F(SettingsFileTest, FailedSaveShowsTheErrorAndKeepsTheOldFile)
{
    struct Case {
        const char* name;
        fs::FaultRule rule;
    };
    // Breaks the save at one step after another: reading the old file, checking that it may be
    // written, creating the temporary file, filling it and renaming it over the old one.
    const Case cases[] = {
        {"old file unreadable", {fs::Op::Open, EACCES, "moj.INI", 0, 0, true}},
        {"old file read-only", {fs::Op::Access, EACCES, "moj.INI"}},
        {"new file not created", {fs::Op::Open, EACCES, ".tmp"}},
        {"disk full", {fs::Op::Write, ENOSPC, "", 0, 100}},
        {"rename fails", {fs::Op::Rename, EIO, ""}},
    };
    const std::string original = "; hand-made\n[Options]\nOutputKanjiCode=2\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(original);
        Settings.OutputKanjiCode = ocEUC;
        // A script for each case, so the count of one box is not mixed with boxes from earlier
        // rounds.
        MessageScript script;
        {
            // The inner scope lifts the faults before the checks below read the file and list the
            // directory.
            fs::ScopedFaults faults{c.rule};
            EXPECT_FALSE(SaveSettings(window));
        }
        ASSERT_EQ(script.Boxes().size(), 1u);
        EXPECT_EQ(script.Boxes()[0].Kind, moj::ui::MsgKind::Error);
        EXPECT_EQ(script.Boxes()[0].Text, IniPath() + " に書き込めません");
        EXPECT_EQ(ReadFile(IniPath()), original);
        // No temporary file may be left behind, however far the save got.
        EXPECT_EQ(ListDir(dir / "config/moj"), "moj.INI");
    }
}


// Another program with the file open, each its own way: the settings are the file's and the
// save replaces it, attributes and all.
TEST_F(SettingsFileTest, AFileHeldOpenElsewhereIsReadAndSaved)
{
    struct Holder {
        const char* name;
        int (*hold)(const char* path); // 0 once holding, else errno
    };
    // Static, so that the lambdas in the table can use it without a capture; only captureless
    // lambdas convert to the plain function pointer in Holder.
    static constexpr auto OpenFor = [](const char* path, int flags) { return ::open(path, flags | O_CLOEXEC); };
    // The descriptors are deliberately not closed: closing one would end the hold while the test
    // still needs it.
    const Holder holders[] = {
        {"a reader, as tail -f", [](const char* path) { return OpenFor(path, O_RDONLY) >= 0 ? 0 : errno; }},
        {"an editor", [](const char* path) { return OpenFor(path, O_RDWR) >= 0 ? 0 : errno; }},
        {"flock", [](const char* path) {
             const int fd = OpenFor(path, O_RDONLY);
             return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
         }},
        {"a record lock", [](const char* path) {
             const int fd = OpenFor(path, O_RDWR);
             // The struct keyword is required, as the function flock hides the type of that name.
             // Start and length stay zero, which locks the whole file.
             struct flock lock{};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             return fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
         }},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.name);
        Settings = TConvSettings{};
        WriteIni("[MainWindow]\nPosX=100\n[Options]\nOutputKanjiCode=1\nConvWhenDropped=1\n");
        // Set by chmod, which ignores the umask, so the mode expected after the save is known
        // exactly.
        ASSERT_EQ(::chmod(IniPath().c_str(), 0640), 0);
        const std::string path = IniPath();
        // A separate process is essential for the record lock: such locks belong to a process and
        // do not conflict with its own accesses.
        OtherProcess other([&] { return static_cast<int64_t>(h.hold(path.c_str())); });
        // Waiting here makes sure the file is held before it is loaded. Any other result is the
        // errno of the failed open or lock.
        ASSERT_EQ(other.Result(std::chrono::seconds(10)), 0);

        window = FakeWindow{};
        LoadSettings(window);
        EXPECT_EQ(Settings.OutputKanjiCode, ocEUC);
        EXPECT_TRUE(Settings.ConvWhenDropped);
        EXPECT_EQ(window.NormalRect().Left, 100);

        Settings.OutputKanjiCode = ocJIS;
        MessageScript script;
        EXPECT_TRUE(SaveSettings(window));
        EXPECT_TRUE(script.Boxes().empty());
        moj::ini::IniFile ini(IniPath());
        ASSERT_EQ(ini.Load(), 0);
        EXPECT_EQ(ini.ReadInteger("Options", "OutputKanjiCode", -1), ocJIS);
        struct stat st{};
        ASSERT_EQ(::stat(IniPath().c_str(), &st), 0);
        // The save replaces the file, so the new one has to be given the old mode.
        EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's attributes";
    }
}

TEST_F(SettingsFileTest, UnwritableDirectoryIsReportedAndTheFileKept)
{
    const std::string original = "[Options]\nOutputKanjiCode=2\n";
    WriteIni(original);
    // The ordinary user must be able to pass through every directory above the file, or the save
    // would fail for the wrong reason.
    for (const std::string& d : {dir.Path(), dir / "config", dir / "config/moj"})
        ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    // The file itself is writable by everyone, so the refusal can come only from the directory.
    ASSERT_EQ(::chmod(IniPath().c_str(), 0666), 0);
    // Has to follow WriteIni: without write permission, no new file can be created beside the old
    // one.
    ASSERT_EQ(::chmod((dir / "config/moj").c_str(), 0555), 0);
    Settings.OutputKanjiCode = ocEUC;
    const std::string expectedBox = IniPath() + " に書き込めません";
    // Root bypasses permission checks, so the save runs as another user. The lambda reports by
    // number: 1 if the save went through, 2 if the boxes were not exactly the expected one, 0 if
    // all is as it should be.
    const int result = RunAsOrdinaryUser([&] {
        MessageScript script;
        if (SaveSettings(window))
            return 1;
        return script.Texts() == std::vector<std::string>{expectedBox} ? 0 : 2;
    });
    if (result == kCannotDropRoot)
        GTEST_SKIP() << "running as root, and root cannot become nobody here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(IniPath()), original);
    EXPECT_EQ(ListDir(dir / "config/moj"), "moj.INI");
}

TEST_F(SettingsFileTest, ConvWhenExecutedIsReadAloneForTheStartUpProbe)
{
    struct Case {
        const char* text; // null: no file
        bool expected;
    };
    // The probe follows the rules of the full load: names ignore case, hexadecimal is accepted,
    // and a value out of range or in the wrong section counts as false.
    const Case cases[] = {
        {nullptr, false},
        {"[Options]\nConvWhenExecuted=1\n", true},
        {"[options]\nconvwhenexecuted=0x1\n", true},
        {"[Options]\nConvWhenExecuted=2\n", false},
        {"[Options]\nConvWhenExecuted=\n", false},
        {"[MainWindow]\nConvWhenExecuted=1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no file");
        ::unlink(IniPath().c_str());
        // The added lines are bait: a full load would take the viewer path and the output code
        // from them, while the probe must leave Settings untouched.
        if (c.text != nullptr)
            WriteIni(std::string(c.text) + "ViewerPath=/from/the/file\nOutputKanjiCode=2\n");
        Settings.ViewerPath = "untouched";
        Settings.ConvWhenExecuted = false;
        EXPECT_EQ(ReadConvWhenExecuted(), c.expected);
        EXPECT_EQ(Settings.ViewerPath, "untouched");
        EXPECT_FALSE(Settings.ConvWhenExecuted);
        EXPECT_EQ(Settings.OutputKanjiCode, 0);
    }
}

} // namespace
