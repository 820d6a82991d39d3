// The options dialog through the real window's Options menu: the page each entry opens with its
// help context, the layout, OK and Cancel, the placement rules, the escape-sequence enabling,
// the input-code warning, the tab keys, the label clicks, the browse dialog and the rename lock.

#include "window_fixture.h"

#include "app/help.h"
#include "app/help_window.h"
#include "app/options_dialog.h"
#include "config/settings.h"
#include "controls/speed_buttons.h"
#include "platform/ui/qt_file_dialog.h"
#include "support/dialog_script.h"
#include "support/message_script.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace moj::test;
using moj::ui::FileDialogKind;
using moj::ui::MsgKind;

namespace {

// The warning test compares this text whole with the box the dialog raises, so a change in the
// dialog's wording has to be made here too.
const std::string kInputCodeWarning
    = "入力漢字コードを [自動検出] 以外に設定すると、漢字コードの自動検出、バイナリファイルの自動検出は行われなくなります。"
      "誤った設定で変換してしまうと、元の状態に復元できなくなります。十分に注意して下さい。";

// Opens the dialog through item and runs act in it; act closes it.
void InDialog(QAction* item, const std::function<void(TMOJWOptions&)>& act)
{
    // Set from inside the callback, because a trigger that opens no modal dialog would otherwise
    // pass silently: act would not run, and neither would the expectations in it.
    bool ran = false;
    // The watcher has to be in place before trigger(), which comes back only once the modal dialog
    // has closed.
    WhileModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<TMOJWOptions*>(modal);
        // A fatal assertion leaves only this lambda, not the test. With a different dialog on top,
        // act is skipped and ran stays false, so the check after trigger() reports a failure as
        // well.
        ASSERT_NE(dialog, nullptr) << "another dialog is open";
        ran = true;
        act(*dialog);
    });
    item->trigger();
    EXPECT_TRUE(ran) << "the dialog did not open";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog stayed open";
}

// Every setting the dialog shows, in one line, for comparing before and after.
std::string Shown(const TConvSettings& s)
{
    // Both overloads of Shown end in this one format, so a stored settings object and the dialog's
    // controls can be compared as strings, and a failure prints the whole state. The int casts
    // make the byte-sized codes print as numbers instead of characters. The four automatic flags
    // are written without separators, so "1111" means all four are on.
    std::ostringstream out;
    out << "out " << int(s.OutputKanjiCode) << " esc " << int(s.EscapeSequence) << " nl " << int(s.OutputNewlineCode)
        << " 7bit " << s.SevenBitMode << " in " << int(s.InputKanjiCode) << " ^Z " << s.RemoveCtrlZ << " time "
        << s.PreserveTimestamp << " way " << int(s.WayToOverwrite) << " viewer '" << s.ViewerPath << "' opt '"
        << s.ViewerCmdLineOption << "' auto " << s.ConvWhenExecuted << s.ConvWhenSelected << s.ConvWhenDropped
        << s.QuitWhenConverted << " mapping " << int(s.UnicodeMapping) << " unconvertible " << int(s.UnconvertibleChars)
        << " BOM " << s.WriteUtf8Bom;
    return out.str();
}

// The same line as the dialog's controls show it.
std::string Shown(const TMOJWOptions& d)
{
    // The controls are read back into a settings object and handed to the other overload, which
    // keeps the two lines identical in form. A setting added to that format must be read here as
    // well, or the comparison would use its default.
    TConvSettings s;
    // The 9 marks the case where no button is checked. None of the four codes has that value, so
    // an empty group shows up as a difference and isn't mistaken for Shift-JIS, which is 0.
    s.OutputKanjiCode = d.ShiftJISRadioButton->isChecked() ? 0
        : d.EUCRadioButton->isChecked()                    ? 1
        : d.JISRadioButton->isChecked()                    ? 2
        : d.UTF8RadioButton->isChecked()                   ? 3
                                                           : 9;
    s.EscapeSequence = static_cast<uint8_t>(d.EscapeSequenceComboBox->currentIndex());
    s.OutputNewlineCode = static_cast<uint8_t>(d.NewlineCodeRadioGroup->ItemIndex());
    s.SevenBitMode = d._7BitCheckBox->isChecked();
    s.InputKanjiCode = static_cast<uint8_t>(d.InputKanjiCodeRadioGroup->ItemIndex());
    s.RemoveCtrlZ = d.RemoveCtrlZCheckBox->isChecked();
    s.PreserveTimestamp = d.PreserveTimeCheckBox->isChecked();
    // The same marker as for the output code: 0 is rename, 1 is copy, and 9 means that neither
    // button is checked.
    s.WayToOverwrite = d.RenTempRadioButton->isChecked() ? 0 : d.CopyTempRadioButton->isChecked() ? 1 : 9;
    s.ViewerPath = d.ViewerPathEdit->text().toStdString();
    s.ViewerCmdLineOption = d.CmdLineEdit->text().toStdString();
    s.ConvWhenExecuted = d.WhenExecutedCheckBox->isChecked();
    s.ConvWhenSelected = d.WhenSelectedCheckBox->isChecked();
    s.ConvWhenDropped = d.WhenDroppedCheckBox->isChecked();
    s.QuitWhenConverted = d.WhenConvertedCheckBox->isChecked();
    s.UnicodeMapping = static_cast<uint8_t>(d.UnicodeMappingRadioGroup->ItemIndex());
    s.UnconvertibleChars = static_cast<uint8_t>(d.UnconvertibleRadioGroup->ItemIndex());
    s.WriteUtf8Bom = d.WriteBomCheckBox->isChecked();
    return Shown(s);
}

