// The setting commands of the main window through its real buttons and menus: the code and
// newline buttons, the popup presets, the reset to defaults, the View menu's enabling, the popup
// menu's attachment, and the status line with hints and focus.

#include "window_fixture.h"

#include "config/settings.h"
#include "controls/mojlistbox.h"
#include "controls/speed_buttons.h"
#include "support/message_script.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

using namespace moj::test;
using moj::ui::MsgAnswer;

namespace {

// Compared word for word with the text of the box that the reset puts up, so the space before the
// question mark counts too.
const std::string kResetQuestion = "すべての設定をデフォルト値に戻しますか ?";

// The enumerators take their values from the constants used in the settings, so a static_cast to
// uint8_t can be compared directly with the stored bytes.
enum class Code : uint8_t { ShiftJIS = ocShiftJIS, EUC = ocEUC, JIS = ocJIS, UTF8 = ocUTF8 };
enum class Newline : uint8_t { None = nlNone, CRLF = nlCRLF, LF = nlLF, CR = nlCR };

// Shift-JIS leaves the switch and reaches the return below it, so a button comes back for each
// enumerator. With no default label, a compiler can still warn when a new code is not handled
// here.
TSpeedButtonEx* CodeButton(TMOJWClass& w, Code code)
{
    switch (code) {
    case Code::EUC: return w.EUCButton;
    case Code::JIS: return w.JISButton;
    case Code::UTF8: return w.UTF8Button;
    case Code::ShiftJIS: break;
    }
    return w.ShiftJISButton;
}

// No newline conversion has no button of its own, so None gives nullptr. Callers that use the
// result must pass one of the other three values, as ExpectShown and the click table do.
TSpeedButtonEx* NewlineButton(TMOJWClass& w, Newline newline)
{
    switch (newline) {
    case Newline::CRLF: return w.CRLFButton;
    case Newline::LF: return w.LFButton;
    case Newline::CR: return w.CRButton;
    case Newline::None: break;
    }
    return nullptr;
}

// The buttons and the settings agree on this code and this newline, and on nothing else.
void ExpectShown(TMOJWClass& w, Code code, Newline newline)
{
    EXPECT_EQ(Settings.OutputKanjiCode, static_cast<uint8_t>(code));
    EXPECT_EQ(Settings.OutputNewlineCode, static_cast<uint8_t>(newline));
    // Each button is checked against the expected code, not just the one that should be down, so
    // two code buttons down at once also fail.
    for (Code c : {Code::ShiftJIS, Code::EUC, Code::JIS, Code::UTF8})
        EXPECT_EQ(CodeButton(w, c)->Down(), c == code) << "code button " << int(c);
    // With Newline::None no n matches, so the same loop then demands that all three buttons are
    // up.
    for (Newline n : {Newline::CRLF, Newline::LF, Newline::CR})
        EXPECT_EQ(NewlineButton(w, n)->Down(), n == newline) << "newline button " << int(n);
}

// Sets the starting state through the window's own setters instead of writing to Settings or
// clicking, so a test's click or menu command is the one action under test.
void Show(TMOJWClass& w, Code code, Newline newline)
{
    switch (code) {
    case Code::ShiftJIS: w.SetOutputShiftJIS(); break;
    case Code::EUC: w.SetOutputEUC(); break;
    case Code::JIS: w.SetOutputJIS(); break;
    case Code::UTF8: w.SetOutputUTF8(); break;
    }
    switch (newline) {
    case Newline::None: w.SetNewlineNone(); break;
    case Newline::CRLF: w.SetNewlineCRLF(); break;
    case Newline::LF: w.SetNewlineLF(); break;
    case Newline::CR: w.SetNewlineCR(); break;
    }
}

enum class Target { Code, Newline };

struct ClickCase {
    const char* name;
    Code code;
    Newline newline;
    Target target;
    // One int serves both enums, and target says which one to cast it back to. A new row must keep
    // the two in agreement, since nothing checks the pair.
    int button; // a Code or a Newline
    Code codeAfter;
    Newline newlineAfter;
};

TEST_F(WindowTest, ClickingTheButtonsKeepsTheSettingsInStep)
{
    // The two groups follow different rules. Pressing the newline button that is down raises it
    // and leaves no conversion, so LF becomes None, while pressing the code button that is down
    // changes nothing, because one code has to stay chosen. In each row the group that was not
    // clicked keeps its value.
    const ClickCase cases[] = {
        {"LF while down is raised", Code::ShiftJIS, Newline::LF, Target::Newline, int(Newline::LF), Code::ShiftJIS,
         Newline::None},
        {"LF while CR LF is down takes over", Code::ShiftJIS, Newline::CRLF, Target::Newline, int(Newline::LF),
         Code::ShiftJIS, Newline::LF},
        {"CR from no conversion", Code::JIS, Newline::None, Target::Newline, int(Newline::CR), Code::JIS, Newline::CR},
        {"EUC while down ignores the press", Code::EUC, Newline::CR, Target::Code, int(Code::EUC), Code::EUC,
         Newline::CR},
        {"JIS after Shift-JIS", Code::ShiftJIS, Newline::CRLF, Target::Code, int(Code::JIS), Code::JIS, Newline::CRLF},
        {"Shift-JIS after EUC", Code::EUC, Newline::None, Target::Code, int(Code::ShiftJIS), Code::ShiftJIS,
         Newline::None},
        {"UTF-8 after JIS", Code::JIS, Newline::LF, Target::Code, int(Code::UTF8), Code::UTF8, Newline::LF},
        {"UTF-8 while down ignores the press", Code::UTF8, Newline::None, Target::Code, int(Code::UTF8), Code::UTF8,
         Newline::None},
        {"EUC after UTF-8", Code::UTF8, Newline::CRLF, Target::Code, int(Code::EUC), Code::EUC, Newline::CRLF},
    };
    TMOJWClass& w = Open();
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one window, so both values are set anew here and no row depends on what
        // the click before it left behind.
        Show(w, c.code, c.newline);
        TSpeedButtonEx* button = c.target == Target::Code ? CodeButton(w, static_cast<Code>(c.button))
                                                          : NewlineButton(w, static_cast<Newline>(c.button));
        QTest::mouseClick(button, Qt::LeftButton);
        ExpectShown(w, c.codeAfter, c.newlineAfter);
    }
}

