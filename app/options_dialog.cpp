/*
 * Builds the options dialog at fixed pixel positions and carries values between the global
 * Settings record and the controls. The constructor creates the pages, hooks the key filter onto
 * the controls, then adds the tabs; from there the tab bar's index decides both the page shown and
 * the help topic. LoadOptionsToDialog belongs before the dialog is shown, ApplyOptionsFromDialog
 * after it is accepted, since OK and Cancel write nothing to Settings themselves. Numeric settings
 * are positions of items in their groups, so reordering captions changes what a number means.
 */
#include "app/options_dialog.h"

#include "app/help.h"
#include "config/settings.h"
#include "platform/ui/display_text.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTabBar>

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

// One row higher than the three codes needed: the output code group holds a fourth.
constexpr int kClientWidth = 464;
// The notebook and the tab bar below it fill this height exactly: 217 + 25 = 242. A change to one
// of the three needs the others adjusted.
constexpr int kClientHeight = 242;
constexpr int kNotebookWidth = 352;
constexpr int kNotebookHeight = 217;
constexpr int kTabSetHeight = 25;
constexpr int kEscapeItemHeight = 18;
// A path is never cut: the edit holds as much as the host's paths do.
constexpr int kPathMaxLength = PATH_MAX - 1;
constexpr int kCmdLineMaxLength = 255;

// Indexed by TOptionsPage and used both as tab captions and as object names of the pages. They are
// decoded as Latin-1, so plain ASCII is expected here.
const char* const kPageNames[] = {"Output Code", "Input Code", "Unicode", "File", "Viewer", "User Interface"};
// Runs parallel to kPageNames, by tab position and not by number: the third tab, Unicode, has
// 2550.
const int kPageHelpContexts[] = {2500, 2510, 2550, 2520, 2530, 2540};
constexpr int kNoPageHelpContext = 10;

constexpr const char* kInputCodeWarning
    = "入力漢字コードを [自動検出] 以外に設定すると、漢字コードの自動検出、バイナリファイルの自動検出は行われなくなります。"
      "誤った設定で変換してしまうと、元の状態に復元できなくなります。十分に注意して下さい。";

constexpr const char* kBrowseTitle = "ビューア 参照";
// Programs here carry no ".exe": the description stays, but every file is offered, and no
// extension is added to a name typed without one.
constexpr const char* kBrowseFilter = "Applications (*.exe)|*";
// The same topic as the Viewer page's entry in kPageHelpContexts, since the browse dialog opens
// from that page.
constexpr int kBrowseHelpContext = 2530;

// The colours the escape-sequence controls show on a system that greys them by colour.
const QColor kBlack(0x00, 0x00, 0x00);
// For the label of the escape sequences; the combo box gets kSilver instead.
const QColor kGrey(0x80, 0x80, 0x80);
const QColor kSilver(0xC0, 0xC0, 0xC0);

// Captions hold Japanese text, so they must be decoded as UTF-8; Latin-1 would garble them.
QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Sets three roles because labels, edits and buttons draw their text with different ones. setColor
// without a colour group covers the disabled state too, so the colour also shows on a disabled
// combo box.
void SetFontColour(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    control->setPalette(palette);
}

// Returns the control with its own type, so that creation, placement and assignment fit in one
// expression. The position is relative to the parent, which for a control in a group box is the
// box and not the page.
template <class Control>
Control* Place(Control* control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
    return control;
}

QCheckBox* NewCheckBox(QWidget* parent, const char* caption, int left, int top, int width, int height)
{
    return Place(new QCheckBox(Text(caption), parent), left, top, width, height);
}

QRadioButton* NewRadioButton(QWidget* parent, const char* caption, int left, int top, int width, int height)
{
    return Place(new QRadioButton(Text(caption), parent), left, top, width, height);
}

// The desktop's style with a given padding beside each tab's caption. The tab bar sizes its
// tabs and the style draws the captions by the same padding, so a narrower one cuts nothing.
class TTabPaddingStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the base style, so the base must be a fresh instance and not
    // the style the application shares.
    TTabPaddingStyle(QStyle* base, int padding) : QProxyStyle(base), padding_(padding) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_TabBarTabHSpace ? padding_ : QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int padding_;
};