// Every control off its start value.
void ChangeEverything(TMOJWOptions& d)
{
    // The buttons are clicked, not set, so that the dialog's own click handling runs as it does
    // for a user. JIS goes first because the escape-sequence box beneath it is enabled only while
    // JIS is chosen.
    d.JISRadioButton->click();
    d.EscapeSequenceComboBox->setCurrentIndex(3);
    d.NewlineCodeRadioGroup->Item(2)->click();
    // A click toggles, so a check box ends at 1 only if it started at 0. The callers must
    // therefore begin with these boxes unchecked for the result to equal kEverythingChanged.
    d._7BitCheckBox->click();
    // Choosing a forced input code raises the input-code warning while the dialog is shown, so a
    // caller needs a MessageScript alive to take the box.
    d.InputKanjiCodeRadioGroup->Item(4)->click();
    d.RemoveCtrlZCheckBox->click();
    d.PreserveTimeCheckBox->click();
    d.CopyTempRadioButton->click();
    // Capitals and a space in the path, and the two spaces in the options below, would reveal any
    // case folding or trimming on the way to the settings.
    d.ViewerPathEdit->setText(QStringLiteral("/Opt/My Viewer/View"));
    d.CmdLineEdit->setText(QStringLiteral("-R  -X"));
    for (QCheckBox* box : {d.WhenExecutedCheckBox, d.WhenSelectedCheckBox, d.WhenDroppedCheckBox, d.WhenConvertedCheckBox})
        box->click();
    d.UnicodeMappingRadioGroup->Item(2)->click();
    d.UnconvertibleRadioGroup->Item(1)->click();
    d.WriteBomCheckBox->click();
}

// What Shown gives after ChangeEverything, written out by hand so that it doesn't depend on the
// code under test. The numbers are positions: JIS is output code 2, Item(2) of the newline group
// gives "nl 2", and Item(4) of the input group gives "in 4".
const std::string kEverythingChanged = "out 2 esc 3 nl 2 7bit 1 in 4 ^Z 1 time 1 way 1 viewer '/Opt/My Viewer/View' "
                                       "opt '-R  -X' auto 1111 mapping 2 unconvertible 1 BOM 1";

// Ties a menu entry to what it must open. The item is a pointer to member because the table is
// built before any window exists; the test applies it to the window it has opened. Page is the
// index in both the tab set and the notebook, which have to agree.
struct PageRow {
    QAction* TMOJWClass::*Item;
    int Page;
    const char* Name;
    int HelpContext;
};

// The help contexts don't rise with the page index: Unicode is page 2 with 2550, while File is
// page 3 with 2520. They are therefore listed and can't be worked out from the page.
const PageRow kPages[] = {
    {&TMOJWClass::OutputCodeMItem, 0, "Output Code", 2500},
    {&TMOJWClass::InputCodeMItem, 1, "Input Code", 2510},
    {&TMOJWClass::UnicodeMItem, 2, "Unicode", 2550},
    {&TMOJWClass::FileOpeMItem, 3, "File", 2520},
    {&TMOJWClass::ViewerMItem, 4, "Viewer", 2530},
    {&TMOJWClass::InterfaceMItem, 5, "User Interface", 2540},
};

// Runs through the table with one window, so the same dialog is opened six times and has to turn
// to the requested page whichever page it showed last.
TEST_F(WindowTest, EachOptionsEntryOpensItsPageAndTheHelpButtonAndF1ItsTopic)
{
    TMOJWClass& w = Open();
    for (const PageRow& row : kPages) {
        InDialog(w.*row.Item, [&](TMOJWOptions& d) {
            EXPECT_EQ(d.OptTabSet->currentIndex(), row.Page);
            EXPECT_EQ(d.OptTabSet->tabText(row.Page).toStdString(), row.Name);
            EXPECT_EQ(d.OptNotebook->currentIndex(), row.Page);
            EXPECT_EQ(d.OptNotebook->currentWidget()->objectName().toStdString(), row.Name);
            EXPECT_EQ(d.HelpContext(), row.HelpContext);
            // F1 where the focus is, then the help button: both the page's topic.
            QWidget* focus = d.focusWidget() != nullptr ? d.focusWidget() : &d;
            // The key goes to the focused control, or to the dialog itself if nothing has the
            // focus, because F1 has to work from wherever the user is on the page.
            QTest::keyClick(focus, Qt::Key_F1);
            THelpWindow* byKey = CurrentHelpWindow();
            EXPECT_TRUE(byKey != nullptr && byKey->isVisible()) << "F1 opened no help";
            if (byKey != nullptr) {
                EXPECT_EQ(byKey->CurrentTopic(), std::to_string(row.HelpContext)) << "F1";
                // Hidden again so that the visibility check after the button click proves that the
                // button opened the help, and not that F1 had left it open.
                byKey->hide();
            }
            d.HelpButton->click();
            THelpWindow* help = CurrentHelpWindow();
            ASSERT_NE(help, nullptr);
            EXPECT_TRUE(help->isVisible());
            EXPECT_EQ(help->CurrentTopic(), std::to_string(row.HelpContext));
            EXPECT_EQ(help->parentWidget(), &d) << "the modal dialog owns the help window, which stays usable";
            d.CancelButton->click();
        });
    }
}

struct Place {
    int Left, Top, Width, Height;
    // The defaulted comparison checks the four numbers member by member, which lets EXPECT_EQ
    // compare a whole rectangle at once.
    bool operator==(const Place&) const = default;
};

// GoogleTest uses this operator to print a Place, so a layout failure shows readable coordinates
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Place& p)
{
    return out << p.Left << ", " << p.Top << ", " << p.Width << " x " << p.Height;
}