TEST_F(WindowTest, PopupPresetsSetTheCodeAndTheNewlineTogether)
{
    TMOJWClass& w = Open();
    const struct {
        QAction* item;
        Code code;
        Newline newline;
    } cases[] = {
        {w.ShiftJISNewlinePItem, Code::ShiftJIS, Newline::CRLF}, {w.EUCNewlinePItem, Code::EUC, Newline::LF},
        {w.JISNewline, Code::JIS, Newline::LF},                  {w.ShiftJISNonePItem, Code::ShiftJIS, Newline::None},
        {w.EUCNonePItem, Code::EUC, Newline::None},              {w.JISNonePItem, Code::JIS, Newline::None},
        {w.UTF8NewlinePItem, Code::UTF8, Newline::LF},           {w.UTF8NonePItem, Code::UTF8, Newline::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item->text().toStdString());
        // No preset gives CR, so each item has to change at least the newline to pass. In the two
        // JIS rows the code is right beforehand, and the newline alone shows that the item worked.
        Show(w, Code::JIS, Newline::CR);
        c.item->trigger();
        ExpectShown(w, c.code, c.newline);
    }
}

// What a reset touches, and what it leaves.
struct Record {
    // The order of these members matters: RecordOf fills them by position. A new setting goes in
    // at the same place in both, and into the output operator too if a failure is to show it.
    uint8_t outputKanjiCode, escapeSequence, outputNewlineCode, inputKanjiCode;
    bool sevenBitMode, removeCtrlZ, preserveTimestamp;
    uint8_t wayToOverwrite;
    std::string viewerPath, viewerOption;
    bool convWhenExecuted, convWhenSelected, convWhenDropped, quitWhenConverted, outputToFile;
    bool forceNewlineConv;
    std::string tempDir;
    uint8_t guiStyle;
    uint8_t unicodeMapping, unconvertibleChars;
    bool writeUtf8Bom;
    // Compares all members, so a setting that changes when it should not fails the test just as
    // one that stays when it should be reset.
    bool operator==(const Record&) const = default;
};

