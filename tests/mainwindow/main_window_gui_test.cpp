// The main window as the user meets it: created from the settings file and the command line,
// the start-up step with its run, runs over real files with what is locked while they go on,
// the close question during a run, an escaping exception, and the layout rules.

#include "window_fixture.h"

#include "config/os_kind.h"
#include "config/settings.h"
#include "controls/mojlistbox.h"
#include "controls/speed_buttons.h"
#include "platform/exceptions.h"
#include "platform/fs/fault_seam.h"
#include "platform/fs/file_system.h"
#include "windowed/windowed_startup.h"
#include "support/message_script.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace moj::test;
using moj::fs::FaultRule;
using moj::fs::Op;
using moj::fs::ScopedFaults;
using moj::ui::MsgAnswer;
using moj::ui::MsgKind;

// For failure messages; beside the type, where the assertions look for it.
static void PrintTo(const TWindowRect& r, std::ostream* out)
{
    *out << "{" << r.Left << ", " << r.Top << ", " << r.Width << ", " << r.Height << "}";
}

namespace {

const std::string kCloseWhileConverting = "MOJ は変換中です。MOJ を終了してもよろしいですか。";
const std::string kReconvert = "変換し直しますか ?";

enum class Code { ShiftJIS, EUC, JIS, UTF8 };
enum class Newline { None, CRLF, LF, CR };
enum class Bar { Raised, Flat };

std::vector<TSpeedButtonEx*> SpeedButtons(TMOJWClass& w)
{
    return {w.SelectButton, w.OverwriteButton, w.OutputToFileButton, w.ShiftJISButton, w.EUCButton,
            w.JISButton,    w.UTF8Button,      w.CRLFButton,         w.LFButton,       w.CRButton};
}

// The down button of group 3, which must be exactly one.
std::optional<Code> CodeDown(TMOJWClass& w)
{
    std::optional<Code> down;
    int count = 0;
    for (auto [button, code] : {std::pair{w.ShiftJISButton, Code::ShiftJIS}, std::pair{w.EUCButton, Code::EUC},
                                std::pair{w.JISButton, Code::JIS}, std::pair{w.UTF8Button, Code::UTF8}}) {
        if (button->Down()) {
            down = code;
            ++count;
        }
    }
    EXPECT_EQ(count, 1) << "exactly one code button is down";
    return down;
}

// The down button of group 4, at most one.
Newline NewlineDown(TMOJWClass& w)
{
    Newline down = Newline::None;
    int count = 0;
    for (auto [button, newline] : {std::pair{w.CRLFButton, Newline::CRLF}, std::pair{w.LFButton, Newline::LF},
                                   std::pair{w.CRButton, Newline::CR}}) {
        if (button->Down()) {
            down = newline;
            ++count;
        }
    }
    EXPECT_LE(count, 1) << "at most one newline button is down";
    return down;
}

// The mode as the check marks, the two mode buttons, the output list and the arrow show it;
// they must all agree with each other and with the setting.
TEST_F(WindowTest, DesignedWindowWithoutASettingsFile)
{
    TMOJWClass& w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("MOJ"));
    EXPECT_EQ(w.Client->size(), QSize(428, 266));
    EXPECT_EQ(w.MinTrackSize(), QSize(312, 262));
    EXPECT_EQ(w.font().pixelSize(), 13);
    // The lists' face must exist, or names and outcomes lose their columns.
    EXPECT_EQ(QFontInfo(w.ConvListBox->font()).family(), QStringLiteral("IPAGothic"));
    EXPECT_EQ(w.ConvListBox->ItemHeight(), 18);
    EXPECT_EQ(w.HelpFile, dir_ / "moj.HLP");

    EXPECT_EQ(CodeDown(w), Code::ShiftJIS);
    EXPECT_EQ(NewlineDown(w), Newline::None);
    EXPECT_EQ(ModeShown(w), Mode::Overwrite);
    EXPECT_TRUE(w.SpeedBarBevel->isHidden());
    for (TSpeedButtonEx* button : SpeedButtons(w)) {
        EXPECT_EQ(button->y(), 5);
        EXPECT_FALSE(button->MouseLocked()) << "after the start-up step";
    }