TEST_F(WindowTest, TheOptionsDialogIsLaidOutAsDesigned)
{
    TMOJWClass& w = Open();
    InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "オプション");
        // The outer size is the sum of its parts: the notebook's 352 and the panel's 112 make 464
        // across, and 217 plus the tab set's 25 make 242 down.
        EXPECT_EQ(d.size(), QSize(464, 242));
        EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "a fixed border";
        EXPECT_TRUE(d.OKButton->isDefault());
        EXPECT_EQ(d.OptTabSet->shape(), QTabBar::RoundedSouth);
        EXPECT_EQ(d.OptTabSet->count(), 6);
        // Positions are relative to the parent widget, not to the dialog. That is why the OK
        // button stands at 6, 16 inside a panel that itself starts at 352, and why the first
        // controls of several pages share 16, 16.
        const struct {
            QWidget* Control;
            const char* Caption;
            Place At;
        } rows[] = {
            {d.OptNotebook, "", {0, 0, 352, 217}},
            {d.OptPanel, "", {352, 0, 112, 217}},
            {d.OKButton, "OK", {6, 16, 89, 33}},
            {d.CancelButton, "ｷｬﾝｾﾙ", {6, 56, 89, 33}},
            {d.HelpButton, "ﾍﾙﾌﾟ(&H)", {6, 104, 89, 33}},
            {d.OptTabSet, "", {0, 217, 464, 25}},
            {d.KanjiCodeGroupBox, "出力漢字コード", {16, 16, 153, 185}},
            {d.ShiftJISRadioButton, "Shift-JIS(&S)", {8, 20, 137, 25}},
            {d.EUCRadioButton, "EUC(&E)", {8, 44, 137, 25}},
            {d.JISRadioButton, "JIS(&J)", {8, 68, 137, 25}},
            {d.UTF8RadioButton, "UTF-8(&8)", {8, 92, 137, 25}},
            {d.EscapeSequenceLabel, "ESCシーケンス(&Q):", {8, 120, 136, 20}},
            {d.EscapeSequenceComboBox, "", {8, 144, 137, 26}},
            {d.NewlineCodeRadioGroup, "出力改行コード", {184, 16, 153, 121}},
            {d._7BitCheckBox, "7bit モード(&7)", {184, 148, 153, 25}},
            {d.WriteBomCheckBox, "BOM 付き UTF-8(&B)", {184, 172, 153, 25}},
            {d.InputKanjiCodeRadioGroup, "入力漢字コード", {16, 16, 153, 145}},
            {d.UnicodeMappingRadioGroup, "Unicode の対応表", {16, 16, 321, 97}},
            {d.UnconvertibleRadioGroup, "変換できない文字", {16, 124, 321, 73}},
            {d.RemoveCtrlZCheckBox, "末尾の ^Z を削除(&Z)", {16, 16, 321, 25}},
            {d.PreserveTimeCheckBox, "タイムスタンプを保存(&T)", {16, 40, 321, 25}},
            {d.OverwriteGroupBox, "上書き方法", {16, 72, 321, 73}},
            {d.RenTempRadioButton, "テンポラリファイルをリネーム(&R)", {8, 20, 305, 25}},
            {d.CopyTempRadioButton, "テンポラリファイルをコピー(&C)", {8, 44, 305, 25}},
            {d.ViewerPathLabel, "パス名(&P):", {16, 16, 73, 20}},
            {d.ViewerPathEdit, "", {16, 40, 321, 26}},
            {d.ViewerBrowseButton, "参照(&B)...", {16, 72, 89, 33}},
            {d.CmdLineLabel, "コマンドライン引数(&C):", {16, 120, 173, 20}},
            {d.CmdLineEdit, "", {16, 144, 321, 26}},
            {d.WhenExecutedCheckBox, "起動後、すぐに変換を開始(&E)", {16, 16, 321, 25}},
            {d.WhenSelectedCheckBox, "ファイル選択後、すぐに変換を開始(&S)", {16, 40, 321, 25}},
            {d.WhenDroppedCheckBox, "Drag && Drop 後、すぐに変換を開始(&D)", {16, 64, 321, 25}},
            {d.WhenConvertedCheckBox, "変換後、MOJ を終了(&Q)", {16, 88, 321, 25}},
        };
        // Controls of pages that aren't on show are measured too, since a widget keeps its
        // geometry while hidden. The page needn't be turned for this.
        for (const auto& row : rows) {
            const QRect r = row.Control->geometry();
            // The extra parentheses are needed: without them the preprocessor would take the
            // commas inside the braces as separators between macro arguments.
            EXPECT_EQ((Place{r.x(), r.y(), r.width(), r.height()}), row.At) << row.Caption;
            // Stays empty for edits, the combo box and the plain containers, whose rows therefore
            // give "" as their caption.
            QString caption;
            if (auto* button = qobject_cast<QAbstractButton*>(row.Control))
                caption = button->text();
            else if (auto* group = qobject_cast<QGroupBox*>(row.Control))
                caption = group->title();
            else if (auto* label = qobject_cast<QLabel*>(row.Control))
                caption = label->text();
            EXPECT_EQ(caption.toStdString(), row.Caption);
        }
        const QStringList items = {QStringLiteral("ESC $B, ESC (J"), QStringLiteral("ESC $B, ESC (B"),
                                   QStringLiteral("ESC $@, ESC (J"), QStringLiteral("ESC K, ESC H")};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(d.EscapeSequenceComboBox->itemText(i), items[i]);
        EXPECT_EQ(d.NewlineCodeRadioGroup->Item(3)->text().toStdString(), "CR(&A)");
        EXPECT_EQ(d.InputKanjiCodeRadioGroup->Item(0)->text().toStdString(), "自動検出(&A)");
        EXPECT_EQ(d.InputKanjiCodeRadioGroup->Item(4)->text().toStdString(), "UTF-8(&8)");
        // Captions of the two groups on the Unicode page, in item order. The index matters beyond
        // the layout, because the dialog's item index is what gets stored as the setting.
        const std::vector<std::pair<TRadioGroup*, std::vector<std::string>>> groups = {
            {d.UnicodeMappingRadioGroup, {"コード別 (Shift-JIS は CP932)(&C)", "CP932(&P)", "JIS(&J)"}},
            {d.UnconvertibleRadioGroup, {"中止する (ファイルは変換しない)(&T)", "〓 (UTF-8 では U+FFFD) に置き換える(&R)"}},
        };
        for (const auto& [group, captions] : groups)
            for (size_t i = 0; i < captions.size(); ++i) {
                EXPECT_EQ(group->Item(static_cast<int>(i))->text().toStdString(), captions[i]);
                // Rows are 24 pixels apart starting at 20, below the group's title: item 0 stands
                // at 20, item 1 at 44 and item 2 at 68.
                EXPECT_EQ(group->Item(static_cast<int>(i))->geometry(), QRect(8, 20 + 24 * static_cast<int>(i), 305, 24));
            }
        // A label's accelerator key moves the focus to its buddy, so without these links the
        // marked letters in the label captions would lead nowhere.
        EXPECT_EQ(d.EscapeSequenceLabel->buddy(), d.EscapeSequenceComboBox);
        EXPECT_EQ(d.ViewerPathLabel->buddy(), d.ViewerPathEdit);
        EXPECT_EQ(d.CmdLineLabel->buddy(), d.CmdLineEdit);
        d.CancelButton->click();
    });
}

