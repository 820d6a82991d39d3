/*
 * Builds the converter's main window, lays it out and carries it from start-up to shutdown,
 * leaving the conversion itself to run_ and the file lists to fileList_. The constructor creates
 * the fixed controls and menus, then FormCreate adds the two list boxes, reads the settings and
 * records StartupIdle as the step that runs once the window has been painted. Clicks, list
 * callbacks and menu commands reach their handlers through Guarded, which turns an exception into
 * a message box. A resize of Client drives AlignBars, then FormResize, then LayoutLists, each
 * using positions the one before has set. CreateDone and destroyed_ mark how far the window's life
 * has come and decide whether a start goes on and whether settings are saved.
 */
#include "mainwindow/main_window.h"

#include "app/help.h"
#include "app/instance_message.h"
#include "config/settings.h"
#include "controls/entry_rendering.h"
#include "controls/mojlistbox.h"
#include "controls/pictures.h"
#include "controls/speed_buttons.h"
#include "platform/exceptions.h"
#include "platform/fs/file_system.h"
#include "platform/ui/message_box.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QTimer>

#include <algorithm>
#include <exception>

using moj::ui::MsgAnswer;
using moj::ui::MsgButtons;
using moj::ui::MsgKind;
using moj::ui::ShowMessage;

namespace {

constexpr const char* kCaption = "MOJ";
constexpr const char* kCreateFailed = "メインウィンドウの作成に失敗しました。";
constexpr const char* kCloseWhileConverting = "MOJ は変換中です。MOJ を終了してもよろしいですか。";
constexpr const char* kDragOutStatus = " 他のアプリケーションに Drag && Drop できます。";
constexpr const char* kSelectFilter = "Text Files (*.txt)|*.txt|HTML Files (*.htm)|*.htm|All Files (*.*)|*.*";

// Starting sizes only: once both list boxes exist, FormResize and LayoutLists compute the
// positions from the real size of Client.
constexpr int kDesignClientWidth = 428;
constexpr int kDesignClientHeight = 266;
constexpr int kSpeedBarHeight = 35;
// The outer minimum: the last tool-bar button's right edge (297) and the 15 pixels of margin
// and frame that the designed minimum left beside the bar.
constexpr int kMinTrackWidth = 312;
constexpr int kMinTrackHeight = 262;
constexpr int kStatusBarHeight = 28;
constexpr int kStatusBarMinClientHeight = 194; // below it the status bar makes room
// Equal to what FormResize computes at the threshold: with a client 194 high the button's top is
// 194 - 28 (status bar) - 7 (gap) - 33 (button) = 126. The button therefore does not jump when the
// status bar appears or goes. Change one of these numbers and the others have to follow.
constexpr int kConvButtonTopWithoutStatus = 126;
constexpr int kFlatSpeedButtonTop = 9;
constexpr int kListFontPixels = 14;

const char* const kHelpContext = "helpContext";

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A hint is "short|long": the tool tip before the bar, the status line's text after it; a hint
// without a bar is both.
QString ShortHint(const char* hint)
{
    const QString text = Text(hint);
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    return bar < 0 ? text : text.left(bar);
}

// The blank after the bar stays in the result: "EUC| text" gives " text". The menus use hints that
// begin with the bar, since an item needs no tool tip, and the popup menu's hints have no bar and
// come back whole.
QString LongHint(const char* hint)
{
    const QString text = Text(hint);
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    return bar < 0 ? text : text.mid(bar + 1);
}

void SetHelpContext(QObject* object, int context)
{
    object->setProperty(kHelpContext, context);
}

// A menu whose separators have hints: highlighting one with the mouse shows its hint, which
// Qt leaves out because a separator cannot be the current item. Closing the menu takes the
// hint away again.
class THintMenu : public QMenu {
public:
    THintMenu(const QString& title, QObject* hintTarget, QWidget* parent)
        : QMenu(title, parent), hintTarget_(hintTarget)
    {
    }

protected:
    // The base class handles the move first, so a hint it changes for the current item comes
    // before the separator's. A hint is sent only when the pointer reaches another separator, not
    // on each move within one. Leaving a separator sets highlightedSeparator_ back to null, so
    // coming back to it sends the hint again.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        QMenu::mouseMoveEvent(event);
        QAction* action = actionAt(event->position().toPoint());
        QAction* separator = action != nullptr && action->isSeparator() ? action : nullptr;
        if (separator != highlightedSeparator_ && separator != nullptr && !separator->statusTip().isEmpty())
            SendHint(separator->statusTip());
        highlightedSeparator_ = separator;
    }

    void hideEvent(QHideEvent* event) override
    {
        QMenu::hideEvent(event);
        highlightedSeparator_ = nullptr;
        SendHint(QString());
    }

private:
    // sendEvent delivers at once, so the event can live on the stack. The target is the main
    // window, whose event() passes the text to AppHint. The menu does not own its target, which
    // has to outlive it.
    void SendHint(const QString& hint)
    {
        QStatusTipEvent tip(hint);
        QCoreApplication::sendEvent(hintTarget_, &tip);
    }

    QObject* hintTarget_;
    QAction* highlightedSeparator_ = nullptr;
};

// The button belongs to its parent widget, so callers keep a plain pointer and do not delete it.
// Buttons with the same group index above 0 work as one group.
template <class Button>
Button* NewSpeedButton(QWidget* parent, int left, const char* hint, const char* glyph, int numGlyphs,
                       int groupIndex, bool allowAllUp)
{
    auto* button = new Button(parent);
    button->setGeometry(left, 5, 25, 25);
    button->setToolTip(ShortHint(hint));
    button->setStatusTip(LongHint(hint));
    button->SetNumGlyphs(numGlyphs);
    button->SetGlyph(PicturePixmap(QString::fromLatin1(glyph))); // a missing strip shows a bare face
    button->SetGroupIndex(groupIndex);
    button->SetAllowAllUp(allowAllUp);
    return button;
}

} // namespace

// ---- TListBoxItems, TPaintBox ------------------------------------------------------------------