// Tabs that are wider together than their bar scroll, hiding some: the padding beside each
// caption gives way, evenly, until they fit.
void FitTabs(QTabBar* tabs)
{
    // The floor for the padding. When it is reached the tabs may still be wider than the bar, and
    // the bar then scrolls after all.
    constexpr int kLeastPadding = 6;
    int total = 0;
    for (int i = 0; i < tabs->count(); ++i)
        total += tabs->tabRect(i).width();
    // Measured against the bar's present width, so the geometry must be set and the tabs added
    // before this runs.
    const int excess = total - tabs->width();
    if (excess <= 0 || tabs->count() == 0)
        return;
    const int padding = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
    // Rounded up so that the cut covers the whole excess: 20 pixels over with 6 tabs gives (20 +
    // 5) / 6 = 4 per tab, 24 in all, where rounding down to 3 would leave 2 pixels too many.
    const int cut = (excess + tabs->count() - 1) / tabs->count();
    // A second instance of the current style is created by name, because the proxy will own and
    // delete it.
    auto* style = new TTabPaddingStyle(QStyleFactory::create(tabs->style()->name()), std::max(padding - cut, kLeastPadding));
    // setStyle does not take ownership; as a child of the tab bar the style is deleted with it.
    style->setParent(tabs);
    tabs->setStyle(style);
}

} // namespace

// ---- TRadioGroup, TFocusLabel, TPlainEdit -------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& caption, const std::vector<const char*>& items, QWidget* parent, int itemWidth)
    : QGroupBox(caption, parent)
{
    // The first button starts below the caption and the others follow 24 pixels apart, so a group
    // needs 20 + 24 per item plus a small margin: four items end at 116 in a box 121 high.
    int top = 20;
    for (const char* item : items) {
        QRadioButton* button = NewRadioButton(this, item, 8, top, itemWidth, 24);
        top += 24;
        // A change toggles two buttons, the one left and the one chosen; testing checked reports
        // it once. OnClick is looked up when the signal comes, so it can be assigned after
        // construction.
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked && OnClick)
                OnClick();
        });
        items_.push_back(button);
    }
}

// Gives -1 while no button is checked, which callers must expect after SetItemIndex with an index
// out of range.
int TRadioGroup::ItemIndex() const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

void TRadioGroup::SetItemIndex(int index)
{
    // Checking the item that is already checked emits no signal, so OnClick stays silent when
    // nothing changes.
    if (index >= 0 && index < static_cast<int>(items_.size())) {
        items_[static_cast<size_t>(index)]->setChecked(true);
        return;
    }
    // An index outside the items clears the group. An auto-exclusive button refuses to be
    // unchecked directly, so exclusivity is lifted for the moment. OnClick does not run, as no
    // button becomes checked.
    for (QRadioButton* item : items_) {
        item->setAutoExclusive(false);
        item->setChecked(false);
        item->setAutoExclusive(true);
    }
}

void TFocusLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The release must fall inside the label, so a press that is dragged off it before letting go
    // does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

void TPlainEdit::focusInEvent(QFocusEvent* event)
{
    // Must be read before the base class runs: that may select the whole text and move the caret
    // to its end.
    const int caret = cursorPosition();
    QLineEdit::focusInEvent(event);
    deselect();
    setCursorPosition(caret);
}

// ---- Creation ------------------------------------------------------------------------------------