    // Nothing listed: the list commands wait, the disabled button leaves the focus to the list.
    EXPECT_FALSE(w.ConvButton->isEnabled());
    EXPECT_EQ(w.ConvButton->text(), QStringLiteral("変換(&C)"));
    EXPECT_FALSE(w.ConvMItem->isEnabled());
    EXPECT_FALSE(w.ClearMItem->isEnabled());
    EXPECT_FALSE(w.ViewMItem->isEnabled());
    EXPECT_FALSE(w.ConvViewMItem->isEnabled());
    EXPECT_TRUE(w.SelectMItem->isEnabled());
    EXPECT_TRUE(w.DefaultMItem->isEnabled());
    EXPECT_TRUE(w.ConvListBox->hasFocus());
    EXPECT_TRUE(w.PopupMenuAttached());
    EXPECT_EQ(w.StatusLine->text(), QString());
    EXPECT_TRUE(w.CreateDone);
}

struct CreateCase {
    const char* name;
    const char* ini;
    TOsKind os;
    std::vector<std::string> arguments;
    Code code;
    Newline newline;
    Bar bar;
    int wayToOverwrite;
};

TEST_F(WindowTest, FormCreateTakesTheSettingsFileThenTheCommandLine)
{
    const CreateCase cases[] = {
        {"settings file", "[Options]\nOutputKanjiCode=1\nOutputNewlineCode=2\nGUIStyle=2\n", osWin31, {}, Code::EUC,
         Newline::LF, Bar::Flat, 0},
        {"command line after the file", "[Options]\nOutputKanjiCode=1\nOutputNewlineCode=2\nWayToOverwrite=1\n", osWin31,
         {"/J", "/MA", "/TR"}, Code::JIS, Newline::CR, Bar::Raised, 0},
        {"UTF-8 from the settings file", "[Options]\nOutputKanjiCode=3\n", osWin31, {}, Code::UTF8, Newline::None,
         Bar::Raised, 0},
        {"UTF-8 from the command line", "[Options]\nOutputKanjiCode=1\n", osWin31, {"/W"}, Code::UTF8, Newline::None,
         Bar::Raised, 0},
        {"values out of range read as 0", "[Options]\nOutputKanjiCode=4\nOutputNewlineCode=4\nGUIStyle=3\n", osWin31, {},
         Code::ShiftJIS, Newline::None, Bar::Raised, 0},
        {"Windows NT copies back whatever the command line says", "", osWinNT, {"/TR"}, Code::ShiftJIS, Newline::None,
         Bar::Raised, 1},
        {"Windows 95 copies back whatever the file says", "[Options]\nWayToOverwrite=0\nOutputNewlineCode=1\n", osWin95,
         {}, Code::ShiftJIS, Newline::CRLF, Bar::Raised, 1},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart(c.os);
        WriteIni(c.ini);
        MessageScript boxes;
        TMOJWClass& w = Open(c.arguments);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
        EXPECT_EQ(CodeDown(w), c.code);
        EXPECT_EQ(Settings.OutputKanjiCode, static_cast<uint8_t>(c.code));
        EXPECT_EQ(NewlineDown(w), c.newline);
        EXPECT_EQ(Settings.OutputNewlineCode, static_cast<uint8_t>(c.newline));
        EXPECT_EQ(Settings.WayToOverwrite, c.wayToOverwrite);
        EXPECT_EQ(ModeShown(w), Mode::Overwrite);
        EXPECT_EQ(w.SpeedBarBevel->isHidden(), c.bar == Bar::Raised);
        EXPECT_EQ(w.SpeedBar->frameStyle() == QFrame::NoFrame, c.bar == Bar::Flat);
        for (TSpeedButtonEx* button : SpeedButtons(w))
            EXPECT_EQ(button->y(), c.bar == Bar::Flat ? 9 : 5);
        Destroy();
    }
}

TEST_F(WindowTest, PlacementComesFromTheSettingsFile)
{
    WriteIni("[MainWindow]\nPosX=30\nPosY=40\nWidth=500\nHeight=320\n");
    TMOJWClass& w = Open();
    EXPECT_EQ(w.Bounds(), (TWindowRect{30, 40, 500, 320}));
    EXPECT_EQ(w.Client->width(), 500);
    Destroy();
    EXPECT_NE(IniText().find("PosX=30"), std::string::npos) << IniText();
    EXPECT_NE(IniText().find("Width=500"), std::string::npos) << IniText();
}

