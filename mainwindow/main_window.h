#pragma once

// TMOJWClass, the program's one working window: the tool bar of speed buttons, the input list,
// the output list with the conversion arrow between them, the convert button, the status line,
// the main menu and the popup menu. Its creation takes in the settings file and the command
// line; StartupIdle adds the command line's files once the event loop runs; closing it saves
// the settings and frees the entries.
//
// Handlers keep the names the form gives them. Every entry point from Qt (menu, button, timer,
// list event, close) runs through Guarded, which hands an escaping exception to AppException.

#include "app/hand_off.h"
#include "config/command_line.h"
#include "config/settings_file.h"
#include "controls/drop_forms.h"
#include "engine/conv_engine.h"
#include "session/batch_run.h"
#include "session/file_list.h"
#include "session/startup_sequence.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPainter;
class QPushButton;
class QShortcut;
class QTimer;
class TMOJListBox;
class TMOJSpeedButton;
class TMOJWOptions;
class TOFSpeedButton;
class TSpeedButtonEx;

// A list control's items as the file list and the run see them.
class TListBoxItems : public TFileListItems {
public:
    TListBoxItems() = default;
    void SetList(TMOJListBox* list) { list_ = list; }
    int Count() const override;
    TMOJFile* Object(int index) const override;
    void Add(const std::string& text, TMOJFile* entry) override;
    void Clear() override;
    int TopIndex() const override;
    void SetTopIndex(int index) override;

private:
    TMOJListBox* list_ = nullptr; // not owned
};

// A widget that leaves its painting to OnPaint.
class TPaintBox : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(TPaintBox* sender, QPainter& canvas)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What a file dialog is set up with; the dialog itself opens through the platform layer.
struct TFileDialogSettings {
    std::string Title;
    std::string Filter; // "description|pattern|description|pattern..."
    std::string DefaultExt;
    std::string FileName; // the last name chosen, offered again
    int HelpContext = 0;
};