TMOJWOptions::TMOJWOptions(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(Text("オプション"));
    QFont systemFont = QApplication::font();
    // The size is in pixels because the controls are placed in pixels; a point size would grow
    // with the screen's resolution and overrun them.
    systemFont.setPixelSize(13);
    setFont(systemFont);
    setFixedSize(kClientWidth, kClientHeight);

    OptNotebook = Place(new QStackedWidget(this), 0, 0, kNotebookWidth, kNotebookHeight);
    OptPanel = Place(new QWidget(this), kNotebookWidth, 0, kClientWidth - kNotebookWidth, kNotebookHeight);
    OKButton = Place(new QPushButton(QStringLiteral("OK"), OptPanel), 6, 16, 89, 33);
    OKButton->setDefault(true);
    CancelButton = Place(new QPushButton(Text("ｷｬﾝｾﾙ"), OptPanel), 6, 56, 89, 33);
    HelpButton = Place(new QPushButton(Text("ﾍﾙﾌﾟ(&H)"), OptPanel), 6, 104, 89, 33);
    // An auto-default button becomes the default when it gets the focus; switched off, Enter stays
    // with OK.
    for (QPushButton* button : {OKButton, CancelButton, HelpButton})
        button->setAutoDefault(false);
    OKButton->setDefault(true);
    // Accepting or rejecting just closes the dialog with a result; the caller decides on it
    // whether to call ApplyOptionsFromDialog.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });

    OptTabSet = Place(new QTabBar(this), 0, kNotebookHeight, kClientWidth, kTabSetHeight);
    OptTabSet->setShape(QTabBar::RoundedSouth);
    OptTabSet->setDrawBase(false);
    OptTabSet->setExpanding(false);
    // Clicking a tab leaves the focus alone, and the Tab key does not stop at the bar; Ctrl+Tab in
    // FormKeyDown switches pages from the keyboard.
    OptTabSet->setFocusPolicy(Qt::NoFocus);
    connect(OptTabSet, &QTabBar::currentChanged, this, [this] { OptTabSetClick(); });

    // Has to come before the filter loop, which reaches just the controls that exist by then, and
    // before the tabs, since adding the first one already makes it current and runs
    // OptTabSetClick.
    CreatePages();

    // The form sees the keys before its controls.
    installEventFilter(this);
    // A key press goes to the focused control first, so a filter on the dialog alone would come
    // too late for keys the control consumes. A control created after this loop needs the filter
    // installed separately.
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);

    // The tabs are the notebook's pages: the first tab selected, page 0 shown.
    for (const char* name : kPageNames)
        OptTabSet->addTab(QString::fromLatin1(name));
    // Needs the tabs in place, as it measures their widths.
    FitTabs(OptTabSet);
    OptTabSetClick();
}