// Placement values that no screen can hold: the window stays a window of the screens' size
// at most, at a place the settings file could have stored.
TEST_F(WindowTest, HostilePlacementGivesAWindowTheScreensCanHold)
{
    struct Case {
        const char* name;
        const char* lines;
        TWindowRect expected;
    };
    const QRect screens = QGuiApplication::primaryScreen()->virtualGeometry();
    ASSERT_TRUE(screens.width() < 1000 && screens.height() < 1000 && screens.topLeft() == QPoint(0, 0))
        << "the offscreen platform's one small screen";
    const int sw = screens.width();
    const int sh = screens.height();
    const Case cases[] = {
        {"right edge beyond int", "PosX=2147483000\nPosY=10\nWidth=1000\nHeight=300\n", {0, 10, sw, 300}},
        {"size beyond any screen", "PosX=10\nPosY=10\nWidth=2147483647\nHeight=2147483647\n", {10, 10, 312, 262}},
        {"largest coordinates", "PosX=32767\nPosY=32767\nWidth=32767\nHeight=32767\n", {sw - 1, sh - 1, sw, sh}},
        {"wider than the screens", "PosX=-5\nPosY=7\nWidth=1000\nHeight=1000\n", {-5, 7, sw, sh}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        WriteIni(std::string("[MainWindow]\n") + c.lines);
        TMOJWClass& w = Create();
        EXPECT_EQ(w.Bounds(), c.expected);
        Destroy();
    }
}

// The show command the program was started with overrides the state of the settings file.
TEST_F(WindowTest, StartupShowCommandSetsTheWindowState)
{
    struct Case {
        int state; // State in the settings file
        int showCommand;
        bool minimised;
        bool maximised;
    };
    const Case cases[] = {
        {0, swShowNormal, false, false},        {1, swShowNormal, false, true},
        {1, swShowMinimized, true, true},       {0, swMinimize, true, false},
        {1, swShowMinNoActive, true, true},     {0, swShowMaximized, false, true},
        {0, 5 /* show */, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("State=" + std::to_string(c.state) + ", show command " + std::to_string(c.showCommand));
        FreshStart();
        WriteIni("[MainWindow]\nState=" + std::to_string(c.state) + "\n");
        TMOJWClass& w = Create();
        ApplyStartupShowCommand(w, c.showCommand);
        w.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.isMinimized(), c.minimised);
        // A minimised window keeps the maximised state it goes back to.
        EXPECT_EQ(w.IsMaximized(), c.maximised);
        Destroy();
    }
}

struct OutputCase {
    const char* name;
    std::vector<std::string> arguments;
    Mode mode;
    std::vector<std::string> boxes;
};

// The command line's output file: its controls from FormCreate, the target from the start-up step.
TEST_F(WindowTest, OutputFileOfTheCommandLineIsSetByTheStartupStep)
{
    const std::string inputFirst = dir_ / "a.txt";
    const OutputCase cases[] = {
        {"a new output file", {"/O", "out.txt", "a.txt"}, Mode::OutputToFile, {}},
        {"an input cannot be the output",
         {"/O", "a.txt", "a.txt"},
         Mode::Overwrite,
         {inputFirst + "\rこのファイルは、すでに入力元として指定されているため、出力先には指定できません。"}},
        {"no wildcards in the output",
         {"/O", "o*.txt", "a.txt"},
         Mode::Overwrite,
         {"o*.txt\r出力先の指定にワイルドカードを含めることはできません。"}},
    };
    WriteFile(dir_ / "a.txt", kSjisText);
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        MessageScript boxes;
        TMOJWClass& w = Create(c.arguments);
        // Before the start-up step: the mode's controls, no target, the button deaf.
        EXPECT_EQ(w.IdleHandler(), &TMOJWClass::StartupIdle);
        EXPECT_EQ(ModeShown(w), Mode::OutputToFile);
        EXPECT_EQ(w.OutputItems().Count(), 0);
        EXPECT_TRUE(w.OutputToFileButton->MouseLocked());
        Start();
        EXPECT_EQ(w.IdleHandler(), nullptr);
        EXPECT_FALSE(w.OutputToFileButton->MouseLocked());
        EXPECT_EQ(boxes.Texts(), c.boxes);
        EXPECT_EQ(ModeShown(w), c.mode);
        EXPECT_EQ(Settings.CmdLineError, c.mode == Mode::Overwrite);
        EXPECT_EQ(Rows(), std::vector<std::string>{"a.txt"});
        if (c.mode == Mode::OutputToFile) {
            ASSERT_EQ(w.OutputItems().Count(), 1);
            EXPECT_EQ(w.OutputItems().Object(0)->Path, dir_ / "out.txt");
            EXPECT_EQ(Settings.OutputFileName, dir_ / "out.txt");
        } else {
            EXPECT_EQ(w.OutputItems().Count(), 0);
        }
        Destroy();
    }
}