class TMOJWClass : public TDropForm,
                   public TFileListWindow,
                   public TBatchWindow,
                   public TPlacementWindow,
                   public TCmdLineWindow,
                   public TStartupView,
                   public TInstanceWindow {
    Q_OBJECT

public:
    // Builds the components and runs FormCreate with the program's arguments (argv without the
    // program's name). A failure in FormCreate is reported and leaves CreateDone false.
    explicit TMOJWClass(std::vector<std::string> arguments, QWidget* parent = nullptr);
    ~TMOJWClass() override; // FormDestroy

    static constexpr const char* ConvCaption = "変換(&C)";
    static constexpr const char* AbortCaption = "中断(&B)";

    // ---- Components, as the form names them (owned by their Qt parents) ----
    QWidget* Client = nullptr; // the client area below the menu bar
    QFrame* SpeedBar = nullptr;
    QFrame* SpeedBarBevel = nullptr;
    TSpeedButtonEx* SelectButton = nullptr;
    TMOJSpeedButton* OverwriteButton = nullptr;
    TOFSpeedButton* OutputToFileButton = nullptr;
    TMOJSpeedButton* ShiftJISButton = nullptr;
    TMOJSpeedButton* EUCButton = nullptr;
    TMOJSpeedButton* JISButton = nullptr;
    TMOJSpeedButton* UTF8Button = nullptr;
    TSpeedButtonEx* CRLFButton = nullptr;
    TSpeedButtonEx* LFButton = nullptr;
    TSpeedButtonEx* CRButton = nullptr;
    TMOJListBox* ConvListBox = nullptr;   // created by FormCreate, freed by FormDestroy
    TMOJListBox* OutputListBox = nullptr; // likewise
    TPaintBox* ConvArrow = nullptr;
    QPushButton* ConvButton = nullptr;
    QFrame* StatusBar = nullptr;
    QLabel* StatusLine = nullptr;
    TFileDialogSettings SelectDialog;
    TFileDialogSettings OutputToFileDialog;

    QMenu* FileMenu = nullptr;
    QAction* DummyMItem = nullptr;
    QAction* SelectMItem = nullptr;
    QAction* ClearMItem = nullptr;
    QAction* N1 = nullptr;
    QAction* OverwriteMItem = nullptr;
    QAction* OutputToFileMItem = nullptr;
    QAction* N2 = nullptr;
    QAction* ConvMItem = nullptr;
    QAction* N3 = nullptr;
    QAction* ExitMItem = nullptr;
    QMenu* ViewMenu = nullptr;
    QAction* ViewMItem = nullptr;
    QAction* ConvViewMItem = nullptr;
    QMenu* OptionMenu = nullptr;
    QAction* OutputCodeMItem = nullptr;
    QAction* InputCodeMItem = nullptr;
    QAction* FileOpeMItem = nullptr;
    QAction* ViewerMItem = nullptr;
    QAction* InterfaceMItem = nullptr;
    QAction* UnicodeMItem = nullptr;
    QAction* N5 = nullptr;
    QAction* DefaultMItem = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* ContentsMItem = nullptr;
    QAction* SearchKeywordMItem = nullptr;
    QAction* N6 = nullptr;
    QAction* AboutMItem = nullptr;

    QMenu* PopupSpeedMenu = nullptr;
    QAction* DummyPItem = nullptr;
    QAction* SelectPItem = nullptr;
    QAction* N21 = nullptr;
    QAction* ShiftJISNewlinePItem = nullptr;
    QAction* EUCNewlinePItem = nullptr;
    QAction* JISNewline = nullptr;
    QAction* UTF8NewlinePItem = nullptr;
    QAction* N22 = nullptr;
    QAction* ShiftJISNonePItem = nullptr;
    QAction* EUCNonePItem = nullptr;
    QAction* JISNonePItem = nullptr;
    QAction* UTF8NonePItem = nullptr;

    // ---- Published handlers ----
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormCloseQuery(bool& canClose);
    void FormDestroy();
    void StartupIdle();
    void StartupFailed();
    void ConvButtonClick();
    void ConvMItemClick();
    void ClearMItemClick();
    void ExitMItemClick();
    void ShiftJISButtonClick();
    void EUCButtonClick();
    void JISButtonClick();
    void UTF8ButtonClick();
    void CRLFButtonClick(TSpeedButtonEx* sender);
    void LFButtonClick(TSpeedButtonEx* sender);
    void CRButtonClick(TSpeedButtonEx* sender);
    void ShiftJISNewlinePItemClick();
    void EUCNewlinePItemClick();
    void JISNewlineClick();
    void UTF8NewlinePItemClick();
    void ShiftJISNonePItemClick();
    void EUCNonePItemClick();
    void JISNonePItemClick();
    void UTF8NonePItemClick();
    void ViewMenuClick();
    void DefaultMItemClick();
    void ListBoxChange(TMOJListBox* sender, int index);
    void ListBoxEnter(TMOJListBox* sender);
    void ListBoxExit(TMOJListBox* sender);
    void ListBoxQueryDragDrop(TMOJListBox* sender, bool& allowDragDrop);
    void ListBoxSmartDrawItem(TMOJListBox* sender, int index, QPainter& dest, const QRect& itemRect, uint8_t state);
    void ConvArrowPaint(TPaintBox* sender, QPainter& canvas);
    void SelectMItemClick(); // also the popup's SelectPItem
    void SelectButtonMouseDown(Qt::MouseButton button);
    void SelectButtonMouseUp(Qt::MouseButton button, QPoint pos);
    void FormDropFiles();
    void OverwriteMItemClick();
    void OverwriteButtonClick(TSpeedButtonEx* sender);
    void OutputToFileMItemClick();
    void OutputToFileButtonMouseDown(Qt::MouseButton button);
    void OutputToFileButtonMouseUp(Qt::MouseButton button, QPoint pos);
    void ListBoxOpen(TMOJListBox* sender, int index, bool conv);
    void ViewMItemClick();
    void ConvViewMItemClick();
    // The application's handlers.
    void AppException(const std::string& message);
    void AppHint(const QString& hint);

    // ---- Operations ----
    void SetOutputShiftJIS();
    void SetOutputEUC();
    void SetOutputJIS();
    void SetOutputUTF8();
    void SetNewlineNone();
    void SetNewlineCRLF();
    void SetNewlineLF();
    void SetNewlineCR();
    void ApplyGUIStyle();
    void LayoutLists();
    // Overwrite mode; sender is the speed button that was clicked, or null.
    void SetOverwriteMode(QObject* sender);
    void ShowOutputControls();
    void SelectInputFiles();
    // The output-file dialog; sender is the speed button or the menu item that opened it.
    void SelectOutputFile(QObject* sender);
    void RestoreOverwriteLook(); // idle handler after a cancelled dialog of the button
    void ActivateTaskWindow();
    // The viewer's converted copies, deleted as the program ends.
    void DeleteTempCopies();

    // ---- Run-time members ----
    TMOJFileList& FileList() { return fileList_; }
    TBatchRun& Run() { return run_; }
    TConvEngine& Engine() { return engine_; }
    std::vector<std::string> TempFiles; // paths of the viewer's temporary copies
    QPoint CreationPos;                 // where the window was when FormCreate began
    std::string HelpFile;
    std::string StatusText;
    bool CreateDone = false;
    // Nobody sees the window (the offscreen platform): a start that asked to convert and quit
    // closes it after the start-up step also when that step started no run.
    bool CloseUnwatchedStart = false;
    bool HintShowing = false;
    bool SelectPressed = false;
    bool OutputToFilePressed = false;
    bool HandOffPending = false;

    // The one-shot idle handler slot (a zero-time timer), empty when none is installed.
    using TIdleHandler = void (TMOJWClass::*)();
    void SetIdleHandler(TIdleHandler handler);
    TIdleHandler IdleHandler() const { return idleHandler_; }
    bool PopupMenuAttached() const { return popupAttached_; }
    bool ExceptionHandlerInstalled() const { return exceptionHandlerInstalled_; }
    bool HintHandlerInstalled() const { return hintHandlerInstalled_; }
    // The mouse cursor of the whole screen: the hourglass or the default.
    void SetScreenCursorBusy(bool busy);
    bool ScreenCursorBusy() const { return screenBusy_; }

    // Runs one command; an exception escaping it goes to AppException.
    void Guarded(const std::function<void()>& command);

    // ---- Help (mainwindow/help_commands.cpp) ----
    void ContentsMItemClick();
    void SearchKeywordMItemClick();
    void AboutMItemClick();
    // F1: the topic of openMenu's highlighted item or of openMenu, else of the menu highlighted
    // in the menu bar, else of the focused control, else of the window.
    void HelpKeyPressed(QMenu* openMenu);
    int FocusedHelpContext(const QMenu* openMenu) const;

    // ---- Options (mainwindow/options_commands.cpp) ----
    struct TOptionsDialogDeleter {
        void operator()(TMOJWOptions* dialog) const;
    };
    // Created by the first ShowOptions, freed by FormDestroy.
    std::unique_ptr<TMOJWOptions, TOptionsDialogDeleter> OptionsDialog;
    // Opens the options dialog on page 0 to 5; OK applies it and moves the buttons.
    void ShowOptions(int page);
    void OutputCodeMItemClick();
    void InputCodeMItemClick();
    void FileOpeMItemClick();
    void ViewerMItemClick();
    void InterfaceMItemClick();
    void UnicodeMItemClick();

    // ---- TFileListWindow, TBatchWindow ----
    TListBoxItems& InputItems() override { return inputItems_; }
    TListBoxItems& OutputItems() override { return outputItems_; }
    void SetCommandEnabled(TListCommand command, bool enabled) override;
    bool ConvButtonFocused() override;
    bool ConvListBoxFocused() override;
    bool ApplicationActive() override;
    void FocusConvListBox() override;
    void ClearStatusText() override;
    void SetOverwriteMode() override { SetOverwriteMode(nullptr); }
    void SetListCompleted(bool completed) override { run_.ListCompleted = completed; }

    void SetHintHandlerInstalled(bool installed) override { hintHandlerInstalled_ = installed; }
    void SetStatusText(const std::string& text) override;
    void SetPopupMenuAttached(bool attached) override;
    void SetSettingCommandsEnabled(bool enabled) override;
    void SetSpeedButtonsLocked(bool locked) override;
    void SetConvMItemEnabled(bool enabled) override;
    void SetConvButtonAborts(bool aborts) override;
    void SetBusyCursor(bool busy) override { SetScreenCursorBusy(busy); }
    void SetAcceptsDrops(bool accepts) override { setAcceptDrops(accepts); }
    void RestoreStatusText() override;
    bool InputItemFocused(int j) override;
    bool OutputListFocused() override;
    void RedrawInputItem(int j, bool focused) override;
    void RedrawOutputItem(int j, bool focused) override;
    void RepaintInputList() override;
    void ProcessEvents() override;
    void CloseAfterRun() override;

    // ---- TPlacementWindow, TCmdLineWindow ----
    TWindowRect Bounds() const override;
    bool IsMaximized() const override;
    TWindowRect NormalRect() const override;
    void SetNormalRect(const TWindowRect& rect) override;
    void SetBounds(const TWindowRect& rect) override;
    void Maximize() override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;
    void DisableWindow() override { setEnabled(false); }
    void EnableWindow() override { setEnabled(true); }

    // ---- TStartupView: FormCreate and StartupIdle as the start-up sequence calls back ----
    TPlacementWindow& Placement() override { return *this; }
    TCmdLineWindow* CmdLineWindow() override { return this; }
    void SettingsRead() override { ApplyGUIStyle(); }
    void SettingsApplied() override;
    void AddingFiles(bool busy) override { SetScreenCursorBusy(busy); }
    void FilesAdded(bool wasEmpty) override;
    void ShowCmdLineOutput(const std::string& key) override;
    bool CanStartRun() override;
    void StartRun() override;
    void NoStartupRun() override;

    // ---- TInstanceWindow (instance_window.cpp): a second start's requests, each posted ----
    TInstanceState InstanceState() const override;
    void SetShowState(int showCommand) override;
    void Activate(const std::string& activationToken) override;
    void RepaintNow() override;
    void PostDrop(std::vector<std::string> names, bool handOff, std::function<void()> taken) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateComponents();
    void CreateSpeedBar();
    void CreateMainMenu();
    void CreatePopupMenu();
    TMOJListBox* CreateListBox(const char* name, int tag);
    QAction* NewItem(QMenu* menu, const char* caption, const char* hint);
    QAction* NewSeparator(QMenu* menu, const char* hint);
    void ConnectCommand(QAction* action, void (TMOJWClass::*handler)());
    void ConnectHelpCommands(); // the Help menu and F1 (help_commands.cpp)
    void ConnectOptionCommands(); // the Options menu's dialog entries (options_commands.cpp)
    // A batch of chosen or dropped names into the input list, the status line refreshed when
    // the focused list had been empty.
    TAddedFiles AddFileBatch(const std::vector<std::string>& names);
    // Steps shared by a chosen and a command-line output file: the mode, the entry, the lists.
    void EnterOutputMode(QObject* sender, const std::string& key);
    // The panels that keep to the top and the bottom of the client area, as the toolkit's
    // alignment does before every resize handler.
    void AlignBars();
    void ShowStatus(const std::string& text, bool paintNow = false);
    void SelectEscapeSequence();
    void RefreshStatusFrom(TMOJListBox* list);
    bool ListFocused(const TMOJListBox* list) const;
    // The second starts' drops in the order they came, one at a time (instance_window.cpp).
    void ServeHandOffDrops();

    struct THandOffDrop {
        std::vector<std::string> Names;
        bool HandOff = false;
        std::function<void()> Taken;
    };

    TConvEngine engine_;
    TMOJFileList fileList_;
    TBatchRun run_;
    TListBoxItems inputItems_;
    TListBoxItems outputItems_;
    std::vector<std::string> arguments_;

    QTimer* idleTimer_ = nullptr;
    TIdleHandler idleHandler_ = nullptr;
    bool painted_ = false; // the window has had its first paint
    QShortcut* abortShortcut_ = nullptr;
    TMOJListBox* enteredList_ = nullptr; // the list whose ListBoxEnter ran last without ListBoxExit
    bool popupAttached_ = true;
    bool exceptionHandlerInstalled_ = false;
    bool hintHandlerInstalled_ = false;
    bool screenBusy_ = false;
    bool destroyed_ = false;
    std::deque<THandOffDrop> handOffDrops_; // waiting while an earlier one has a box open
    bool servingHandOffs_ = false;
};