// Follows the settings from the controls through OK to the stored settings, the tool-bar buttons
// and the engine, then goes back again with the keyboard.
TEST_F(WindowTest, OkAppliesEverySettingAndTheButtonsFollow)
{
    TMOJWClass& w = Open();
    // Lives for the whole test, because ChangeEverything picks a forced input code and the warning
    // that follows has to be answered while the dialog is open.
    MessageScript boxes;
    InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
        // Checked before anything is changed, so that the later comparison starts from a dialog
        // known to have loaded the stored settings.
        EXPECT_EQ(Shown(d), Shown(Settings));
        ChangeEverything(d);
        d.OKButton->click();
    });
    EXPECT_EQ(Shown(Settings), kEverythingChanged);
    EXPECT_TRUE(w.JISButton->Down());
    EXPECT_FALSE(w.ShiftJISButton->Down());
    EXPECT_TRUE(w.LFButton->Down());
    // The engine has its own job settings, so checking the global Settings alone wouldn't show
    // that a conversion uses the new values.
    EXPECT_TRUE(w.Engine().Job.SevenBitMode) << "the engine took the new settings";

    // Back to Shift-JIS and no newline conversion: every newline button comes up.
    InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
        d.ShiftJISRadioButton->click();
        // Item 0 stands for no conversion and has no tool-bar button of its own, so the LF button
        // set by the first pass must come up and no other may go down.
        d.NewlineCodeRadioGroup->Item(0)->click();
        QTest::keyClick(&d, Qt::Key_Return); // OK is the default button
    });
    EXPECT_TRUE(w.ShiftJISButton->Down());
    EXPECT_FALSE(w.JISButton->Down());
    for (TSpeedButtonEx* button : {w.CRLFButton, w.LFButton, w.CRButton})
        EXPECT_FALSE(button->Down());
    EXPECT_EQ(Settings.OutputNewlineCode, nlNone);
}

// F1 on a control opens its page's topic, the UTF-8 controls among them.
TEST_F(WindowTest, F1OnTheUtf8ControlsOpensTheirPagesTopic)
{
    TMOJWClass& w = Open();
    InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
        // Controls from three pages, named through the page constants. The expected topics are the
        // ones kPages lists for the same pages.
        const struct {
            int Page;
            QWidget* Control;
            const char* Topic;
        } rows[] = {
            {pgOutputCode, d.UTF8RadioButton, "2500"},
            {pgOutputCode, d.WriteBomCheckBox, "2500"},
            {pgInputCode, d.InputKanjiCodeRadioGroup->Item(4), "2510"},
            {pgUnicode, d.UnicodeMappingRadioGroup->Item(1), "2550"},
            {pgUnicode, d.UnconvertibleRadioGroup->Item(1), "2550"},
        };
        for (const auto& row : rows) {
            // The page is turned first so that the control is on show before it gets the focus and
            // the key.
            d.OptTabSet->setCurrentIndex(row.Page);
            row.Control->setFocus();
            // Makes sure that the control really has the focus; otherwise F1 might be answered for
            // a different widget and still give the right topic.
            ASSERT_EQ(d.focusWidget(), row.Control);
            QTest::keyClick(row.Control, Qt::Key_F1);
            THelpWindow* help = CurrentHelpWindow();
            ASSERT_TRUE(help != nullptr && help->isVisible());
            EXPECT_EQ(help->CurrentTopic(), row.Topic) << row.Topic;
            // The help window is shared between the rows, so it is hidden here to make the next
            // visibility check depend on the next key press.
            help->hide();
        }
        d.CancelButton->click();
    });
}