int TListBoxItems::Count() const
{
    // These members forward to list_ without a check, so SetList has to come before the first use,
    // and nothing may be called once FormDestroy has deleted the list box.
    return list_->Count();
}

TMOJFile* TListBoxItems::Object(int index) const
{
    return list_->Items().Object(index);
}

void TListBoxItems::Add(const std::string& text, TMOJFile* entry)
{
    list_->Items().Add(text, entry);
}

// Removes the rows. The TMOJFile entries behind them are freed by a separate call to fileList_,
// which has to come afterwards, as in FormDestroy, so that no row points to a freed entry.
void TListBoxItems::Clear()
{
    list_->Items().Clear();
}

int TListBoxItems::TopIndex() const
{
    return list_->TopIndex();
}

void TListBoxItems::SetTopIndex(int index)
{
    list_->SetTopIndex(index);
}

// The painter lives for this one event, so OnPaint must not keep a reference to it. Without a
// handler only the widget's background is seen.
void TPaintBox::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    if (OnPaint)
        OnPaint(this, canvas);
}

// ---- Construction --------------------------------------------------------------------------------

TMOJWClass::TMOJWClass(std::vector<std::string> arguments, QWidget* parent)
    : TDropForm(parent), fileList_(*this, Settings), run_(*this, engine_, Settings), arguments_(std::move(arguments))
{
    // Runs outside Guarded, so an exception here leaves the constructor and no window comes to be.
    // A failure in FormCreate, by contrast, is shown to the user and leaves CreateDone false; the
    // window still exists and FormShow then ends the program.
    CreateComponents();
    Guarded([this] { FormCreate(); });
}

TMOJWClass::~TMOJWClass()
{
    // An exception that escaped a destructor would terminate the program, hence Guarded. If
    // FormDestroy has already run, destroyed_ makes this call do nothing.
    Guarded([this] { FormDestroy(); });
}

void TMOJWClass::CreateComponents()
{
    setWindowTitle(Text(kCaption));
    SetHelpContext(this, 2100);
    // The "System" font of the form: the desktop's UI face, 13 pixels high.
    QFont systemFont = QApplication::font();
    systemFont.setPixelSize(13);
    setFont(systemFont);

    Client = new QWidget(this);
    setCentralWidget(Client);

    CreateSpeedBar();

    ConvArrow = new TPaintBox(Client);
    ConvArrow->setGeometry(204, 147, 20, 10);
    ConvArrow->setBackgroundRole(QPalette::Button);
    ConvArrow->setAutoFillBackground(true);
    ConvArrow->OnPaint = [this](TPaintBox* sender, QPainter& canvas) {
        Guarded([&] { ConvArrowPaint(sender, canvas); });
    };
    ConvArrow->hide();

    ConvButton = new QPushButton(Text(ConvCaption), Client);
    ConvButton->setGeometry(169, 198, 89, 33);
    ConvButton->setEnabled(false);
    ConvButton->setStatusTip(LongHint("| コードの変換を開始します。"));
    SetHelpContext(ConvButton, 2300);
    connect(ConvButton, &QPushButton::clicked, this, [this] { Guarded([this] { ConvButtonClick(); }); });
    // Esc presses the button only while it is the abort button.
    abortShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    abortShortcut_->setEnabled(false);
    // Goes through click(), which does nothing on a disabled button, so the key takes the same
    // path as the mouse.
    connect(abortShortcut_, &QShortcut::activated, ConvButton, &QPushButton::click);

    StatusBar = new QFrame(Client);
    StatusBar->setFrameStyle(QFrame::NoFrame);
    StatusBar->setGeometry(0, kDesignClientHeight - kStatusBarHeight, kDesignClientWidth, kStatusBarHeight);
    StatusLine = new QLabel(StatusBar);
    StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusLine->setLineWidth(1);
    StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setGeometry(2, 2, kDesignClientWidth - 4, 24);

    SelectDialog = {"ファイルを選択", kSelectFilter, "txt", {}, 1110};
    OutputToFileDialog = {"別ファイルに出力", "", "txt", {}, 1120};

    CreateMainMenu();
    CreatePopupMenu();

    // Single shot with interval 0: the handler runs once, as soon as the event loop is free. A
    // handler that stays set is not called again until SetIdleHandler starts the timer anew.
    idleTimer_ = new QTimer(this);
    idleTimer_->setSingleShot(true);
    idleTimer_->setInterval(0);
    connect(idleTimer_, &QTimer::timeout, this, [this] {
        // Copied, so that the null check and the call use the same value although a handler such
        // as StartupIdle clears idleHandler_ as its first step.
        const TIdleHandler handler = idleHandler_;
        if (handler != nullptr)
            Guarded([this, handler] { (this->*handler)(); });
    });

    Client->installEventFilter(this); // the bars' alignment and FormResize
    // The menu bar lies inside the window but outside Client, so its height is added to leave
    // Client its designed 266 pixels. FormResize ignores the resizes of this stage because the
    // list boxes do not exist yet.
    resize(kDesignClientWidth, kDesignClientHeight + menuBar()->sizeHint().height());
}