Record RecordOf(const TConvSettings& s)
{
    return {s.OutputKanjiCode,  s.EscapeSequence,   s.OutputNewlineCode,   s.InputKanjiCode,      s.SevenBitMode,
            s.RemoveCtrlZ,      s.PreserveTimestamp, s.WayToOverwrite,      s.ViewerPath,          s.ViewerCmdLineOption,
            s.ConvWhenExecuted, s.ConvWhenSelected, s.ConvWhenDropped,     s.QuitWhenConverted,   s.OutputToFile,
            s.ForceNewlineConv, s.TempDir,          s.GUIStyle,          s.UnicodeMapping,      s.UnconvertibleChars,
            s.WriteUtf8Bom};
}

// Used by the test framework to print a Record when a comparison fails. The uint8_t members are
// cast to int because a stream would otherwise write them as characters. The four flags after
// "when" run together as executed, selected, dropped and quit, so 0110 means selected and dropped.
std::ostream& operator<<(std::ostream& out, const Record& r)
{
    return out << "{code " << int(r.outputKanjiCode) << ", escapes " << int(r.escapeSequence) << ", newline "
               << int(r.outputNewlineCode) << ", input " << int(r.inputKanjiCode) << ", 7bit " << r.sevenBitMode
               << ", ^Z " << r.removeCtrlZ << ", time " << r.preserveTimestamp << ", way " << int(r.wayToOverwrite)
               << ", viewer '" << r.viewerPath << "' '" << r.viewerOption << "', when " << r.convWhenExecuted
               << r.convWhenSelected << r.convWhenDropped << r.quitWhenConverted << ", to file " << r.outputToFile
               << ", force " << r.forceNewlineConv << ", temp '" << r.tempDir << "', style " << int(r.guiStyle) << ", mapping "
               << int(r.unicodeMapping) << ", unconvertible " << int(r.unconvertibleChars) << ", BOM " << r.writeUtf8Bom
               << "}";
}

struct ResetCase {
    const char* name;
    TOsKind os;
    MsgAnswer answer;
    // The overwrite way expected after OK, which depends on the system. The -1 of the Cancel row
    // is a filler, as that case leaves the loop body before the value is read.
    int wayAfter;
};