// Within a page, with OK, Cancel and Help beside it, no two controls share an accelerator key.
TEST_F(WindowTest, NoTwoControlsOfAnOptionsPageShareAnAccelerator)
{
    TMOJWClass& w = Open();
    InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
        // Gives the accelerator letter in upper case, since Alt with a letter doesn't distinguish
        // case, or a null QChar for a caption without one. "EUC(&E)" gives E.
        const auto keyOf = [](const QString& caption) {
            const qsizetype amp = caption.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
            return amp < 0 ? QChar() : caption.at(amp + 1).toUpper();
        };
        for (int page = 0; page < d.OptNotebook->count(); ++page) {
            std::map<QChar, QString> taken;
            // The search goes down through the group boxes, so the radio buttons inside them are
            // compared with the controls that stand directly on the page.
            QList<QWidget*> controls = d.OptNotebook->widget(page)->findChildren<QWidget*>();
            // These three are in the side panel and stay visible beside every page, so their keys
            // compete with the keys of each page in turn.
            controls << d.OKButton << d.CancelButton << d.HelpButton;
            for (QWidget* control : controls) {
                QString caption;
                if (auto* button = qobject_cast<QAbstractButton*>(control))
                    caption = button->text();
                else if (auto* label = qobject_cast<QLabel*>(control))
                    caption = label->text();
                const QChar key = keyOf(caption);
                if (key.isNull())
                    continue;
                // emplace leaves an existing entry alone and returns it with false, so a clash can
                // be reported with both captions: the new one and the one that took the key first.
                const auto [at, fresh] = taken.emplace(key, caption);
                EXPECT_TRUE(fresh) << d.OptTabSet->tabText(page).toStdString() << ": " << caption.toStdString()
                                   << " and " << at->second.toStdString();
            }
            // Guards against a scan that finds nothing and so passes. Of the three shared buttons
            // only Help has a key, H, so at least one more has to come from the page itself.
            EXPECT_GE(taken.size(), 2u) << d.OptTabSet->tabText(page).toStdString();
        }
        d.CancelButton->click();
    });
}

// Each output code of the dialog, the fourth among them, puts its own tool-bar button down.
TEST_F(WindowTest, EachOutputCodeChosenInTheDialogPutsItsButtonDown)
{
    TMOJWClass& w = Open();
    // No code follows itself in this order, so from the second row on OK has to change the stored
    // value. UTF-8 appears twice, which covers moving from it to two different codes and coming
    // back to it from JIS.
    const struct {
        QRadioButton* TMOJWOptions::*Radio;
        TOutputCode Code;
        TMOJSpeedButton* TMOJWClass::*Button;
    } rows[] = {
        {&TMOJWOptions::UTF8RadioButton, ocUTF8, &TMOJWClass::UTF8Button},
        {&TMOJWOptions::EUCRadioButton, ocEUC, &TMOJWClass::EUCButton},
        {&TMOJWOptions::JISRadioButton, ocJIS, &TMOJWClass::JISButton},
        {&TMOJWOptions::UTF8RadioButton, ocUTF8, &TMOJWClass::UTF8Button},
        {&TMOJWOptions::ShiftJISRadioButton, ocShiftJIS, &TMOJWClass::ShiftJISButton},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.Code));
        InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
            (d.*row.Radio)->click();
            d.OKButton->click();
        });
        EXPECT_EQ(Settings.OutputKanjiCode, row.Code);
        // The four buttons are checked together, not just the expected one, so a button left down
        // from the previous row fails as well.
        for (TMOJSpeedButton* button : {w.ShiftJISButton, w.EUCButton, w.JISButton, w.UTF8Button})
            EXPECT_EQ(button->Down(), button == w.*row.Button) << button->toolTip().toStdString();
        // The dialog shows the stored code when it opens again.
        InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
            EXPECT_TRUE((d.*row.Radio)->isChecked());
            d.CancelButton->click();
        });
    }
}

// No caption is cut: each text fits its control, and the six tabs fit the tab set, on the
// fonts the dialog is shown with.
TEST_F(WindowTest, EveryCaptionOfTheOptionsDialogFitsItsControl)
{
    TMOJWClass& w = Open();
    InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
        // Counts what was measured. Finding no children would let every loop pass, and the minimum
        // of 30 further down rules that out.
        int checked = 0;
        for (QAbstractButton* button : d.findChildren<QAbstractButton*>()) {
            if (button->text().isEmpty())
                continue;
            // The size hint covers the indicator and margins as well as the text, so this compares
            // the full width the style needs with the fixed width from the layout.
            EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
            ++checked;
        }
        for (QGroupBox* group : d.findChildren<QGroupBox*>()) {
            // The title stands between the frame's corners, a few pixels in from each.
            EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width())
                << group->title().toStdString();
            ++checked;
        }
        for (QLabel* label : d.findChildren<QLabel*>()) {
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 30);
        // The style draws a caption inside the padding it asks for beside it.
        const int padding = d.OptTabSet->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, d.OptTabSet);
        // The tab check below adds this padding to the text width, so a style reporting next to
        // none would make that check too easy to pass.
        EXPECT_GE(padding, 6);
        for (int i = 0; i < d.OptTabSet->count(); ++i)
            EXPECT_LE(d.OptTabSet->fontMetrics().horizontalAdvance(d.OptTabSet->tabText(i)) + padding,
                      d.OptTabSet->tabRect(i).width())
                << d.OptTabSet->tabText(i).toStdString();
        const int last = d.OptTabSet->count() - 1;
        // QRect::right() is the last pixel inside the rectangle, left + width - 1, so the limit is
        // the tab set's width less one: 463 for a width of 464.
        EXPECT_LE(d.OptTabSet->tabRect(last).right(), d.OptTabSet->width() - 1) << "the last tab is cut or scrolled";
        // A tab bar that is too narrow scrolls its tabs, which could bring the last one into view
        // by pushing the first out to the left. Both ends are therefore checked.
        EXPECT_EQ(d.OptTabSet->tabRect(0).left(), 0) << "the tabs were scrolled";
        d.CancelButton->click();
    });
}