// The buttons have to be direct children of SpeedBar: FormCreate finds them that way to work out
// the minimum width, and ApplyGUIStyle to move them down. A button nested in another widget would
// be missed by both.
void TMOJWClass::CreateSpeedBar()
{
    SpeedBar = new QFrame(Client);
    SpeedBar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SpeedBar->setLineWidth(1);
    SpeedBar->setGeometry(0, 0, kDesignClientWidth, kSpeedBarHeight);
    SpeedBarBevel = new QFrame(SpeedBar);
    SpeedBarBevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    SpeedBarBevel->setLineWidth(1);
    SpeedBarBevel->setGeometry(0, 0, kDesignClientWidth, 2);
    SpeedBarBevel->hide();

    SelectButton = NewSpeedButton<TSpeedButtonEx>(SpeedBar, 8, "ファイルを選択| コードを変換するファイルを選択します。",
                                                  "glyph_select", 1, 0, false);
    OverwriteButton = NewSpeedButton<TMOJSpeedButton>(SpeedBar, 48, "上書き| 元のファイルに上書きする設定にします。",
                                                      "glyph_overwrite", 4, 1, false);
    OutputToFileButton = NewSpeedButton<TOFSpeedButton>(SpeedBar, 72, "別ファイルに出力| 出力先のファイルを設定します。",
                                                        "glyph_outputtofile", 4, 2, false);
    ShiftJISButton = NewSpeedButton<TMOJSpeedButton>(SpeedBar, 112, "Shift-JIS| 漢字コードを Shift-JIS に設定します。",
                                                     "glyph_shiftjis", 4, 3, false);
    EUCButton = NewSpeedButton<TMOJSpeedButton>(SpeedBar, 136, "EUC| 漢字コードを EUC に設定します。", "glyph_euc", 4, 3,
                                                false);
    JISButton = NewSpeedButton<TMOJSpeedButton>(SpeedBar, 160, "JIS| 漢字コードを JIS に設定します。", "glyph_jis", 4, 3,
                                                false);
    UTF8Button = NewSpeedButton<TMOJSpeedButton>(SpeedBar, 184, "UTF-8| 漢字コードを UTF-8 に設定します。", "glyph_utf8",
                                                 4, 3, false);
    // The three newline buttons form a group in which all may be up, because leaving newlines
    // unconverted is a valid setting. The four kanji code buttons above share group 3 without that
    // freedom, since one output code always applies.
    CRLFButton = NewSpeedButton<TSpeedButtonEx>(
        SpeedBar, 224, "CR LF| 改行コードを Windows,DOS 形式 (CR LF) に設定します。", "glyph_crlf", 4, 4, true);
    LFButton = NewSpeedButton<TSpeedButtonEx>(SpeedBar, 248, "LF| 改行コードを UNIX 形式 (LF) に設定します。", "glyph_lf",
                                              4, 4, true);
    CRButton = NewSpeedButton<TSpeedButtonEx>(SpeedBar, 272, "CR| 改行コードを Mac 形式 (CR) に設定します。", "glyph_cr", 4,
                                              4, true);

    const auto onClick = [this](TSpeedButtonEx* button, void (TMOJWClass::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    onClick(ShiftJISButton, &TMOJWClass::ShiftJISButtonClick);
    onClick(EUCButton, &TMOJWClass::EUCButtonClick);
    onClick(JISButton, &TMOJWClass::JISButtonClick);
    onClick(UTF8Button, &TMOJWClass::UTF8ButtonClick);
    // A click can also release a newline button, so these handlers are given the button that was
    // clicked and need not find out which one it was.
    const auto onNewlineClick = [this](TSpeedButtonEx* button, void (TMOJWClass::*handler)(TSpeedButtonEx*)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, button, handler] { Guarded([this, button, handler] { (this->*handler)(button); }); });
    };
    onNewlineClick(CRLFButton, &TMOJWClass::CRLFButtonClick);
    onNewlineClick(LFButton, &TMOJWClass::LFButtonClick);
    onNewlineClick(CRButton, &TMOJWClass::CRButtonClick);
    connect(OverwriteButton, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { OverwriteButtonClick(OverwriteButton); }); });

    // The file dialogs open on the release, as the buttons count a click.
    const auto onPress = [this](TSpeedButtonEx* button, void (TMOJWClass::*down)(Qt::MouseButton),
                                void (TMOJWClass::*up)(Qt::MouseButton, QPoint)) {
        connect(button, &TSpeedButtonEx::mouseDown, this, [this, down](Qt::MouseButton which, Qt::KeyboardModifiers, QPoint) {
            Guarded([this, down, which] { (this->*down)(which); });
        });
        connect(button, &TSpeedButtonEx::mouseUp, this, [this, up](Qt::MouseButton which, Qt::KeyboardModifiers, QPoint pos) {
            Guarded([this, up, which, pos] { (this->*up)(which, pos); });
        });
    };
    // These two buttons are wired to press and release instead of clicked, and their release
    // handler also receives the pointer's position.
    onPress(SelectButton, &TMOJWClass::SelectButtonMouseDown, &TMOJWClass::SelectButtonMouseUp);
    onPress(OutputToFileButton, &TMOJWClass::OutputToFileButtonMouseDown, &TMOJWClass::OutputToFileButtonMouseUp);
}

QAction* TMOJWClass::NewItem(QMenu* menu, const char* caption, const char* hint)
{
    // Parented to the window, so that the hints of the popup menu, which no widget opened,
    // reach the window too.
    auto* action = new QAction(Text(caption), this);
    if (hint != nullptr)
        action->setStatusTip(LongHint(hint));
    menu->addAction(action);
    return action;
}

// A null hint leaves the status tip empty, and THintMenu then sends nothing for this separator, as
// in the popup menu. The main menus pass "| ", which LongHint turns into one blank; that is not
// empty, so it is sent.
QAction* TMOJWClass::NewSeparator(QMenu* menu, const char* hint)
{
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    if (hint != nullptr)
        separator->setStatusTip(LongHint(hint));
    menu->addAction(separator);
    return separator;
}