TEST_F(WindowTest, ResetToDefaultsAsksThenResetsTheConversionChoices)
{
    const ResetCase cases[] = {
        {"Cancel changes nothing", osWin31, MsgAnswer::Cancel, -1},
        {"OK on Windows 3.1 renames", osWin31, MsgAnswer::Ok, 0},
        {"OK on Windows NT copies back", osWinNT, MsgAnswer::Ok, 1},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"a.txt", "b.txt"})
            WriteFile(dir_ / name, kSjisText);
        FreshStart(c.os);
        // These values differ from the defaults expected further down, for instance InputKanjiCode
        // 2 against 0 and the viewer less against xdg-open, so a field the reset skips shows up in
        // the comparison.
        WriteIni("[Options]\nGUIStyle=2\nForceNewlineConv=1\nTempDir=" + dir_.Path() + "\nViewerPath=less\n"
                 "ViewerCmdLineOption=-R\n7BitMode=1\nRemoveCtrlZ=1\nPreserveTimestamp=1\nInputKanjiCode=2\n"
                 "ConvWhenSelected=1\nConvWhenDropped=1\nQuitWhenConverted=1\n");
        TMOJWClass& w = Open({"/NJ", "/U", "/TC", "/O", "out.txt", "a.txt", "b.txt"});
        // These assertions make sure there is something to undo: an output file, two inputs and a
        // two-byte escape sequence. Without them the checks after the reset could pass on a window
        // that started out that way.
        ASSERT_TRUE(Settings.OutputToFile);
        ASSERT_EQ(w.InputItems().Count(), 2);
        ASSERT_EQ(w.Engine().Job.Shifts.InLength, 2) << "ESC K before the reset";
        // The UTF-8 choices as the options dialog leaves them.
        Settings.UnicodeMapping = 2;
        Settings.UnconvertibleChars = 1;
        Settings.WriteUtf8Bom = true;
        // Taken after the three direct assignments above, so that they count as part of the state
        // which Cancel must keep.
        const Record before = RecordOf(Settings);

        // Has to exist before the command is triggered, since it supplies the answer to the
        // question box and records its text.
        MessageScript boxes({c.answer});
        w.DefaultMItem->trigger();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kResetQuestion});
        if (c.answer != MsgAnswer::Ok) {
            EXPECT_EQ(RecordOf(Settings), before);
            EXPECT_EQ(w.InputItems().Count(), 2);
            EXPECT_EQ(w.OutputItems().Count(), 1);
            ExpectShown(w, Code::JIS, Newline::LF);
            // The continue skips the Destroy at the end of the loop body, so the window is closed
            // here before the next case opens its own.
            Destroy();
            continue;
        }
        // The expectation starts as a copy of the old state. Fields not assigned below, which are
        // forceNewlineConv, tempDir and guiStyle, must therefore come through the reset unchanged.
        Record reset = before;
        reset.outputKanjiCode = ocShiftJIS;
        reset.escapeSequence = esBJ;
        reset.outputNewlineCode = nlNone;
        reset.inputKanjiCode = 0;
        reset.sevenBitMode = reset.removeCtrlZ = reset.preserveTimestamp = false;
        reset.wayToOverwrite = static_cast<uint8_t>(c.wayAfter);
        reset.viewerPath = "xdg-open";
        reset.viewerOption = "";
        reset.convWhenExecuted = reset.convWhenSelected = reset.convWhenDropped = reset.quitWhenConverted = false;
        reset.outputToFile = false;
        reset.unicodeMapping = reset.unconvertibleChars = 0;
        reset.writeUtf8Bom = false;
        EXPECT_EQ(RecordOf(Settings), reset);
        ExpectShown(w, Code::ShiftJIS, Newline::None);
        // The escape pair of set 0 applies at once.
        EXPECT_EQ(w.Engine().Job.Shifts.InLength, 3);
        // Index 2 is the last of the three bytes. It tells ESC $ B from ESC $ @, which has the
        // same length.
        EXPECT_EQ(w.Engine().Job.Shifts.In[2], 'B');
        // Overwrite mode without an output entry, and the list cleared as the File menu clears it.
        EXPECT_TRUE(w.OverwriteButton->Down());
        EXPECT_FALSE(w.OutputToFileButton->Down());
        EXPECT_TRUE(w.OverwriteMItem->isChecked());
        EXPECT_TRUE(w.OutputListBox->isHidden());
        EXPECT_EQ(w.OutputItems().Count(), 0);
        EXPECT_EQ(w.InputItems().Count(), 0);
        EXPECT_FALSE(w.ConvButton->isEnabled());
        EXPECT_FALSE(w.ConvMItem->isEnabled());
        EXPECT_FALSE(w.ClearMItem->isEnabled());
        EXPECT_EQ(w.StatusLine->text(), QString());
        // The values reach the settings file at the next exit.
        Destroy();
        EXPECT_NE(IniText().find("OutputKanjiCode=0"), std::string::npos) << IniText();
        EXPECT_NE(IniText().find("ViewerPath=xdg-open"), std::string::npos) << IniText();
    }
}

// Both input list values focus the same widget. They differ in the arguments the window is opened
// with.
enum class Focus { ConvButton, ConvListBox, EmptyConvListBox, OutputListBox };