struct StartupCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> rows;
    std::vector<std::pair<const char*, const char*>> disk; // file, TextKind
    int errorBoxes;
};

TEST_F(WindowTest, StartupStepAddsTheCommandLineFilesAndRunsWhenAsked)
{
    const StartupCase cases[] = {
        {"/UE converts every named and matching file",
         {"/UE", "/E", "a.txt", "b*.txt"},
         {"a.txt         Converted: Shift-JIS to EUC", "b1.txt        Converted: Shift-JIS to EUC",
          "b2.txt        Converted: JIS to EUC"},
         {{"a.txt", "EUC text"}, {"b1.txt", "EUC text"}, {"b2.txt", "EUC text"}},
         0},
        {"/UE with a wrong option converts nothing",
         {"/UE", "/E", "/XQ", "a.txt"},
         {"a.txt"},
         {{"a.txt", "Shift-JIS text"}},
         1},
        {"without /UE the files wait", {"/E", "a.txt"}, {"a.txt"}, {{"a.txt", "Shift-JIS text"}}, 0},
        {"/UE without files has nothing to convert", {"/UE"}, {}, {}, 0},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_ / "a.txt", kSjisText);
        WriteFile(dir_ / "b1.txt", kSjisText);
        WriteFile(dir_ / "b2.txt", kJisText);
        FreshStart();
        MessageScript boxes;
        TMOJWClass& w = Open(c.arguments);
        EXPECT_EQ(Rows(), c.rows);
        for (const auto& [name, kind] : c.disk)
            EXPECT_EQ(FileKind(dir_ / name), kind) << name;
        EXPECT_EQ(static_cast<int>(boxes.Boxes().size()), c.errorBoxes);
        EXPECT_EQ(w.ConvMItem->isEnabled(), !c.rows.empty());
        EXPECT_EQ(w.ConvButton->isEnabled(), !c.rows.empty());
        EXPECT_EQ(w.ConvButton->text(), QStringLiteral("変換(&C)"));
        // The focused list shows its current file once files arrived.
        EXPECT_EQ(w.StatusLine->text().toStdString(), c.rows.empty() ? "" : " " + (dir_ / "a.txt"));
        Destroy();
    }
}

TEST_F(WindowTest, RelativeNamesAreTakenFromTheStartDirectoryBeforeTheLastDirectory)
{
    ::mkdir((dir_ / "last").c_str(), 0700);
    WriteFile(dir_ / "a.txt", kSjisText);
    WriteIni("[MainWindow]\nLastDir=" + (dir_ / "last") + "\n");
    Open({"a.txt"});
    EXPECT_EQ(Window().InputItems().Object(0)->Path, dir_ / "a.txt");
    EXPECT_EQ(moj::fs::CurrentDir() + "/", dir_ / "last/");
}

TEST_F(WindowTest, BatchStartConvertsClosesTheWindowAndLeavesNoSettingsFile)
{
    WriteFile(dir_ / "a.txt", kEucText);
    TMOJWClass& w = Create({"/B", "a.txt"});
    w.show();
    RunIdle();
    EXPECT_EQ(Rows(), std::vector<std::string>{"a.txt         Converted: EUC to Shift-JIS"});
    EXPECT_EQ(FileKind(dir_ / "a.txt"), "Shift-JIS text");
    EXPECT_FALSE(w.isVisible()) << "closed after the run";
    Destroy();
    EXPECT_FALSE(FileExists(dir_ / "config/moj/moj.INI"));
}