// The handler is kept as a member pointer and called inside Guarded, so a command that throws ends
// in a message box. The checked flag of triggered is dropped.
void TMOJWClass::ConnectCommand(QAction* action, void (TMOJWClass::*handler)())
{
    connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void TMOJWClass::CreateMainMenu()
{
    QMenuBar* bar = menuBar();
    const auto newMenu = [this, bar](const char* caption, int helpContext) {
        auto* menu = new THintMenu(Text(caption), this, bar);
        SetHelpContext(menu, helpContext);
        bar->addMenu(menu);
        return static_cast<QMenu*>(menu);
    };
    // A check mark shows the mode; only the code moves it, not a click on the item.
    const auto newCheckItem = [this](QMenu* menu, const char* caption, const char* hint, bool checked) {
        QAction* item = NewItem(menu, caption, hint);
        item->setCheckable(true);
        item->setChecked(checked);
        // Undoes the toggle that Qt makes on a click. With "modeChecked" true, a click unchecks
        // the item, this slot checks it again, and the second toggled signal finds nothing left to
        // change, so the recursion ends; triggered still follows and runs the command. Code that
        // changes the mode has to set the property before setChecked, or its own change is undone
        // here.
        connect(item, &QAction::toggled, this, [item](bool) {
            item->setChecked(item->property("modeChecked").toBool());
        });
        item->setProperty("modeChecked", checked);
        return item;
    };

    FileMenu = newMenu("ファイル(&F)", 2200);
    DummyMItem = NewItem(FileMenu, "", nullptr);
    DummyMItem->setVisible(false);
    SelectMItem = NewItem(FileMenu, "ファイルを選択(&S)...", "| コードを変換するファイルを選択します。");
    ClearMItem = NewItem(FileMenu, "クリア(&L)", "| ファイルの選択をクリアします。");
    ClearMItem->setEnabled(false);
    N1 = NewSeparator(FileMenu, "| ");
    OverwriteMItem = newCheckItem(FileMenu, "上書き(&V)", "| 元のファイルに上書きする設定にします。", true);
    OutputToFileMItem = newCheckItem(FileMenu, "別ファイルに出力(&A)...", "| 出力先のファイルを設定します。", false);
    N2 = NewSeparator(FileMenu, "| ");
    ConvMItem = NewItem(FileMenu, "変換(&C)", "| コードの変換を開始します。");
    ConvMItem->setEnabled(false);
    N3 = NewSeparator(FileMenu, "| ");
    ExitMItem = NewItem(FileMenu, "MOJ の終了(&X)", "| MOJ を終了します。");

    ViewMenu = newMenu("表示(&V)", 2210);
    ViewMItem = NewItem(ViewMenu, "ビュー(&V)", "| ビューアを起動します。");
    ViewMItem->setEnabled(false);
    ConvViewMItem = NewItem(ViewMenu, "変換ビュー(&C)", "| 一時的に変換して、ビューアを起動します。");
    ConvViewMItem->setEnabled(false);

    OptionMenu = newMenu("オプション(&O)", 2220);
    OutputCodeMItem = NewItem(OptionMenu, "出力コード(&O)...", "| 出力側の漢字コード、改行コードなどを設定します。");
    InputCodeMItem = NewItem(OptionMenu, "入力コード(&I)...", "| 入力側の漢字コードを設定します。");
    UnicodeMItem = NewItem(OptionMenu, "Unicode(&N)...", "| Unicode の対応表、変換できない文字の扱いを設定します。");
    FileOpeMItem = NewItem(OptionMenu, "ファイル全般(&F)...", "| ファイル操作全般に関する設定をします。");
    ViewerMItem = NewItem(OptionMenu, "ビューア(&V)...", "| ビューアのパス名、引数を設定します。");
    InterfaceMItem = NewItem(OptionMenu, "ユーザインタフェース(&U)...", "| ユーザとの対話に関する設定をします。");
    N5 = NewSeparator(OptionMenu, "| ");
    DefaultMItem = NewItem(OptionMenu, "デフォルト(&D)", "| すべての設定をデフォルト値にします。");

    HelpMenu = newMenu("ヘルプ(&H)", 2230);
    ContentsMItem = NewItem(HelpMenu, "目次(&C)", "| ヘルプの目次を開きます。");
    SearchKeywordMItem = NewItem(HelpMenu, "キーワードで検索(&S)...", "| キーワードでヘルプを検索します。");
    N6 = NewSeparator(HelpMenu, "| ");
    AboutMItem = NewItem(HelpMenu, "MOJ について(&A)...", "| プログラムの情報を表示します。");

    ConnectCommand(SelectMItem, &TMOJWClass::SelectMItemClick);
    ConnectCommand(ClearMItem, &TMOJWClass::ClearMItemClick);
    ConnectCommand(OverwriteMItem, &TMOJWClass::OverwriteMItemClick);
    ConnectCommand(OutputToFileMItem, &TMOJWClass::OutputToFileMItemClick);
    ConnectCommand(ConvMItem, &TMOJWClass::ConvMItemClick);
    ConnectCommand(ExitMItem, &TMOJWClass::ExitMItemClick);
    ConnectCommand(DefaultMItem, &TMOJWClass::DefaultMItemClick);
    ConnectOptionCommands();
    ConnectCommand(ViewMItem, &TMOJWClass::ViewMItemClick);
    ConnectCommand(ConvViewMItem, &TMOJWClass::ConvViewMItemClick);
    // aboutToShow comes before each opening, so ViewMenuClick can bring the items up to date
    // before they are seen.
    connect(ViewMenu, &QMenu::aboutToShow, this, [this] { Guarded([this] { ViewMenuClick(); }); });
}

void TMOJWClass::CreatePopupMenu()
{
    PopupSpeedMenu = new THintMenu(QString(), this, this);
    SetHelpContext(PopupSpeedMenu, 2250);
    const auto newItem = [this](const char* caption, const char* hint) {
        QAction* item = NewItem(PopupSpeedMenu, caption, hint);
        SetHelpContext(item, 2250);
        return item;
    };
    DummyPItem = newItem("", nullptr);
    DummyPItem->setVisible(false);
    SelectPItem = newItem("ファイルを選択...", " コードを変換するファイルを選択します。");
    N21 = NewSeparator(PopupSpeedMenu, nullptr);
    ShiftJISNewlinePItem = newItem("Shift-JIS, CR LF", " Shift-JIS, CR LF に設定します。");
    EUCNewlinePItem = newItem("EUC, LF", " EUC, LF に設定します。");
    JISNewline = newItem("JIS, LF", " JIS, LF に設定します。");
    UTF8NewlinePItem = newItem("UTF-8, LF", " UTF-8, LF に設定します。");
    N22 = NewSeparator(PopupSpeedMenu, nullptr);
    ShiftJISNonePItem = newItem("Shift-JIS", " Shift-JIS に設定します。");
    EUCNonePItem = newItem("EUC", " EUC に設定します。");
    JISNonePItem = newItem("JIS", " JIS に設定します。");
    UTF8NonePItem = newItem("UTF-8", " UTF-8 に設定します。");

    ConnectCommand(SelectPItem, &TMOJWClass::SelectMItemClick);
    ConnectCommand(ShiftJISNewlinePItem, &TMOJWClass::ShiftJISNewlinePItemClick);
    ConnectCommand(EUCNewlinePItem, &TMOJWClass::EUCNewlinePItemClick);
    ConnectCommand(JISNewline, &TMOJWClass::JISNewlineClick);
    ConnectCommand(UTF8NewlinePItem, &TMOJWClass::UTF8NewlinePItemClick);
    ConnectCommand(ShiftJISNonePItem, &TMOJWClass::ShiftJISNonePItemClick);
    ConnectCommand(EUCNonePItem, &TMOJWClass::EUCNonePItemClick);
    ConnectCommand(JISNonePItem, &TMOJWClass::JISNonePItemClick);
    ConnectCommand(UTF8NonePItem, &TMOJWClass::UTF8NonePItemClick);
    ConnectHelpCommands(); // the menus and the popup exist now
}

// Client is the parent, but FormDestroy deletes the list itself, ahead of its parent. The tag
// tells the lists apart when rows are drawn: 0 for input, 1 for output. The caller sets the
// geometry and hands the list to its TListBoxItems.
TMOJListBox* TMOJWClass::CreateListBox(const char* name, int tag)
{
    auto* list = new TMOJListBox(Client);
    list->setObjectName(QString::fromLatin1(name));
    list->SetTag(tag);
    SetHelpContext(list, 2400);
    // A fixed-pitch face with Japanese glyphs, so that names and outcomes keep their columns.
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(kListFontPixels);
    list->setFont(font);
    // Capturing by reference is fine in the inner lambdas because Guarded calls them before it
    // returns. That is also how the answer in allow gets back to the list.
    list->OnQueryDragDrop = [this](TMOJListBox* sender, bool& allow) {
        Guarded([&] { ListBoxQueryDragDrop(sender, allow); });
    };
    list->OnSmartDrawItem = [this](TMOJListBox* sender, int index, QPainter& dest, const QRect& rect, uint8_t state) {
        Guarded([&] { ListBoxSmartDrawItem(sender, index, dest, rect, state); });
    };
    list->OnChange = [this](TMOJListBox* sender, int index) { Guarded([&] { ListBoxChange(sender, index); }); };
    list->OnOpen = [this](TMOJListBox* sender, int index, bool conv) { Guarded([&] { ListBoxOpen(sender, index, conv); }); };
    // While the list holds the mouse, event() swallows the status tips, so none can replace the
    // text that OnFileDrag shows. OnEndCapture puts StatusText back and lets hints through again;
    // without it the status line would stay deaf to them.
    list->OnCapture = [this](TMOJListBox*) { hintHandlerInstalled_ = false; };
    list->OnFileDrag = [this](TMOJListBox*) { ShowStatus(kDragOutStatus, true); };
    list->OnEndCapture = [this](TMOJListBox*) {
        ShowStatus(StatusText);
        hintHandlerInstalled_ = true;
    };
    list->OnDragError = [this](TMOJListBox*, const std::string& message) { AppException(message); };
    list->installEventFilter(this); // focus in and out: ListBoxEnter, ListBoxExit
    return list;
}

// ---- Creation ------------------------------------------------------------------------------------

void TMOJWClass::FormCreate()
{
    CreationPos = pos();
    {
        // A dot counts as the start of an extension only after the last slash. "/opt/moj.exe"
        // becomes "/opt/moj.HLP", while "/opt/moj.d/moj" has its dot at 8 and its last slash at
        // 10, so the whole path is kept and becomes "/opt/moj.d/moj.HLP".
        const std::string program = ProgramPath();
        const size_t slash = program.rfind('/');
        const size_t dot = program.rfind('.');
        HelpFile = (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? program
                                                                                          : program.substr(0, dot))
            + ".HLP";
    }
    SetApplicationHelpFile(HelpFile);
    // From here on Guarded reports through AppException, so errors in the rest of the creation are
    // already shown in the form used at run time.
    exceptionHandlerInstalled_ = true;
    hintHandlerInstalled_ = true;
    SetMinTrackSize(QSize(kMinTrackWidth, kMinTrackHeight));
    {
        // Every tool-bar button whole, with a right margin as wide as the left one.
        int toolBarWidth = 0;
        // QRect::right() is the last pixel inside the button, hence the + 1. The CR button gives
        // 272 + 25 - 1 = 296, so its edge is 297; with the left margin of 8 the minimum client
        // width is 305.
        for (const TSpeedButtonEx* button : SpeedBar->findChildren<TSpeedButtonEx*>(Qt::FindDirectChildrenOnly))
            toolBarWidth = std::max(toolBarWidth, button->geometry().right() + 1 + SelectButton->x());
        SetMinClientWidth(toolBarWidth);
    }
    OnDropFiles = [this](QObject*, int16_t, int16_t, bool) { Guarded([this] { FormDropFiles(); }); };

    ConvListBox = CreateListBox("ConvListBox", 0);
    // bottom() is the bar's last pixel row, 34 for a bar 35 high, so the list starts at 34 + 1 + 8
    // = 43. The height is one row plus one frame pixel above and below; LayoutLists keeps this top
    // and replaces width and height.
    ConvListBox->setGeometry(8, SpeedBar->geometry().bottom() + 1 + 8, Client->width() - 16, ConvListBox->ItemHeight() + 2);
    // Tab goes from the button to the input list and on to the output list. showEvent tries the
    // controls in the same order, so a change here belongs there too.
    QWidget::setTabOrder(ConvButton, ConvListBox);
    inputItems_.SetList(ConvListBox);

    OutputListBox = CreateListBox("OutputListBox", 1);
    // One row inside the frame, as the input list's rows are.
    OutputListBox->setGeometry(8, 180, Client->width() - 16, OutputListBox->ItemHeight() + 2);
    QWidget::setTabOrder(ConvListBox, OutputListBox);
    OutputListBox->hide();
    outputItems_.SetList(OutputListBox);

    TempFiles.clear();
    OutputToFileDialog.Filter = SelectDialog.Filter;

    // Moves the window up by just the part that lies below the screen: with y 700, a frame 330
    // high and a screen of 1000, bottom is 1030 and the window goes to 670.
    if (const int bottom = y() + frameGeometry().height(); bottom > ScreenHeight())
        move(x(), y() - (bottom - ScreenHeight()));

    // Gives the code and newline buttons a defined state before the settings are read.
    SetOutputShiftJIS();
    SetNewlineNone();
    ReadStartupSettings(*this, arguments_, engine_);
    OutputToFileButton->SetMouseLocked(true); // deaf until StartupIdle has set the output target
    // Unless the window is minimised, this only records the step, as nothing has been painted yet.
    // The timer starts with the first paint in event(), or in FormShow for a minimised window.
    SetIdleHandler(&TMOJWClass::StartupIdle);
    // Has to stay last: an exception in any step above leaves it false, and then FormShow ends the
    // start and FormDestroy does not write the settings.
    CreateDone = true;
}

// Style 2 is the flat bar: no frame, a bevel line along the top and the buttons lowered from 5 to
// 9, where 25 pixels still end inside the bar's 35. Other values keep the look that CreateSpeedBar
// gave, and nothing here turns a flat bar back.
void TMOJWClass::ApplyGUIStyle()
{
    if (Settings.GUIStyle != 2)
        return;
    SpeedBar->setFrameStyle(QFrame::NoFrame);
    SpeedBarBevel->show();
    for (TSpeedButtonEx* button : SpeedBar->findChildren<TSpeedButtonEx*>(Qt::FindDirectChildrenOnly))
        button->move(button->x(), kFlatSpeedButtonTop);
}

// The engine takes the escape pair with the rest of the record (TConvEngine::UseSettings).
void TMOJWClass::SelectEscapeSequence()
{
    engine_.UseSettings(Settings);
}

void TMOJWClass::FormShow()
{
    if (isMinimized())
        activateWindow();
    if (isMinimized() && idleHandler_ == &TMOJWClass::StartupIdle)
        SetIdleHandler(idleHandler_); // no paint to wait for
    // Replaces a start-up step that may be waiting. SetIdleHandler makes only StartupIdle wait for
    // a paint, so StartupFailed runs as soon as the event loop turns. It has to run from there,
    // since QCoreApplication::exit has no effect before the loop has started.
    if (!CreateDone)
        SetIdleHandler(&TMOJWClass::StartupFailed);
}

void TMOJWClass::SetIdleHandler(TIdleHandler handler)
{
    // Stored even when the timer stays off, so that event() and FormShow can pass the same handler
    // in again once the wait is over. Null clears the step and stops a timer that is already
    // running.
    idleHandler_ = handler;
    // The start-up step waits for the window's first paint: a run it starts keeps the event
    // loop busy, and the window would stay blank until the first file is done. A minimised
    // window is never painted and does not wait.
    if (handler != nullptr && (handler != &TMOJWClass::StartupIdle || painted_ || isMinimized()))
        idleTimer_->start();
    else
        idleTimer_->stop();
}

void TMOJWClass::StartupIdle()
{
    // Cleared first, because the step below can start a run that keeps the event loop turning, and
    // showing the window minimised meanwhile would otherwise arm this step a second time.
    SetIdleHandler(nullptr);
    OutputToFileButton->SetMouseLocked(false);
    RunStartupStep(*this, fileList_);
}

// The command line and the kind of host as the window shows them: the output target and the
// codes on the buttons and menus.
void TMOJWClass::SettingsApplied()
{
    if (Settings.OutputToFile)
        ShowOutputControls();
    else
        SetOverwriteMode(nullptr);

    // Any value without a case of its own selects Shift-JIS, so one code button is down whatever
    // the settings hold.
    switch (Settings.OutputKanjiCode) {
    case ocEUC: SetOutputEUC(); break;
    case ocJIS: SetOutputJIS(); break;
    case ocUTF8: SetOutputUTF8(); break;
    default: SetOutputShiftJIS(); break;
    }
    SelectEscapeSequence();
    switch (Settings.OutputNewlineCode) {
    case nlCRLF: SetNewlineCRLF(); break;
    case nlLF: SetNewlineLF(); break;
    case nlCR: SetNewlineCR(); break;
    default: break; // no conversion: the buttons stay up
    }
}

// wasEmpty says whether the list had no rows before this addition. The first files to arrive in a
// list that already has the focus are treated as a change of the current row; in the other cases
// nothing is done here.
void TMOJWClass::FilesAdded(bool wasEmpty)
{
    if (ListFocused(ConvListBox) && wasEmpty)
        ListBoxChange(ConvListBox, ConvListBox->ItemIndex());
}

// The menu item's enabled state is the one record of whether a run may start. StartRun does not
// look at it, so callers ask here first.
bool TMOJWClass::CanStartRun()
{
    return ConvMItem->isEnabled();
}

void TMOJWClass::StartRun()
{
    // Drawn before the run begins, because the run keeps the event loop busy and the new rows
    // could otherwise appear late.
    ConvListBox->Repaint();
    run_.ConvMItemClick();
}

// A start nobody watches ends by itself when it would have ended after its run.
void TMOJWClass::NoStartupRun()
{
    if (CloseUnwatchedStart && Settings.ConvWhenExecuted && Settings.QuitWhenConverted)
        close();
}

void TMOJWClass::StartupFailed()
{
    SetIdleHandler(nullptr);
    ShowMessage(MsgKind::Error, MsgButtons::Ok, kCreateFailed);
    QCoreApplication::exit(1);
}

// ---- Layout --------------------------------------------------------------------------------------

void TMOJWClass::AlignBars()
{
    // Client has no layout object, so the bars are placed by hand at each resize. This has to come
    // before FormResize, which measures the button's position from StatusBar->y().
    const int width = Client->width();
    SpeedBar->setGeometry(0, 0, width, kSpeedBarHeight);
    SpeedBarBevel->setGeometry(0, 0, width, 2);
    StatusBar->setGeometry(0, Client->height() - kStatusBarHeight, width, kStatusBarHeight);
}

void TMOJWClass::FormResize()
{
    // The lists are null until FormCreate has made them and again after FormDestroy has deleted
    // them, and Client can be resized at both times.
    if (ConvListBox == nullptr || OutputListBox == nullptr || isMinimized())
        return;
    const int clientWidth = Client->width();
    StatusLine->resize(StatusBar->width() - 4, StatusLine->height());
    if (Client->height() >= kStatusBarMinClientHeight) {
        // isHidden() tells whether the bar itself was hidden. isVisible() would not do, as it is
        // false for every child of a window that is not shown yet. A bar that returns is aligned
        // again, along with the line inside it.
        if (StatusBar->isHidden()) {
            StatusBar->show();
            AlignBars();
            StatusLine->resize(StatusBar->width() - 4, StatusLine->height());
        }
        // At the designed size this gives x = (428 - 89) / 2 = 169, the half pixel dropped, and y
        // = 238 - 7 - 33 = 198.
        ConvButton->move((clientWidth - ConvButton->width()) / 2, StatusBar->y() - 7 - ConvButton->height());
    } else {
        StatusBar->hide();
        ConvButton->move((clientWidth - ConvButton->width()) / 2, kConvButtonTopWithoutStatus);
    }
    LayoutLists();
}

void TMOJWClass::LayoutLists()
{
    const int clientWidth = Client->width();
    const bool outputMode = Settings.OutputToFile;
    // Placed from the bottom up: the output list sits above the button, and the input list then
    // takes what is left above it. The output list has to move first because the space for the
    // input list is measured from its top.
    if (outputMode) {
        OutputListBox->setGeometry(OutputListBox->x(), ConvButton->y() - 9 - OutputListBox->height(), clientWidth - 16,
                                   OutputListBox->height());
    }
    const int available = outputMode
        ? OutputListBox->y() - 8 - ConvArrow->height() - 8 - ConvListBox->y()
        : ConvButton->y() - 9 - ConvListBox->y();
    // Without an output list and with the button at 198, available is 198 - 9 - 43 = 146. Rows of
    // 15 pixels give (146 - 2) / 15 = 9 rows and a height of 9 * 15 + 2 = 137; the other 9 pixels
    // stay empty. In a very low window the result can fall below zero, which max turns into 0. The
    // row height is a divisor and must not be 0.
    const int itemHeight = ConvListBox->ItemHeight();
    // Whole lines only.
    const int height = std::max(itemHeight * ((available - 2) / itemHeight) + 2, 0);
    ConvListBox->setGeometry(ConvListBox->x(), ConvListBox->y(), clientWidth - 16, height);
    if (outputMode) {
        // Centres the arrow between the lists: with the input list ending at 120, the output list
        // starting at 150 and an arrow 10 high, its top is (150 + 120 - 10) / 2 = 130, which
        // leaves 10 pixels on both sides.
        ConvArrow->move((clientWidth - ConvArrow->width()) / 2,
                        (OutputListBox->y() + ConvListBox->y() + ConvListBox->height() - ConvArrow->height()) / 2);
    }
}

// ---- Commands of this window ---------------------------------------------------------------------

void TMOJWClass::ConvButtonClick()
{
    // The button has its own way into the run because it also serves as the abort button, while
    // the menu command goes straight to ConvMItemClick, as StartRun does.
    run_.ConvButtonClick();
}

void TMOJWClass::ConvMItemClick()
{
    run_.ConvMItemClick();
}

void TMOJWClass::ClearMItemClick()
{
    fileList_.ClearInputList();
}

void TMOJWClass::ExitMItemClick()
{
    close();
}

void TMOJWClass::ListBoxQueryDragDrop(TMOJListBox*, bool& allowDragDrop)
{
    allowDragDrop = !run_.Converting;
}

// The tag set by CreateListBox picks the row's layout: 1 draws an output row, anything else an
// input row. A row without an entry is left undrawn.
void TMOJWClass::ListBoxSmartDrawItem(TMOJListBox* sender, int index, QPainter& dest, const QRect&, uint8_t)
{
    const TMOJFile* entry = sender->Items().Object(index);
    if (entry != nullptr)
        DrawEntryRow(dest, *entry, static_cast<uint8_t>(sender->Tag() == 1 ? ltOutputList : ltInputList),
                     sender->ItemHeight(), sender->TextTopBase());
}

void TMOJWClass::ConvArrowPaint(TPaintBox* sender, QPainter& canvas)
{
    DrawConvArrow(canvas, sender->width(), sender->height(), sender->palette());
}

// ---- Exceptions ----------------------------------------------------------------------------------

void TMOJWClass::AppException(const std::string& message)
{
    // The full stop is added here, so messages have to arrive without one.
    ShowMessage(MsgKind::Error, MsgButtons::Ok, message + "。");
}

// Runs the command before it returns, so callers may capture their locals by reference. After an
// exception it returns normally as well: the caller cannot tell that the command failed, and what
// the command had changed by then stays changed. The text is copied out of the handler first, so
// the box opens after the exception is gone.
void TMOJWClass::Guarded(const std::function<void()>& command)
{
    std::string message;
    try {
        command();
        return;
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "不明なエラーが発生しました";
    }
    // Qt lets no exception cross its event loop: each is shown here and the program goes on.
    if (exceptionHandlerInstalled_)
        AppException(message);
    else
        ShowMessage(MsgKind::Error, MsgButtons::Ok, message);
}

// ---- Closing -------------------------------------------------------------------------------------

void TMOJWClass::FormCloseQuery(bool& canClose)
{
    if (!run_.Converting)
        return;
    // The busy cursor of the run is taken off while the question is open and put back whatever the
    // answer, since an abort too takes effect only after the current file. On Ok canClose keeps
    // the true that closeEvent gave it, so the window closes without waiting for the run.
    SetScreenCursorBusy(false);
    if (ShowMessage(MsgKind::Confirmation, MsgButtons::OkCancel, kCloseWhileConverting) == MsgAnswer::Ok)
        run_.AbortRequested = true; // the run stops after the current file
    else
        canClose = false;
    SetScreenCursorBusy(true);
}

void TMOJWClass::FormDestroy()
{
    if (destroyed_)
        return;
    // Set before anything is taken down: from now on InstanceState reports no main window and
    // ServeHandOffDrops starts no further round. Clearing the idle handler next keeps a pending
    // start-up step from running on a window that is being dismantled.
    destroyed_ = true;
    SetIdleHandler(nullptr);
    exceptionHandlerInstalled_ = false;
    hintHandlerInstalled_ = false;
    DeleteTempCopies();
    // A window whose creation failed part-way holds part of the settings at best: writing them
    // would overwrite the user's file with defaults.
    if (CreateDone)
        (void)SaveSettings(*this); // a failure is reported by SaveSettings itself
    // The rows go before their entries: a list that loses the focus redraws its caret row.
    enteredList_ = nullptr;
    // Null if the creation failed before this list was made. Deleting the list takes it out of
    // Client's children, so Qt does not delete it again, and the null pointer makes FormResize
    // ignore later resizes. As enteredList_ is already null, losing the focus here calls no
    // ListBoxExit.
    if (ConvListBox != nullptr) {
        inputItems_.Clear();
        fileList_.FreeInputEntries();
        delete ConvListBox;
        ConvListBox = nullptr;
    }
    if (OutputListBox != nullptr) {
        outputItems_.Clear();
        fileList_.FreeOutputEntries();
        delete OutputListBox;
        OutputListBox = nullptr;
    }
    TempFiles.clear();
    OptionsDialog.reset();
    engine_.FreeBuffers();
    SetScreenCursorBusy(false);
}

// ---- Qt events -----------------------------------------------------------------------------------

bool TMOJWClass::event(QEvent* event)
{
    // A second start announces its drop; the event goes on as any other.
    if (InstanceMessage != 0 && event->type() == InstanceMessage)
        HandOffPending = true;
    // Reported as handled in either case, so the base class does not see status tips; while the
    // hints are off, the tip is simply dropped.
    if (event->type() == QEvent::StatusTip) {
        if (hintHandlerInstalled_) {
            const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
            Guarded([this, &tip] { AppHint(tip); });
        }
        return true;
    }
    if (event->type() == QEvent::Paint && !painted_) {
        // The window's contents are flushed to the screen right after this paint, before the
        // zero timer of a waiting start-up step can fire.
        const bool done = TDropForm::event(event);
        painted_ = true;
        // Passing in the same handler again is what starts the timer, now that painted_ is true.
        if (idleHandler_ == &TMOJWClass::StartupIdle)
            SetIdleHandler(idleHandler_);
        return done;
    }
    return TDropForm::event(event);
}

bool TMOJWClass::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the resize event after the widget has its new size, so the sizes read here are
    // current although the filter runs before Client itself handles the event. The bars come
    // first, because FormResize builds on their positions.
    if (watched == Client && event->type() == QEvent::Resize) {
        AlignBars();
        Guarded([this] { FormResize(); });
    } else if ((watched == ConvListBox || watched == OutputListBox)
               && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Enter and exit follow the window's own focused control: focus that leaves for another
        // window, a menu or the menu bar (Alt) and comes back is no exit and no new entry.
        auto* list = static_cast<TMOJListBox*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (event->type() == QEvent::FocusIn) {
            // Switching to another window and back brings a FocusIn for the list that is still in
            // enteredList_, so nothing is called. Moving on with Tab does count as an exit: it
            // clears enteredList_, and the next FocusIn enters the list again.
            if (enteredList_ != list) {
                enteredList_ = list;
                Guarded([this, list] { ListBoxEnter(list); });
            }
        } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
                   && reason != Qt::MenuBarFocusReason && enteredList_ == list) {
            enteredList_ = nullptr;
            Guarded([this, list] { ListBoxExit(list); });
        }
    }
    return TDropForm::eventFilter(watched, event);
}