TEST_F(WindowTest, ViewItemsFollowTheFocusedList)
{
    const struct {
        const char* name;
        Focus focus;
        bool view;
        bool convView;
    } cases[] = {
        {"convert button", Focus::ConvButton, false, false},
        {"input list with files", Focus::ConvListBox, true, true},
        {"empty input list", Focus::EmptyConvListBox, false, false},
        {"output list", Focus::OutputListBox, true, false},
    };
    WriteFile(dir_ / "a.txt", kSjisText);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        // The file arguments fill both lists, so the output list has an entry to view. Both
        // branches spell out the vector type because the conditional operator needs a common type.
        TMOJWClass& w = Open(c.focus == Focus::EmptyConvListBox ? std::vector<std::string>{}
                                                                : std::vector<std::string>{"/O", "out.txt", "a.txt"});
        switch (c.focus) {
        case Focus::ConvButton: w.ConvButton->setFocus(); break;
        case Focus::ConvListBox:
        case Focus::EmptyConvListBox: w.ConvListBox->setFocus(); break;
        case Focus::OutputListBox: w.OutputListBox->setFocus(); break;
        }
        // Opened as the user opens it.
        w.ViewMenu->popup(w.mapToGlobal(QPoint(40, 0)));
        // popup() returns while the menu is still open, unlike exec(), so the states can be read
        // here as the user would see them.
        EXPECT_EQ(w.ViewMItem->isEnabled(), c.view);
        EXPECT_EQ(w.ConvViewMItem->isEnabled(), c.convView);
        w.ViewMenu->hide();
        Destroy();
    }
}

// Sends a right-click's context menu event and reports whether the menu came up. sendEvent
// delivers it before returning, so visibility can be read at once, and the menu is hidden again so
// that the next call starts from a closed one.
bool PopupOpens(TMOJWClass& w)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 100), w.mapToGlobal(QPoint(200, 100)));
    QCoreApplication::sendEvent(&w, &event);
    const bool opened = w.PopupSpeedMenu->isVisible();
    w.PopupSpeedMenu->hide();
    return opened;
}

TEST_F(WindowTest, PopupMenuOpensOnlyWhileAttached)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    TMOJWClass& w = Open({"a.txt"});
    EXPECT_TRUE(PopupOpens(w));
    // Starts empty, and an empty optional is not equal to false. The check after the run thus also
    // fails if the callback was not called at all.
    std::optional<bool> duringRun;
    // Registered before the run is triggered, because the callback has to fire inside trigger(),
    // while the conversion is still going on.
    AtFirstEvents([&] { duringRun = PopupOpens(w); });
    w.ConvMItem->trigger();
    EXPECT_EQ(duringRun, false);
    EXPECT_TRUE(PopupOpens(w));
    w.showMinimized();
    EXPECT_FALSE(w.PopupMenuAttached());
    w.showNormal();
    EXPECT_TRUE(PopupOpens(w));
}

// A path whose bytes are no UTF-8 (Shift-JIS 日 93 FA) shows them as escapes on the status
// line and in the row; the entry keeps its bytes.
TEST_F(WindowTest, StatusLineAndRowShowBytesThatAreNoUtf8AsEscapes)
{
    // The dot ends the second hex escape. A letter from a to f or a digit in its place would be
    // read as part of the number.
    WriteFile(dir_ / "\x93\xFA.txt", kSjisText);
    TMOJWClass& w = Open({"\x93\xFA.txt"});
    ASSERT_TRUE(w.ConvListBox->hasFocus());
    // The doubled backslashes stand for single ones, so the line is expected to show the four
    // characters \x93 where the name has one byte.
    EXPECT_EQ(w.StatusLine->text().toStdString(), " " + dir_.Path() + "\\x93\\xFA.txt");
    EXPECT_EQ(Rows(), std::vector<std::string>{"\\x93\\xFA.txt"});
    EXPECT_EQ(w.InputItems().Object(0)->Path, dir_ / "\x93\xFA.txt");
}