// One run over every kind of entry, started with the button as the user does.
TEST_F(WindowTest, RunShowsEachOutcomeInItsRowAndConvertsTheFiles)
{
    WriteFile(dir_ / "sjis.txt", kSjisText);
    WriteFile(dir_ / "jis.txt", kJisText);
    WriteFile(dir_ / "euc.txt", kEucText);
    const std::string binary = Hex("00 01 02 03 93 FA");
    WriteFile(dir_ / "bin.dat", binary);
    WriteFile(dir_ / "gone.txt", kSjisText);
    ::mkdir((dir_ / "folder").c_str(), 0700);

    TMOJWClass& w = Open();
    QTest::mouseClick(w.EUCButton, Qt::LeftButton);
    ASSERT_EQ(Settings.OutputKanjiCode, ocEUC);
    AddFiles({dir_ / "sjis.txt", dir_ / "jis.txt", dir_ / "euc.txt", dir_ / "bin.dat", dir_ / "gone.txt",
              dir_ / "folder"});
    ::unlink((dir_ / "gone.txt").c_str());
    ASSERT_TRUE(w.ConvButton->isEnabled());

    MessageScript boxes({MsgAnswer::Cancel});
    QTest::mouseClick(w.ConvButton, Qt::LeftButton);
    const std::vector<std::string> converted = {
        "sjis.txt      Converted: Shift-JIS to EUC", "jis.txt       Converted: JIS to EUC",
        "euc.txt       Skipped:   EUC already exists.", "bin.dat       Skipped:   May be binary file.",
        "gone.txt      Skipped:   File not found.",  "folder        Skipped:   Is not a file.",
    };
    EXPECT_EQ(Rows(), converted);
    EXPECT_EQ(FileKind(dir_ / "sjis.txt"), "EUC text");
    EXPECT_EQ(FileKind(dir_ / "jis.txt"), "EUC text");
    EXPECT_EQ(FileKind(dir_ / "euc.txt"), "EUC text");
    EXPECT_EQ(ToHex(ReadFile(dir_ / "bin.dat")), ToHex(binary));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    EXPECT_TRUE(w.Run().ListCompleted);
    // The click took the focus to the button, so the status line has no file to show.
    EXPECT_TRUE(w.ConvButton->hasFocus());
    EXPECT_EQ(w.StatusLine->text(), QString());

    // A complete list asks first; Cancel leaves every row as it was.
    QTest::mouseClick(w.ConvButton, Qt::LeftButton);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kReconvert});
    EXPECT_EQ(Rows(), converted);
}

// What the window offers while files are converted, and after.
struct Offered {
    bool convMItem;
    bool settingCommands;
    bool speedButtonsLocked;
    bool convButton;
    std::string convCaption;
    bool popup;
    bool drops;
    bool hints;
    bool hourglass;
    bool viewItems;
    bool dragOut;
    std::string status;
    bool operator==(const Offered&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Offered& o)
{
    return out << "{ConvMItem " << o.convMItem << ", settings " << o.settingCommands << ", buttons locked "
               << o.speedButtonsLocked << ", ConvButton " << o.convButton << " '" << o.convCaption << "', popup "
               << o.popup << ", drops " << o.drops << ", hints " << o.hints << ", hourglass " << o.hourglass
               << ", view " << o.viewItems << ", drag out " << o.dragOut << ", status '" << o.status << "'}";
}

Offered OfferedBy(TMOJWClass& w)
{
    Offered o;
    o.convMItem = w.ConvMItem->isEnabled();
    int enabled = 0;
    for (QAction* item : {w.SelectMItem, w.ClearMItem, w.OverwriteMItem, w.OutputToFileMItem, w.OutputCodeMItem,
                          w.InputCodeMItem, w.UnicodeMItem, w.FileOpeMItem, w.ViewerMItem, w.InterfaceMItem,
                          w.DefaultMItem})
        enabled += item->isEnabled() ? 1 : 0;
    EXPECT_TRUE(enabled == 0 || enabled == 11) << enabled << " of the eleven setting commands enabled";
    o.settingCommands = enabled == 11;
    int locked = 0;
    for (TSpeedButtonEx* button : SpeedButtons(w))
        locked += button->MouseLocked() ? 1 : 0;
    EXPECT_TRUE(locked == 0 || locked == 10) << locked << " of the ten speed buttons locked";
    o.speedButtonsLocked = locked == 10;
    o.convButton = w.ConvButton->isEnabled();
    o.convCaption = w.ConvButton->text().toStdString();
    o.popup = w.PopupMenuAttached();
    o.drops = w.acceptDrops();
    o.hints = w.HintHandlerInstalled();
    o.hourglass = w.ScreenCursorBusy();
    w.ViewMenuClick();
    o.viewItems = w.ViewMItem->isEnabled() && w.ConvViewMItem->isEnabled();
    bool allow = true;
    w.ListBoxQueryDragDrop(w.ConvListBox, allow);
    o.dragOut = allow;
    o.status = w.StatusLine->text().toStdString();
    return o;
}

TEST_F(WindowTest, RunLocksEverythingButTheAbortButtonAndUnlocksAfter)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    WriteFile(dir_ / "b.txt", kSjisText);
    TMOJWClass& w = Open({"/E", "a.txt", "b.txt"});
    ASSERT_TRUE(w.ConvListBox->hasFocus());
    // One file at a time, so that the status line at the first events still names the first.
    w.Run().FlushDepth = 1;