// The dialog object is kept between openings, so changes that were cancelled would still be in its
// controls if it didn't load the settings afresh.
TEST_F(WindowTest, CancelAppliesNothingAndTheNextOpeningShowsTheSettingsAgain)
{
    // The switches start the window on EUC and LF, which makes the stored output code differ from
    // the JIS that ChangeEverything selects.
    TMOJWClass& w = Open({"/E", "/U"});
    const std::string before = Shown(Settings);
    MessageScript boxes;
    // Two ways to cancel. Key_unknown only stands for a click on the Cancel button; the other
    // round sends a real Escape.
    for (const Qt::Key close : {Qt::Key_unknown, Qt::Key_Escape}) {
        InDialog(w.FileOpeMItem, [&](TMOJWOptions& d) {
            ChangeEverything(d);
            // Proves that the controls did change. In the second round it also shows that the
            // dialog started from the stored values again, because toggling already changed boxes
            // would have cleared them.
            ASSERT_EQ(Shown(d), kEverythingChanged);
            if (close == Qt::Key_Escape)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.CancelButton->click();
        });
        EXPECT_EQ(Shown(Settings), before);
        EXPECT_TRUE(w.EUCButton->Down());
        EXPECT_TRUE(w.LFButton->Down());
        EXPECT_FALSE(w.JISButton->Down());
    }
    InDialog(w.FileOpeMItem, [&](TMOJWOptions& d) {
        EXPECT_EQ(Shown(d), before);
        d.CancelButton->click();
    });
}

TEST_F(WindowTest, TheDialogOpensAtTheWindowsCornerThenKeepsItsPlaceOnTheScreen)
{
    TMOJWClass& w = Open();
    const QSize screen = w.screen()->geometry().size();
    w.move(120, 90);
    QPoint at;
    // Returns where the dialog stood on opening, recorded before the callback runs. A move made in
    // the callback therefore shows in the result of the next call, not in its own.
    const auto openAt = [&](std::function<void(TMOJWOptions&)> before) {
        InDialog(w.ViewerMItem, [&](TMOJWOptions& d) {
            at = d.pos();
            if (before)
                before(d);
            d.CancelButton->click();
        });
        return at;
    };
    EXPECT_EQ(openAt(nullptr), QPoint(120, 90)) << "first opening: the main window's top-left corner";
    // The window is moved so that a dialog that still followed it would open at 200, 150 and fail
    // the next check.
    w.move(200, 150);
    openAt([](TMOJWOptions& d) { d.move(30, 40); });
    // Does two jobs: the result is the 30, 40 left by the call above, while the callback puts the
    // dialog mostly off the lower right for the call after.
    EXPECT_EQ(openAt([&](TMOJWOptions& d) { d.move(screen.width() - 100, screen.height() - 50); }), QPoint(30, 40))
        << "later openings keep the place it had";
    // The whole frame has to fit, not just the client area. With a frame of 464 x 242 on an 800 x
    // 600 screen, the dialog pulled back would stand at 336, 358.
    const QSize outer = w.OptionsDialog->frameGeometry().size();
    EXPECT_EQ(openAt([](TMOJWOptions& d) { d.move(-50, -20); }),
              QPoint(screen.width() - outer.width(), screen.height() - outer.height()))
        << "pulled back onto the screen at the right and the bottom";
    EXPECT_EQ(openAt(nullptr), QPoint(0, 0)) << "and at the left and the top";
}

TEST_F(WindowTest, OnAMaximisedWindowTheDialogFirstOpensCentred)
{
    TMOJWClass& w = Open();
    w.showMaximized();
    // Maximising may take effect only after the window system has answered, so the test waits for
    // it. The width must also exceed the dialog's 464, which gives the centring room to the left
    // and right.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.IsMaximized() && w.width() > 464; }));
    const QSize main = w.frameGeometry().size();
    InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
        const QSize outer = d.frameGeometry().size();
        // Half of the space left over, taken from the frame sizes in whole pixels. A window 1024
        // wide and a dialog frame of 464 give 280 as the left edge.
        EXPECT_EQ(d.pos(), QPoint((main.width() - outer.width()) / 2, (main.height() - outer.height()) / 2));
        d.CancelButton->click();
    });
}

TEST_F(WindowTest, TheBrowseResultIsShownAndStoredAsTheFileSystemSpellsIt)
{
    TMOJWClass& w = Open();
    // Mixed case in both the folder and the file name, so any folding of the path would show.
    const std::string chosen = dir_ / "Tools/View.Er";
    // The answers are used in order: the first click on Browse gets the file, the second gets a
    // cancel.
    DialogScript dialogs({DialogScript::Chosen({chosen}), DialogScript::Cancelled()});
    InDialog(w.ViewerMItem, [&](TMOJWOptions& d) {
        d.ViewerBrowseButton->click();
        EXPECT_EQ(d.ViewerPathEdit->text().toStdString(), chosen);
        d.ViewerBrowseButton->click(); // cancelled: the edit keeps the choice
        EXPECT_EQ(d.ViewerPathEdit->text().toStdString(), chosen);
        d.OKButton->click();
    });
    EXPECT_EQ(Settings.ViewerPath, chosen);
    ASSERT_EQ(dialogs.Dialogs().size(), 2u);
    const moj::ui::FileDialogRequest& first = dialogs.Dialogs()[0];
    EXPECT_EQ(first.Kind, FileDialogKind::Open);
    EXPECT_EQ(first.Title, "ビューア 参照");
    EXPECT_EQ(first.HelpContext, 2530);
    EXPECT_EQ(first.FileName, "");
    EXPECT_EQ(first.DefaultExt, "") << "a program's name here has no extension to add";
    EXPECT_EQ(moj::ui::QtNameFilters(first.Filter), QStringList{QStringLiteral("Applications (*)")})
        << "every file is offered";
    // The second request must carry the first choice as its file name, which is why the dialog is
    // opened again even though that round is cancelled.
    EXPECT_EQ(dialogs.Dialogs()[1].FileName, chosen) << "the dialog offers its last file again";
}