// Pages are numbered by the order in which they are added, so the blocks below must follow
// TOptionsPage; the index into kPageNames just names a page and does not position it.
void TMOJWOptions::CreatePages()
{
    const auto newPage = [this](const char* name) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        // The page is created without a parent; the notebook takes ownership here.
        OptNotebook->addWidget(page);
        return page;
    };

    QWidget* output = newPage(kPageNames[pgOutputCode]);
    KanjiCodeGroupBox = Place(new QGroupBox(Text("出力漢字コード"), output), 16, 16, 153, 185);
    ShiftJISRadioButton = NewRadioButton(KanjiCodeGroupBox, "Shift-JIS(&S)", 8, 20, 137, 25);
    EUCRadioButton = NewRadioButton(KanjiCodeGroupBox, "EUC(&E)", 8, 44, 137, 25);
    JISRadioButton = NewRadioButton(KanjiCodeGroupBox, "JIS(&J)", 8, 68, 137, 25);
    UTF8RadioButton = NewRadioButton(KanjiCodeGroupBox, "UTF-8(&8)", 8, 92, 137, 25);
    EscapeSequenceLabel = Place(new TFocusLabel(Text("ESCシーケンス(&Q):"), KanjiCodeGroupBox), 8, 120, 136, 20);
    EscapeSequenceComboBox = Place(new QComboBox(KanjiCodeGroupBox), 8, 144, 137, 26);
    {
        // The fixed-pitch face of the lists: the sequences fit the designed width beside the arrow.
        QFont narrow(QStringLiteral("IPAGothic"));
        narrow.setPixelSize(13);
        EscapeSequenceComboBox->setFont(narrow);
    }
    // The position in this list is the value of Settings.EscapeSequence, 0 to 3.
    for (const char* item : {"ESC $B, ESC (J", "ESC $B, ESC (B", "ESC $@, ESC (J", "ESC K, ESC H"})
        EscapeSequenceComboBox->addItem(QString::fromLatin1(item));
    for (int i = 0; i < EscapeSequenceComboBox->count(); ++i)
        EscapeSequenceComboBox->setItemData(i, QSize(0, kEscapeItemHeight), Qt::SizeHintRole);
    // The buddy serves the accelerator, OnClick the mouse; both lead to the combo box.
    EscapeSequenceLabel->setBuddy(EscapeSequenceComboBox);
    EscapeSequenceLabel->OnClick = [this] { EscapeSequenceLabelClick(); };
    for (QRadioButton* button : {ShiftJISRadioButton, EUCRadioButton, JISRadioButton, UTF8RadioButton})
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            // The button being left also emits toggled; skipping it updates the escape controls
            // once per change.
            if (checked)
                KanjiCodeRadioButtonClick();
        });
    // The positions are the values of Settings.OutputNewlineCode: 0 leaves newlines as they are, 3
    // is CR.
    NewlineCodeRadioGroup = Place(new TRadioGroup(Text("出力改行コード"),
                                                  {"変換しない(&N)", "CR LF(&M)", "LF(&U)", "CR(&A)"}, output),
                                  184, 16, 153, 121);
    _7BitCheckBox = NewCheckBox(output, "7bit モード(&7)", 184, 148, 153, 25);
    // Like the 7-bit mode for JIS, a detail of one output code that never greys.
    WriteBomCheckBox = NewCheckBox(output, "BOM 付き UTF-8(&B)", 184, 172, 153, 25);

    QWidget* input = newPage(kPageNames[pgInputCode]);
    // Automatic detection must stay at position 0, since InputKanjiCodeRadioGroupClick warns about
    // every other position.
    InputKanjiCodeRadioGroup
        = Place(new TRadioGroup(Text("入力漢字コード"),
                                {"自動検出(&A)", "Shift-JIS(&S)", "EUC(&E)", "JIS(&J)", "UTF-8(&8)"}, input),
                16, 16, 153, 145);
    InputKanjiCodeRadioGroup->OnClick = [this] { InputKanjiCodeRadioGroupClick(); };

    QWidget* unicode = newPage(kPageNames[pgUnicode]);
    // These captions are long, so the buttons get the width of the wide group: 321 - 2 * 8 = 305
    // instead of the default 137.
    UnicodeMappingRadioGroup
        = Place(new TRadioGroup(Text("Unicode の対応表"),
                                {"コード別 (Shift-JIS は CP932)(&C)", "CP932(&P)", "JIS(&J)"}, unicode, 305),
                16, 16, 321, 97);
    UnconvertibleRadioGroup
        = Place(new TRadioGroup(Text("変換できない文字"),
                                {"中止する (ファイルは変換しない)(&T)", "〓 (UTF-8 では U+FFFD) に置き換える(&R)"}, unicode, 305),
                16, 124, 321, 73);

    QWidget* file = newPage(kPageNames[pgFile]);
    RemoveCtrlZCheckBox = NewCheckBox(file, "末尾の ^Z を削除(&Z)", 16, 16, 321, 25);
    PreserveTimeCheckBox = NewCheckBox(file, "タイムスタンプを保存(&T)", 16, 40, 321, 25);
    // Radio buttons exclude each other within one parent, so this pair gets a box of its own.
    OverwriteGroupBox = Place(new QGroupBox(Text("上書き方法"), file), 16, 72, 321, 73);
    RenTempRadioButton = NewRadioButton(OverwriteGroupBox, "テンポラリファイルをリネーム(&R)", 8, 20, 305, 25);
    CopyTempRadioButton = NewRadioButton(OverwriteGroupBox, "テンポラリファイルをコピー(&C)", 8, 44, 305, 25);

    QWidget* viewer = newPage(kPageNames[pgViewer]);
    ViewerPathLabel = Place(new TFocusLabel(Text("パス名(&P):"), viewer), 16, 16, 73, 20);
    ViewerPathEdit = Place(new TPlainEdit(viewer), 16, 40, 321, 26);
    // A starting limit; ShowBytes sets it again with each text it shows.
    ViewerPathEdit->setMaxLength(kPathMaxLength);
    ViewerBrowseButton = Place(new QPushButton(Text("参照(&B)..."), viewer), 16, 72, 89, 33);
    ViewerBrowseButton->setAutoDefault(false);
    CmdLineLabel = Place(new TFocusLabel(Text("コマンドライン引数(&C):"), viewer), 16, 120, 173, 20);
    CmdLineEdit = Place(new TPlainEdit(viewer), 16, 144, 321, 26);
    CmdLineEdit->setMaxLength(kCmdLineMaxLength);
    ViewerPathLabel->setBuddy(ViewerPathEdit);
    CmdLineLabel->setBuddy(CmdLineEdit);
    ViewerPathLabel->OnClick = [this] { ViewerPathLabelClick(); };
    CmdLineLabel->OnClick = [this] { CmdLineLabelClick(); };
    connect(ViewerBrowseButton, &QPushButton::clicked, this, [this] { ViewerBrowseButtonClick(); });

    QWidget* ui = newPage(kPageNames[pgUserInterface]);
    WhenExecutedCheckBox = NewCheckBox(ui, "起動後、すぐに変換を開始(&E)", 16, 16, 321, 25);
    WhenSelectedCheckBox = NewCheckBox(ui, "ファイル選択後、すぐに変換を開始(&S)", 16, 40, 321, 25);
    // The doubled && shows as a single ampersand, while the &D at the end marks the accelerator.
    WhenDroppedCheckBox = NewCheckBox(ui, "Drag && Drop 後、すぐに変換を開始(&D)", 16, 64, 321, 25);
    WhenConvertedCheckBox = NewCheckBox(ui, "変換後、MOJ を終了(&Q)", 16, 88, 321, 25);
}

