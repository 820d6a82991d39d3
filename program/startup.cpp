#include "program/startup.h"

#include "app/app_resources.h"
#include "app/hand_off.h"
#include "app/instance_message.h"
#include "config/os_kind.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "engine/conv_engine.h"
#include "engine/outcome_text.h"
#include "engine/row_text.h"
#include "mainwindow/main_window.h"
#include "platform/exceptions.h"
#include "platform/fs/file_system.h"
#include "platform/fs/rewrite_record.h"
#include "platform/sys/system.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_file_dialog.h"
#include "platform/ui/qt_message_box.h"
#include "program/console_window.h"
#include "program/display_check.h"
#include "session/batch_run.h"
#include "session/file_list.h"
#include "session/startup_sequence.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <optional>

using moj::ui::MsgAnswer;
using moj::ui::MsgButtons;
using moj::ui::MsgKind;
using moj::ui::ShowMessage;

namespace {

constexpr const char* kUnsupportedOs
    = "MOJ は、この OS をサポートしていません。この OS 上での動作は保証されません。プログラムを終了します。";

// False when the user chose to end the program.
bool CheckOsSupport()
{
    Settings.OsKind = DetectOsKind();
    if (Settings.OsKind == osUnsupported
        && ShowMessage(MsgKind::Warning, MsgButtons::OkCancel, kUnsupportedOs) == MsgAnswer::Ok)
        return false;
    Settings.GUIStyle = DefaultGuiStyle(Settings.OsKind);
    return true;
}

// A rewrite in place that a kill or a power loss cut off leaves its input half rewritten and
// the whole converted text in a copy beside it. The user is told of each, in one box; neither
// file is touched. The notes stay while their copies exist, so that the one pointer to the
// whole text is never lost to a box closed unread; a note whose copy is gone goes by itself.
void ShowInterruptedRewrites()
{
    const std::vector<moj::fs::InterruptedRewrite> left = moj::fs::FindInterruptedRewrites(moj::sys::StateDirectory());
    if (left.empty())
        return;
    std::string text = "前回の変換は中断されました。次のファイルは途中まで書き換えられている可能性があります。"
                       "変換済みの完全なコピーが残っています。\r";
    for (const moj::fs::InterruptedRewrite& rewrite : left)
        text += "\r元のファイル: " + rewrite.Input + "\r変換済みのコピー: " + rewrite.Copy + "\r";
    text += "\rコピーの内容を確かめて元のファイルと置き換えるか、不要なら削除してください。"
            "コピーが残っている間は、起動のたびにこのお知らせを表示します。";
    ShowMessage(MsgKind::Warning, MsgButtons::Ok, text);
}

// What the application's exception handler shows: the message and "。".
void ShowException(const std::string& message)
{
    ShowMessage(MsgKind::Error, MsgButtons::Ok, message + "。");
}

bool Given(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

bool WaylandPlatformInstalled()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

// A platform chosen by the user, or a display that opens: then the window; else the console
// form. A display that is named but does not open is said so in one line (Qt would abort).
bool UseWindow()
{
    if (Given("QT_QPA_PLATFORM"))
        return true;
    ::unsetenv("QT_QPA_PLATFORM"); // an empty one is no choice; Qt is not to see it either
    const bool x = Given("DISPLAY");
    const bool wayland = Given("WAYLAND_DISPLAY");
    if (!x && !wayland)
        return false;
    if (x && XDisplayOpens())
        return true;
    if (wayland && WaylandDisplayOpens() && WaylandPlatformInstalled()) {
        if (x)
            ::setenv("QT_QPA_PLATFORM", "wayland", 1); // X is there by name only
        return true;
    }
    const char* name = std::getenv(x ? "DISPLAY" : "WAYLAND_DISPLAY");
    std::fprintf(stderr, "MOJ: ディスプレイ %s を開けないため、ウィンドウなしで動作します。\n", name);
    return false;
}

// The program with its window: the start-up order, then the event loop until the window closes.
int RunWindowed(const std::vector<std::string>& arguments)
{
    Settings = TConvSettings{};
    // Qt sees only the program's name: every argument is the program's own, none is Qt's.
    static char programName[] = "moj";
    static char* qtArgv[] = {programName, nullptr};
    int qtArgc = 1;
    CaptureActivationToken(); // before Qt takes it for a window of this start
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("moj"));
    QApplication::setApplicationDisplayName(QStringLiteral("MOJ"));
    // The installed theme's icon, at the size the desktop asks for; the picture compiled in
    // where the program is not installed. The desktop entry bears the same name.
    QGuiApplication::setDesktopFileName(QStringLiteral("invalid.moj.moj"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("invalid.moj.moj"), ApplicationIcon()));
    // The program speaks Japanese whatever the locale: Qt's own dialogs too, where the
    // translation is installed.
    QTranslator qtWords;
    if (qtWords.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtWords);
    // On the offscreen platform nobody could see or answer a box, and the program would wait
    // for ever: its boxes go to standard error there, as without a display.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        moj::ui::InstallQtMessageBoxes();
    moj::ui::InstallQtFileDialogs();
    if (!CheckOsSupport())
        return 0;
    ShowInterruptedRewrites();
    RegisterInstanceMessage();
    // Held from here until this start hands off or its window listens: starts that race end
    // with one window.
    TStartupLock startupLock;
    if (const std::optional<int> status = HandOffToRunningInstance(arguments, swShowNormal, startupLock))
        return *status;

    TMOJWClass window(arguments);
    window.CloseUnwatchedStart = QGuiApplication::platformName() == QLatin1String("offscreen");
    // Later starts find this instance while its window exists; the server goes first at the end.
    TInstanceServer instanceServer(window);
    if (window.CreateDone)
        (void)ServeLaterStarts(instanceServer, startupLock); // without it, later starts are full instances
    startupLock.Release();
    ApplyStartupShowCommand(window, swShowNormal);
    window.show();
    return QApplication::exec();
}

// Boxes shown without a display that make the exit status 1: errors and warnings.
int g_problemBoxes = 0;

MsgAnswer CountAndWriteToStandardError(const moj::ui::MessageRequest& request)
{
    if (request.Kind == MsgKind::Error || request.Kind == MsgKind::Warning)
        ++g_problemBoxes;
    return moj::ui::WriteToStandardError(request);
}

// A file the start could not handle: not there, no access, not writable, not a file, an
// error or a stop. A file that needed nothing (already in the code, no kanji, binary,
// Unicode, empty) was handled; one left waiting was never asked for.
bool NotHandled(const TMOJFile& entry)
{
    if (entry.State == fsAborted)
        return true;
    if (entry.State != fsSkipped)
        return false;
    switch (entry.Reason) {
    case srNotFound:
    case srVolumeLabel:
    case srDirectory:
    case srReadOnly:
    case srAccessDenied:
    case srCannotIdentify:   // its code could not be told, so it may still need converting
    case srUserDefinedChar:  // a character the output code cannot hold
        return true;
    default:
        return false;
    }
}

// The program without a display: the window's console form, the start-up step and the run it
// may start, each input's row on standard output.
int RunConsole(const std::vector<std::string>& arguments)
{
    Settings = TConvSettings{};
    g_problemBoxes = 0;
    const moj::ui::MessageHandler previous = moj::ui::SetMessageHandler(&CountAndWriteToStandardError);
    struct Restore {
        moj::ui::MessageHandler previous;
        ~Restore() { moj::ui::SetMessageHandler(previous); }
    } const restore{previous};
    if (!CheckOsSupport())
        return 1;
    ShowInterruptedRewrites();
    // A batch never hands off and serves no hand-off: without a display every start converts
    // its own files.

    TConsoleWindow window;
    TConvEngine engine;
    TMOJFileList list(window, Settings);
    TBatchRun run(window, engine, Settings);
    window.Attach(&list, &run, &Settings);
    ReadStartupSettings(window, arguments, engine);

    try {
        RunStartupStep(window, list);
    } catch (const Exception& e) {
        ShowException(e.Message());
    } catch (const std::exception& e) {
        ShowException(e.what());
    }

    bool notHandled = false;
    for (int i = 0; i < window.InputItems().Count(); ++i) {
        const TMOJFile& entry = *window.InputItems().Object(i);
        notHandled = notHandled || NotHandled(entry);
        std::printf("%s\n", EntryRowText(entry, ltInputList).c_str());
    }
    std::fflush(stdout);

    SaveSettings(window); // nothing in a /B batch, and never a placement
    list.FreeInputEntries();
    list.FreeOutputEntries();
    engine.FreeBuffers();
    return g_problemBoxes > 0 || window.Unmatched() || notHandled ? 1 : 0;
}

} // namespace