    std::optional<Offered> during;
    AtFirstEvents([&] { during = OfferedBy(w); });
    w.ConvMItem->trigger(); // the menu leaves the focus in the list
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(*during, (Offered{false, false, true, true, "中断(&B)", false, false, false, true, false, false,
                                " Converting " + (dir_ / "a.txt")}));
    EXPECT_EQ(OfferedBy(w), (Offered{true, true, false, true, "変換(&C)", true, true, true, false, true, true,
                                     " " + (dir_ / "a.txt")}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt         Converted: Shift-JIS to EUC",
                                                "b.txt         Converted: Shift-JIS to EUC"}));
}

TEST_F(WindowTest, EscDuringARunStopsAfterTheCurrentFile)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFile(dir_ / name, kSjisText);
    TMOJWClass& w = Open({"/E", "a.txt", "b.txt", "c.txt"});
    MessageScript boxes;
    AtFirstEvents([&] { QTest::keyClick(&w, Qt::Key_Escape); });
    w.ConvMItem->trigger();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt         Converted: Shift-JIS to EUC", "b.txt", "c.txt"}));
    EXPECT_EQ(FileKind(dir_ / "b.txt"), "Shift-JIS text");
    // Esc is the abort key only during a run: now it starts nothing.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt         Converted: Shift-JIS to EUC", "b.txt", "c.txt"}));
    // The rest follows without a question.
    w.ConvMItem->trigger();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt         Converted: Shift-JIS to EUC",
                                                "b.txt         Converted: Shift-JIS to EUC",
                                                "c.txt         Converted: Shift-JIS to EUC"}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
}

struct CloseCase {
    const char* name;
    MsgAnswer answer;
    bool staysOpen;
    std::vector<std::string> rows;
};

TEST_F(WindowTest, ClosingDuringARunAsksFirst)
{
    const CloseCase cases[] = {
        {"Cancel lets the run go on", MsgAnswer::Cancel, true,
         {"a.txt         Converted: Shift-JIS to EUC", "b.txt         Converted: Shift-JIS to EUC",
          "c.txt         Converted: Shift-JIS to EUC"}},
        {"OK ends after the current file", MsgAnswer::Ok, false,
         {"a.txt         Converted: Shift-JIS to EUC", "b.txt", "c.txt"}},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            WriteFile(dir_ / name, kSjisText);
        FreshStart();
        TMOJWClass& w = Open({"/E", "a.txt", "b.txt", "c.txt"});
        MessageScript boxes({c.answer});
        AtFirstEvents([&] { w.close(); });
        w.ConvMItem->trigger();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kCloseWhileConverting});
        EXPECT_EQ(w.isVisible(), c.staysOpen);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_FALSE(w.ScreenCursorBusy());
        Destroy();
    }

    // Without a run nothing is asked.
    TMOJWClass& w = Open();
    MessageScript boxes;
    w.ExitMItem->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
}

TEST_F(WindowTest, ExceptionEscapingACommandIsShownWithAFullStopAndTheWindowGoesOn)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    WriteFile(dir_ / "broken.txt", kSjisText);
    WriteFile(dir_ / "c.txt", kSjisText);
    TMOJWClass& w = Open({"/E", "a.txt", "broken.txt", "c.txt"});
    MessageScript boxes;
    {
        ScopedFaults faults({FaultRule{Op::Read, EIO, "broken"}});
        QTest::mouseClick(w.ConvButton, Qt::LeftButton);
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Error);
    EXPECT_EQ(boxes.Boxes()[0].Text, EInOutError(EIO, dir_ / "broken.txt").Message() + "。");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt         Converted: Shift-JIS to EUC",
                                                "broken.txt    Aborted.", "c.txt"}));
    // Unlocked, and the next run picks up where this one failed.
    EXPECT_EQ(w.ConvButton->text(), QStringLiteral("変換(&C)"));
    w.ConvMItem->trigger();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt         Converted: Shift-JIS to EUC",
                                                "broken.txt    Converted: Shift-JIS to EUC",
                                                "c.txt         Converted: Shift-JIS to EUC"}));
}