// ---- Settings in and out -------------------------------------------------------------------------

void TMOJWOptions::LoadOptionsToDialog()
{
    // Checking a button runs KanjiCodeRadioButtonClick through its signal, which brings the escape
    // controls into line. A value outside 0 to 3 leaves the buttons as they are.
    switch (Settings.OutputKanjiCode) {
    case 0: ShiftJISRadioButton->setChecked(true); break;
    case 1: EUCRadioButton->setChecked(true); break;
    case 2: JISRadioButton->setChecked(true); break;
    case 3: UTF8RadioButton->setChecked(true); break;
    default: break;
    }
    EscapeSequenceComboBox->setCurrentIndex(Settings.EscapeSequence);
    // A value outside the items clears the group; ItemIndex then gives -1 and
    // ApplyOptionsFromDialog leaves the setting untouched.
    NewlineCodeRadioGroup->SetItemIndex(Settings.OutputNewlineCode);
    InputKanjiCodeRadioGroup->SetItemIndex(Settings.InputKanjiCode); // hidden: no warning
    _7BitCheckBox->setChecked(Settings.SevenBitMode);
    WriteBomCheckBox->setChecked(Settings.WriteUtf8Bom);
    UnicodeMappingRadioGroup->SetItemIndex(Settings.UnicodeMapping);
    UnconvertibleRadioGroup->SetItemIndex(Settings.UnconvertibleChars);
    RemoveCtrlZCheckBox->setChecked(Settings.RemoveCtrlZ);
    PreserveTimeCheckBox->setChecked(Settings.PreserveTimestamp);
    if (Settings.WayToOverwrite == 0)
        RenTempRadioButton->setChecked(true);
    else if (Settings.WayToOverwrite == 1)
        CopyTempRadioButton->setChecked(true);
    // Keeps the original bytes in viewerPath_ beside the displayed text, so that an unedited path
    // goes back unchanged even if it is not valid UTF-8.
    ShowBytes(ViewerPathEdit, Settings.ViewerPath, viewerPath_, kPathMaxLength);
    ShowBytes(CmdLineEdit, Settings.ViewerCmdLineOption, cmdLine_, kCmdLineMaxLength);
    WhenExecutedCheckBox->setChecked(Settings.ConvWhenExecuted);
    WhenSelectedCheckBox->setChecked(Settings.ConvWhenSelected);
    WhenDroppedCheckBox->setChecked(Settings.ConvWhenDropped);
    WhenConvertedCheckBox->setChecked(Settings.QuitWhenConverted);
}