void ApplyStartupShowCommand(TMOJWClass& window, int showCommand)
{
    const Qt::WindowStates state = window.windowState();
    if (IsMinimizeCommand(showCommand))
        window.setWindowState(state | Qt::WindowMinimized); // restoring gives back a maximised window
    else if (showCommand == swShowMaximized)
        window.setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

int RunMoj(const std::vector<std::string>& arguments)
{
    return UseWindow() ? RunWindowed(arguments) : RunConsole(arguments);
}

std::string UsageText()
{
    return "使い方: moj [オプション...] [ファイル...]\n"
           "  /S      出力漢字コードをシフト JIS にする\n"
           "  /E      出力漢字コードを EUC にする\n"
           "  /J      出力漢字コードを JIS にする (ESC $ B / ESC ( J)\n"
           "  /BJ     出力漢字コードを JIS にする (ESC $ B / ESC ( B)\n"
           "  /OJ     出力漢字コードを JIS にする (ESC $ @ / ESC ( J)\n"
           "  /NJ     出力漢字コードを JIS にする (ESC K / ESC H)\n"
           "  /IA     入力漢字コードを自動判定する\n"
           "  /IS     入力漢字コードをシフト JIS とみなす\n"
           "  /IE     入力漢字コードを EUC とみなす\n"
           "  /IJ     入力漢字コードを JIS とみなす\n"
           "  /N      改行コードを変換しない\n"
           "  /M      改行コードを CR LF にする\n"
           "  /U      改行コードを LF にする\n"
           "  /MA     改行コードを CR にする\n"
           "  /L      改行コードを強制的に変換する (/L- でしない)\n"
           "  /7      半角カナを 7 ビットで出力する (JIS)\n"
           "  /8      半角カナを 8 ビットで出力する (JIS)\n"
           "  /Z      末尾の ^Z を取り除く (/Z- で取り除かない)\n"
           "  /P      タイムスタンプを保存する (/P- で保存しない)\n"
           "  /O 名前  出力先ファイルにまとめて出力する\n"
           "  /V      元のファイルに上書きする\n"
           "  /TR     テンポラリファイルをリネームして上書きする\n"
           "  /TC     テンポラリファイルをコピーして上書きする\n"
           "  /UE     起動時に変換する (/UE- でしない)\n"
           "  /US     ファイル選択時に変換する (/US- でしない)\n"
           "  /UD     ドロップ時に変換する (/UD- でしない)\n"
           "  /UQ     変換後に終了する (/UQ- でしない)\n"
           "  /B      バッチ: シフト JIS へ上書き変換して終了する (設定ファイルは変更しない)\n"
           "  /?, /H, /HELP  何もしない\n"
           "  --help     この説明を表示する\n"
           "  --version  バージョンを表示する\n"
           "  --         以降の引数はすべてファイル名 (- や / で始まってもよい)\n"
           "オプションは - でも始められ、大文字と小文字を区別しない。ファイル名には * と ? を使える\n"
           "(? は 1 文字)。\n"
           "ディスプレイなしでは一覧を標準出力に書き、終了状態は、エラーか警告を表示したとき、\n"
           "該当するファイルがない名前があったとき、処理できないファイル (見つからない、アクセス\n"
           "できない、読み出し専用、ファイルでない、コードを判定できない、入出力エラー、中止) が\n"
           "あったときに 1、すべて変換したか変換の必要がなかったときに 0。\n";
}

std::string VersionText()
{
    return "MOJ " MOJ_VERSION "\n";
}