// A creation that fails part-way: its error, then the creation-failed box at the first idle
// moment, and the program ends with status 1. The settings file is left as it was: the window
// never had all of it.
TEST_F(WindowTest, CreationThatFailsPartWayEndsTheProgramAndKeepsTheSettingsFile)
{
    const std::string ini = "[Options]\nOutputKanjiCode=1\n";
    WriteIni(ini);
    static std::vector<std::string> texts;
    texts.clear();
    // The command line's error box fails as a broken display would, inside FormCreate.
    const auto handler = [](const moj::ui::MessageRequest& request) {
        texts.push_back(request.Text);
        if (texts.size() == 1)
            throw Exception("表示できません");
        return moj::ui::DefaultAnswer(request.Buttons);
    };
    const moj::ui::MessageHandler previous = moj::ui::SetMessageHandler(handler);
    TMOJWClass& w = Create({"/XQ", "a.txt"});
    EXPECT_FALSE(w.CreateDone);
    EXPECT_EQ(w.IdleHandler(), nullptr) << "no start-up step for a window half made";
    w.show();
    EXPECT_NE(w.IdleHandler(), nullptr);
    const int status = QApplication::exec();
    Destroy();
    moj::ui::SetMessageHandler(previous);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "表示できません。");
    EXPECT_EQ(texts[2], "メインウィンドウの作成に失敗しました。");
    EXPECT_EQ(IniText(), ini);
}

struct LayoutCase {
    const char* name;
    Mode mode;
    QSize client;
    bool statusBar;
    QPoint convButton;
    QRect convList;
    int outputTop; // output-to-file mode
    QPoint arrow;  // output-to-file mode
};

TEST_F(WindowTest, LayoutFollowsTheClientAreaInBothModes)
{
    // Rows are 18 pixels; a list of n whole rows is 18 n + 2 high.
    const LayoutCase cases[] = {
        {"designed size", Mode::Overwrite, {428, 266}, true, {169, 198}, {8, 43, 412, 146}, 0, {}},
        {"taller and wider", Mode::Overwrite, {500, 300}, true, {205, 232}, {8, 43, 484, 164}, 0, {}},
        {"lower than 194", Mode::Overwrite, {428, 180}, false, {169, 126}, {8, 43, 412, 74}, 0, {}},
        {"just 194", Mode::Overwrite, {428, 194}, true, {169, 126}, {8, 43, 412, 74}, 0, {}},
        {"output file, designed size", Mode::OutputToFile, {428, 266}, true, {169, 198}, {8, 43, 412, 92}, 169,
         {204, 147}},
        {"output file, lower than 194", Mode::OutputToFile, {428, 180}, false, {169, 126}, {8, 43, 412, 20}, 97,
         {204, 75}},
    };
    TMOJWClass& w = Open();
    ASSERT_EQ(w.ConvListBox->ItemHeight(), 18);
    // A narrow window may wrap its menu bar; the client area may then go below the minimum.
    w.SetMinTrackSize(QSize(0, 0));
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode == Mode::OutputToFile && !Settings.OutputToFile)
            SetOutputFromCommandLine(w, w.FileList(), "out.txt");
        w.resize(c.client + QSize(0, w.menuBar()->height()));
        ASSERT_EQ(w.Client->size(), c.client);
        EXPECT_EQ(ModeShown(w), c.mode);
        EXPECT_EQ(!w.StatusBar->isHidden(), c.statusBar);
        if (c.statusBar) {
            EXPECT_EQ(w.StatusBar->geometry(), QRect(0, c.client.height() - 28, c.client.width(), 28));
            EXPECT_EQ(w.StatusLine->width(), c.client.width() - 4);
        }
        EXPECT_EQ(w.ConvButton->pos(), c.convButton);
        EXPECT_EQ(w.ConvListBox->geometry(), c.convList);
        EXPECT_EQ(w.ConvListBox->Rows(), (c.convList.height() - 2) / 18);
        if (c.mode == Mode::OutputToFile) {
            // Its one row whole inside the frame, as each row of the input list.
            EXPECT_EQ(w.OutputListBox->geometry(), QRect(8, c.outputTop, c.client.width() - 16, 18 + 2));
            EXPECT_EQ(w.OutputListBox->viewport()->height(), 18);
            EXPECT_EQ(w.OutputListBox->Rows(), 1);
            EXPECT_EQ(w.ConvArrow->pos(), c.arrow);
        }
    }
}

} // namespace