void TMOJWOptions::ApplyOptionsFromDialog()
{
    // With no button checked the chain falls through and the old output code stays.
    if (ShiftJISRadioButton->isChecked())
        Settings.OutputKanjiCode = 0;
    else if (EUCRadioButton->isChecked())
        Settings.OutputKanjiCode = 1;
    else if (JISRadioButton->isChecked())
        Settings.OutputKanjiCode = 2;
    else if (UTF8RadioButton->isChecked())
        Settings.OutputKanjiCode = 3;
    // The engine takes the new pair from the record when the caller hands it over.
    if (const int escape = EscapeSequenceComboBox->currentIndex(); escape >= 0 && escape <= 3)
        Settings.EscapeSequence = static_cast<uint8_t>(escape);
    // The range check drops the -1 of an empty group, which would become 255 in a uint8_t.
    if (const int newline = NewlineCodeRadioGroup->ItemIndex(); newline >= 0 && newline <= 3)
        Settings.OutputNewlineCode = static_cast<uint8_t>(newline);
    if (const int input = InputKanjiCodeRadioGroup->ItemIndex(); input >= 0 && input <= 4)
        Settings.InputKanjiCode = static_cast<uint8_t>(input);
    Settings.SevenBitMode = _7BitCheckBox->isChecked();
    Settings.WriteUtf8Bom = WriteBomCheckBox->isChecked();
    if (const int mapping = UnicodeMappingRadioGroup->ItemIndex(); mapping >= 0 && mapping <= 2)
        Settings.UnicodeMapping = static_cast<uint8_t>(mapping);
    if (const int unconvertible = UnconvertibleRadioGroup->ItemIndex(); unconvertible >= 0 && unconvertible <= 1)
        Settings.UnconvertibleChars = static_cast<uint8_t>(unconvertible);
    Settings.RemoveCtrlZ = RemoveCtrlZCheckBox->isChecked();
    Settings.PreserveTimestamp = PreserveTimeCheckBox->isChecked();
    // As with the output code, neither button checked means the setting keeps its value.
    if (RenTempRadioButton->isChecked())
        Settings.WayToOverwrite = 0;
    else if (CopyTempRadioButton->isChecked())
        Settings.WayToOverwrite = 1;
    // The path as the file system spells it: a program's name is case-sensitive here.
    Settings.ViewerPath = BytesOf(ViewerPathEdit, viewerPath_);
    Settings.ViewerCmdLineOption = BytesOf(CmdLineEdit, cmdLine_);
    Settings.ConvWhenExecuted = WhenExecutedCheckBox->isChecked();
    Settings.ConvWhenSelected = WhenSelectedCheckBox->isChecked();
    Settings.ConvWhenDropped = WhenDroppedCheckBox->isChecked();
    Settings.QuitWhenConverted = WhenConvertedCheckBox->isChecked();
}

// Shows bytes as readable text and remembers both forms, so that BytesOf can later tell whether
// the user edited them.
void TMOJWOptions::ShowBytes(QLineEdit* edit, const std::string& bytes, TEditBytes& kept, int maxLength)
{
    kept.Bytes = bytes;
    kept.Shown = QString::fromStdString(moj::ui::DisplayText(bytes));
    // Escapes take more characters than the bytes they show: the edit must not cut them.
    edit->setMaxLength(std::max(maxLength, static_cast<int>(kept.Shown.size())));
    // Comes after the limit is raised, because setText cuts at the limit: with a limit of 255, a
    // shown form of 300 characters needs 300. A cut text would also differ from kept.Shown and
    // pass for an edit.
    edit->setText(kept.Shown);
}

// Compares text, not a modified flag: typing something and restoring the shown text still gives
// the original bytes. Once the text differs, it is taken whole as UTF-8.
std::string TMOJWOptions::BytesOf(const QLineEdit* edit, const TEditBytes& kept)
{
    return edit->text() == kept.Shown ? kept.Bytes : edit->text().toStdString();
}

// ---- Handlers ------------------------------------------------------------------------------------

void TMOJWOptions::showEvent(QShowEvent* event)
{
    // Runs ahead of the base class, so the position is corrected while the dialog is being shown.
    FormShow();
    QDialog::showEvent(event);
}

void TMOJWOptions::FormShow()
{
    // Without a screen there is nothing to measure against, and the position stays as it is.
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QSize area = screen->geometry().size();
    // The frame's size includes the title bar and borders, which the fixed client size does not.
    // For example, a frame 470 wide at x = 400 in an area 800 wide ends at 870, so it moves to 800
    // - 470 = 330.
    const QSize size = frameGeometry().size();
    int left = x();
    int top = y();
    if (left + size.width() > area.width())
        left = area.width() - size.width();
    if (top + size.height() > area.height())
        top = area.height() - size.height();
    // A frame larger than the area would get a negative position; 0 keeps its top left corner,
    // with the title, in view.
    move(std::max(left, 0), std::max(top, 0));
}

bool TMOJWOptions::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true stops the key here, so the control that had the focus never gets it.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TMOJWOptions::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Plain F1 only; with Ctrl, Alt or Shift it is left to the control.
    if (key == Qt::Key_F1 && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
        HelpButtonClick(); // the page's topic, as the help button
        return true;
    }
    if (!(modifiers & Qt::ControlModifier) || (key != Qt::Key_Tab && key != Qt::Key_Backtab))
        return false;
    const int count = OptTabSet->count();
    // Qt reports Shift+Tab as Key_Backtab on many systems, so either that key or the Shift
    // modifier means backwards.
    const bool back = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
    const int current = OptTabSet->currentIndex();
    // Wraps at both ends: with 6 tabs, back from 0 gives (0 + 5) % 6 = 5, and forward from 5 gives
    // 0. The change signal runs OptTabSetClick, which switches the page.
    OptTabSet->setCurrentIndex(back ? (current + count - 1) % count : (current + 1) % count);
    // Paints at once instead of waiting for the event loop, so the new page appears even while the
    // keys repeat.
    OptNotebook->repaint();
    OptTabSet->repaint();
    return true;
}

