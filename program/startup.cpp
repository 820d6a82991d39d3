#include "program/startup.h"

#include "config/os_kind.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "engine/conv_engine.h"
#include "engine/outcome_text.h"
#include "engine/row_text.h"
#include "platform/exceptions.h"
#include "platform/fs/file_system.h"
#include "platform/fs/rewrite_record.h"
#include "platform/sys/system.h"
#include "platform/ui/message_box.h"
#include "program/console_window.h"
#include "program/display_check.h"
#include "program/window_program.h"
#include "session/batch_run.h"
#include "session/file_list.h"
#include "session/startup_sequence.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using moj::ui::MsgAnswer;
using moj::ui::MsgButtons;
using moj::ui::MsgKind;
using moj::ui::ShowMessage;

namespace {

constexpr const char* kUnsupportedOs
    = "MOJ は、この OS をサポートしていません。この OS 上での動作は保証されません。プログラムを終了します。";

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

// Qt's platform plugins lie where Qt was installed when MOJ was built.
bool WaylandPlatformInstalled()
{
    std::error_code error;
    for (const auto& plugin : std::filesystem::directory_iterator(MOJ_QT_PLATFORMS_DIR, error)) {
        if (plugin.path().filename().string().rfind("libqwayland", 0) == 0 && plugin.is_regular_file(error))
            return true;
    }
    return false;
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

// Boxes shown without a display that make the exit status 1: errors and warnings.
int g_problemBoxes = 0;

MsgAnswer CountAndWriteToStandardError(const moj::ui::MessageRequest& request)
{
    if (request.Kind == MsgKind::Error || request.Kind == MsgKind::Warning)
        ++g_problemBoxes;
    return moj::ui::WriteToStandardError(request);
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
        notHandled = notHandled || EntryNotHandled(entry);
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

// Every reason is named, so that a new one is decided here rather than counted as handled.
bool EntryNotHandled(const TMOJFile& entry)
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
    case srCannotIdentify:    // its code could not be told, so it may still need converting
    case srUserDefinedChar:   // a character the output code cannot hold
    case srUnconvertibleChar: // the same, or a byte that is no character of the input's code
    case srInvalidUtf8:       // UTF-8 input that is not well formed
    case srUtf8:              // UTF-8 or another code alike, so it may still need converting
        return true;
    case srEmpty:
    case srBinary:
    case srAlreadyShiftJIS:
    case srAlreadyEUC:
    case srAlreadyJIS:
    case srAlreadyUTF8:
    case srNoKanji:
    case srNothingToDo:
    case srNone:
    case srUtf16:
        return false;
    }
    return false;
}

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
// the whole converted text in a copy beside it. Neither file is touched. The notes stay while
// their copies exist, so that the one pointer to the whole text is never lost to a box closed
// unread; a note whose copy is gone goes by itself.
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

int RunMoj(const std::vector<std::string>& arguments)
{
    if (UseWindow()) {
        const std::string program = ProgramPath();
        std::fflush(nullptr);
        ExecWindowProgram(program, arguments);
        // Without its window half the program still does what it can do without a display.
        std::fprintf(stderr, "MOJ: %s を起動できないため、ウィンドウなしで動作します (%s)。\n",
                     WindowProgramPath(program).c_str(), std::strerror(errno));
    }
    return RunConsole(arguments);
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
           "  /W      出力漢字コードを UTF-8 にする\n"
           "  /IA     入力漢字コードを自動判定する\n"
           "  /IS     入力漢字コードをシフト JIS とみなす\n"
           "  /IE     入力漢字コードを EUC とみなす\n"
           "  /IJ     入力漢字コードを JIS とみなす\n"
           "  /IW     入力漢字コードを UTF-8 とみなす\n"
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