namespace {

// The window after a run into an output file, the focus in the input list. With MOJ_LOOK_DIR set
// the picture is kept there as a PNG for a person to look at.
TEST_F(WindowTest, OutputModeAfterARunAsTheUserSeesIt)
{
    WriteFile(dir_ / "memo.txt", kSjisText);
    WriteFile(dir_ / "議事録.txt", kJisText);
    WriteFile(dir_ / "english.txt", "plain text\r\n");
    TMOJWClass& w = Open({"/E", "/O", "out.txt", "memo.txt", "議事録.txt", "english.txt"});
    w.ConvMItem->trigger();
    ASSERT_TRUE(w.ConvListBox->hasFocus());
    QTest::keyClick(w.ConvListBox, Qt::Key_Down);
    EXPECT_EQ(w.StatusLine->text(), QString::fromStdString(" " + (dir_ / "議事録.txt")));
    EXPECT_EQ(w.OutputItems().Object(0)->State, fsConverted);
    EXPECT_TRUE(ReadFile(dir_ / "out.txt") == kEucText + kEucText + "plain text\r\n") << "one EUC text of the three";

    const QImage shot = w.grab().toImage();
    // The arrow is drawn in the gap: its box holds more than the button face.
    const QRect arrow(w.Client->mapTo(&w, w.ConvArrow->pos()), w.ConvArrow->size());
    const QColor face = w.ConvArrow->palette().color(QPalette::Button);
    int drawn = 0;
    for (int y = arrow.top(); y <= arrow.bottom(); ++y)
        for (int x = arrow.left(); x <= arrow.right(); ++x)
            drawn += shot.pixelColor(x, y) != face ? 1 : 0;
    EXPECT_GT(drawn, 10);
    if (const char* lookDir = std::getenv("MOJ_LOOK_DIR")) {
        ASSERT_TRUE(shot.save(QDir(QString::fromLocal8Bit(lookDir)).filePath(QStringLiteral("look_main_window.png"))));
    }
}

} // namespace

namespace {

// At the smallest width the window can be given, in both tool-bar styles, every speed button
// is whole, none covers more than the edge it shares with the one before, and the bar keeps a right margin as wide as its left one.
TEST_F(WindowTest, AtTheMinimumWidthEveryToolBarButtonIsWhole)
{
    for (const Bar bar : {Bar::Raised, Bar::Flat}) {
        SCOPED_TRACE(bar == Bar::Flat ? "flat" : "raised");
        FreshStart();
        WriteIni(bar == Bar::Flat ? "[Options]\nGUIStyle=2\n" : "");
        TMOJWClass& w = Open();
        w.resize(1, w.height());
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.Client->width() == w.minimumWidth(); }));
        EXPECT_EQ(w.frameGeometry().width(), std::max(w.MinTrackSize().width(), w.minimumWidth()));
        EXPECT_EQ(w.SpeedBar->width(), w.Client->width());
        const std::vector<TSpeedButtonEx*> buttons = SpeedButtons(w);
        for (size_t i = 0; i < buttons.size(); ++i) {
            TSpeedButtonEx* button = buttons[i];
            SCOPED_TRACE(button->toolTip().toStdString());
            EXPECT_EQ(button->size(), QSize(25, 25));
            EXPECT_EQ(button->visibleRegion(), QRegion(button->rect())) << "clipped or covered";
            // The buttons of a group share their edge, as the designed places have it.
            if (i > 0) {
                EXPECT_GE(button->x(), buttons[i - 1]->geometry().right()) << "on the button before it";
            }
        }
        EXPECT_GE(w.SpeedBar->width() - 1 - buttons.back()->geometry().right(), w.SelectButton->x());
        Destroy();
    }
}

} // namespace