// The escape controls belong to JIS output. The combo box's enabled flag records the present state
// for the label too, so moving between two codes other than JIS changes nothing.
void TMOJWOptions::KanjiCodeRadioButtonClick()
{
    // In this mode the label is recoloured but stays enabled, while the combo box is both disabled
    // and recoloured.
    const bool greyByColour = Settings.OsKind == osWin31;
    if (JISRadioButton->isChecked() && !EscapeSequenceComboBox->isEnabled()) {
        if (greyByColour)
            SetFontColour(EscapeSequenceLabel, kBlack);
        else
            EscapeSequenceLabel->setEnabled(true);
        EscapeSequenceComboBox->setEnabled(true);
        if (greyByColour)
            SetFontColour(EscapeSequenceComboBox, kBlack);
    } else if (!JISRadioButton->isChecked() && EscapeSequenceComboBox->isEnabled()) {
        if (greyByColour)
            SetFontColour(EscapeSequenceLabel, kGrey);
        else
            EscapeSequenceLabel->setEnabled(false);
        EscapeSequenceComboBox->setEnabled(false);
        if (greyByColour)
            SetFontColour(EscapeSequenceComboBox, kSilver);
    }
}

void TMOJWOptions::EscapeSequenceLabelClick()
{
    // A label greyed by colour still receives clicks, so the combo box's own state has to be
    // asked.
    if (EscapeSequenceComboBox->isEnabled())
        EscapeSequenceComboBox->setFocus(Qt::MouseFocusReason);
}

void TMOJWOptions::InputKanjiCodeRadioGroupClick()
{
    // Visibility tells the user's choice from LoadOptionsToDialog filling the group before the
    // dialog is shown. The warning does not undo the choice.
    if (InputKanjiCodeRadioGroup->isVisible() && InputKanjiCodeRadioGroup->ItemIndex() != 0)
        moj::ui::ShowMessage(moj::ui::MsgKind::Warning, moj::ui::MsgButtons::Ok, kInputCodeWarning);
}

void TMOJWOptions::ViewerPathLabelClick()
{
    ViewerPathEdit->setFocus(Qt::MouseFocusReason);
}

void TMOJWOptions::CmdLineLabelClick()
{
    CmdLineEdit->setFocus(Qt::MouseFocusReason);
}

void TMOJWOptions::ViewerBrowseButtonClick()
{
    moj::ui::FileDialogRequest request;
    request.Kind = moj::ui::FileDialogKind::Open;
    request.Title = kBrowseTitle;
    request.Filter = kBrowseFilter;
    // Offers the file last chosen here, not the text now in the edit.
    request.FileName = BrowseFileName;
    request.HelpContext = kBrowseHelpContext;
    request.OnHelp = ShowDialogHelp;
    const moj::ui::FileDialogResult chosen = moj::ui::ShowFileDialog(request);
    // Cancelling leaves both the edit and the remembered file as they were.
    if (!chosen.Accepted || chosen.Files.empty())
        return;
    BrowseFileName = chosen.Files.front();
    // Kept as the file system spells it.
    ShowBytes(ViewerPathEdit, BrowseFileName, viewerPath_, kPathMaxLength);
}

void TMOJWOptions::HelpButtonClick()
{
    // helpContext_ follows the current tab, so F1 and the button open the same topic.
    ShowHelpContext(this, helpContext_);
}

void TMOJWOptions::OptTabSetClick()
{
    // This is -1 when no tab is current: the notebook then keeps its page and the help context
    // becomes kNoPageHelpContext.
    const int page = OptTabSet->currentIndex();
    if (page >= 0 && page < OptNotebook->count())
        OptNotebook->setCurrentIndex(page);
    // Checked against the table's own length, so a tab added without a help entry gets the
    // fallback instead of a read past the end.
    helpContext_ = page >= 0 && page < static_cast<int>(std::size(kPageHelpContexts))
        ? kPageHelpContexts[static_cast<size_t>(page)]
        : kNoPageHelpContext;
}