void TMOJWClass::showEvent(QShowEvent* event)
{
    TDropForm::showEvent(event);
    // A spontaneous show comes from the window system, for example when the window is restored
    // from an icon, and must not repeat the first focus or FormShow.
    if (event->spontaneous())
        return;
    // As a form does when it is shown: the focus starts in the first control of the tab order
    // that can take it, whenever the window manager activates the window.
    if (focusWidget() == nullptr) {
        // ConvButton is created disabled, so unless something has enabled it by now the input list
        // takes the focus. The list pointers can be null here after a creation that failed
        // part-way.
        for (QWidget* control : {static_cast<QWidget*>(ConvButton), static_cast<QWidget*>(ConvListBox),
                                 static_cast<QWidget*>(OutputListBox)}) {
            if (control != nullptr && control->isEnabled() && !control->isHidden()) {
                control->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    Guarded([this] { FormShow(); });
}

void TMOJWClass::closeEvent(QCloseEvent* event)
{
    // Starts as true, so if the query throws before it has refused, Guarded shows the error and
    // the window still closes.
    bool canClose = true;
    Guarded([this, &canClose] { FormCloseQuery(canClose); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TMOJWClass::changeEvent(QEvent* event)
{
    TDropForm::changeEvent(event);
    // An icon has no popup menu, and neither has a window that is converting.
    if (event->type() == QEvent::WindowStateChange)
        popupAttached_ = !isMinimized() && !run_.Converting;
}

void TMOJWClass::contextMenuEvent(QContextMenuEvent* event)
{
    if (!popupAttached_) {
        event->ignore();
        return;
    }
    event->accept();
    // popup() returns at once, unlike exec(), and the chosen command arrives later through the
    // item's triggered signal.
    PopupSpeedMenu->popup(event->globalPos());
}