// The status line shows the focused file's path unless a hint is showing.
TEST_F(WindowTest, StatusLineShowsTheFocusedFileOrTheHint)
{
    WriteFile(dir_ / "a.txt", kSjisText);
    WriteFile(dir_ / "b.txt", kSjisText);
    TMOJWClass& w = Open({"a.txt", "b.txt"});
    const QString a = QString::fromStdString(" " + (dir_ / "a.txt"));
    const QString b = QString::fromStdString(" " + (dir_ / "b.txt"));
    ASSERT_TRUE(w.ConvListBox->hasFocus());
    EXPECT_EQ(w.StatusLine->text(), a);

    QTest::keyClick(w.ConvListBox, Qt::Key_Down);
    EXPECT_EQ(w.StatusLine->text(), b);

    // A speed button's hint while the mouse is on it; the path comes back when it leaves.
    QTest::mouseMove(w.EUCButton);
    EXPECT_EQ(w.StatusLine->text(), QStringLiteral(" 漢字コードを EUC に設定します。"));
    EXPECT_TRUE(w.HintShowing);
    // The list is back on a.txt after this, yet the hint must stay. When the mouse leaves, the
    // line has to show a and not b, which proves the path is taken from the current entry and not
    // from what stood there before the hint.
    QTest::keyClick(w.ConvListBox, Qt::Key_Up); // the path changes behind the hint
    EXPECT_EQ(w.StatusLine->text(), QStringLiteral(" 漢字コードを EUC に設定します。"));
    QTest::mouseMove(w.Client, QPoint(300, 20));
    EXPECT_EQ(w.StatusLine->text(), a);
    EXPECT_FALSE(w.HintShowing);

    // In a menu: an item shows its hint, a separator blanks the line, closing gives the path back.
    w.FileMenu->popup(w.mapToGlobal(QPoint(0, 0)));
    // The mouse moves below need a menu that is really on screen, so the test stops here if it
    // does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.FileMenu));
    QTest::mouseMove(w.FileMenu, w.FileMenu->actionGeometry(w.SelectMItem).center());
    EXPECT_EQ(w.StatusLine->text(), QStringLiteral(" コードを変換するファイルを選択します。"));
    QTest::mouseMove(w.FileMenu, w.FileMenu->actionGeometry(w.N1).center());
    // A single space, not the empty text seen when the list has lost the focus or its files.
    EXPECT_EQ(w.StatusLine->text(), QStringLiteral(" "));
    w.FileMenu->hide();
    EXPECT_EQ(w.StatusLine->text(), a);
    EXPECT_TRUE(w.ConvListBox->hasFocus()) << "a menu is no exit from the list";
    // Nor is the menu bar taken with Alt from the keyboard.
    QTest::keyClick(w.ConvListBox, Qt::Key_Alt);
    // Makes sure Alt really moved the focus away. Otherwise the next check would pass without
    // testing anything.
    ASSERT_NE(QApplication::focusWidget(), w.ConvListBox);
    EXPECT_EQ(w.StatusLine->text(), a);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(w.ConvListBox->hasFocus());
    EXPECT_EQ(w.StatusLine->text(), a);

    // Clearing the list takes the focused file's path with it.
    w.ClearMItem->trigger();
    EXPECT_EQ(w.InputItems().Count(), 0);
    EXPECT_EQ(w.StatusLine->text(), QString());
    EXPECT_FALSE(w.ConvButton->isEnabled());
    EXPECT_FALSE(w.ClearMItem->isEnabled());
    // The list was just emptied, so the files are added again and the focus is set for the Tab
    // steps that follow.
    AddFiles({dir_ / "a.txt", dir_ / "b.txt"});
    w.ConvListBox->SetFocus();

    // Tab to the convert button empties the line; back to the list shows the path again.
    QTest::keyClick(w.ConvListBox, Qt::Key_Tab);
    ASSERT_TRUE(w.ConvButton->hasFocus());
    EXPECT_EQ(w.StatusLine->text(), QString());
    EXPECT_EQ(w.StatusText, "");
    QTest::keyClick(w.ConvButton, Qt::Key_Tab);
    ASSERT_TRUE(w.ConvListBox->hasFocus());
    EXPECT_EQ(w.StatusLine->text(), a);

    // During a run hints are not shown; after it the focused file is back.
    std::optional<QString> hintDuringRun;
    // Runs inside the trigger() below. The mouse is put on the JIS button and the line read at
    // that moment, when it must still name a.txt, the first of the two files, as being converted.
    AtFirstEvents([&] {
        QTest::mouseMove(w.JISButton);
        hintDuringRun = w.StatusLine->text();
    });
    w.ConvMItem->trigger();
    EXPECT_EQ(hintDuringRun, QString::fromStdString(" Converting " + (dir_ / "a.txt")));
    // Takes the mouse off the JIS button first, so that its hint cannot stand in for the path.
    QTest::mouseMove(w.Client, QPoint(300, 20));
    EXPECT_EQ(w.StatusLine->text(), a);
}

} // namespace