// Viewer settings in Shift-JIS bytes (日 93 FA, 名 96 BC): shown with escapes, and written back
// as they were when the user leaves them alone; text the user types is taken as typed.
TEST_F(WindowTest, ViewerSettingsInAnyCodeKeepTheirBytesUnlessEdited)
{
    TMOJWClass& w = Open();
    const std::string path = dir_ / "\x93\xFA/view";
    const std::string option = "-t \x96\xBC";
    // Written straight into the settings after the window has opened, which is enough because the
    // dialog loads them when it opens.
    Settings.ViewerPath = path;
    Settings.ViewerCmdLineOption = option;
    InDialog(w.ViewerMItem, [&](TMOJWOptions& d) {
        // The expected text holds a literal backslash, x and two hex digits for each byte that
        // isn't valid UTF-8, so the two bytes of the folder name take eight characters in the
        // edit.
        EXPECT_EQ(d.ViewerPathEdit->text().toStdString(), dir_.Path() + "\\x93\\xFA/view");
        EXPECT_EQ(d.CmdLineEdit->text().toStdString(), "-t \\x96\\xBC");
        // Neither edit was touched, so OK has to store the original bytes and not the escaped text
        // on show.
        d.OKButton->click();
    });
    EXPECT_EQ(Settings.ViewerPath, path);
    EXPECT_EQ(Settings.ViewerCmdLineOption, option);

    // A long option of such bytes is not cut by the edit, whose escapes take four characters a byte.
    Settings.ViewerCmdLineOption = std::string(255, '\x96');
    // 255 bytes become 1020 characters in the edit, so a limit counted in characters would cut the
    // value on the way back even though nothing was edited.
    InDialog(w.ViewerMItem, [&](TMOJWOptions& d) { d.OKButton->click(); });
    EXPECT_EQ(Settings.ViewerCmdLineOption, std::string(255, '\x96'));

    DialogScript dialogs({DialogScript::Chosen({path})});
    InDialog(w.ViewerMItem, [&](TMOJWOptions& d) {
        // Typed text first, so that the browse result has to replace an edit already made and
        // can't pass merely because the stored path was left alone.
        d.ViewerPathEdit->setText(QStringLiteral("/usr/bin/less"));
        d.ViewerBrowseButton->click(); // the browse result's bytes, not its shown text
        // The same character as in the path, but typed: it is stored as its UTF-8 bytes E6 97 A5,
        // while the path keeps the Shift-JIS bytes 93 FA.
        d.CmdLineEdit->setText(QStringLiteral("-t \u65E5"));
        d.OKButton->click();
    });
    EXPECT_EQ(Settings.ViewerPath, path);
    EXPECT_EQ(Settings.ViewerCmdLineOption, "-t \xE6\x97\xA5");
}

TEST_F(WindowTest, OnWin95AndNTTheRenameChoiceIsGreyedAndCopyChosen)
{
    // Windows 3.1 is the round in which the rename choice stays open. Without it, a dialog that
    // greyed the button everywhere would pass.
    for (const TOsKind os : {osWin31, osWin95, osWinNT}) {
        FreshStart(os);
        TMOJWClass& w = Open();
        InDialog(w.FileOpeMItem, [&](TMOJWOptions& d) {
            EXPECT_EQ(d.RenTempRadioButton->isEnabled(), os == osWin31) << int(os);
            EXPECT_EQ(d.CopyTempRadioButton->isChecked(), os != osWin31) << int(os);
            EXPECT_TRUE(d.CopyTempRadioButton->isEnabled());
            // OK is pressed without touching the page, so the stored value afterwards shows that
            // the forced copy choice reaches the settings: 1 on the two locked systems, 0 on the
            // other.
            d.OKButton->click();
        });
        EXPECT_EQ(Settings.WayToOverwrite, os == osWin31 ? 0 : 1);
        // The window goes before the next round, which starts afresh under a different system
        // kind.
        Destroy();
    }
}

// Checks the three states in a row, first EUC, then JIS, then Shift-JIS, so both the enabling and
// the disabling are seen under each way of greying.
TEST_F(WindowTest, TheEscapeSequenceControlsFollowTheJISChoice)
{
    for (const TOsKind os : {osWin31, osWin95}) {
        FreshStart(os);
        TMOJWClass& w = Open({"/E"});
        InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
            // A QRgb value carries the alpha in its top byte; the mask drops it so that only the
            // red, green and blue parts are compared.
            const auto colour = [](QWidget* c) { return c->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF; };
            EXPECT_FALSE(d.EscapeSequenceComboBox->isEnabled());
            // On this system the label stays enabled and only its colour changes, so isEnabled()
            // alone can't tell the two states apart. On the other one the label is really
            // disabled.
            if (os == osWin31) {
                EXPECT_TRUE(d.EscapeSequenceLabel->isEnabled()) << "greyed by colour only";
                EXPECT_EQ(colour(d.EscapeSequenceLabel), 0x808080u);
                EXPECT_EQ(d.EscapeSequenceComboBox->palette().color(QPalette::Text).rgb() & 0xFFFFFF, 0xC0C0C0u);
            } else {
                EXPECT_FALSE(d.EscapeSequenceLabel->isEnabled());
            }
            // The 7-bit box is checked in every state because it stays usable with whichever
            // output code is chosen, unlike the escape-sequence controls.
            EXPECT_TRUE(d._7BitCheckBox->isEnabled());

            d.JISRadioButton->click();
            EXPECT_TRUE(d.EscapeSequenceComboBox->isEnabled());
            EXPECT_TRUE(d.EscapeSequenceLabel->isEnabled());
            if (os == osWin31) {
                EXPECT_EQ(colour(d.EscapeSequenceLabel), 0x000000u);
                EXPECT_EQ(d.EscapeSequenceComboBox->palette().color(QPalette::Text).rgb() & 0xFFFFFF, 0x000000u);
            }
            EXPECT_TRUE(d._7BitCheckBox->isEnabled());

            d.ShiftJISRadioButton->click();
            EXPECT_FALSE(d.EscapeSequenceComboBox->isEnabled());
            EXPECT_TRUE(d._7BitCheckBox->isEnabled());
            d.CancelButton->click();
        });
        Destroy();
    }
}

TEST_F(WindowTest, ChoosingAForcedInputCodeWarnsOnlyWhileTheDialogIsShown)
{
    // The switch stores EUC as the input code, so loading the dialog selects a forced code without
    // any click by the user.
    TMOJWClass& w = Open({"/IE"});
    MessageScript boxes;
    InDialog(w.InputCodeMItem, [&](TMOJWOptions& d) {
        EXPECT_TRUE(boxes.Boxes().empty()) << "loading the stored EUC warns of nothing";
        EXPECT_EQ(d.InputKanjiCodeRadioGroup->ItemIndex(), 2);
        // Automatic detection is chosen first so that the click on item 2 is a real change;
        // clicking the item already selected might not count as one.
        d.InputKanjiCodeRadioGroup->Item(0)->click();
        EXPECT_TRUE(boxes.Boxes().empty()) << "automatic detection needs no warning";
        d.InputKanjiCodeRadioGroup->Item(2)->click();
        // Exactly one box, which also rules out a second warning from the button that loses its
        // check. The assertion is fatal because the next lines index into the list.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Warning);
        EXPECT_EQ(boxes.Boxes()[0].Text, kInputCodeWarning);
        EXPECT_EQ(d.InputKanjiCodeRadioGroup->ItemIndex(), 2) << "the choice stays as made";
        d.OKButton->click();
    });
    EXPECT_EQ(Settings.InputKanjiCode, 2);
}

TEST_F(WindowTest, CtrlTabAndCtrlShiftTabTurnThePagesRoundTheTabs)
{
    TMOJWClass& w = Open();
    InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
        d.ShiftJISRadioButton->setFocus();
        QWidget* focus = d.ShiftJISRadioButton; // the form sees the key before its control
        // Qt reports Shift+Tab as Key_Backtab, so this is what Ctrl+Shift+Tab looks like to the
        // dialog. Going back from page 0 wraps round to page 5.
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(d.OptTabSet->currentIndex(), 5);
        EXPECT_EQ(d.OptNotebook->currentIndex(), 5);
        EXPECT_EQ(d.HelpContext(), 2540);
        // Forward from the last page wraps to the first, and the next press goes on to page 1. The
        // help context has to follow, since F1 relies on it.
        QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(d.OptTabSet->currentIndex(), 0);
        EXPECT_EQ(d.HelpContext(), 2500);
        QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(d.OptNotebook->currentIndex(), 1);
        EXPECT_EQ(d.HelpContext(), 2510);
        d.CancelButton->click();
    });
}

TEST_F(WindowTest, ALabelClickFocusesItsControl)
{
    TMOJWClass& w = Open();
    InDialog(w.OutputCodeMItem, [&](TMOJWOptions& d) {
        // Gives the focus a known place, so the check after the first label click can tell that
        // the focus hasn't moved.
        d.OKButton->setFocus();
        QTest::mouseClick(d.EscapeSequenceLabel, Qt::LeftButton);
        EXPECT_EQ(d.focusWidget(), d.OKButton) << "a disabled box takes no focus";
        // Choosing JIS enables the combo box, after which the same click on the same label has to
        // move the focus.
        d.JISRadioButton->click();
        QTest::mouseClick(d.EscapeSequenceLabel, Qt::LeftButton);
        EXPECT_EQ(d.focusWidget(), d.EscapeSequenceComboBox);
        d.OptTabSet->setCurrentIndex(3);
        QTest::mouseClick(d.CmdLineLabel, Qt::LeftButton);
        EXPECT_EQ(d.focusWidget(), d.CmdLineEdit);
        QTest::mouseClick(d.ViewerPathLabel, Qt::LeftButton);
        EXPECT_EQ(d.focusWidget(), d.ViewerPathEdit);
        d.CancelButton->click();
    });
}

TEST_F(WindowTest, TheDialogIsMadeOnceAndFreedWithTheWindow)
{
    TMOJWClass& w = Open();
    // The dialog isn't made with the window but at its first opening, so the pointer is still null
    // here.
    EXPECT_EQ(w.OptionsDialog, nullptr);
    InDialog(w.OutputCodeMItem, [](TMOJWOptions& d) { d.CancelButton->click(); });
    // A QPointer becomes null when its object is destroyed, so it can be asked after Destroy()
    // whether the dialog is gone, which a plain pointer couldn't tell.
    QPointer<TMOJWOptions> dialog = w.OptionsDialog.get();
    ASSERT_FALSE(dialog.isNull());
    InDialog(w.ViewerMItem, [&](TMOJWOptions& d) {
        // Opened through a different menu entry on purpose: the entries have to share one dialog,
        // not make one each.
        EXPECT_EQ(&d, dialog.data());
        d.CancelButton->click();
    });
    Destroy();
    EXPECT_TRUE(dialog.isNull());
}

} // namespace
